// The job document's state and lifecycle: construction from the profile, the stop on a
// missing profile, the views and their redraws, clearing and closing.
#include "document/quenvar_doc.h"

#include <gtest/gtest.h>

#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "document/entity_store.h"
#include "doc_fixture.h"
#include "resources/ids.h"

namespace {

using platform::MbIcon;
using testhost::RecordingView;

// Puts a job document under a scripted host with recording views and checks the state it holds,
// the messages its views get and the keys it leaves in the profile. Most tests get their document
// from make(), optionally with extra profile text, and read saved settings back through key(); the
// first one builds its own host and document, since there construction has to stop. State is often
// preset to a value other than its default, so that a later reset or a saved key can be told from
// one that did nothing.
struct DocLifecycle : docfix::DocFixture {};

TEST_F(DocLifecycle, ProfileWithoutVersionStopsBeforeWritingAnything) {
  struct Case {
    const char* name;
    const char* profile;  // null: no file at all
  };
  // An absent, zero or non-numeric Version has to end exactly as a missing file does, with one
  // error box and one request to end the program.
  const Case cases[] = {
      {"no file", nullptr},
      {"no Version key", "[Settings]\nWindowStateVersion=1\n"},
      {"Version 0", "[Settings]\nVersion=0\n"},
      {"Version not a number", "[Settings]\nVersion=abc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a host of its own, so the counts of one box and one end code below belong to
    // this case alone.
    testhost::ScriptedHost h;
    if (c.profile) h.write_file(h.profile_path(), c.profile);
    CQuenvarDoc d(&h);
    EXPECT_TRUE(d.Stopped());
    // Asserted, not just expected, because the next lines index boxes[0].
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes[0].text, h.profile_path() + " is missing.  Unable to proceed!");
    EXPECT_EQ(h.boxes[0].caption, "");
    EXPECT_EQ(h.boxes[0].icon, MbIcon::error);
    EXPECT_EQ(h.end_program_codes.size(), 1u);
    d.OnCloseDocument();  // the program's exit path: still nothing written
    // Comparing the whole text shows that neither construction nor closing added a key; with no
    // file to begin with, none may have been created.
    if (c.profile)
      EXPECT_EQ(h.read_file(h.profile_path()), c.profile);
    else
      EXPECT_FALSE(std::filesystem::exists(h.profile_path()));
  }
}

TEST_F(DocLifecycle, FreshProfileGivesTheDefaults) {
  CQuenvarDoc& d = make();
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(key("Settings", "Version"), "200");
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(d.m_ProgramTitle, "quenvarCAM Milling");
  EXPECT_EQ(d.GetCaption(), "quenvarCAM Milling");
  EXPECT_EQ(d.m_SessionFileName, "UNTITLED");
  EXPECT_EQ(d.m_ProgramFolder, host.program_folder());
  // With nothing remembered, the last DXF file is a folder with a trailing slash and no file name.
  EXPECT_EQ(d.m_LastDxfFile, host.documents_folder() + "Samples/");
  EXPECT_EQ(d.m_SessionFolder, host.documents_folder() + "Samples/");
  EXPECT_EQ(d.m_ToolLibPath, host.data_folder() + "itoollib.dat");
  EXPECT_EQ(d.m_MaterialLibPath, host.data_folder() + "imatlib.dat");
  EXPECT_EQ(d.m_ColorNames[0], "Black");
  EXPECT_EQ(d.m_ColorNames[15], "White");
  EXPECT_EQ(d.GetOperationMode(), 1);
  EXPECT_EQ(d.m_OperationName, "Pocket 1");
  EXPECT_EQ(d.m_SelectableKinds, ES_CLASS_CURVES);
  EXPECT_EQ(d.m_Reserved, 12);
  EXPECT_EQ(d.m_NextToolPathTag, 'A');
  EXPECT_EQ(d.m_CurrentColor, 12);
  EXPECT_EQ(d.m_CurrentLayer, 1);
  EXPECT_EQ(d.m_BackgroundColor, 15);
  EXPECT_EQ(d.m_EdgeCount, 4);
  // Minus one lies outside the slots 0 to 3, so no slot counts as picked.
  EXPECT_EQ(d.m_PickedEdge, -1);
  EXPECT_DOUBLE_EQ(d.GetDrillRadius(), 0.25);
  // The profile names no material: the built-in one, which the library holds.
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Machinable Wax");
  EXPECT_DOUBLE_EQ(d.m_CurrentMaterial.advance_per_tooth, 0.0027);
  EXPECT_GE(d.FindMaterial("Machinable Wax"), 0);
  EXPECT_EQ(d.m_MaterialCount, 16);
  EXPECT_EQ(d.m_ToolCount, 13);
  // No parameters in the profile: tool 1 is current with the feeds of the machine and the
  // material (so the setup dialog opens with values it accepts); Go! opens it first.
  EXPECT_EQ(d.m_CurrentTool.tool_number, 1);
  EXPECT_STREQ(d.m_CurrentTool.description, "1/8 in 2-flute HSS end mill");
  EXPECT_EQ(d.m_TpDataValid, 0);
  EXPECT_GT(d.m_TpData.speed, 0);
  EXPECT_GT(d.m_TpData.linear_rate, 0);
  EXPECT_GT(d.m_TpData.plunge_rate, 0);
  // Half of the 1/8 in diameter: 0.125 / 2 = 0.0625, the number that the depths and the Z step
  // below come back to.
  EXPECT_DOUBLE_EQ(d.m_TpData.tool_rad, 0.0625);
  // One Z step of one tool radius down from the stock's top, the rapid plane above it.
  EXPECT_DOUBLE_EQ(d.m_TpData.initial_depth, 0);
  EXPECT_DOUBLE_EQ(d.m_TpData.final_depth, -0.0625);
  EXPECT_DOUBLE_EQ(d.m_TpData.facing_depth, -0.0625);
  EXPECT_DOUBLE_EQ(d.m_TpData.z_stepsize, 0.0625);
  EXPECT_DOUBLE_EQ(d.m_TpData.rapid_depth, 0.07);
  // The stock entity and the default centerline at half of origin plus size.
  StockDim s;
  d.GetStock(&s);
  EXPECT_DOUBLE_EQ(s.sx, 3);
  EXPECT_DOUBLE_EQ(s.sz, 1);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_STOCK, ES_ANY), 1);
  CENTERLINE_REC cl;
  ASSERT_TRUE(d.GetCenterline(&cl));
  // With a 3 by 2 stock at origin 0 this is (0 + 3) / 2 = 1.5 in X and (0 + 2) / 2 = 1.0 in Y.
  EXPECT_DOUBLE_EQ(cl.point.x, 1.5);
  EXPECT_DOUBLE_EQ(cl.point.y, 1.0);
  EXPECT_EQ(cl.axis, 0);
  // The operation parameters carry a centerline too, and it has to agree with the one
  // GetCenterline returns.
  EXPECT_DOUBLE_EQ(d.m_TpData.centerline.point.x, 1.5);
  EXPECT_FALSE(d.m_CenterlineBackup.valid);
  // Group slot attributes.
  EXPECT_EQ(d.GetEdgeAttr(0).colour, 12);
  // Compared with the member and not with a number, since slot 1 follows whatever colour the stock
  // has.
  EXPECT_EQ(d.GetEdgeAttr(1).colour, d.m_StockColor);
  EXPECT_EQ(d.GetEdgeAttr(3).colour, 9);
  EXPECT_EQ(d.GetEdgeAttr(3).arrows, 0);
  EXPECT_NE(d.GetEdgeAttr(0).marker, d.GetEdgeAttr(2).marker);
  // The post files of the data folder and the machine of the default post file.
  EXPECT_EQ(d.m_PostFolder, host.data_folder() + "Posts/");
  EXPECT_EQ(d.m_PostFileCount, 3);
  EXPECT_EQ(d.m_CurrentPostFile, "HBX7700.PST");
  EXPECT_STRNE(d.m_Machine.machine_name, "");
}

TEST_F(DocLifecycle, ImportTableAndMergeStateStartZero) {
  CQuenvarDoc& d = make();
  for (int w : d.m_DxfImportTable) EXPECT_EQ(w, 0);
  for (int w : d.m_DxfMergeState) EXPECT_EQ(w, 0);
}

// A key that is present but empty counts as absent; a key with text is taken over unchanged.
TEST_F(DocLifecycle, EmptyFolderKeysFallBackToTheSamplesFolder) {
  CQuenvarDoc& d = make("[SessionInfo]\nMRU_DXF_FILE=\nSessionDir=\n");
  EXPECT_EQ(d.m_LastDxfFile, host.documents_folder() + "Samples/");
  EXPECT_EQ(d.m_SessionFolder, host.documents_folder() + "Samples/");
  // The first document goes before a second is made on the same host, so d is not used from here
  // on.
  doc.reset();
  CQuenvarDoc& e = make("[SessionInfo]\nMRU_DXF_FILE=/work/a.dxf\nSessionDir=/work/jobs/\n");
  EXPECT_EQ(e.m_LastDxfFile, "/work/a.dxf");
  EXPECT_EQ(e.m_SessionFolder, "/work/jobs/");
}

// The profile claims valid parameters, but the library holds no tool 77. The claim is then dropped
// along with the tool, and this fallback does not mark the document as modified.
TEST_F(DocLifecycle, ParametersNamingAMissingToolMakeToolOneCurrentAndUnset) {
  CQuenvarDoc& d = make("[TP_DATA]\ntp_data_valid=1\nName=Pocket 3\ntp_type=1\ntool_id=77\ntool_rad=0.5\n");
  EXPECT_EQ(d.m_CurrentTool.tool_number, 1);
  EXPECT_EQ(d.m_TpDataValid, 0);
  EXPECT_FALSE(d.IsModified());
}

// A CAM view may close only while another CAM view is registered. The NC browser can always go and
// does not count as company for the last CAM view.
TEST_F(DocLifecycle, TheLastCamViewCannotCloseOnItsOwn) {
  CQuenvarDoc& d = make();
  RecordingView cam1, cam2, nc(platform::VIEW_NC_BROWSER);
  d.add_view(&cam1);
  d.add_view(&nc);
  EXPECT_TRUE(d.CanCloseFrame(&nc));
  EXPECT_FALSE(d.CanCloseFrame(&cam1));
  d.add_view(&cam2);
  EXPECT_TRUE(d.CanCloseFrame(&cam1));
  // Closing also takes the view out of the document, which makes cam2 the last CAM view and turns
  // the next close request down.
  cam1.close_frame();
  EXPECT_TRUE(cam1.closed);
  cam2.close_frame();  // the last one stays
  EXPECT_FALSE(cam2.closed);
  nc.close_frame();
  EXPECT_TRUE(nc.closed);
  // Three views were added and two have closed, so only cam2 is left.
  EXPECT_EQ(d.views().size(), 1u);
}

TEST_F(DocLifecycle, CloseAllViewsClosesEveryCamViewAndClearsModified) {
  CQuenvarDoc& d = make();
  RecordingView cam1, cam2, nc(platform::VIEW_NC_BROWSER);
  d.add_view(&cam1);
  d.add_view(&cam2);
  d.add_view(&nc);
  // The counter is static and so shared by all documents; a value other than 0 makes the reset
  // below visible.
  CQuenvarDoc::s_ViewCounter = 3;
  d.SetModifiedFlag(1);
  d.CloseAllViews();
  EXPECT_TRUE(cam1.closed);
  EXPECT_TRUE(cam2.closed);
  EXPECT_FALSE(nc.closed);
  // The NC browser is not merely left open, it is not even asked to close.
  EXPECT_EQ(nc.close_requests, 0);
  EXPECT_EQ(CQuenvarDoc::s_ViewCounter, 0);
  EXPECT_FALSE(d.IsModified());
  EXPECT_FALSE(d.CanCloseFrame(&cam1));  // closing-all is over
  // The NC view is a local object that is still registered, so it is taken out before it goes out
  // of scope.
  d.remove_view(&nc);
}

TEST_F(DocLifecycle, ViewsGetHintsMessagesAndTitles) {
  CQuenvarDoc& d = make();
  platform::DocView* v = d.OpenNewWindow(false);
  ASSERT_NE(v, nullptr);
  auto* cam = static_cast<RecordingView*>(v);
  EXPECT_FALSE(cam->visible);
  RecordingView nc(platform::VIEW_NC_BROWSER);
  d.add_view(&nc);

  d.OnIdle();  // nothing pending
  EXPECT_TRUE(cam->hints.empty());
  // The flag asks for one finishing redraw at the next idle call. Idle clears it, otherwise every
  // further idle call would redraw again.
  d.m_RedrawPending = 1;
  d.OnIdle();
  EXPECT_EQ(cam->hints, std::vector<int>({HINT_FINISH}));
  EXPECT_EQ(d.m_RedrawPending, 0);

  // Messages go to views of both kinds, whereas the title update below reaches the CAM view only.
  d.SendToViews(WMU_ZOOM_ALL, 1, 2);
  ASSERT_EQ(cam->messages.size(), 1u);
  EXPECT_EQ(cam->messages[0].msg, WMU_ZOOM_ALL);
  EXPECT_EQ(nc.messages.size(), 1u);

  d.UpdateViewTitles();
  EXPECT_EQ(cam->title_updates, 1);
  EXPECT_EQ(nc.title_updates, 0);

  d.ShowStatusText("hello");
  EXPECT_EQ(host.status_texts.back(), "hello");
  d.remove_view(&nc);
}

TEST_F(DocLifecycle, RefreshViewsDropsBackupsAndClearsChangedFlagsAfterARedraw) {
  CQuenvarDoc& d = make();
  RecordingView cam;
  d.add_view(&cam);
  PT3 p{1, 2, 0};
  ENTITY* e = ent_new(ENT_POINT, point_marker_new(&p, 0.5));
  ASSERT_TRUE(es_add(&d.m_Store, e));
  EXPECT_TRUE(e->flags & ENT_REDRAW);
  // A backup in slot 2 gives the refresh something to drop; GetEdge(2, 0) reads that slot
  // afterwards.
  d.m_EdgeBackups[2].reset(edge_new());
  // The groups hint drops the backup but leaves ENT_REDRAW set, because the changed entities have
  // not been shown yet; the two hints further down do clear it.
  d.RefreshViews(HINT_GROUPS);
  EXPECT_EQ(d.GetEdge(2, 0), nullptr);
  EXPECT_TRUE(e->flags & ENT_REDRAW);
  d.RefreshViews(HINT_CHANGED);
  EXPECT_FALSE(e->flags & ENT_REDRAW);
  // A full redraw has shown every change as well.
  e->flags |= ENT_REDRAW;
  d.RefreshViews(HINT_FULL);
  EXPECT_FALSE(e->flags & ENT_REDRAW);
  // Each refresh passes its own hint on once and in order, including the ones that clear flags.
  EXPECT_EQ(cam.hints, std::vector<int>({HINT_GROUPS, HINT_CHANGED, HINT_FULL}));
  d.remove_view(&cam);
}

TEST_F(DocLifecycle, DeleteContentsClearsTheJobButKeepsTheStock) {
  CQuenvarDoc& d = make();
  PT3 p{1, 2, 0};
  es_add(&d.m_Store, ent_new(ENT_POINT, point_marker_new(&p, 0.5)));
  ASSERT_EQ(d.AddLayer("PARTS", 1, 3), 0);
  // These members get values other than their defaults, so each check after DeleteContents proves
  // a reset.
  d.m_OpCounters[1] = 2;
  d.m_SessionHasName = 1;
  d.m_NcWritten = 1;
  d.m_NcFolder = "/x/";
  d.DeleteContents();
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY | ES_CLASS_TOOLPATHS, ES_ANY), 0);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_STOCK, ES_ANY), 1);
  EXPECT_EQ(d.m_LayerCount, 0);
  EXPECT_EQ(d.GetLayer(0), nullptr);
  EXPECT_EQ(d.m_OpCounters[1], 0);
  // A cleared job is named with its extension and shown in the caption, unlike a newly constructed
  // document, which holds plain UNTITLED and a caption without a file name.
  EXPECT_EQ(d.m_SessionFileName, "UNTITLED.QZS");
  EXPECT_EQ(d.GetCaption(), "quenvarCAM Milling - UNTITLED.QZS");
  EXPECT_EQ(host.captions.back(), "quenvarCAM Milling - UNTITLED.QZS");
  EXPECT_EQ(d.m_SessionHasName, 0);
  EXPECT_EQ(d.m_NcWritten, 0);
  EXPECT_EQ(d.m_NcFolder, "");
  // Names keep a session extension as the user typed it; a name taken from another file
  // gets the session's extension in the letter case of the session the user has, and a new
  // job's ".QZS".
  d.SetSessionName("/w/Part.Qzs");
  EXPECT_EQ(d.m_SessionFileName, "Part.Qzs");
  // The .NC ending is replaced by .Qzs, the spelling taken from the name set just before.
  d.SetSessionName("/w/part.NC");
  EXPECT_EQ(d.m_SessionFileName, "part.Qzs");
  EXPECT_EQ(d.GetCaption(), "quenvarCAM Milling - part.Qzs");
  // Clearing forgets that spelling, so the .dxf name below ends in the default .QZS.
  d.DeleteContents();
  d.SetSessionName("/w/part.dxf");
  EXPECT_EQ(d.m_SessionFileName, "part.QZS");
}

TEST_F(DocLifecycle, CloseWritesTheJobSettingsAndClosesEveryView) {
  CQuenvarDoc& d = make();
  RecordingView cam;
  d.add_view(&cam);
  // Contour is mode 3 and a new document starts in mode 1, so the saved CurrentOp shows that the
  // current mode was written.
  d.SetOperationMode(MODE_CONTOUR);
  d.m_Metric = 0;
  d.m_LastDxfFile = "/work/part.dxf";
  d.UpdateFeedsAndSpeeds();  // parameters set
  d.OnCloseDocument();
  EXPECT_TRUE(cam.closed);
  EXPECT_TRUE(d.AutoDelete());
  EXPECT_EQ(key("SessionInfo", "CurrentOp"), "3");
  EXPECT_EQ(key("SessionInfo", "MetricMode"), "0");
  EXPECT_EQ(key("SessionInfo", "MRU_DXF_FILE"), "/work/part.dxf");
  // The stock is saved with three decimals, the size first and the origin after it.
  EXPECT_EQ(key("SessionInfo", "StockDim"), "3.000 2.000 1.000 0.000 0.000 0.000");
  EXPECT_EQ(key("TP_DATA", "tp_data_valid"), "1");
  EXPECT_EQ(key("TP_DATA", "tool_rad"), "0.062500");
  EXPECT_EQ(key("Material", "Name"), "Machinable Wax");
  // The exponent has three digits, where the C standard's printf would give 2.7e-03, so the text
  // must not come from a plain %e.
  EXPECT_EQ(key("Material", "Advance"), "2.7e-003");
  EXPECT_EQ(key("Colors", "BackgroundColor"), "15");
}

}  // namespace
