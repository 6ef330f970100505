// The job document's tables: layers, materials, tools with the libraries and their
// messages, the stock and recent stock sizes, the post files, and the dynamic Setup menus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "doc_fixture.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "document/libraries.h"
#include "geometry/curve3.h"
#include "resources/ids.h"

namespace {

using platform::MbIcon;
using testhost::RecordingView;

struct DocTables : docfix::DocFixture {
  // The curve goes straight into m_Store, so a test calls UpdateLayerCounts before it reads a
  // layer's count. The layer is not checked against the table: one test puts a curve on 99, which
  // no layer has.
  ENTITY* curve_on(int layer) {
    PT3 a{0, 0, 0}, b{1, 0, 0};
    ENTITY* e = ent_new(ENT_CURVE, cv3_new_line(&a, &b));
    e->flags = ENT_VISIBLE;
    e->layer = layer;
    es_add(&doc->m_Store, e);
    return e;
  }
  // The section of tool i of tool_library.
  static std::string tool_section(int i) {
    // The text is also what a test later searches for in a saved library, so its form must match a
    // section kept untouched, down to the six decimals std::to_string gives: tool 54 reads
    // Diam=0.550000.
    return "[Tool_" + std::to_string(i) + "]\nDisc=Tool " + std::to_string(i) + "\nDiam=" + std::to_string(0.01 * (i + 1)) +
           "\nMaterial=1\nTeeth=2\n";
  }
  // A tool library of n tools numbered first..first+n-1, diameters 0.01 * (number + 1).
  std::string tool_library(int n, bool metric = false, int first = 1) {
    // The flag changes only the Units line. The diameters stay the same numbers, which is enough
    // for the tests of a library in the wrong units.
    std::string t = std::string("[General]\nUnits=") + (metric ? "Millimeters" : "Inches") + "\n";
    for (int i = first; i < first + n; ++i) t += tool_section(i);
    return t;
  }
  // Numbers start at 0 here, unlike the tools' default of 1, so a material's number is also the
  // slot it loads into: forty materials end with "Mat 39" in slot 39.
  std::string material_library(int n, bool metric = false) {
    std::string t = std::string("[General]\nUnits=") + (metric ? "Millimeters" : "Inches") + "\n";
    for (int i = 0; i < n; ++i)
      t += "[Material_" + std::to_string(i) + "]\nMaterial=Mat " + std::to_string(i) +
           "\nAdvancePerTooth=0.001\nCarbide=100\nHighSpeedSteel=50\n";
    return t;
  }
};

TEST_F(DocTables, LayersFillFreeSlotsAndKeepTheirCountsWhenModified) {
  CQuenvarDoc& d = make();
  RecordingView cam;
  d.add_view(&cam);
  EXPECT_EQ(d.AddLayer("A", 1, 2), 0);
  EXPECT_EQ(d.AddLayer("B", 1, 3), 1);
  EXPECT_EQ(d.m_LayerCount, 2);
  ENTITY* e = curve_on(1);
  d.UpdateLayerCounts();
  EXPECT_EQ(d.GetLayerCount(1), 1);
  // The lookup ignores case and passes over a layer whose count is 0, so these two lines hold only
  // after UpdateLayerCounts has counted the curve on layer 1.
  EXPECT_EQ(d.FindLayer("b"), 1);
  EXPECT_EQ(d.FindLayer("A"), -1);  // no entity on it
  EXPECT_EQ(d.CountLayerEntities(1, ENT_VISIBLE), 1);

  d.ModifyLayer(1, "B", 0, 3);  // hidden: the curve goes, the layer keeps its count
  EXPECT_FALSE(e->flags & ENT_VISIBLE);
  EXPECT_EQ(d.GetLayerCount(1), 1);
  EXPECT_EQ(d.FindLayer("B"), 1);
  // The new colour reaches the curve although its layer is still hidden.
  d.ModifyLayer(1, "Bee", 0, 5);
  EXPECT_EQ(e->color, 5);
  EXPECT_STREQ(layer_name(d.GetLayer(1)), "Bee");
  d.ModifyLayer(1, "Bee2", 0, 5);  // only the name: no redraw
  // One hint comes from hiding the layer and one from the new colour; adding and counting layers
  // gave none.
  EXPECT_EQ(cam.hints, std::vector<int>({HINT_FULL, HINT_FULL}));
  d.ModifyLayer(7, "none", 1, 1);  // no such layer
  EXPECT_EQ(d.GetLayerCount(7), 0);

  // Slots 0 and 1 are taken, so 62 more layers fill the table. They share the name "L": AddLayer
  // does not refuse a name that is already there.
  for (int i = 2; i < 64; ++i) ASSERT_EQ(d.AddLayer("L", 1, 1), i);
  EXPECT_EQ(d.AddLayer("full", 1, 1), -1);
  // Every layer counted at once: hidden curves too, an entity off the table nowhere.
  for (int layer : {0, 63, 63, 63, 5, 99}) curve_on(layer)->flags = layer == 5 ? ENT_HIDDEN : ENT_VISIBLE;
  d.UpdateLayerCounts();
  // Layer 1 still holds the curve made at the start, hidden since. Layer 63 got three, layer 5 a
  // hidden one and layer 6 none.
  const std::pair<int, int> want[] = {{0, 1}, {1, 1}, {5, 1}, {6, 0}, {63, 3}};
  for (const auto& [layer, count] : want) EXPECT_EQ(d.GetLayerCount(layer), count) << layer;
  d.DeleteAllGeometry();
  EXPECT_EQ(d.m_LayerCount, 0);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_CURVES, ES_ANY), 0);
  // The layers go with the curves, but the stock entity is not geometry in this sense and stays.
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_STOCK, ES_ANY), 1);
  // cam dies at the end of this body while the document lives on in the fixture, so the document
  // must let go of it first.
  d.remove_view(&cam);
}

TEST_F(DocTables, MaterialSlotsAndTheUneditableLast) {
  docfix::install_shipped_data(host);
  // The library is read while the document is made, so it must be written before make, and after
  // the shipped data it replaces.
  host.write_file(host.data_folder() + "imatlib.dat", material_library(40));
  CQuenvarDoc& d = make("", false);
  EXPECT_EQ(d.m_MaterialCount, 40);
  EXPECT_EQ(d.FindMaterial("mat 39"), 39);
  EXPECT_EQ(d.SetMaterial(39, "x", 1, 2, 3), 0);
  EXPECT_EQ(d.DeleteMaterial(39), 0);
  // Slots 0 to 38 are taken and 39 is not given out, so there is no room. None of the three
  // refused edits may mark the library as modified.
  EXPECT_EQ(d.AddMaterial("new", 1, 2, 3), -1);
  EXPECT_EQ(d.m_MaterialsModified, 0);
  EXPECT_EQ(d.DeleteMaterial(5), 1);
  EXPECT_TRUE(d.IsModified());
  // Deleting empties the slot and moves nothing: slot 38 is still slot 38 below.
  EXPECT_EQ(d.FindMaterial("Mat 5"), -1);
  EXPECT_EQ(d.AddMaterial("Oak", 100, 200, 0.004), 5);  // the emptied slot
  EXPECT_EQ(d.m_MaterialsModified, 1);
  // The second number is the carbide speed; 100 here would mean that the two speeds had changed
  // places.
  EXPECT_DOUBLE_EQ(d.m_Materials[5].carbide_speed, 200);
  EXPECT_EQ(d.SetMaterial(38, "Ash", 1, 2, 3), 1);
  EXPECT_STREQ(d.m_Materials[38].material_name, "Ash");
  EXPECT_EQ(d.SetMaterial(-1, "Ash", 1, 2, 3), 0);

  // Adding past the count raises it; slot 39 is never given.
  doc.reset();
  // The reference d is dead after the reset, so the rest of the test uses e.
  host.write_file(host.data_folder() + "imatlib.dat", material_library(38));
  CQuenvarDoc& e = make("", false);
  // The file fills slots 0 to 37. The first new material takes 38 and raises the count to 39;
  // after it only slot 39 is left, and that is refused.
  EXPECT_EQ(e.AddMaterial("a", 1, 1, 1), 38);
  EXPECT_EQ(e.m_MaterialCount, 39);
  EXPECT_EQ(e.AddMaterial("b", 1, 1, 1), -1);
}

TEST_F(DocTables, FullToolLibraryIsListedButItsLastSlotIsNotEditable) {
  docfix::install_shipped_data(host);
  host.write_file(host.data_folder() + "itoollib.dat", tool_library(50));
  CQuenvarDoc& d = make("", false);
  EXPECT_EQ(d.m_ToolCount, 50);
  d.FillToolCombo();
  ASSERT_EQ(host.tool.count(), 50);
  EXPECT_EQ(host.tool.text(49), "(50)  Tool 50");
  // A combo row carries the address of its record in m_Tools, so the rows are valid only as long
  // as the table stays in place.
  EXPECT_EQ(host.tool.item_data(49), reinterpret_cast<intptr_t>(&d.m_Tools[49]));
  EXPECT_EQ(d.SetTool(49, "x", 60, 0, 0.5, 2, 1), 0);
  EXPECT_EQ(d.DeleteTool(49), 0);
  EXPECT_EQ(d.AddTool("x", 60, 0, 0.5, 2, 1), -1);
  // Numbers 1 to 50 are in use, so the lowest free one is 51. It is reported even though AddTool
  // has no slot for it.
  EXPECT_EQ(d.GetFreeToolNumber(), 51);
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(d.m_ToolsModified, 0);
}

// The tools past the table's 50 slots are not listed; every save keeps their sections as
// they were read, whatever the table's edits in between, and a new tool takes none of
// their numbers.
TEST_F(DocTables, ToolsPastTheTableStayInTheLibraryThroughEverySave) {
  docfix::install_shipped_data(host);
  const std::string path = host.data_folder() + "itoollib.dat";
  // From 1 the table holds tools 1 to 50 and hides 51 to 55; from 0 it holds 0 to 49 and hides 50
  // to 54.
  for (int first : {1, 0}) {
    SCOPED_TRACE(first);
    doc.reset();
    host.write_file(path, tool_library(55, false, first));
    CQuenvarDoc& d = make("", false);
    ASSERT_EQ(d.m_ToolCount, 50);
    // Ticks the tools alone in the next save dialog, so a save writes just the tool library. The
    // three saves of a round each work on the file the one before left.
    auto save = [&] {
      host.answer_exit([](platform::AskOnExitRequest* r) {
        for (bool& c : r->checked) c = false;
        r->checked[platform::ASK_TOOLS] = true;
        return true;
      });
      EXPECT_EQ(d.AskSaveModified(1), 0);
      EXPECT_EQ(d.m_ToolsModified, 0);
    };
    const int gone = d.m_Tools[0].tool_number;
    ASSERT_EQ(d.DeleteTool(0), 1);
    save();
    ASSERT_EQ(d.SetTool(1, "Renamed", d.m_Tools[1].tool_number, 0, 0.5, 2, 1), 1);
    save();
    const int number = d.GetFreeToolNumber();
    // From 1, deleting tool 1 frees the lowest number and it is given again. From 0, the freed
    // number is 0, which is not given; 1 to 49 are in the table and 50 to 54 hidden, so the answer
    // is 55.
    EXPECT_EQ(number, first == 1 ? gone : 55);  // 50-54 are the hidden tools' numbers
    ASSERT_GE(d.AddTool("New", number, 0, 0.25, 2, 1), 0);
    save();

    const std::string text = host.read_file(path);
    for (int n = first + 50; n < first + 55; ++n) EXPECT_NE(text.find(tool_section(n)), std::string::npos) << n;
    // Room for more than the 55 expected, so a section written twice would show in the count. One
    // tool was deleted and one added, which leaves 55.
    TOOL_REC all[60];
    int count = 0;
    ASSERT_EQ(toollib_read(all, 60, nullptr, path.c_str(), 0, &count), LIB_OK);
    EXPECT_EQ(count, 55);
    bool found_gone = false, renamed = false;
    for (int i = 0; i < count; ++i) {
      // The deleted tool is looked for by its description, since the new tool may rightly carry
      // its number.
      found_gone = found_gone || std::string(all[i].description) == "Tool " + std::to_string(gone);
      renamed = renamed || std::string(all[i].description) == "Renamed";
    }
    EXPECT_FALSE(found_gone);
    EXPECT_TRUE(renamed);
  }
}

TEST_F(DocTables, ToolEditsRecountAndRefillTheCombo) {
  CQuenvarDoc& d = make();
  const int count = d.m_ToolCount;
  EXPECT_EQ(d.GetFreeToolNumber(), count + 1);
  // Storing a tool's own values again counts as success but must not mark the document as
  // modified.
  EXPECT_EQ(d.SetTool(0, d.m_Tools[0].description, d.m_Tools[0].tool_number, d.m_Tools[0].offset_number,
                      d.m_Tools[0].diameter, d.m_Tools[0].teeth, d.m_Tools[0].tool_material),
            1);
  EXPECT_FALSE(d.IsModified());  // nothing differed
  // Taking the last tool away leaves its slot as the first free one, so the tool added below lands
  // at count - 1 again.
  EXPECT_EQ(d.DeleteTool(count - 1), 1);
  EXPECT_EQ(d.m_ToolCount, count - 1);
  EXPECT_EQ(d.m_ToolsModified, 1);
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(d.AddTool("Ball 1/2", 40, 4, 0.5, 2, TOOL_CARBIDE), count - 1);
  EXPECT_EQ(d.m_ToolCount, count);
  // The test does not call FillToolCombo: AddTool itself has refilled the list.
  EXPECT_EQ(host.tool.text(host.tool.count() - 1), "(40)  Ball 1/2");
  EXPECT_EQ(d.FindToolIndex(40), count - 1);
  EXPECT_EQ(d.FindToolIndexByName("BALL 1/2"), count - 1);
  EXPECT_EQ(d.FindToolNumberByName("ball 1/2"), 40);
  EXPECT_EQ(d.FindToolNumberByName(""), -1);
  // The pointer is to the record in the table, not to a copy.
  EXPECT_EQ(d.FindTool(40), &d.m_Tools[count - 1]);
  EXPECT_EQ(d.FindTool(999), nullptr);
  EXPECT_EQ(CQuenvarDoc::GetToolLabel(d.m_Tools[count - 1]), "(40)  Ball 1/2");
}

TEST_F(DocTables, SelectingAToolComputesFeedsAndChoosesItsComboRow) {
  CQuenvarDoc& d = make();
  RecordingView cam;
  d.add_view(&cam);
  d.FillToolCombo();
  // Cleared here so that the check below sees SelectTool set it.
  d.m_TpDataValid = 0;
  EXPECT_EQ(d.SelectTool(999), 0);
  ASSERT_EQ(d.SelectTool(3), 1);  // 1/4 in 2-flute HSS end mill, Machinable Wax, HBX7700 head
  // Tool number 3 stands in row 2; the row follows the table, not the tool's number.
  EXPECT_EQ(host.tool.current(), 2);
  EXPECT_EQ(cam.hints, std::vector<int>({HINT_TOOL}));
  // Spindle speed from surface speed: 250 x 12 / (pi x 0.25) is about 3820 turns a minute, the 12
  // turning feet into inches.
  const double rpm = 250 * 12 / (M_PI * 0.25);
  EXPECT_NEAR(d.m_TpData.speed, rpm, 1e-6);
  // Teeth x advance per tooth x speed: 2 x 0.0027 x 3820 is about 20.6 before the machine's own
  // factor is applied.
  EXPECT_NEAR(d.m_TpData.linear_rate, 2 * 0.0027 * rpm * d.m_Machine.feed_factor, 1e-6);
  EXPECT_NEAR(d.m_TpData.plunge_rate, d.m_TpData.linear_rate / d.m_Machine.plunge_divisor, 1e-9);
  EXPECT_DOUBLE_EQ(d.m_TpData.tool_rad, 0.125);
  // Both step sizes are half the diameter of 0.25.
  EXPECT_DOUBLE_EQ(d.m_TpData.xy_stepsize, 0.125);
  EXPECT_DOUBLE_EQ(d.m_TpData.z_stepsize, 0.125);
  EXPECT_EQ(d.m_TpData.tool_id, 3);
  EXPECT_EQ(d.m_TpDataValid, 1);
  d.remove_view(&cam);
}

TEST_F(DocTables, LibraryMessages) {
  const std::string to_metric =
      "This library is in Metric units, please change Units to Metric and retry.  To change Units use the Units "
      "pick on the Setup menu.";
  const std::string to_inch =
      "This library is in English units.,  please change Units to English and retry. To change Units use the Units "
      "pick on the Setup menu.. ";
  enum Libs { OTHER_UNITS, MISSING };
  struct Case {
    const char* name;
    int metric;
    Libs libs;
  };
  const Case cases[] = {
      {"inch job, metric libraries", 0, OTHER_UNITS},
      {"metric job, inch libraries", 1, OTHER_UNITS},
      {"no libraries", 0, MISSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own host, so the boxes and status texts compared below come from this one
    // document.
    testhost::ScriptedHost h;
    docfix::install_shipped_data(h);
    const std::string tf = h.data_folder() + (c.metric ? "mtoollib.dat" : "itoollib.dat");
    const std::string mf = h.data_folder() + (c.metric ? "mmatlib.dat" : "imatlib.dat");
    std::vector<std::string> want;
    if (c.libs == MISSING) {
      std::filesystem::remove(tf);
      std::filesystem::remove(mf);
      // The order matters: materials are loaded before tools, and the boxes are compared in
      // sequence.
      want = {"Unable to find Materials library " + mf, "Unable to find Tools library [" + tf + "]."};
    } else {
      // Written in the units the job does not use; three tools and materials each, to show that
      // none is taken over.
      h.write_file(tf, tool_library(3, !c.metric));
      h.write_file(mf, material_library(3, !c.metric));
      want = {c.metric ? to_inch : to_metric, c.metric ? to_inch : to_metric};
    }
    // The units are read while the document is made, so the profile comes first.
    h.write_profile(c.metric ? "[SessionInfo]\nMetricMode=1\n" : "");
    CQuenvarDoc d(&h);  // goes on with empty tables
    std::vector<std::string> texts;
    for (const auto& b : h.boxes) {
      texts.push_back(b.text);
      EXPECT_EQ(b.caption, "");
      EXPECT_EQ(b.icon, MbIcon::error);
    }
    EXPECT_EQ(texts, want);
    EXPECT_EQ(d.m_ToolCount, 0);
    EXPECT_EQ(d.m_MaterialCount, 0);
    // Loading again fails the same way. It runs after the boxes were compared, so a further
    // message does not disturb them.
    EXPECT_EQ(d.LoadToolLibrary(), 0);
    if (c.libs == MISSING) {
      // Only the first two texts are compared, because the second load above may have added more.
      EXPECT_EQ(std::vector<std::string>(h.status_texts.begin(), h.status_texts.begin() + 2), want);
    }
  }
}

TEST_F(DocTables, ChangingMaterialWithToolPathsAsksFirst) {
  CQuenvarDoc& d = make();
  d.SelectMaterial(0);
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Aluminum 6061-T6");
  // Set by hand: a count above 0 is enough to make the document ask.
  d.m_ToolPathCount = 1;
  const double feed = d.m_TpData.linear_rate;
  host.answer_box(platform::MB_NO_RESULT);
  // The call returns 1 although the answer was No, so its result does not tell whether the
  // material changed; the checks below do.
  EXPECT_EQ(d.SelectMaterial(2), 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text,
            "Changing Materials is not recommended after tool paths have been created.  Do you still want to change "
            "materials ?");
  EXPECT_EQ(host.boxes[0].buttons, platform::MbButtons::yes_no);
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Aluminum 6061-T6");
  EXPECT_DOUBLE_EQ(d.m_TpData.linear_rate, feed);
  host.answer_box(platform::MB_YES_RESULT);
  d.SelectMaterial(2);
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Brass 360 (free-cutting)");
  d.SelectMaterial(2);  // the same material: no question
  EXPECT_EQ(host.boxes.size(), 2u);
}

TEST_F(DocTables, StockEntityIsReplacedWithTheCurrentMaterial) {
  CQuenvarDoc& d = make();
  d.m_StockColor = 6;
  d.SetModifiedFlag(0);
  // Corner (1, 1, -1) and size 4 x 5 x 1, so the stock reaches X 1 + 4 = 5, which the store's
  // extents must show.
  StockDim s{1, 1, -1, 4, 5, 1};
  d.SetStock(s);
  EXPECT_TRUE(d.IsModified());
  ENTITY* e = es_next(&d.m_Store, 0, ES_CLASS_STOCK, ES_ANY);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_STOCK, ES_ANY), 1);
  EXPECT_EQ(e->color, 6);
  EXPECT_TRUE(e->flags & ENT_VISIBLE);
  auto* data = static_cast<STOCK_DATA*>(e->data);
  EXPECT_DOUBLE_EQ(data->dim.sx, 4);
  EXPECT_STREQ(data->material.material_name, "Machinable Wax");
  EXPECT_DOUBLE_EQ(d.m_Store.extents->xmax, 5);
  MATERIAL_REC m = d.m_Materials[1];
  d.SetStockAndMaterial(s, m);
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, m.material_name);
}

TEST_F(DocTables, RecentStockSizes) {
  CQuenvarDoc& d = make();
  auto labels = [&] {
    std::vector<std::string> out;
    for (const auto& r : d.m_RecentStock) out.push_back(r.valid ? r.label : "-");
    return out;
  };
  // While there is room, a new size goes behind the others.
  for (double x : {1.0, 2.0, 3.0}) d.AddRecentStock({0, 0, 0, x, 1, 1});
  EXPECT_EQ(labels(), std::vector<std::string>({"X1.0 Y1.0 Z1.0", "X2.0 Y1.0 Z1.0", "X3.0 Y1.0 Z1.0", "-"}));
  // Sizes are compared by their label with one decimal: 2.04 reads X2.0, which is listed already.
  d.AddRecentStock({0, 0, 0, 2.04, 1, 1});  // the same label as 2.0
  EXPECT_EQ(labels()[3], "-");
  d.AddRecentStock({0, 0, 0, 4, 1, 1});
  d.AddRecentStock({0, 0, 0, 2, 1, 1});  // present: order kept
  d.AddRecentStock({0, 0, 0, 5, 1, 1});  // fifth: the oldest goes, the new one first
  // From 1, 2, 3, 4 the list becomes 5, 1, 2, 3: the others move down one place and the last place
  // drops out.
  EXPECT_EQ(labels(), std::vector<std::string>({"X5.0 Y1.0 Z1.0", "X1.0 Y1.0 Z1.0", "X2.0 Y1.0 Z1.0", "X3.0 Y1.0 Z1.0"}));
}

TEST_F(DocTables, PostFilesAreFoundWithoutRegardToCaseAndSorted) {
  docfix::install_shipped_data(host);
  const std::string posts = host.root() + "/myposts/";
  // Three names end in .pst in some case; "x.pst.bak" has it in the middle. The folder "dir.pst"
  // below has the right name but is not a file.
  for (const char* f : {"b.pst", "A.PST", "c.Pst", "notes.txt", "x.pst.bak"}) host.write_file(posts + f, "x");
  std::filesystem::create_directories(posts + "dir.pst");
  CQuenvarDoc& d = make("[NCPostProcessor]\nNCPostProcessorDir=" + posts + "\nNCCurrentPostFile=b.pst\nNCPostDLLName=old.dll\n", false);
  EXPECT_EQ(d.m_PostFileCount, 3);
  EXPECT_EQ(d.m_PostFiles[0], "A.PST");
  EXPECT_EQ(d.m_PostFiles[1], "b.pst");
  EXPECT_EQ(d.m_PostFiles[2], "c.Pst");
  EXPECT_EQ(d.m_PostDllName, "old.dll");
  EXPECT_EQ(d.m_CurrentPostFile, "b.pst");
  EXPECT_EQ(d.CurrentPostPath(), posts + "b.pst");

  // A folder without post files: empty list, the profile's folder kept.
  const std::string empty = host.root() + "/empty/";
  std::filesystem::create_directories(empty);
  EXPECT_EQ(d.FindPostProcessors(empty.c_str()), -1);
  EXPECT_EQ(d.m_PostFileCount, 0);
  // The document moves to the empty folder while the profile keeps the last folder that had post
  // files, and the current file's name stays.
  EXPECT_EQ(d.m_PostFolder, empty);
  EXPECT_EQ(key("NCPostProcessor", "NCPostProcessorDir"), posts);
  EXPECT_EQ(d.m_CurrentPostFile, "b.pst");
  // A folder found: written to the profile.
  EXPECT_EQ(d.FindPostProcessors((host.data_folder() + "Posts/").c_str()), 0);
  EXPECT_EQ(key("NCPostProcessor", "NCPostProcessorDir"), host.data_folder() + "Posts/");
}

TEST_F(DocTables, AMissingPostFileIsReported) {
  CQuenvarDoc& d = make("[NCPostProcessor]\nNCCurrentPostFile=NOPE.PST\n");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Unable to find post processor file " + host.data_folder() + "Posts/NOPE.PST.");
  EXPECT_EQ(host.boxes[0].icon, MbIcon::error);
  EXPECT_STREQ(d.m_Machine.machine_name, "");
}

// --- the dynamic Setup menus ---------------------------------------------------------------------

struct DocMenus : DocTables {
  // The menus belong to host.menu_bar; these pointers are null until build_menu has run.
  platform::Menu* setup = nullptr;
  platform::Menu* stock = nullptr;
  platform::Menu* material = nullptr;
  platform::Menu* tool = nullptr;

  void build_menu() {
    setup = host.menu_bar.append_popup("&Setup");
    stock = setup->append_popup("&Stock Size");
    stock->append(ID_SETUP, "&Stock Size...");
    // One placeholder entry stands for the recent sizes and one for each material and tool id; the
    // update pass rewrites, adds or removes them.
    stock->append(ID_RECENT_STOCK_FIRST, "recent dim");
    material = setup->append_popup("&Material");
    for (int id = ID_MATERIAL_FIRST; id <= ID_MATERIAL_LAST; ++id) material->append(id, "material");
    material->append(ID_SETUP_CAD_PATHNAME, "after");  // no handler here: the pass disables it
    tool = setup->append_popup("&Tool");
    for (int id = ID_TOOL_FIRST; id <= ID_TOOL_LAST; ++id) tool->append(id, "tool");
  }
  void update() {
    for (platform::Menu* m : {stock, material, tool}) host.update_menu(*m, doc.get());
  }
  // Writes an entry with its state, so one comparison covers text, check mark and whether it is
  // enabled.
  static std::vector<std::string> texts(const platform::Menu& m) {
    std::vector<std::string> out;
    for (const auto& it : m.items) out.push_back(it.text + (it.checked ? " [x]" : "") + (it.enabled ? "" : " (off)"));
    return out;
  }
};

TEST_F(DocMenus, MenusAreRebuiltOnEachUpdatePass) {
  CQuenvarDoc& d = make();
  build_menu();
  d.SelectMaterial(1);
  // This is the tool's number, not its slot: number 2 is slot 1, the entry checked below.
  d.SelectTool(2);
  // An '&' in a name is shown as itself, not as a mnemonic.
  std::snprintf(d.m_Materials[2].material_name, sizeof d.m_Materials[2].material_name, "R&D alloy");
  std::snprintf(d.m_Tools[2].description, sizeof d.m_Tools[2].description, "1/4 in R&D mill");
  update();
  EXPECT_EQ(material->items[2].text, "&3 R&&D alloy");
  EXPECT_EQ(tool->items[2].text, "&3 1/4 in R&&D mill");
  // No recent sizes yet: the placeholder is disabled.
  EXPECT_EQ(texts(*stock), std::vector<std::string>({"&Stock Size... (off)", "recent dim (off)"}));
  ASSERT_EQ(material->size(), 16);
  EXPECT_EQ(material->items[0].text, "&1 Aluminum 6061-T6");
  EXPECT_EQ(material->items[1].text, "&2 Aluminum 7075-T6");
  EXPECT_TRUE(material->items[1].checked);
  EXPECT_FALSE(material->items[0].checked);
  // From the tenth material on, the number has no '&'. Tool entries keep theirs, as in "&11 Tool
  // 11".
  EXPECT_EQ(material->items[9].text, "10 Gray cast iron");
  EXPECT_EQ(material->items[15].text, "after");
  EXPECT_FALSE(material->items[15].enabled);
  EXPECT_EQ(material->items[14].id, ID_MATERIAL_FIRST + 14);
  ASSERT_EQ(tool->size(), d.m_ToolCount);
  EXPECT_EQ(tool->items[1].text, std::string("&2 ") + d.m_Tools[1].description);
  EXPECT_TRUE(tool->items[1].checked);

  d.AddRecentStock({0, 0, 0, 3, 2, 1});
  d.AddRecentStock({0, 0, 0, 6, 4, 2});
  update();
  EXPECT_EQ(texts(*stock),
            std::vector<std::string>({"&Stock Size... (off)", "&1 X3.0 Y2.0 Z1.0 [x]", "&2 X6.0 Y4.0 Z2.0"}));
  // The check mark moves to the entry that was picked.
  d.OnRecentStock(ID_RECENT_STOCK_FIRST + 1);
  update();
  EXPECT_EQ(texts(*stock),
            std::vector<std::string>({"&Stock Size... (off)", "&1 X3.0 Y2.0 Z1.0", "&2 X6.0 Y4.0 Z2.0 [x]"}));
  d.DeleteTool(0);
  update();
  EXPECT_EQ(tool->size(), d.m_ToolCount - 1);
  // The emptied slot is left out but the others keep their slot's number, so the first entry is
  // now "&2".
  EXPECT_EQ(tool->items[0].text, std::string("&2 ") + d.m_Tools[1].description);
}

TEST_F(DocMenus, TwentyMaterialsListTheFirstFifteen) {
  docfix::install_shipped_data(host);
  host.write_file(host.data_folder() + "imatlib.dat", material_library(20));
  CQuenvarDoc& d = make("", false);
  build_menu();
  update();
  EXPECT_EQ(material->size(), 16);
  EXPECT_EQ(material->items[14].text, "15 Mat 14");
  // Picking an entry selects the n-th named material.
  d.on_command(ID_MATERIAL_FIRST + 14);
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Mat 14");
}

TEST_F(DocMenus, EmptyTablesKeepOneDisabledEntry) {
  docfix::install_shipped_data(host);
  std::filesystem::remove(host.data_folder() + "imatlib.dat");
  std::filesystem::remove(host.data_folder() + "itoollib.dat");
  CQuenvarDoc& d = make("", false);
  // Making the document raised a message for both missing libraries; LibraryMessages covers those.
  host.boxes.clear();
  build_menu();
  update();
  EXPECT_EQ(texts(*tool), std::vector<std::string>({"(Undefined Tool) (off)"}));
  EXPECT_EQ(texts(*material), std::vector<std::string>({"(Undefined Material) (off)", "after (off)"}));
  // The first tool and material take over the disabled placeholder entry and enable it.
  d.AddTool("Drill 3", 1, 0, 0.1, 2, TOOL_HSS);
  d.AddMaterial("Pine", 100, 100, 0.01);
  update();
  EXPECT_EQ(texts(*tool), std::vector<std::string>({"&1 Drill 3"}));
  EXPECT_EQ(texts(*material), std::vector<std::string>({"&1 Pine", "after (off)"}));
}

TEST_F(DocMenus, ToolEntriesSelectByTheirDescription) {
  docfix::install_shipped_data(host);
  host.write_file(host.data_folder() + "itoollib.dat", tool_library(12));
  CQuenvarDoc& d = make("", false);
  build_menu();
  update();
  ASSERT_EQ(tool->items[10].text, "&11 Tool 11");
  d.on_command(ID_TOOL_FIRST + 10);
  EXPECT_EQ(d.m_CurrentTool.tool_number, 11);
  // The command looks up the name in the entry's text. With a name no tool has, tool 11 stays
  // selected, although the id alone would point at the third tool.
  tool->items[2].text = "&3 No such tool";
  d.on_command(ID_TOOL_FIRST + 2);
  EXPECT_EQ(d.m_CurrentTool.tool_number, 11);
}

TEST_F(DocMenus, RecentStockEntrySetsTheStockAndZoomsEveryView) {
  CQuenvarDoc& d = make();
  RecordingView cam;
  d.add_view(&cam);
  d.AddRecentStock({0, 0, 0, 8, 9, 0.5});
  d.m_Stock = {1, 2, 3, 4, 4, 4};
  d.on_command(ID_RECENT_STOCK_FIRST);
  StockDim s;
  d.GetStock(&s);
  EXPECT_DOUBLE_EQ(s.sx, 8);
  EXPECT_DOUBLE_EQ(s.sz, 0.5);
  // Only the three sizes come from the recent entry; the corner at X 1 is the old stock's.
  EXPECT_DOUBLE_EQ(s.x, 1);
  ASSERT_EQ(cam.messages.size(), 1u);
  EXPECT_EQ(cam.messages[0].msg, WMU_ZOOM_ALL);
  d.on_command(ID_RECENT_STOCK_FIRST + 3);  // an invalid entry: the stock stays
  d.GetStock(&s);
  EXPECT_DOUBLE_EQ(s.sx, 8);
  d.remove_view(&cam);
}

}  // namespace
