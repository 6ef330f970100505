// The job document's commands: file dialogs, DXF import and export, NC output, clipboard
// paste and the whole-job edits, through the scripted host.
#include <gtest/gtest.h>

#include <filesystem>

#include "clip_block.h"
#include "doc_fixture.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "machining/tp_entity.h"
#include "resources/ids.h"
#include "tests/document/path_fixture.h"

namespace {

using platform::MbIcon;
using testhost::RecordingView;

// Drives a job document through its menu commands and checks what reached the store, the files on
// disk, the message boxes and the view. The host is scripted: a test queues the answer to a dialog
// or box, sends the command, then reads what the host and cam recorded. make_doc() has to run
// before add_tool_path() and enabled(), which use the document, and before cam is read. Several
// tests first set a flag or counter to the opposite of the expected value, so that the command's
// own effect shows.
struct DocCommands : docfix::DocFixture {
  RecordingView* cam = nullptr;

  CQuenvarDoc& make_doc() {
    CQuenvarDoc& d = make();
    // The cast is unchecked and relies on the scripted host making its windows as RecordingView.
    cam = static_cast<RecordingView*>(d.OpenNewWindow(true));
    return d;
  }
  void add_tool_path(double x = 0) {
    ENTITY* e = ent_new(ENT_TOOLPATH, pathfix::line_arc_path("Contour 1", x));
    e->flags = ENT_VISIBLE;
    ASSERT_TRUE(es_add(&doc->m_Store, e));
    // The path went straight into the store and not through a command, so the document is told to
    // count again.
    doc->CountToolPaths();
  }
  // As the menu would show it: the update handler's state, else whether it is handled.
  bool enabled(int id) {
    platform::CmdUI ui;
    ui.id = id;
    if (!doc->on_update_command(ui)) return doc->has_command(id);
    // A handler that leaves the enable state alone counts as enabled.
    return !ui.enable_set || ui.enabled;
  }
  std::string dxf(const char* name) const { return std::string(MC_TEST_DATA) + "/dxf/" + name; }
};

TEST_F(DocCommands, FileDialogsGetTheirTitleFilterFlagsAndFolder) {
  CQuenvarDoc& d = make_doc();
  d.m_LastDxfFile = "/work/parts/plate.dxf";
  d.m_NcFileName = "PLATE.NC";
  // Import and export take their folder from the last DXF file, /work/parts/, and export also
  // offers its name, while the two open dialogs leave the name blank. The test sets no NC folder,
  // so Save NC starts in the documents folder, as the Plot import does.
  struct Case {
    int id;
    const char* title;
    const char* filter;
    const char* pattern;
    bool open, must_exist, path_exist;
    std::string folder, file, suffix;
  };
  const std::string docs = host.documents_folder();
  const Case cases[] = {
      {ID_FILE_IMPORT_DXF, "Import DXF file", "CAD file (*.dxf)", "*.dxf", true, true, false, "/work/parts/", "", ""},
      {ID_FILE_EXPORT_DXF, "Save DXF File As...", "CAD file (*.dxf)", "*.dxf", false, false, true, "/work/parts/",
       "plate.dxf", "dxf"},
      {ID_FILE_SAVE_NC, "Save NC File As...", "NC file (*.nc)", "*.nc", false, false, true, docs, "PLATE.NC", "nc"},
      {ID_FILE_IMPORT_PLT, "Open", "Plot file (*.plt)", "*.plt", true, true, false, docs, "", ""},
  };
  PT3 p{0, 0, 0};
  es_add(&d.m_Store, ent_new(ENT_POINT, point_marker_new(&p, 0.5)));  // Export DXF is enabled
  add_tool_path();                                                    // Save NC is enabled
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Emptied for each case, so that entry 0 is the request of this command.
    host.file_requests.clear();
    // No value stands for Cancel.
    host.answer_file(std::nullopt);
    EXPECT_TRUE(enabled(c.id));
    d.on_command(c.id);
    ASSERT_EQ(host.file_requests.size(), 1u);
    const platform::FileDialogRequest& r = host.file_requests[0];
    EXPECT_EQ(r.title, c.title);
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].description, c.filter);
    EXPECT_EQ(r.filters[0].pattern, c.pattern);
    EXPECT_EQ(r.filters[1].description, "All Files (*.*)");
    EXPECT_EQ(r.filters[1].pattern, "*.*");
    EXPECT_EQ(r.open, c.open);
    EXPECT_EQ(r.file_must_exist, c.must_exist);
    EXPECT_EQ(r.path_must_exist, c.path_exist);
    // Expected of the open dialogs as well as the save dialogs.
    EXPECT_TRUE(r.overwrite_prompt);
    EXPECT_EQ(r.initial_folder, c.folder);
    EXPECT_EQ(r.initial_file, c.file);
    EXPECT_EQ(r.default_suffix, c.suffix);
  }
  EXPECT_TRUE(host.boxes.empty());  // every dialog was cancelled: nothing else happened
  // The Plot import only says it is not supported.
  host.answer_file("/work/x.plt");
  d.on_command(ID_FILE_IMPORT_PLT);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Sorry, this feature is not supported yet.");
}

TEST_F(DocCommands, ImportDxfNamesTheSessionAfterTheDrawing) {
  CQuenvarDoc& d = make_doc();
  host.answer_file(dxf("chains_r12.dxf"));
  d.on_command(ID_FILE_IMPORT_DXF);
  EXPECT_GT(es_count_matching(&d.m_Store, ES_CLASS_CURVES, ES_ANY), 0);
  EXPECT_TRUE(d.IsModified());
  // Folder and extension are dropped from the drawing's path, and the session and NC names are
  // both built from the chains_r12 that is left.
  EXPECT_EQ(d.m_SessionFileName, "chains_r12.QZS");
  EXPECT_EQ(d.m_NcFileName, "chains_r12.NC");
  // The name was derived from the drawing and not given to a session by the user, so the flag is
  // 0.
  EXPECT_EQ(d.m_SessionHasName, 0);
  EXPECT_EQ(d.m_LastDxfFile, dxf("chains_r12.dxf"));
  EXPECT_EQ(host.captions.back(), "quenvarCAM Milling - chains_r12.QZS");
  // The counts of the single layers have to add up to the geometry in the store, which shows that
  // they were brought up to date after the import.
  int counted = 0;
  for (int i = 0; i < d.m_LayerCount; ++i) counted += d.GetLayerCount(i);
  EXPECT_EQ(counted, es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY, ES_ANY));
  ASSERT_FALSE(cam->messages.empty());
  EXPECT_EQ(cam->messages.back().msg, WMU_ZOOM_ALL);
  EXPECT_EQ(cam->hints.back(), HINT_FULL);
  EXPECT_EQ(cam->title_updates, 1);
  // The wait state was entered, did not nest, and has been left again.
  EXPECT_EQ(host.max_wait_depth, 1);
  EXPECT_EQ(host.wait_depth, 0);

  // A file that cannot be read: the message with the path after the text and a blank, and
  // the importer's reason on a line of its own.
  const std::pair<std::string, std::string> failures[] = {
      {"/nonexistent/part.dxf", "The file does not exist"},
      {host.root(), "It is not a regular file"},
      {dxf("bad_float_value.dxf"), "The drawing is damaged: line 1030: \"1.0.0\" is not a valid real value of group 10"},
      {dxf("bad_truncated.dxf"), "The drawing is damaged: line 1167: file ends before a group value"},
  };
  for (const auto& [path, why] : failures) {
    host.boxes.clear();
    // Called directly, without the dialog. The result is 0 on failure, against the 1 that other
    // tests expect for a good drawing.
    EXPECT_EQ(d.ImportDxf(path), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Unable to open DXF file  " + path + "\n" + why);
    EXPECT_EQ(host.boxes[0].caption, "File Error");
    EXPECT_EQ(host.boxes[0].icon, MbIcon::exclamation);
  }
  // After four failed imports the session still has the name of the drawing that loaded.
  EXPECT_EQ(d.m_SessionFileName, "chains_r12.QZS");
}

TEST_F(DocCommands, ExportDxfWritesAndReportsFailures) {
  CQuenvarDoc& d = make_doc();
  ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
  const std::string out = host.root() + "/out";
  // Given without an extension, which the export has to add: the file appears as out.DXF, and that
  // full path is remembered.
  host.answer_file(out);
  d.on_command(ID_FILE_EXPORT_DXF);
  EXPECT_TRUE(std::filesystem::exists(out + ".DXF"));
  EXPECT_EQ(d.m_LastDxfFile, out + ".DXF");
  EXPECT_EQ(host.status_texts.back(), "Wrote out DXF file successfully.");
  // Empty layer slots and an entity whose layer is gone are written all the same.
  d.m_Layers.reset(0, nullptr);
  // The search from 0 gives the first curve in the store; the import above has put some there.
  static_cast<ENTITY*>(es_next(&d.m_Store, 0, ES_CLASS_CURVES, ES_ANY))->layer = 40;
  host.answer_file(out + "2");
  d.on_command(ID_FILE_EXPORT_DXF);
  EXPECT_TRUE(std::filesystem::exists(out + "2.DXF"));
  EXPECT_TRUE(host.boxes.empty());
  host.boxes.clear();
  host.answer_file("/nonexistent/dir/x.dxf");
  d.on_command(ID_FILE_EXPORT_DXF);
  ASSERT_EQ(host.boxes.size(), 1u);
  // Just the start is compared, so that a reason may follow the path.
  EXPECT_EQ(host.boxes[0].text.rfind("Unable to open DXF file  /nonexistent/dir/x.dxf", 0), 0u);
  EXPECT_EQ(host.boxes[0].icon, MbIcon::exclamation);
  // A failed export does not replace the last good path, from which the next DXF dialog would take
  // its folder and name.
  EXPECT_EQ(d.m_LastDxfFile, out + "2.DXF");
}

TEST_F(DocCommands, SaveNcWritesThroughThePostAndNamesTheSession) {
  CQuenvarDoc& d = make_doc();
  // Without a tool path there is nothing to write, so the menu item is off.
  EXPECT_FALSE(enabled(ID_FILE_SAVE_NC));
  add_tool_path();
  EXPECT_TRUE(enabled(ID_FILE_SAVE_NC));
  // This counter and the flag below are raised first, so that the zeros expected after saving can
  // be put down to the save.
  d.m_OpCounters[DOC_NC_CHANGED] = 1;
  d.m_SessionHasName = 1;
  const std::string nc = host.root() + "/job";
  host.answer_file(nc);
  d.on_command(ID_FILE_SAVE_NC);
  // The text after << is evaluated on failure alone, when there is a box to read, so boxes[0] is
  // not touched on an empty list.
  EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
  ASSERT_TRUE(std::filesystem::exists(nc + ".NC"));
  // A feed move in the output shows that the tool path went through the post and that more than a
  // header was written.
  EXPECT_NE(host.read_file(nc + ".NC").find("G1"), std::string::npos);
  EXPECT_EQ(d.m_LastNcFile, nc + ".NC");
  EXPECT_EQ(d.m_NcFolder, host.root() + "/");
  EXPECT_EQ(d.m_NcWritten, 1);
  EXPECT_EQ(d.m_OpCounters[DOC_NC_CHANGED], 0);
  // The session takes the base name of the NC file, and the flag that was 1 drops to 0 along with
  // the old name.
  EXPECT_EQ(d.m_SessionFileName, "job.QZS");
  EXPECT_EQ(d.m_SessionHasName, 0);
  EXPECT_EQ(cam->hints.back(), HINT_NC_WRITTEN);
  // A path longer than 259 characters is written where it leads, not cut short.
  const std::string deep = host.root() + "/" + std::string(200, 'd') + "/" + std::string(100, 'e');
  std::filesystem::create_directories(deep);
  host.answer_file(deep + "/job");
  d.on_command(ID_FILE_SAVE_NC);
  EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
  EXPECT_TRUE(std::filesystem::exists(deep + "/job.NC"));
  EXPECT_EQ(d.m_LastNcFile, deep + "/job.NC");
}

TEST_F(DocCommands, SaveNcFailuresAreReportedAndNotRecordedAsWritten) {
  struct Case {
    const char* name;
    std::string post;  // the current post file
    std::string target;
    std::string text;
  };
  CQuenvarDoc& d = make_doc();
  add_tool_path();
  // A session that has a name, with the NC name job.NC derived from it below. Each failure has to
  // leave these as they are.
  d.m_SessionFolder = host.root() + "/";
  d.SetSessionName("job.qzs");
  d.m_SessionHasName = 1;
  d.SetNcPath("job.qzs");
  // Damaged posts: a line over 512 bytes, a malformed value.
  const std::string posts = host.data_folder() + "Posts/";
  std::string post = host.read_file(posts + "RS274_INCH.PST");
  const size_t line3 = post.find("Feed factor:");
  // Checked first, because both substr() calls below cut the text at this position.
  ASSERT_NE(line3, std::string::npos);
  host.write_file(posts + "VALUE.PST", post.substr(0, line3) + "Feed factor: fast" + post.substr(post.find('\n', line3)));
  // The 16 characters of the searched text, newline included, are stepped over, so that the
  // insertion begins on a line of its own.
  const size_t line16 = post.find("Program start {\n") + 16;
  // 600 characters exceed the limit of 512 bytes. insert() changes post itself, so VALUE.PST has
  // to be written before this line.
  host.write_file(posts + "LONG.PST", post.insert(line16, std::string(600, '(') + "\n"));
  const std::string unreadable = "Error reading post processor file.  Unable to create NC file.\n" + posts;
  const Case cases[] = {
      {"no post file", "A.P", "", "No post processor was defined, use the Setup/Machine menu to pick a post processor."},
      // The file and the reader's reason follow the text.
      {"post file missing", "NONE.PST", host.root() + "/a",
       unreadable + "NONE.PST\nThe post-processor file cannot be read."},
      {"post file with a malformed value", "VALUE.PST", host.root() + "/a",
       unreadable + "VALUE.PST\nThe post-processor file holds a malformed value (line 3)."},
      {"post file with a line over 512 bytes", "LONG.PST", host.root() + "/a",
       unreadable + "LONG.PST\nThe post-processor file holds a line longer than 512 bytes (line 16)."},
      // The file and what failed follow the text.
      {"NC file unwritable", "HBX7700.PST", "/nonexistent/dir/a",
       "Error writing NC file.  Unable to open NC file for writing.\n/nonexistent/dir/a.NC\ncannot create "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.boxes.clear();
    d.m_CurrentPostFile = c.post;
    d.m_OpCounters[DOC_NC_CHANGED] = 1;
    // The case without a post has no target: it ends at the message about the post, so no file
    // answer is queued for it.
    if (!c.target.empty()) host.answer_file(c.target);
    d.on_command(ID_FILE_SAVE_NC);
    ASSERT_EQ(host.boxes.size(), 1u);
    // Compares as much text as the case gives; the message for the unwritable file goes on with
    // the system's reason, which is looked for after the loop.
    EXPECT_EQ(host.boxes[0].text.substr(0, c.text.size()), c.text);
    EXPECT_EQ(host.boxes[0].icon, MbIcon::error);
    EXPECT_EQ(d.m_NcWritten, 0);
    EXPECT_EQ(d.m_LastNcFile, "");
    // Still 1: a failed save must not make the job look as if its NC file were up to date.
    EXPECT_EQ(d.m_OpCounters[DOC_NC_CHANGED], 1);
    // The session keeps its name, so Save still writes the file the user has.
    EXPECT_EQ(d.m_NcFileName, "job.NC");
    EXPECT_EQ(d.m_SessionFileName, "job.qzs");
    EXPECT_EQ(d.m_SessionHasName, 1);
  }
  // The boxes are emptied at the start of each case, so this is the message of the last one, whose
  // target folder does not exist.
  EXPECT_NE(host.boxes[0].text.find("No such file or directory"), std::string::npos) << host.boxes[0].text;
}

TEST_F(DocCommands, PasteAddsTheBlockOrSaysItCannot) {
  CQuenvarDoc& d = make_doc();
  EXPECT_FALSE(enabled(ID_EDIT_PASTE));
  host.clip.formats["TAVCLIP"] =
      [] {
        // Held in a variable because begin() and end() have to come from the same string.
        const std::string b = clipblock::Block().line(3, "PASTED", 0, 0, 2, 0).point(3, "PASTED", 1, 1).bytes();
        return std::vector<uint8_t>(b.begin(), b.end());
      }();
  EXPECT_TRUE(enabled(ID_EDIT_PASTE));
  // Lowered so that IsModified() below shows the mark made by the paste.
  d.SetModifiedFlag(0);
  d.on_command(ID_EDIT_PASTE);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY, ES_ANY), 2);
  EXPECT_TRUE(d.IsModified());
  // The layer was pasted as "PASTED", so the lookup does not heed case. The 0 is the layer's
  // index, used again in the next line.
  EXPECT_EQ(d.FindLayer("pasted"), 0);
  EXPECT_EQ(d.GetLayerCount(0), 2);
  EXPECT_EQ(cam->messages.back().msg, WMU_ZOOM_ALL);
  EXPECT_EQ(cam->hints.back(), HINT_FULL);

  // A damaged block: what came before the damage stays, and the message says so.
  clipblock::Block blk;
  blk.line(3, "PASTED", 5, 0, 6, 0).line(3, "PASTED", 7, 0, 8, 0);
  std::string b = blk.bytes();
  // The size field lies behind the two bytes of the type. It now claims 1048576 bytes where 38 are
  // present. bytes() copies without moving anything, so last_data is still the right offset in b.
  clipblock::put32(&b, blk.last_data + 2, 1 << 20);  // the last record's size runs past the block
  host.clip.formats["TAVCLIP"] = std::vector<uint8_t>(b.begin(), b.end());
  d.on_command(ID_EDIT_PASTE);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text.rfind("Error Pasting Data from Clipboard", 0), 0u);
  EXPECT_EQ(host.boxes[0].icon, MbIcon::none);
  // The two entities of the first paste and the good line of this one.
  EXPECT_GE(es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY, ES_ANY), 3);
  // The layer counts have to match the store after a failed paste too, because part of the block
  // has gone in.
  EXPECT_EQ(d.GetLayerCount(0), es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY, ES_ANY));

  // No active CAM view, or no such data: the message alone.
  host.boxes.clear();
  host.active = nullptr;
  d.on_command(ID_EDIT_PASTE);
  // Put back before the next command, so that the second message can be put down to the missing
  // clipboard data alone.
  host.active = cam;
  host.clip.formats.clear();
  d.on_command(ID_EDIT_PASTE);
  ASSERT_EQ(host.boxes.size(), 2u);
  // An exact match, where the message for the damaged block was compared by its start: here no
  // reason follows the text.
  EXPECT_EQ(host.boxes[1].text, "Error Pasting Data from Clipboard");
}

TEST_F(DocCommands, WholeJobEdits) {
  CQuenvarDoc& d = make_doc();
  ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
  add_tool_path();
  // Raised so that deleting the tool paths can be seen to clear it. The tag set in the next line
  // is there for the opposite check: it has to keep its value.
  d.m_OpCounters[MODE_CONTOUR] = 3;
  d.m_NextToolPathTag = 'C';
  d.on_command(ID_SELECT_ALL);
  EXPECT_EQ(cam->hints.back(), HINT_CHANGED);
  // As many selected as there are in total, so none was missed.
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY, ENT_SELECTED),
            es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY, ES_ANY));
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_ANY, ENT_REDRAW), 0);  // cleared after hint 8

  // Neither can be undone: each asks first, and No keeps everything.
  const int geometry = es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY, ES_ANY);
  // Cleared after the import and the selection, so that the check below can tell that answering No
  // changed nothing.
  d.SetModifiedFlag(0);
  host.boxes.clear();
  for (int id : {ID_DELETE_ALL_TOOLPATHS, ID_DELETE_ALL_GEOMETRY}) {
    // Queued before each command, since the box is asked and answered inside on_command().
    host.answer_box(platform::MB_NO_RESULT);
    d.on_command(id);
  }
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, "Delete all tool paths?  This cannot be undone.");
  EXPECT_EQ(host.boxes[1].text, "Delete all geometry?  This cannot be undone.");
  EXPECT_EQ(host.boxes[1].buttons, platform::MbButtons::yes_no);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_TOOLPATHS, ES_ANY), 1);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY, ES_ANY), geometry);
  EXPECT_EQ(d.m_OpCounters[MODE_CONTOUR], 3);
  EXPECT_FALSE(d.IsModified());

  host.answer_box(platform::MB_YES_RESULT);
  d.on_command(ID_DELETE_ALL_TOOLPATHS);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_TOOLPATHS, ES_ANY), 0);
  EXPECT_EQ(d.m_OpCounters[MODE_CONTOUR], 0);
  // With the tool paths gone, an NC file written earlier no longer matches the job, so the
  // deletion counts as a change to it.
  EXPECT_EQ(d.m_OpCounters[DOC_NC_CHANGED], 1);
  EXPECT_EQ(d.m_NextToolPathTag, 'C');
  EXPECT_TRUE(d.IsModified());
  EXPECT_FALSE(enabled(ID_FILE_SAVE_NC));

  d.SetModifiedFlag(0);
  host.answer_box(platform::MB_YES_RESULT);
  d.on_command(ID_DELETE_ALL_GEOMETRY);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_GEOMETRY, ES_ANY), 0);
  // The layers go together with the geometry that lay on them.
  EXPECT_EQ(d.m_LayerCount, 0);
  EXPECT_TRUE(d.IsModified());
  EXPECT_FALSE(enabled(ID_FILE_EXPORT_DXF));
  EXPECT_EQ(cam->hints.back(), HINT_FULL);

  platform::CmdUI ui;
  ui.id = ID_SINGLE_ENTITY_SELECT;
  d.on_update_command(ui);
  // The check mark is the reverse of m_AutoChain: off at first, and on once the command has set
  // m_AutoChain to 0. The same ui object is passed again, so the handler has to write the new mark
  // into it.
  EXPECT_EQ(ui.check, 0);
  d.on_command(ID_SINGLE_ENTITY_SELECT);
  EXPECT_EQ(d.m_AutoChain, 0);
  d.on_update_command(ui);
  EXPECT_EQ(ui.check, 1);
}

TEST_F(DocCommands, FileCloseClosesOnlyWhatMayClose) {
  CQuenvarDoc& d = make_doc();
  d.on_command(ID_FILE_CLOSE);  // the only CAM view stays
  EXPECT_FALSE(cam->closed);
  RecordingView nc(platform::VIEW_NC_BROWSER);
  // Taken out and added again behind the NC browser, because the command acts on the first view in
  // the list.
  d.remove_view(cam);
  d.add_view(&nc);
  d.add_view(cam);
  d.on_command(ID_FILE_CLOSE);  // the first view is the NC browser
  EXPECT_TRUE(nc.closed);
  RecordingView second;
  d.add_view(&second);
  d.on_command(ID_FILE_CLOSE);  // two CAM views: the first closes
  EXPECT_TRUE(cam->closed);
  // The view is a local of this test and ends before the fixture's document, which must not keep a
  // pointer to it.
  d.remove_view(&second);
}

}  // namespace
