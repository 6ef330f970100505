// Drawings of the DXF corpus as loose curves: their closed curves exploded into elements,
// shuffled and partly reversed, chain and nest back into the drawn regions.
#include <gtest/gtest.h>

#include <cmath>

#include "dxf/dxf_curve.h"
#include "dxf_test_util.h"
#include "geometry/curve3.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_chain.h"
#include "geometry/prof_offset.h"
#include "tests/dxf/dxf_text.h"
#include "tests/geometry/loose_curves.h"

using namespace dxft;
using namespace loose_fx;

namespace {

// Every entity of the drawing as a 2D curve in the XY plane, exploded into elements.
DML_LIST* drawing_curves_of(const std::string& bytes) {
  DML_LIST* curves = dml_create();
  FilePtr f = open_mem(bytes);
  EXPECT_TRUE(f);
  if (!f || !dxf_seek(f.get(), nullptr, DXF_SEEK_ENTITIES)) return curves;
  PT3 origin{0, 0, 0}, u{1, 0, 0}, v{0, 1, 0};
  for (EntityPtr& e : read_all(f.get())) {
    CURVE3* c3 = dxf_entity_to_curve(e.get());
    if (!c3) continue;
    CURVE2* c2 = cv3_to_cv2(c3, &origin, &u, &v);
    cv3_free(c3);
    if (c2) dml_append(curves, c2);
  }
  cv2_explode_list(curves);
  return curves;
}

DML_LIST* drawing_curves(const std::string& file) { return drawing_curves_of(corpus(file)); }

}  // namespace

TEST(DxfRegions, PocketDrawingsNestThreeDeep) {
  // The outer with its three islands, and the pocket inside the ring as a region of its own.
  Expected ex{
      2, {9514.159265359, -449.097335529, -1578.53981634, -201.06192983, 392.274333882}, 1e-9};
  for (const char* file : {"pocket_r12.dxf", "pocket_r12_bin.dxf", "pocket_r2000.dxf"}) {
    SCOPED_TRACE(file);
    DML_LIST* curves = drawing_curves(file);
    ASSERT_GT(dml_count(curves), 10);
    shuffle_and_reverse(curves, 5);
    check_regions(curves, 1e-5, ex);
    dml_free(curves);
  }
}

TEST(DxfRegions, ChainsCloseAtTheirTolerances) {
  for (const char* file : {"chains_r12.dxf", "chains_r12_bin.dxf", "chains_r2000.dxf"}) {
    SCOPED_TRACE(file);
    // Inch tolerance: both triangles stay open; millimetre: the one with the 1e-4 gap closes.
    DML_LIST* curves = drawing_curves(file);
    ASSERT_EQ(dml_count(curves), 16);
    shuffle_and_reverse(curves, 11);
    check_regions(curves, 1e-5, {3, {900, 714.159265, 1.409141}, 1e-6, 6});
    dml_free(curves);
    curves = drawing_curves(file);
    shuffle_and_reverse(curves, 12);
    // Closing the 1e-4 gap moves the triangle's area by about the gap times a side.
    check_regions(curves, 0.000254, {4, {900, 714.159265, 1.409141, 375}, 1e-5, 3});
    dml_free(curves);
  }
  EXPECT_EQ(dxf_live_entities(), 0);
}

// A closed LWPOLYLINE square whose top edge carries a tiny bulge (group 42): it chains into
// the square as drawn (not a quarter disc), and its outward offset exists.
TEST(DxfRegions, NearlyStraightBulgeChainsAsDrawnAndOffsetsOutward) {
  using dxftext::g;
  using dxftext::gi;
  for (double bulge : {1e-5, 5e-6, 1e-7, 1e-8, 1e-15}) {
    SCOPED_TRACE(bulge);
    const std::string text = g(0, "SECTION") + g(2, "ENTITIES") + g(0, "LWPOLYLINE") + g(8, "0") +
                             gi(90, 4) + gi(70, 1) + g(10, 0.0) + g(20, 0.0) + g(10, 10.0) +
                             g(20, 0.0) + g(10, 10.0) + g(20, 10.0) + g(42, bulge) + g(10, 0.0) +
                             g(20, 10.0) + g(0, "ENDSEC") + g(0, "EOF");
    DML_LIST* curves = drawing_curves_of(text);
    ASSERT_EQ(dml_count(curves), 4);
    DML_LIST* regions = reg_from_curves(curves, nullptr, 1e-5, nullptr);
    ASSERT_NE(regions, nullptr);
    ASSERT_EQ(dml_count(regions), 1);
    REGION* r = static_cast<REGION*>(dml_first_record(regions));
    EXPECT_NEAR(std::fabs(reg_area(r->profiles)), 100, 1e-3);
    DML_LIST* out = reg_offset(r, 3, nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(dml_count(out), 1);
    const REGION* o = static_cast<REGION*>(dml_first_record(out));
    EXPECT_NEAR(std::fabs(reg_area(o->profiles)), 100 + 120 + 9 * GEO_PI, 1e-2);
    dml_free_with(out, reg_free_rec);
    dml_free_with(regions, reg_free_rec);
    dml_free_with(curves, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
  }
  EXPECT_EQ(dxf_live_entities(), 0);
}
