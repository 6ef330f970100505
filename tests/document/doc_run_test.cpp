// A whole run of the job document: construction from a fresh profile, every mode, table
// edits, the unit switch, File > New and closing; the profile it leaves makes the same
// document again. And the unit switch on its own.
#include <gtest/gtest.h>

#include "doc_fixture.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "document/libraries.h"
#include "resources/ids.h"

namespace {

using platform::AskOnExitRequest;
using testhost::RecordingView;

struct DocRun : docfix::DocFixture {
  // Answers the library question: keep (save) or drop the edits.
  void answer_libraries(bool save) {
    host.answer_exit([save](AskOnExitRequest* r) {
      for (bool& c : r->checked) c = c && save;
      return true;
    });
  }
  platform::CmdUI check_of(int id) {
    platform::CmdUI ui;
    ui.id = id;
    doc->on_update_command(ui);
    return ui;
  }
};

TEST_F(DocRun, ALifecycleLeavesAProfileThatMakesTheSameDocument) {
  CQuenvarDoc& d = make();
  RecordingView cam;
  d.add_view(&cam);
  for (int mode : kOperationComboModes) ASSERT_EQ(d.SetOperationMode(static_cast<unsigned>(mode)), 1);
  d.SetOperationMode(MODE_CONTOUR);
  EXPECT_GE(d.AddTool("Chamfer 90", 20, 20, 0.5, 4, TOOL_CARBIDE), 0);
  EXPECT_EQ(d.DeleteTool(0), 1);
  EXPECT_GE(d.AddMaterial("Walnut", 400, 900, 0.006), 0);
  EXPECT_EQ(d.DeleteMaterial(1), 1);
  d.SelectMaterial(2);
  d.AddRecentStock({0, 0, 0, 6, 4, 1});
  d.SetStock({0, 0, 0, 6, 4, 1});

  answer_libraries(false);  // the edits are dropped with the inch libraries
  d.OnUnitsMetric();
  EXPECT_EQ(d.m_Metric, 1);
  EXPECT_EQ(d.m_ToolLibPath, host.data_folder() + "mtoollib.dat");
  EXPECT_TRUE(check_of(ID_UNITS_METRIC).check == 1);
  EXPECT_TRUE(check_of(ID_UNITS_ENGLISH).check == 0);
  // Both libraries hold each material under one name: Bronze 932 takes its metric record.
  EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Bronze 932 (bearing)");
  EXPECT_DOUBLE_EQ(d.m_CurrentMaterial.carbide_speed, d.m_Materials[d.FindMaterial("Bronze 932 (bearing)")].carbide_speed);
  d.SelectMaterial(0);
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Aluminum 6061-T6");

  d.DeleteContents();  // File > New
  d.ResetSession();
  EXPECT_EQ(d.m_Metric, 1);
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(d.m_TpDataValid, 0);
  EXPECT_EQ(d.GetOperationMode(), 1);  // the profile has not been written yet
  d.SetOperationMode(MODE_RULED);
  d.SetStock({1, 1, 0, 5, 3, 0.75});
  d.SelectMaterial(3);
  d.m_LastDxfFile = "/work/parts/plate.dxf";
  d.OnCloseDocument();

  std::unique_ptr<CQuenvarDoc> again = std::make_unique<CQuenvarDoc>(&host);
  EXPECT_EQ(again->GetOperationMode(), MODE_RULED);
  // The units chosen hold through File > New and the next start.
  EXPECT_EQ(again->m_Metric, 1);
  EXPECT_EQ(again->m_ToolLibPath, d.m_ToolLibPath);
  EXPECT_EQ(again->m_LastDxfFile, "/work/parts/plate.dxf");
  EXPECT_EQ(again->m_SessionFolder, d.m_SessionFolder);
  StockDim a, b;
  again->GetStock(&a);
  d.GetStock(&b);
  EXPECT_DOUBLE_EQ(a.x, b.x);
  EXPECT_DOUBLE_EQ(a.sx, b.sx);
  EXPECT_DOUBLE_EQ(a.sz, b.sz);
  EXPECT_STREQ(again->m_CurrentMaterial.material_name, d.m_CurrentMaterial.material_name);
  EXPECT_DOUBLE_EQ(again->m_CurrentMaterial.hss_speed, d.m_CurrentMaterial.hss_speed);
  EXPECT_EQ(again->m_RecentStock[0].label, d.m_RecentStock[0].label);
  // Selecting the material computed the feeds, so the parameters were set and written.
  EXPECT_EQ(again->m_TpDataValid, 1);
  EXPECT_EQ(again->m_TpData.tool_id, d.m_TpData.tool_id);
  EXPECT_NEAR(again->m_TpData.speed, d.m_TpData.speed, 1e-6);
  EXPECT_NEAR(again->m_TpData.linear_rate, d.m_TpData.linear_rate, 1e-6);
  EXPECT_DOUBLE_EQ(again->m_TpData.tool_rad, d.m_TpData.tool_rad);
  EXPECT_EQ(again->m_CurrentTool.tool_number, 1);
  EXPECT_EQ(again->m_ToolCount, 13);  // the deleted tool was not saved
  EXPECT_EQ(again->FindMaterial("Walnut"), -1);
  EXPECT_FALSE(again->IsModified());
}

TEST_F(DocRun, UnitSwitchIsRefusedWithToolPathsAndForAFailedLibrary) {
  CQuenvarDoc& d = make();
  // A tool path in the store locks the units.
  TP_OP_COPY* op = nullptr;
  ENTITY* tp = ent_new(ENT_TOOLPATH, tp_path_new(op, dml_create(), 0));
  ASSERT_TRUE(es_add(&d.m_Store, tp));
  d.OnUnitsMetric();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text,
            "Changing Units is not allowed after tool paths have been created.  Delete all tool paths or start a new "
            "session before attempting to change Units.");
  EXPECT_EQ(d.m_Metric, 0);
  es_delete(&d.m_Store, tp);

  struct Case {
    const char* name;
    const char* missing;
  };
  const Case cases[] = {{"no metric tool library", "mtoollib.dat"}, {"no metric material library", "mmatlib.dat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::ScriptedHost h;
    docfix::install_shipped_data(h);
    std::filesystem::remove(h.data_folder() + c.missing);
    h.write_profile("[Material]\nName=Hardwood\n");
    CQuenvarDoc e(&h);
    const std::string tool = e.m_CurrentTool.description;
    const double feed = e.m_TpData.linear_rate;
    e.SetModifiedFlag(0);
    e.OnUnitsMetric();
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_NE(h.boxes[0].text.find(h.data_folder() + c.missing), std::string::npos);
    EXPECT_EQ(e.m_Metric, 0);
    EXPECT_EQ(e.m_ToolLibPath, h.data_folder() + "itoollib.dat");
    EXPECT_EQ(e.m_MaterialLibPath, h.data_folder() + "imatlib.dat");
    EXPECT_EQ(e.m_ToolCount, 13);
    EXPECT_EQ(e.m_MaterialCount, 16);
    EXPECT_STREQ(e.m_Tools[0].description, "1/8 in 2-flute HSS end mill");
    EXPECT_STREQ(e.m_Materials[0].material_name, "Aluminum 6061-T6");
    EXPECT_EQ(std::string(e.m_CurrentTool.description), tool);
    EXPECT_DOUBLE_EQ(e.m_TpData.linear_rate, feed);
    EXPECT_FALSE(e.IsModified());
  }
}

TEST_F(DocRun, UnitSwitchFindsTheMaterialAndOffersUnsavedLibraryEdits) {
  CQuenvarDoc& d = make("[Material]\nName=Hardwood\n");
  d.AddTool("Engraver 60", 30, 30, 0.02, 1, TOOL_CARBIDE);
  ASSERT_EQ(d.m_ToolsModified, 1);
  host.answer_exit([](AskOnExitRequest*) { return false; });  // Cancel: nothing changes
  d.OnUnitsMetric();
  ASSERT_EQ(host.exit_requests.size(), 1u);
  EXPECT_TRUE(host.exit_requests[0].enabled[platform::ASK_TOOLS]);
  EXPECT_FALSE(host.exit_requests[0].enabled[platform::ASK_MATERIALS]);
  EXPECT_FALSE(host.exit_requests[0].enabled[platform::ASK_SESSION]);
  EXPECT_EQ(d.m_Metric, 0);

  answer_libraries(true);
  d.OnUnitsMetric();
  EXPECT_EQ(d.m_Metric, 1);
  EXPECT_EQ(d.m_ToolsModified, 0);
  EXPECT_TRUE(host.read_file(host.data_folder() + "itoollib.dat").find("Engraver 60") != std::string::npos);
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Hardwood");
  EXPECT_DOUBLE_EQ(d.m_CurrentMaterial.carbide_speed, d.m_Materials[d.FindMaterial("Hardwood")].carbide_speed);
  EXPECT_EQ(d.m_CurrentTool.tool_number, 1);
  EXPECT_DOUBLE_EQ(d.m_CurrentTool.diameter, d.m_Tools[0].diameter);
  EXPECT_EQ(d.m_TpDataValid, 0);
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(host.tool.text(0), CQuenvarDoc::GetToolLabel(d.m_Tools[0]));
  d.OnUnitsMetric();  // already metric: nothing
  d.OnUnitsEnglish();
  EXPECT_EQ(d.m_Metric, 0);
  EXPECT_EQ(d.m_ToolCount, 14);
}

// The switch leaves no number of the old unit: the stock, the recent sizes, the heights and
// steps, the tool, its feeds and the tool list are all the new unit's, with the job's material
// found under its name; File > New and a fresh job keep the unit.
TEST_F(DocRun, UnitSwitchConvertsTheJobAndFileNewKeepsIt) {
  CQuenvarDoc& d = make("[NCPostProcessor]\nNCCurrentPostFile=RS274_MM.PST\n");
  d.SetStock({-1, -0.5, 0, 6, 4, 0.75});
  d.AddRecentStock({0, 0, 0, 3, 2, 1});
  ASSERT_TRUE(d.SelectTool(3));
  d.m_TpData.rapid_depth = 0.1;
  d.m_TpData.initial_depth = 0;
  d.m_TpData.final_depth = -0.25;
  d.m_TpData.xy_finish_amt = 0.01;
  d.m_TpData.facing_depth = -0.05;
  d.SetOperationMode(MODE_DRILL);
  host.tool.reset();
  d.FillToolCombo();
  d.OnUnitsMetric();
  EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
  StockDim s;
  d.GetStock(&s);
  EXPECT_NEAR(s.x, -25.4, 1e-9);
  EXPECT_NEAR(s.y, -12.7, 1e-9);
  EXPECT_NEAR(s.sx, 152.4, 1e-9);
  EXPECT_NEAR(s.sz, 19.05, 1e-9);
  const auto* stock = static_cast<const STOCK_DATA*>(es_next(&d.m_Store, 0, ES_CLASS_STOCK, ES_ANY)->data);
  EXPECT_NEAR(stock->dim.sx, 152.4, 1e-9);
  EXPECT_STREQ(stock->material.material_name, "Machinable Wax");
  EXPECT_EQ(d.m_RecentStock[0].label, "X76.2 Y50.8 Z25.4");
  EXPECT_NEAR(d.m_TpData.rapid_depth, 2.54, 1e-9);
  EXPECT_NEAR(d.m_TpData.final_depth, -6.35, 1e-9);
  EXPECT_NEAR(d.m_TpData.xy_finish_amt, 0.254, 1e-9);
  EXPECT_NEAR(d.m_TpData.facing_depth, -1.27, 1e-9);
  // Tool 1 of the metric library, its steps and feeds, and the dialog bar lists that library.
  EXPECT_STREQ(d.m_CurrentTool.description, "3 mm 2-flute HSS end mill");
  EXPECT_DOUBLE_EQ(d.m_TpData.tool_rad, 1.5);
  EXPECT_DOUBLE_EQ(d.m_TpData.xy_stepsize, 1.5);
  EXPECT_NEAR(d.GetDrillRadius(), 3.175, 1e-9);  // the drill circles of tool 3, converted
  EXPECT_GT(d.m_TpData.linear_rate, 0);
  EXPECT_EQ(host.tool.texts().front(), CQuenvarDoc::GetToolLabel(d.m_Tools[0]));
  EXPECT_EQ(host.tool.count(), d.m_ToolCount);
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Machinable Wax");
  EXPECT_DOUBLE_EQ(d.m_CurrentMaterial.carbide_speed, 152.4);

  // File > New: still millimetres, with the metric post and the converted stock.
  host.answer_exit([](AskOnExitRequest* r) {
    for (bool& c : r->checked) c = false;
    return true;
  });
  d.on_command(ID_FILE_NEW);
  EXPECT_EQ(d.m_Metric, 1);
  EXPECT_EQ(d.m_ToolLibPath, host.data_folder() + "mtoollib.dat");
  EXPECT_EQ(d.m_CurrentPostFile, "RS274_MM.PST");
  d.GetStock(&s);
  EXPECT_NEAR(s.sx, 152.4, 1e-9);
  EXPECT_NEAR(d.m_TpData.rapid_depth, 0.07 * 25.4, 1e-9);  // the default, in millimetres
  EXPECT_STREQ(d.m_CurrentTool.description, "3 mm 2-flute HSS end mill");

  // Back to inches: the numbers return.
  d.OnUnitsEnglish();
  d.GetStock(&s);
  EXPECT_NEAR(s.sx, 6, 1e-9);
  EXPECT_NEAR(d.m_TpData.rapid_depth, 0.07, 1e-9);
  EXPECT_STREQ(d.m_CurrentTool.description, "1/8 in 2-flute HSS end mill");
}

// Save NC refuses a post file of the other unit: the switch takes the list's post of the new
// unit (the one named alike first) and keeps it for File > New; with none it says so.
TEST_F(DocRun, UnitSwitchTakesAPostOfTheNewUnit) {
  CQuenvarDoc& d = make();
  ASSERT_EQ(d.m_CurrentPostFile, "HBX7700.PST");
  struct Step {
    void (CQuenvarDoc::*to)();
    const char* post;
    const char* machine;
  } steps[] = {{&CQuenvarDoc::OnUnitsMetric, "RS274_MM.PST", "RS274/NGC mill, millimetre"},
               {&CQuenvarDoc::OnUnitsEnglish, "RS274_INCH.PST", "RS274/NGC mill, inch"},
               {&CQuenvarDoc::OnUnitsMetric, "RS274_MM.PST", "RS274/NGC mill, millimetre"}};
  for (const Step& s : steps) {
    (d.*s.to)();
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
    EXPECT_EQ(d.m_CurrentPostFile, s.post);
    EXPECT_STREQ(d.m_Machine.machine_name, s.machine);
    EXPECT_EQ(host.status_texts.back(), std::string("Post Processor = ") + s.post);
    EXPECT_EQ(key("NCPostProcessor", "NCCurrentPostFile"), s.post);
  }

  testhost::ScriptedHost h;
  docfix::install_shipped_data(h);
  std::filesystem::remove(h.data_folder() + "Posts/RS274_MM.PST");
  h.write_profile("");
  CQuenvarDoc e(&h);
  e.OnUnitsMetric();
  EXPECT_EQ(e.m_Metric, 1);
  EXPECT_EQ(e.m_CurrentPostFile, "HBX7700.PST");
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0].text, "The post processor HBX7700.PST is for inches, and no post processor in " + e.m_PostFolder +
                                 " is for millimeters.  Choose one for millimeters with Setup > Machine before saving "
                                 "the NC file.");
}

// A material the other library lacks is converted with the job, and the user is asked to
// choose one; the tool is the new library's all the same (the one in use, converted, when
// that library has no tool 1).
TEST_F(DocRun, UnitSwitchConvertsAMaterialTheNewLibraryLacks) {
  CQuenvarDoc& d = make("[Material]\nName=Walnut\nAdvance=0.006\nCarbide=900\nHSS=400\n");
  ASSERT_STREQ(d.m_CurrentMaterial.material_name, "Walnut");
  d.OnUnitsMetric();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text,
            "The current material Walnut is not defined in the new library.  Please select a material.");
  EXPECT_EQ(d.m_Metric, 1);
  EXPECT_NEAR(d.m_CurrentMaterial.advance_per_tooth, 0.1524, 1e-9);
  EXPECT_NEAR(d.m_CurrentMaterial.carbide_speed, 274.32, 1e-9);
  EXPECT_NEAR(d.m_CurrentMaterial.hss_speed, 121.92, 1e-9);
  EXPECT_STREQ(d.m_CurrentTool.description, "3 mm 2-flute HSS end mill");
  EXPECT_DOUBLE_EQ(d.m_TpData.tool_rad, 1.5);

  // A library without tool 1 leaves the tool in use, in the new unit.
  testhost::ScriptedHost h;
  docfix::install_shipped_data(h);
  h.write_file(h.data_folder() + "mtoollib.dat", "[General]\nUnits=Millimeters\n[Tool_2]\nDisc=4 mm\nDiam=4\n");
  h.write_profile();
  CQuenvarDoc e(&h);
  e.OnUnitsMetric();
  EXPECT_EQ(e.m_Metric, 1);
  EXPECT_STREQ(e.m_CurrentTool.description, "1/8 in 2-flute HSS end mill");
  EXPECT_NEAR(e.m_TpData.tool_rad, 1.5875, 1e-9);
}

}  // namespace
