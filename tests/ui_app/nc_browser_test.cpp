// The NC browser over a recording text control: what it shows when it opens and when an NC
// file is written, its caption and status text, the failures, and that it stays read-only.
#include "ui/app/nc_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/quenvar_doc.h"
#include "resources/ids.h"
#include "tests/document/doc_fixture.h"
#include "tests/support/scripted_host.h"

namespace {

// Takes the place of the browser's text control: setters keep the last value and actions are
// counted, so a test can read what the editor last did.
struct RecordingText : NcTextView {
  void set_text(std::string_view t) override { text.assign(t); }
  void set_read_only(bool on) override { read_only = on; }
  void set_frame_caption(std::string_view c) override { caption.assign(c); }
  void repaint_now() override { ++repaints; }
  void copy_selection() override { ++copies; }
  void close_frame() override { ++closes; }
  // A starting text the editor would not write itself, so a control that was cleared can be told
  // from one that was never written.
  std::string text = "(untouched)";
  std::string caption;
  bool read_only = false;
  int repaints = 0, copies = 0, closes = 0;
};

struct NcBrowser : docfix::DocFixture {
  RecordingText text;
  CEditor editor{&text};

  void SetUp() override {
    make();
    doc->m_NcFolder = host.root() + "/nc/";
    doc->m_NcFileName = "JOB.NC";
    // Registers the editor as a view, which is how the hints passed to update_all_views reach it
    // in the reload test.
    doc->add_view(&editor);
  }
  // The editor is a member of this fixture and is destroyed before the base's doc, so it leaves
  // the view list while both still exist.
  void TearDown() override { doc->remove_view(&editor); }
  // An NC file of n bytes written for the job, the tool paths unchanged since.
  std::string write_nc(size_t n) {
    std::string body;
    // Whole lines are added until the body has at least n bytes, then the excess is cut: for n =
    // 10 the first line gives 12 bytes and resize drops the last 2.
    for (size_t i = 0; body.size() < n; ++i) body += "N" + std::to_string(i) + " G1 X1 Y2\n";
    body.resize(n);
    host.write_file(doc->m_NcFolder + doc->m_NcFileName, body);
    doc->m_NcWritten = 1;
    // Written set to 1 and the change counter at 0 together make the file current; the table in
    // the opening test shows that a counter of 1 is enough to hide it.
    doc->m_OpCounters[DOC_NC_CHANGED] = 0;
    return body;
  }
};

// Save NC keeps the case of the name the user chose ("job.nc") while the document keeps the
// name in upper case: the browser shows the file that was written.
TEST_F(NcBrowser, ShowsTheFileWrittenWhoseNameDiffersOnlyInCase) {
  host.write_file(doc->m_NcFolder + "job.nc", "G0 X1\n");
  // m_NcFileName is still "JOB.NC" from SetUp, so where file names are case-sensitive the folder
  // and that name alone would not find this file.
  doc->m_LastNcFile = doc->m_NcFolder + "job.nc";
  doc->m_NcWritten = 1;
  doc->m_OpCounters[DOC_NC_CHANGED] = 0;
  editor.OnInitialUpdate();
  EXPECT_EQ(text.text, "G0 X1\n");
  EXPECT_FALSE(editor.LoadFailed());
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(NcBrowser, OpeningShowsTheCurrentNcFileOrSaysThereIsNone) {
  struct Case {
    const char* what;
    size_t bytes;  // 0: no file
    int written, changed;
    const char* caption;
    bool shows_file;
  } cases[] = {
      {"nothing written yet", 0, 0, 1, "NC Browser", false},
      {"tool paths changed since", 100, 1, 1, "NC Browser", false},
      {"a current file", 100, 1, 0, "NC Browser - JOB.NC", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = c.bytes ? write_nc(c.bytes) : "";
    // Set after write_nc, which marks the file as current. The second row thus has a real 100-byte
    // file on disk and must still show the placeholder.
    doc->m_NcWritten = c.written;
    doc->m_OpCounters[DOC_NC_CHANGED] = c.changed;
    host.status_texts.clear();
    editor.OnInitialUpdate();
    EXPECT_EQ(text.text, c.shows_file ? body : "<No NC file generated.>");
    EXPECT_EQ(text.caption, c.caption);
    EXPECT_TRUE(text.read_only);
    EXPECT_EQ(host.status_texts, c.shows_file ? std::vector<std::string>{"Read 100 bytes."} : std::vector<std::string>{});
    EXPECT_EQ(host.wait_begins, c.shows_file ? 1 : 0);
    // The cases share one host, so the count starts again here; otherwise a later row would
    // include the waits of earlier ones.
    host.wait_begins = 0;
    EXPECT_EQ(editor.OnCreate(), 0);
  }
  EXPECT_TRUE(host.boxes.empty());
}

// LoadFile's result tells the outcomes apart: -1 when the text was cut at the limit, 1 when the
// whole file was shown, and 0, in the next test, when it could not be opened.
TEST_F(NcBrowser, ShowsAtMost42000BytesOfALongFile) {
  const std::string body = write_nc(50000);
  EXPECT_EQ(editor.LoadFile(doc->m_NcFolder + doc->m_NcFileName), -1);
  EXPECT_EQ(text.text, body.substr(0, 42000));
  EXPECT_EQ(host.status_texts.back(), "Read 42000 bytes.");
  // Exactly at the limit nothing is lost, so 42000 bytes count as a complete load.
  write_nc(42000);
  EXPECT_EQ(editor.LoadFile(doc->m_NcFolder + doc->m_NcFileName), 1);
  EXPECT_EQ(text.text.size(), 42000u);
}

TEST_F(NcBrowser, AFileThatCannotBeOpenedIsReportedAndTheTextStaysReadOnly) {
  const std::string missing[] = {host.root() + "/nc/NONE.NC", host.root() + "/nc/"};
  for (const std::string& path : missing) EXPECT_EQ(editor.LoadFile(path), 0) << path;
  // Empty rather than "(untouched)": a failed load clears the control.
  EXPECT_EQ(text.text, "");

  doc->m_NcWritten = 1;
  doc->m_OpCounters[DOC_NC_CHANGED] = 0;  // current, but the file is gone
  // Assigning a fresh value resets the record but keeps the object's address, so the editor's
  // pointer stays good. The empty caption below then shows that a failed opening sets none.
  text = RecordingText{};
  editor.OnInitialUpdate();
  // The boxes are not cleared after the two direct LoadFile calls, so a total of one means the
  // message comes from OnInitialUpdate.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Unable to open NC file.");
  EXPECT_EQ(host.boxes[0].icon, platform::MbIcon::exclamation);
  EXPECT_TRUE(editor.LoadFailed());
  EXPECT_EQ(editor.OnCreate(), -1);
  EXPECT_EQ(text.caption, "");
  EXPECT_TRUE(text.read_only);
  // The wait state must be ended on the failing path too.
  EXPECT_EQ(host.wait_depth, 0);
}

TEST_F(NcBrowser, ReloadsWhenTheDocumentWritesAnNcFile) {
  editor.OnInitialUpdate();
  ASSERT_EQ(text.text, "<No NC file generated.>");
  // Other hints change nothing; hint 0 repaints.
  for (int hint : {2, 4, 8, 16, 32, 64}) doc->update_all_views(nullptr, hint);
  EXPECT_EQ(text.text, "<No NC file generated.>");
  EXPECT_EQ(text.repaints, 0);
  doc->update_all_views(nullptr, 0);
  EXPECT_EQ(text.repaints, 1);

  const std::string body = write_nc(300);
  // Two hints are combined here, so the view has to react to the written bit even when others are
  // set with it.
  doc->update_all_views(nullptr, HINT_NC_WRITTEN | HINT_FULL);
  EXPECT_EQ(text.text, body);
  EXPECT_EQ(text.caption, "NC Browser - JOB.NC");
  EXPECT_EQ(host.status_texts.back(), "Read 300 bytes.");

  // A failed reload says so and is remembered; the next good one clears it.
  std::filesystem::remove(doc->m_NcFolder + doc->m_NcFileName);
  // The document still counts the file as current, so the view tries to load it and fails, instead
  // of showing the placeholder.
  doc->update_all_views(nullptr, HINT_NC_WRITTEN);
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_TRUE(editor.LoadFailed());
  write_nc(10);
  doc->update_all_views(nullptr, HINT_NC_WRITTEN);
  EXPECT_FALSE(editor.LoadFailed());
  EXPECT_EQ(host.wait_depth, 0);
}

TEST_F(NcBrowser, CutDeleteAndPasteChangeNothing) {
  const std::string body = write_nc(50);
  editor.OnInitialUpdate();
  // The editor comes before the document in the target list, so it gets the first chance at each
  // edit command.
  platform::CommandRouter router([&] { return std::vector<platform::CommandTarget*>{&editor, doc.get()}; });
  for (int id : {ID_EDIT_CUT, ID_EDIT_DELETE, ID_EDIT_PASTE}) {
    EXPECT_TRUE(router.execute(id)) << id;
    EXPECT_EQ(text.text, body);
  }
  EXPECT_TRUE(router.execute(ID_EDIT_COPY));
  EXPECT_EQ(text.copies, 1);
  EXPECT_EQ(editor.on_message(WMU_FINISH_REDRAW, 0, 0), 0);
  EXPECT_EQ(editor.view_kind(), platform::VIEW_NC_BROWSER);
}

}  // namespace
