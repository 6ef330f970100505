// A job document for the setup dialogs: the shipped libraries on the scripted host, the
// document current through a view of it, a fixed machine (100-10000 rpm, feed factor 1,
// plunge divisor 2), material (HSS 300, carbide 1000, 0.003 per tooth) and stock, and operation
// parameters whose every field holds a value of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "document/quenvar_doc.h"
#include "tests/document/doc_fixture.h"
#include "tests/support/scripted_host.h"
#include "ui/dialogs/setup_dialogs.h"

namespace setupfix {

// Every field named, for comparing whole records.
inline std::string describe(const TP_DATA& t) {
  std::ostringstream o;
  o.precision(17);
  o << "Name=" << t.Name << " tp_type=" << t.tp_type << " tp_flavor=" << t.tp_flavor << " tool_id=" << t.tool_id
    << " tool_rad=" << t.tool_rad << "\nlinear_rate=" << t.linear_rate << " plunge_rate=" << t.plunge_rate
    << " speed=" << t.speed << " acc_port1=" << t.acc_port1 << " acc_port2=" << t.acc_port2
    << "\nrapid_depth=" << t.rapid_depth << " initial_depth=" << t.initial_depth << " final_depth=" << t.final_depth
    << "\nxy_stepsize=" << t.xy_stepsize << " z_stepsize=" << t.z_stepsize << " xy_finish=" << t.xy_finish
    << " z_finish=" << t.z_finish << " xy_finish_amt=" << t.xy_finish_amt << " z_finish_amt=" << t.z_finish_amt
    << "\nspare_real1=" << t.spare_real1 << " spare_real2=" << t.spare_real2[0] << "," << t.spare_real2[1]
    << " spare_int1=" << t.spare_int1[0] << "," << t.spare_int1[1] << " spare_real3=" << t.spare_real3
    << " spare_int2=" << t.spare_int2[0] << "," << t.spare_int2[1] << "," << t.spare_int2[2]
    << "\nzigzag=" << t.zigzag << " rough=" << t.rough << " pocket_angle=" << t.pocket_angle
    << " swept_depth=" << t.swept_depth << " spare_int3=" << t.spare_int3 << " side_point=" << t.side_point.x << ","
    << t.side_point.y << "\nmulti_pass_total=" << t.multi_pass_total << " multi_pass=" << t.multi_pass
    << " centerline=" << t.centerline.point.x << "," << t.centerline.point.y << "," << t.centerline.point.z << " axis "
    << t.centerline.axis << " valid " << t.centerline.valid << "\nsurface_side=" << t.surface_side
    << " facing_depth=" << t.facing_depth << " drill_cycle=" << t.drill_cycle << " dwell=" << t.dwell;
  return o.str();
}

// Parameters with a value of their own in every field (tool 3 of the shipped inch library).
inline TP_DATA sentinel() {
  TP_DATA t{};
  std::snprintf(t.Name, sizeof t.Name, "%s", "Old");
  t.tp_type = 9;
  t.tp_flavor = POCKET_ZIGZAG;
  t.tool_id = 3;
  t.tool_rad = 0.7;
  t.linear_rate = 12.3456;
  t.plunge_rate = 6.1728;
  t.speed = 1234.5678;
  t.acc_port1 = 1;
  t.rapid_depth = 0.5;
  t.initial_depth = 0.01;
  t.final_depth = -0.25;
  t.xy_stepsize = 0.123456;
  t.z_stepsize = 0.05;
  t.xy_finish = 1;
  t.xy_finish_amt = 0.011;
  t.z_finish_amt = 0.012;
  t.spare_real1 = 5;
  t.spare_real2[0] = 6;
  t.spare_real2[1] = 7;
  t.spare_int1[0] = 8;
  t.spare_real3 = 9;
  t.spare_int2[2] = 10;
  t.zigzag = 1;
  t.rough = 1;
  t.pocket_angle = 30;
  t.swept_depth = -0.4;
  t.spare_int3 = 11;
  t.side_point = PT2{1, 2};
  t.multi_pass_total = 0.3;
  t.multi_pass = 1;
  t.centerline = CENTERLINE_REC{PT3{4, 5, 6}, 0, 1};
  t.surface_side = 1;
  t.facing_depth = -0.03;
  t.drill_cycle = 1;
  t.dwell = 1.5;
  return t;
}

// The text of a tool's row in the tool list.
inline std::string tool_row(int number, const char* description) {
  return "(" + std::to_string(number) + ")  " + description;
}

struct SetupFixture : ::testing::Test {
  testhost::ScriptedHost host;
  testhost::RecordingView view;
  std::unique_ptr<CQuenvarDoc> doc;

  void SetUp() override {
    platform::set_app_host(&host);
    docfix::install_shipped_data(host);
    host.write_profile();
    doc = std::make_unique<CQuenvarDoc>(&host);
    doc->add_view(&view);
    host.active = &view;
    doc->m_Machine = MACHINE_REC{};
    doc->m_Machine.feed_factor = 1;
    doc->m_Machine.min_rpm = 100;
    doc->m_Machine.max_rpm = 10000;
    doc->m_Machine.plunge_divisor = 2;
    doc->m_CurrentMaterial = MATERIAL_REC{};
    std::snprintf(doc->m_CurrentMaterial.material_name, MATERIAL_NAME_LEN, "%s", "Aluminum");
    doc->m_CurrentMaterial.advance_per_tooth = 0.003;
    doc->m_CurrentMaterial.carbide_speed = 1000;
    doc->m_CurrentMaterial.hss_speed = 300;
    // Its top at the sentinel's Z Rapid, above its Z Start, so that Face takes it.
    doc->SetStock(StockDim{0, 0, 0.5, 3, 2, 1});
    doc->m_TpData = sentinel();
    host.boxes.clear();
  }
  void TearDown() override {
    host.active = nullptr;
    doc.reset();
    platform::set_app_host(nullptr);
  }
};

// The eight dialogs by name, made on the document's parameters.
struct Kind {
  const char* name;
  std::unique_ptr<CSetupDlg> (*make)(TP_DATA* tp);
};

template <class D>
std::unique_ptr<CSetupDlg> make_dialog(TP_DATA* tp) {
  return std::make_unique<D>(tp);
}

inline const Kind kPocket{"Pocket", make_dialog<CPockDlg>};
inline const Kind kContour{"Contour", make_dialog<CContDlg>};
inline const Kind kFace{"Face", make_dialog<CFaceDlg>};
inline const Kind kDrill{"Drill", make_dialog<CDrillDlg>};
inline const Kind kSurfRev{"Surface of Revolution", make_dialog<CSurfDlg>};
inline const Kind kRuled{"Ruled", make_dialog<CRuleDlg>};
inline const Kind kSwept{"Swept", make_dialog<CSweptDlg>};
inline const Kind kEngrave{"Engrave", make_dialog<CEngrDlg>};

}  // namespace setupfix
