// The session commands: how each command names the session and the NC file, every path
// that could drop unsaved work with each answer the user can give, and a job carried
// through import, paste, save, open and NC output.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "clip_block.h"
#include "doc_fixture.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "platform/atomic_file.h"
#include "resources/ids.h"
#include "tests/document/path_fixture.h"

namespace {

using platform::AskOnExitRequest;
using platform::MbIcon;
using testhost::RecordingView;

struct DocSessions : docfix::DocFixture {
  RecordingView* cam = nullptr;

  CQuenvarDoc& make_doc() {
    CQuenvarDoc& d = make();
    cam = static_cast<RecordingView*>(d.OpenNewWindow(true));
    return d;
  }
  void add_tool_path() {
    ENTITY* e = ent_new(ENT_TOOLPATH, pathfix::line_arc_path("Contour 1", 0));
    e->flags = ENT_VISIBLE;
    ASSERT_TRUE(es_add(&doc->m_Store, e));
    doc->CountToolPaths();
    doc->m_OpCounters[DOC_NC_CHANGED] = 1;
  }
  std::string dxf(const char* name) const { return std::string(MC_TEST_DATA) + "/dxf/" + name; }
  std::string at(const std::string& name) const { return host.root() + "/" + name; }
};

// --- naming -------------------------------------------------------------------------------------

TEST_F(DocSessions, EachCommandNamesTheSessionAsTheTableSays) {
  struct Step {
    const char* what;
    std::function<void(DocSessions&)> run;
    std::vector<std::string> dialogs;  // initial files the step's dialogs propose
    std::string session, nc;           // names afterwards
    int named;
  };
  const std::vector<Step> steps = {
      {"fresh", [](DocSessions&) {}, {}, "UNTITLED", "", 0},
      {"Save of an unnamed session asks",
       [](DocSessions& t) {
         t.host.answer_file(t.at("first"));
         t.doc->on_command(ID_FILE_SAVE);
       },
       {"UNTITLED"}, "first.QZS", "", 1},
      {"Save of a named session writes at once",
       [](DocSessions& t) { t.doc->on_command(ID_FILE_SAVE); }, {}, "first.QZS", "", 1},
      {"Import DXF names it after the drawing, unnamed",
       [](DocSessions& t) {
         t.host.answer_file(t.dxf("chains_r12.dxf"));
         t.doc->on_command(ID_FILE_IMPORT_DXF);
       },
       {""}, "chains_r12.QZS", "chains_r12.NC", 0},
      {"Save As names session and NC file",
       [](DocSessions& t) {
         t.host.answer_file(t.at("second.qzs"));
         t.doc->on_command(ID_FILE_SAVE_AS);
       },
       {"chains_r12.QZS"}, "second.qzs", "second.NC", 1},  // the extension as the user typed it
      {"Save NC renames the session after the NC file, unnamed",
       [](DocSessions& t) {
         t.add_tool_path();
         t.host.answer_file(t.at("plate"));
         t.doc->on_command(ID_FILE_SAVE_NC);
       },
       {"second.NC"}, "plate.QZS", "plate.NC", 0},
      {"the next Save asks, proposing the NC file's name",
       [](DocSessions& t) {
         t.host.answer_file(t.at("plate.QZS"));
         t.doc->on_command(ID_FILE_SAVE);
       },
       {"plate.QZS"}, "plate.QZS", "plate.NC", 1},
      {"Open names it after the file",
       [](DocSessions& t) {
         t.host.answer_file(t.at("first.QZS"));
         t.doc->on_command(ID_FILE_OPEN);
       },
       {""}, "first.QZS", "first.NC", 1},
  };
  CQuenvarDoc& d = make_doc();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    host.file_requests.clear();
    s.run(*this);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
    std::vector<std::string> proposed;
    for (const auto& r : host.file_requests) proposed.push_back(r.initial_file);
    EXPECT_EQ(proposed, s.dialogs);
    EXPECT_EQ(d.m_SessionFileName, s.session);
    EXPECT_EQ(d.m_NcFileName, s.nc);
    EXPECT_EQ(d.m_SessionHasName, s.named);
    if (s.session != "UNTITLED") {
      EXPECT_EQ(d.GetCaption(), "quenvarCAM Milling - " + s.session);
    }
  }
  EXPECT_EQ(host.recent_files, std::vector<std::string>({at("first.QZS"), at("first.QZS"), at("second.qzs"),
                                                         at("plate.QZS"), at("first.QZS")}));
  EXPECT_EQ(host.status_texts.back(), "Session saved to: " + at("plate.QZS"));
  EXPECT_FALSE(d.IsModified());
}

TEST_F(DocSessions, SavingTakesTheDialogsExtensionAndKeepsTheUsersCase) {
  CQuenvarDoc& d = make_doc();
  host.answer_file(at("Mixed.Qzs"));
  d.on_command(ID_FILE_SAVE_AS);
  EXPECT_TRUE(std::filesystem::exists(at("Mixed.Qzs")));
  EXPECT_EQ(d.m_SessionFileName, "Mixed.Qzs");
  EXPECT_EQ(host.recent_files.back(), at("Mixed.Qzs"));
  EXPECT_EQ(host.status_texts.back(), "Session saved to: " + at("Mixed.Qzs"));
  ASSERT_EQ(host.file_requests.size(), 1u);
  EXPECT_EQ(host.file_requests[0].default_suffix, "qzs");
  EXPECT_EQ(host.file_requests[0].title, "Save As");
  EXPECT_EQ(host.file_requests[0].filters[0].description, "Session file (*.qzs)");
}

// --- exit paths ---------------------------------------------------------------------------------

TEST_F(DocSessions, NothingIsDroppedThatTheUserDidNotDiscard) {
  enum Answer { SAVE, DISCARD, CANCEL, CANCEL_FILE, FAIL_WRITE };
  enum Cmd { NEW, OPEN, EXIT };
  struct Case {
    const char* name;
    Cmd cmd;
    Answer answer;
    bool proceeds;  // the command went on
    bool saved;     // the session file exists afterwards
  };
  const Case cases[] = {
      {"New, save", NEW, SAVE, true, true},
      {"New, discard", NEW, DISCARD, true, false},
      {"New, file dialog cancelled", NEW, CANCEL_FILE, false, false},
      {"New, write fails", NEW, FAIL_WRITE, false, false},
      {"Open, save", OPEN, SAVE, true, true},
      {"Open, cancel", OPEN, CANCEL, false, false},
      {"Open, file dialog cancelled", OPEN, CANCEL_FILE, false, false},
      {"Exit, save", EXIT, SAVE, true, true},
      {"Exit, discard", EXIT, DISCARD, true, false},
      {"Exit, cancel", EXIT, CANCEL, false, false},
      {"Exit, file dialog cancelled", EXIT, CANCEL_FILE, false, false},
      {"Exit, write fails", EXIT, FAIL_WRITE, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::ScriptedHost h;
    docfix::install_shipped_data(h);
    h.write_profile();
    CQuenvarDoc d(&h);
    ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
    const int curves = es_count_matching(&d.m_Store, ES_CLASS_CURVES, ES_ANY);
    const std::string target = c.answer == FAIL_WRITE ? "/nonexistent/dir/job" : h.root() + "/job";
    h.answer_exit([&](AskOnExitRequest* r) {
      EXPECT_TRUE(r->enabled[platform::ASK_SESSION]);
      EXPECT_EQ(r->cancel_allowed, c.cmd != NEW);
      if (c.answer == DISCARD) r->checked[platform::ASK_SESSION] = false;
      return c.answer != CANCEL;
    });
    if (c.answer == SAVE || c.answer == FAIL_WRITE) h.answer_file(target);
    if (c.answer == CANCEL_FILE) h.answer_file(std::nullopt);
    if (c.cmd == OPEN && c.proceeds) h.answer_file(std::nullopt);  // the Open dialog itself
    if (c.cmd == NEW) d.on_command(ID_FILE_NEW);
    if (c.cmd == OPEN) d.on_command(ID_FILE_OPEN);
    if (c.cmd == EXIT) d.on_command(ID_APP_EXIT);
    EXPECT_EQ(std::filesystem::exists(h.root() + "/job.QZS"), c.saved);
    const bool kept = es_count_matching(&d.m_Store, ES_CLASS_CURVES, ES_ANY) == curves;
    if (c.cmd == NEW) {
      EXPECT_EQ(kept, !c.proceeds);
    }
    if (c.cmd != NEW) {
      EXPECT_TRUE(kept);
    }
    if (c.cmd == EXIT) {
      EXPECT_EQ(h.save_and_close_requests, c.proceeds ? 1 : 0);
    }
    if (!c.proceeds) {
      EXPECT_TRUE(d.IsModified());
    }
    if (c.answer == FAIL_WRITE) {
      ASSERT_FALSE(h.boxes.empty());
      EXPECT_EQ(h.boxes.back().text.rfind("Unable to save the session to /nonexistent/dir/job.QZS.", 0), 0u);
    }
  }
}

TEST_F(DocSessions, TheQuestionListsWhatIsModified) {
  CQuenvarDoc& d = make_doc();
  d.on_command(ID_APP_EXIT);  // nothing modified: no question
  EXPECT_EQ(host.save_and_close_requests, 1);
  EXPECT_TRUE(host.exit_requests.empty());

  // Only the NC output outstanding: only its box; Cancel keeps the program running.
  add_tool_path();
  d.SetModifiedFlag(0);
  host.answer_exit([](AskOnExitRequest*) { return false; });
  d.on_command(ID_APP_EXIT);
  ASSERT_EQ(host.exit_requests.size(), 1u);
  const AskOnExitRequest& r = host.exit_requests[0];
  EXPECT_FALSE(r.enabled[platform::ASK_MATERIALS]);
  EXPECT_FALSE(r.enabled[platform::ASK_SESSION]);
  EXPECT_FALSE(r.enabled[platform::ASK_TOOLS]);
  EXPECT_TRUE(r.enabled[platform::ASK_NC]);
  EXPECT_TRUE(r.checked[platform::ASK_NC]);
  EXPECT_EQ(host.save_and_close_requests, 1);

  // Libraries and NC kept: both written, then the program closes.
  d.AddTool("Spot drill", 40, 40, 0.25, 2, TOOL_CARBIDE);
  d.AddMaterial("Teak", 300, 600, 0.005);
  d.SetModifiedFlag(0);
  host.answer_exit([](AskOnExitRequest*) { return true; });
  host.answer_file(at("out"));
  d.on_command(ID_APP_EXIT);
  EXPECT_NE(host.read_file(d.m_ToolLibPath).find("Spot drill"), std::string::npos);
  EXPECT_NE(host.read_file(d.m_MaterialLibPath).find("Teak"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(at("out.NC")));
  EXPECT_EQ(d.m_ToolsModified, 0);
  EXPECT_EQ(d.m_MaterialsModified, 0);
  EXPECT_EQ(host.save_and_close_requests, 2);
}

// --- opening ----------------------------------------------------------------------------------

TEST_F(DocSessions, FilesThatAreNoSessionAreRefused) {
  CQuenvarDoc& d = make_doc();
  host.write_file("notes.qzs", "hello, this is not a session");
  host.write_file("newer.qzs", std::string("\x07\x00%SYNC%\x00\x07\x00HEADER\x00\x14\x00QUENVAR-BINARY:0105\x00", 40));
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {{"notes.qzs", "Error reading session file.  "},
                        {"newer.qzs", "Session file is incompatible with this version of quenvarCAM\nMiIlling. "}};
  ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    host.boxes.clear();
    EXPECT_EQ(d.OpenSession(at(c.file)), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, c.text);
    EXPECT_EQ(host.boxes[0].icon, MbIcon::error);
    EXPECT_GT(es_count_matching(&d.m_Store, ES_CLASS_CURVES, ES_ANY), 0);  // the job is still there
  }
}

TEST_F(DocSessions, ADamagedSessionIsShownUnnamedAndModified) {
  CQuenvarDoc& d = make_doc();
  ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
  host.answer_file(at("whole.QZS"));
  d.on_command(ID_FILE_SAVE_AS);
  const std::string bytes = host.read_file(at("whole.QZS"));
  host.write_file("cut.QZS", bytes.substr(0, bytes.size() * 2 / 3));
  host.boxes.clear();
  const size_t recent = host.recent_files.size();
  EXPECT_EQ(d.OpenSession(at("cut.QZS")), 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Error reading session file.  ");
  EXPECT_EQ(d.m_SessionHasName, 0);
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(host.recent_files.size(), recent);
  // The next Save asks instead of overwriting the damaged file.
  host.answer_file(std::nullopt);
  d.on_command(ID_FILE_SAVE);
  EXPECT_EQ(host.file_requests.size(), 2u);
  EXPECT_EQ(host.read_file(at("cut.QZS")), bytes.substr(0, bytes.size() * 2 / 3));
}

// --- a full disk -----------------------------------------------------------------------------------

TEST_F(DocSessions, AFullDiskLeavesTheOldFilesAndTheJobModified) {
  CQuenvarDoc& d = make_doc();
  ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
  add_tool_path();
  host.answer_file(at("job"));
  d.on_command(ID_FILE_SAVE);
  host.answer_file(at("out"));
  d.on_command(ID_FILE_SAVE_NC);
  host.answer_file(at("out"));
  d.on_command(ID_FILE_EXPORT_DXF);
  ASSERT_TRUE(host.boxes.empty()) << host.boxes.front().text;
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string file;
    std::string text;  // the message begins with it
  };
  const Case cases[] = {
      {"session",
       [&] {
         d.m_SessionHasName = 0;  // the dialog's answer names the same file
         host.answer_file(at("job.QZS"));
         d.on_command(ID_FILE_SAVE);
       },
       at("job.QZS"), "Unable to save the session to " + at("job.QZS") + "."},
      {"NC program",
       [&] {
         host.answer_file(at("out"));
         d.on_command(ID_FILE_SAVE_NC);
       },
       at("out.NC"), "Error writing NC file.  Unable to open NC file for writing."},
      {"DXF export",
       [&] {
         host.answer_file(at("out"));
         d.on_command(ID_FILE_EXPORT_DXF);
       },
       at("out.DXF"), "Unable to open DXF file  " + at("out.DXF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add_tool_path();  // something new to write
    d.SetModifiedFlag(1);
    const std::string before = host.read_file(c.file);
    host.boxes.clear();
    platform::atomic_file_fail_after(64);
    c.run();
    platform::atomic_file_fail_after(-1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.rfind(c.text, 0), 0u) << host.boxes[0].text;
    EXPECT_EQ(host.read_file(c.file), before);
    EXPECT_TRUE(d.IsModified());
  }
  EXPECT_EQ(d.m_OpCounters[DOC_NC_CHANGED], 1);  // the failed NC output is still owed
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(host.root()))
    if (e.path().filename().string().find(".tmp") != std::string::npos) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty());
}

// --- a whole job -----------------------------------------------------------------------------------

TEST_F(DocSessions, AJobSurvivesSaveAndOpenAndWritesTheSameNcProgram) {
  CQuenvarDoc& d = make_doc();
  ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
  const std::string b = clipblock::Block().line(3, "PASTED", 10, 0, 12, 0).bytes();
  host.clip.formats["TAVCLIP"] = std::vector<uint8_t>(b.begin(), b.end());
  d.on_command(ID_EDIT_PASTE);
  add_tool_path();
  host.answer_file(at("before"));
  d.on_command(ID_FILE_SAVE_NC);
  const std::string nc_before = host.read_file(at("before.NC"));
  ASSERT_FALSE(nc_before.empty());
  const int entities = es_count_matching(&d.m_Store, ES_CLASS_SESSION, ES_ANY);

  host.answer_file(at("job"));
  d.on_command(ID_FILE_SAVE);
  EXPECT_FALSE(d.IsModified());
  d.SetModifiedFlag(1);
  host.answer_exit([](AskOnExitRequest* r) {
    for (bool& c : r->checked) c = false;  // discard: the file holds it all
    return true;
  });
  host.answer_file(at("job.QZS"));
  d.on_command(ID_FILE_OPEN);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_SESSION, ES_ANY), entities);
  EXPECT_EQ(d.FindLayer("PASTED") >= 0, true);
  EXPECT_FALSE(d.IsModified());

  host.answer_file(at("after"));
  d.on_command(ID_FILE_SAVE_NC);
  EXPECT_EQ(host.read_file(at("after.NC")), nc_before);
}

}  // namespace
