// The session commands: how each command names the session and the NC file, every path
// that could drop unsaved work with each answer the user can give, and a job carried
// through import, paste, save, open and NC output.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "clip_block.h"
#include "doc_fixture.h"
#include "document/entity_kinds.h"
#include "document/drill_job.h"
#include "document/entity_ops.h"
#include "platform/atomic_file.h"
#include "resources/ids.h"
#include "tests/document/path_fixture.h"
#include "tests/machining/nc_golden.h"
#include "tests/support/unwritable.h"

namespace {

using platform::AskOnExitRequest;
using platform::MbIcon;
using testhost::RecordingView;

// Puts a visible path straight into the store, bypassing the commands, so the path count has to be
// refreshed by hand with CountToolPaths. It leaves the NC-changed counter alone; callers that need
// NC output to be owed set it themselves. A failed ASSERT_TRUE here returns from this helper
// alone, and the calling test runs on.
void add_line_arc_path(CQuenvarDoc& d) {
  ENTITY* e = ent_new(ENT_TOOLPATH, pathfix::line_arc_path("Contour 1", 0));
  e->flags = ENT_VISIBLE;
  ASSERT_TRUE(es_add(&d.m_Store, e));
  d.CountToolPaths();
}

// cam stays null until make_doc has run, so tests that look at the view's hints must build their
// document through make_doc and not through make.
struct DocSessions : docfix::DocFixture {
  RecordingView* cam = nullptr;

  // The cast is unchecked: it relies on the test host handing out a RecordingView for the new
  // window.
  CQuenvarDoc& make_doc(std::string_view profile = "") {
    CQuenvarDoc& d = make(profile);
    cam = static_cast<RecordingView*>(d.OpenNewWindow(true));
    return d;
  }
  // Needs a document made beforehand, since it dereferences doc. Setting the counter to 1 makes NC
  // output count as unsaved, which is what a command that generated a path would leave behind.
  void add_tool_path() {
    add_line_arc_path(*doc);
    doc->m_OpCounters[DOC_NC_CHANGED] = 1;
  }
  std::string dxf(const char* name) const { return std::string(MC_TEST_DATA) + "/dxf/" + name; }
  // Plain joining, so name may hold subfolders, existing or not, and may lack an extension when
  // the test wants the program to add one.
  std::string at(const std::string& name) const { return host.root() + "/" + name; }
};

// --- naming -------------------------------------------------------------------------------------

TEST_F(DocSessions, EachCommandNamesTheSessionAsTheTableSays) {
  // The steps share one document and run in table order: each starts from the names and files the
  // previous one left, so moving or inserting a step changes what the later ones should expect.
  struct Step {
    const char* what;
    std::function<void(DocSessions&)> run;
    // Compared as a whole list, so it also fixes how many dialogs appear: {} means none may, while
    // {""} means exactly one that proposes no name.
    std::vector<std::string> dialogs;  // initial files the step's dialogs propose
    std::string session, nc;           // names afterwards
    // Compared with m_SessionHasName. At 0 the session has a name to propose but the next Save
    // asks for the file; at 1 Save writes without a dialog.
    int named;
  };
  const std::vector<Step> steps = {
      {"fresh", [](DocSessions&) {}, {}, "UNTITLED", "", 0},
      {"Save of an unnamed session asks",
       [](DocSessions& t) {
         // Answered without an extension, so the expected first.QZS shows the program adding its
         // own, in capitals.
         t.host.answer_file(t.at("first"));
         t.doc->on_command(ID_FILE_SAVE);
       },
       {"UNTITLED"}, "first.QZS", "", 1},
      {"Save of a named session writes at once",
       [](DocSessions& t) { t.doc->on_command(ID_FILE_SAVE); }, {}, "first.QZS", "", 1},
      {"Import DXF names it after the drawing, unnamed",
       [](DocSessions& t) {
         // The session was saved as first.QZS before this. The import must leave it unnamed, or
         // the next Save would write the imported drawing over that file.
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
      {"Save NC renames the session after the NC file, unnamed, in the session's letter case",
       [](DocSessions& t) {
         // Gives Save NC something to write. The current session is second.qzs in small letters,
         // so answering "plate" must give plate.qzs for the session but plate.NC for the program.
         t.add_tool_path();
         t.host.answer_file(t.at("plate"));
         t.doc->on_command(ID_FILE_SAVE_NC);
       },
       {"second.NC"}, "plate.qzs", "plate.NC", 0},
      {"the next Save asks, proposing the NC file's name",
       [](DocSessions& t) {
         t.host.answer_file(t.at("plate.qzs"));
         t.doc->on_command(ID_FILE_SAVE);
       },
       {"plate.qzs"}, "plate.qzs", "plate.NC", 1},
      {"a Save NC that fails renames nothing",
       [](DocSessions& t) {
         // The folder does not exist, so the write fails after the dialog was answered. The
         // expected message is checked and cleared here because the loop below accepts no message
         // left over from a step.
         t.host.answer_file(t.at("no/such/folder/other"));
         t.doc->on_command(ID_FILE_SAVE_NC);
         ASSERT_EQ(t.host.boxes.size(), 1u);
         t.host.boxes.clear();
       },
       {"plate.NC"}, "plate.qzs", "plate.NC", 1},
      {"an NC file named after a session beside it takes that session's spelling",
       [](DocSessions& t) {
         // What counts is the file's name, not its contents: the session takes the spelling
         // beside.QzS from the disk, where the current session's small letters would have given
         // beside.qzs.
         t.host.write_file("beside.QzS", "the user's session");
         t.add_tool_path();
         t.host.answer_file(t.at("beside"));
         t.doc->on_command(ID_FILE_SAVE_NC);
       },
       {"plate.NC"}, "beside.QzS", "beside.NC", 0},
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
    // Dropped before the step runs, so the proposals collected afterwards belong to this step
    // alone.
    host.file_requests.clear();
    s.run(*this);
    // front() is evaluated only when the expectation fails, that is when there is a box to show;
    // on success the streamed part is skipped and an empty list does no harm.
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
    std::vector<std::string> proposed;
    for (const auto& r : host.file_requests) proposed.push_back(r.initial_file);
    EXPECT_EQ(proposed, s.dialogs);
    EXPECT_EQ(d.m_SessionFileName, s.session);
    EXPECT_EQ(d.m_NcFileName, s.nc);
    EXPECT_EQ(d.m_SessionHasName, s.named);
    // The fresh, untitled session is left out because its caption is not the plain prefix plus
    // name checked here.
    if (s.session != "UNTITLED") {
      EXPECT_EQ(d.GetCaption(), "quenvarCAM Milling - " + s.session);
    }
  }
  // Five entries for five session files saved or opened: two saves of first.QZS, the Save As, the
  // save of plate.qzs and the final Open. The DXF import and the NC outputs, failed or not, add
  // none, and the repeated first.QZS is recorded again.
  EXPECT_EQ(host.recent_files, std::vector<std::string>({at("first.QZS"), at("first.QZS"), at("second.qzs"),
                                                         at("plate.qzs"), at("first.QZS")}));
  // The save of plate.qzs comes before the failed NC output, the beside output and the Open, so
  // this also shows that those three put up no status text of their own.
  EXPECT_EQ(host.status_texts.back(), "Session saved to: " + at("plate.qzs"));
  EXPECT_FALSE(d.IsModified());
}

TEST_F(DocSessions, SavingTakesTheDialogsExtensionAndKeepsTheUsersCase) {
  CQuenvarDoc& d = make_doc();
  // The suffix matches the dialog's "qzs" apart from letter case, so it must be taken as already
  // present: no second extension is added and the spelling stays Mixed.Qzs.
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
  // Every command that drops the job, crossed with every set of unsaved things and every
  // answer. After it, each unsaved thing is on disk, or still held and still marked unsaved,
  // or the user let it go and the command went on.
  enum Cmd { NEW, OPEN, EXIT };
  // The first three are answers to the question itself. With the last two the user agrees to save,
  // and then a file dialog is cancelled or the disk refuses the write.
  enum Answer { SAVE, DISCARD, CANCEL, CANCEL_FILE, FAIL_WRITE };
  // Bits, so that one number stands for a set: 10 is TOOLS and NC. ALL is the sum of the four,
  // which lets the loop from 0 to ALL run through the 16 subsets.
  enum Unsaved { JOB = 1, TOOLS = 2, MATERIALS = 4, NC = 8, ALL = 15 };
  const char* const cmd_names[] = {"New", "Open", "Exit"};
  const int cmd_ids[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_APP_EXIT};
  const char* const answer_names[] = {"Save", "Don't Save", "Cancel", "file dialog cancelled", "write fails"};
  // Per command there is one case with nothing unsaved, and 15 sets with five answers less the
  // three sets (2, 4 and 6) that need no dialog to cancel: 1 + 75 - 3 = 73, or 219 cases over the
  // three commands.
  for (int cmd : {NEW, OPEN, EXIT}) {
    for (int unsaved = 0; unsaved <= ALL; ++unsaved) {
      for (int answer : {SAVE, DISCARD, CANCEL, CANCEL_FILE, FAIL_WRITE}) {
        if (unsaved == 0 && answer != SAVE) continue;                 // nothing to ask about
        if (answer == CANCEL_FILE && !(unsaved & (JOB | NC))) continue;  // libraries need no dialog
        SCOPED_TRACE(std::string(cmd_names[cmd]) + ", unsaved" + (unsaved & JOB ? " job" : "") +
                     (unsaved & TOOLS ? " tools" : "") + (unsaved & MATERIALS ? " materials" : "") +
                     (unsaved & NC ? " NC" : "") + ", " + answer_names[answer]);
        // An answer that stops the command must leave the job in place, even if the libraries were
        // already written by then.
        const bool proceeds = answer == SAVE || answer == DISCARD;
        // The libraries are written first and without a dialog, so a cancelled dialog of the
        // session or the NC program comes after them.
        const int written = answer == SAVE ? unsaved : answer == CANCEL_FILE ? unsaved & (TOOLS | MATERIALS) : 0;
        // Stays 0 for an empty set, but the failing answer is skipped for that set, so first is
        // set wherever it is used.
        int first = 0;  // the first to be written, which is the write that fails
        // Must follow the order in which the program writes. For unsaved 9, job and NC, first
        // becomes JOB, so the session's message is expected and the session's dialog needs an
        // answer.
        for (int u : {MATERIALS, TOOLS, JOB, NC})
          if (!first && (unsaved & u)) first = u;

        // A new host and document for each combination, since files, flags and queued answers of
        // one case would spoil the next. The host is declared before the document, which holds a
        // pointer to it, so it is destroyed after it.
        testhost::ScriptedHost h;
        docfix::install_shipped_data(h);
        h.write_profile();
        CQuenvarDoc d(&h);
        // The import leaves the session unnamed, so saving the job goes through a file dialog.
        ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
        add_line_arc_path(d);
        // The library marks come from AddTool and AddMaterial themselves, whereas the NC and
        // session marks are set outright below, after the calls that could have changed them.
        if (unsaved & TOOLS) d.AddTool("Spot drill", 40, 40, 0.25, 2, TOOL_CARBIDE);
        if (unsaved & MATERIALS) d.AddMaterial("Teak", 300, 600, 0.005);
        d.m_OpCounters[DOC_NC_CHANGED] = unsaved & NC ? 1 : 0;
        d.SetModifiedFlag(unsaved & JOB ? 1 : 0);
        const int entities = es_count_matching(&d.m_Store, ES_CLASS_SESSION, ES_ANY);
        // Read after AddTool and before the command, so these are the contents on disk without the
        // new entries; they must still be there wherever the library is not written.
        const std::string tools_before = h.read_file(d.m_ToolLibPath);
        const std::string materials_before = h.read_file(d.m_MaterialLibPath);
        // One base name serves both dialogs; the added extensions, job.QZS and job.NC, tell the
        // two files apart.
        const std::string job = h.root() + "/job";

        if (unsaved) {
          // The callback runs inside on_command and stands in for the user: it checks which boxes
          // are enabled, then answers. It refers to this round's variables, which is fine because
          // the command finishes within the round.
          h.answer_exit([&](AskOnExitRequest* r) {
            EXPECT_EQ(r->enabled[platform::ASK_SESSION], (unsaved & JOB) != 0);
            EXPECT_EQ(r->enabled[platform::ASK_TOOLS], (unsaved & TOOLS) != 0);
            EXPECT_EQ(r->enabled[platform::ASK_MATERIALS], (unsaved & MATERIALS) != 0);
            EXPECT_EQ(r->enabled[platform::ASK_NC], (unsaved & NC) != 0);
            EXPECT_TRUE(r->cancel_allowed);
            // Not saving means unticking the boxes and still confirming. Only the cancel answer
            // returns false, and untouched boxes mean that what is offered gets saved.
            if (answer == DISCARD)
              for (bool& c : r->checked) c = false;
            return answer != CANCEL;
          });
        }
        if (answer == SAVE) {
          // Answers are handed out in order, so the session's comes first and the NC program's
          // second, matching the order of writing.
          if (unsaved & JOB) h.answer_file(job);
          if (unsaved & NC) h.answer_file(job);
        }
        // One cancelled dialog is enough even with job and NC both unsaved, because the first
        // cancellation ends the command.
        if (answer == CANCEL_FILE) h.answer_file(std::nullopt);
        // A failing library is written without a dialog, so there is an answer to queue only when
        // the first write is the session or the NC program.
        if (answer == FAIL_WRITE && (first == JOB || first == NC)) h.answer_file(job);
        // Queued last because this dialog follows the saving. Cancelling it keeps the test from
        // needing a second session: that the dialog appeared is proof enough that Open went on.
        if (cmd == OPEN && proceeds) h.answer_file(std::nullopt);  // the Open dialog itself
        // Armed after the setup and disarmed right after the command, so neither the setup's own
        // files nor the reading back and later rounds are touched by it.
        if (answer == FAIL_WRITE) platform::atomic_file_fail_after(0);
        d.on_command(cmd_ids[cmd]);
        platform::atomic_file_fail_after(-1);

        // One question covers the whole set: even with four things unsaved the user is asked once.
        EXPECT_EQ(h.exit_requests.size(), unsaved ? 1u : 0u);
        // The command went on, or left everything as it was.
        if (cmd == NEW) {
          EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_SESSION, ES_ANY) == 0, proceeds);
        }
        if (cmd == OPEN) {
          // Saving shows file dialogs too, and they land in the same list, so the Open dialog is
          // picked out by its open flag.
          const bool asked = std::any_of(h.file_requests.begin(), h.file_requests.end(),
                                         [](const platform::FileDialogRequest& r) { return r.open; });
          EXPECT_EQ(asked, proceeds);
        }
        if (cmd == EXIT) {
          EXPECT_EQ(h.save_and_close_requests, proceeds ? 1 : 0);
        }
        // For unsaved 3, job and tools, with the file dialog cancelled, written is 2: the tool
        // library's mark is gone because it is on disk, while the job keeps its mark and its
        // entities.
        if (!proceeds) {
          EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_SESSION, ES_ANY), entities);
          EXPECT_EQ(d.IsModified(), (unsaved & JOB) != 0);
          EXPECT_EQ(d.m_ToolsModified != 0, (unsaved & TOOLS) && !(written & TOOLS));
          EXPECT_EQ(d.m_MaterialsModified != 0, (unsaved & MATERIALS) && !(written & MATERIALS));
          EXPECT_EQ(d.m_OpCounters[DOC_NC_CHANGED], unsaved & NC ? 1 : 0);
        }
        // What was written holds what was unsaved; what was not is as it was.
        ASSERT_EQ(std::filesystem::exists(job + ".QZS"), (written & JOB) != 0);
        // A second document reads the file back, so the check rests on what reached the disk and
        // not on d, which New has emptied by now.
        if (written & JOB) {
          CQuenvarDoc back(&h);
          EXPECT_EQ(back.OpenSession(job + ".QZS"), 1);
          EXPECT_EQ(es_count_matching(&back.m_Store, ES_CLASS_SESSION, ES_ANY), entities);
        }
        EXPECT_EQ(std::filesystem::exists(job + ".NC"), (written & NC) != 0);
        if (written & TOOLS) {
          EXPECT_NE(h.read_file(d.m_ToolLibPath).find("Spot drill"), std::string::npos);
        } else {
          EXPECT_EQ(h.read_file(d.m_ToolLibPath), tools_before);
        }
        if (written & MATERIALS) {
          EXPECT_NE(h.read_file(d.m_MaterialLibPath).find("Teak"), std::string::npos);
        } else {
          EXPECT_EQ(h.read_file(d.m_MaterialLibPath), materials_before);
        }
        // A failed write says which file; nothing else brings up a message.
        if (answer != FAIL_WRITE) {
          EXPECT_TRUE(h.boxes.empty()) << h.boxes.front().text;
          continue;
        }
        // The message expected is that of the first write, since the failure ends the saving
        // there; a second message for a later file would break the count of one below.
        const std::string text = first == MATERIALS ? "Unable to write " + d.m_MaterialLibPath + "."
                                 : first == TOOLS   ? "Unable to write " + d.m_ToolLibPath + "."
                                 : first == JOB     ? "Unable to save the session to " + job + ".QZS."
                                                    : "Error writing NC file.  Unable to open NC file for writing.";
        ASSERT_EQ(h.boxes.size(), 1u);
        // rfind with position 0 can match at the start alone, so this is a "begins with" test and
        // lets the writer's reason follow.
        EXPECT_EQ(h.boxes[0].text.rfind(text, 0), 0u) << h.boxes[0].text;
        EXPECT_EQ(h.boxes[0].icon, MbIcon::error);
      }
    }
  }
}

TEST_F(DocSessions, TheQuestionListsWhatIsModified) {
  CQuenvarDoc& d = make_doc();
  // The host merely counts requests to close, so the document lives on and the test can go through
  // Exit again.
  d.on_command(ID_APP_EXIT);  // nothing modified: no question
  EXPECT_EQ(host.save_and_close_requests, 1);
  EXPECT_TRUE(host.exit_requests.empty());

  // Only the NC output outstanding: only its box; Cancel keeps the program running.
  add_tool_path();
  // Clears the session's mark after adding the path, so the NC output is the one thing left to ask
  // about.
  d.SetModifiedFlag(0);
  host.answer_exit([](AskOnExitRequest*) { return false; });
  d.on_command(ID_APP_EXIT);
  ASSERT_EQ(host.exit_requests.size(), 1u);
  // r refers into the host's list of requests, so it is read here, before the next question adds
  // to that list.
  const AskOnExitRequest& r = host.exit_requests[0];
  EXPECT_FALSE(r.enabled[platform::ASK_MATERIALS]);
  EXPECT_FALSE(r.enabled[platform::ASK_SESSION]);
  EXPECT_FALSE(r.enabled[platform::ASK_TOOLS]);
  EXPECT_TRUE(r.enabled[platform::ASK_NC]);
  EXPECT_TRUE(r.checked[platform::ASK_NC]);
  // Still the 1 from the first Exit: the cancelled question asked for no closing.
  EXPECT_EQ(host.save_and_close_requests, 1);

  // Libraries and NC kept: both written, then the program closes.
  d.AddTool("Spot drill", 40, 40, 0.25, 2, TOOL_CARBIDE);
  d.AddMaterial("Teak", 300, 600, 0.005);
  // With the session unmarked, the single file answer queued below goes to the NC program; a
  // session save would have taken it instead.
  d.SetModifiedFlag(0);
  // Confirms without touching the boxes, so this relies on the modified items being ticked
  // beforehand.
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
  // The length is given because the text holds zero bytes; without it the string would end after
  // its first byte. It adds up from three two-byte lengths, each followed by its text with the
  // closing zero: 2 + 7, 2 + 7 and 2 + 20 make 40.
  host.write_file("newer.qzs", std::string("\x07\x00%SYNC%\x00\x07\x00HEADER\x00\x14\x00QUENVAR-BINARY:0105\x00", 40));
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {{"notes.qzs", "Error reading session file.  "},
                        {"newer.qzs", "Session file is incompatible with this version of quenvarCAM\nMiIlling. "}};
  // Loads a job first, so that a refusal that emptied the document before reading would show.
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
  // Two thirds leaves the start of the file intact and cuts off its end, unlike the files above
  // that are refused outright. Multiplying before dividing keeps the integer result close: 100
  // bytes give 66.
  host.write_file("cut.QZS", bytes.substr(0, bytes.size() * 2 / 3));
  host.boxes.clear();
  const size_t recent = host.recent_files.size();
  // Returns 1 in spite of the message: a damaged session counts as opened with what could be read,
  // while a refused file returns 0.
  EXPECT_EQ(d.OpenSession(at("cut.QZS")), 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Error reading session file.  ");
  EXPECT_EQ(d.m_SessionHasName, 0);
  EXPECT_TRUE(d.IsModified());
  // The damaged file is not offered among the recent files, so the count taken after the Save As
  // must not move.
  EXPECT_EQ(host.recent_files.size(), recent);
  // The next Save asks instead of overwriting the damaged file.
  host.answer_file(std::nullopt);
  d.on_command(ID_FILE_SAVE);
  // One dialog from the Save As and one from this Save; OpenSession was called directly and shows
  // none.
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
  // The three files must exist and be good before the failures start, because the loop compares
  // against their contents.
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
    // Makes the new contents differ from what is on disk; otherwise a write that went through
    // unnoticed would leave the file looking the same.
    add_tool_path();  // something new to write
    d.SetModifiedFlag(1);
    const std::string before = host.read_file(c.file);
    host.boxes.clear();
    // In force for this one command; it is lifted before the results are looked at and before the
    // next case sets itself up.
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
  // The three outputs go directly into the host's folder, so looking at its top level is enough to
  // find a temporary file left beside them.
  for (const auto& e : std::filesystem::directory_iterator(host.root()))
    if (e.path().filename().string().find(".tmp") != std::string::npos) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty());
}

// --- a folder that cannot be written in ------------------------------------------------------------

TEST_F(DocSessions, AFolderThatCannotBeWrittenInKeepsTheOldFilesAndSaysSo) {
  namespace fs = std::filesystem;
  CQuenvarDoc& d = make_doc();
  ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
  add_tool_path();
  const std::string locked = at("locked"), job = locked + "/job";
  fs::create_directories(locked);
  host.answer_file(job);
  d.on_command(ID_FILE_SAVE);
  host.answer_file(job);
  d.on_command(ID_FILE_SAVE_NC);
  host.answer_file(job);
  d.on_command(ID_FILE_EXPORT_DXF);
  ASSERT_TRUE(host.boxes.empty()) << host.boxes.front().text;
  host.write_file("plain", "a file where a folder is expected");
  // A folder without write permission, also for root: the file system user and group drop to
  // nobody while the folder is locked (the host's folder is opened to them for the path).
  const bool root = ::geteuid() == 0;
  // The permissions are changed before the identity, since changing them takes the folder's owner.
  // Root is normally exempt from permission bits; giving the file system user a value other than 0
  // takes that exemption away for file access.
  auto lock = [&] {
    // Lets the changed user pass through the host's folder. Without it the path itself would be
    // refused, and the test would no longer be about the locked folder.
    fs::permissions(host.root(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (root) {
      ::setfsgid(65534);
      ::setfsuid(65534);
    }
  };
  // The reverse order: root's identity has to be back before the folder's permissions can be
  // changed. No ASSERT may stand between lock and unlock, as its early return would leave the
  // process with the other identity.
  auto unlock = [&] {
    if (root) {
      ::setfsuid(0);
      ::setfsgid(0);
    }
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
  };
  struct Output {
    const char* name;
    int command;
    const char* extension;
    std::string text;  // the message begins with it; %s: the file
  };
  const Output outputs[] = {
      {"Save", ID_FILE_SAVE, ".QZS", "Unable to save the session to %s."},
      {"Save NC", ID_FILE_SAVE_NC, ".NC", "Error writing NC file.  Unable to open NC file for writing."},
      {"Export DXF", ID_FILE_EXPORT_DXF, ".DXF", "Unable to open DXF file  %s"},
  };
  struct Target {
    const char* name;
    std::string folder;
    // Tells whether to lock around the command. The second target needs no lock: a path below a
    // plain file fails by itself.
    bool locked;
  };
  const Target targets[] = {{"read-only folder", locked, true}, {"folder that is a file", at("plain"), false}};
  for (const Target& t : targets) {
    for (const Output& o : outputs) {
      SCOPED_TRACE(std::string(o.name) + " into a " + t.name);
      const std::string file = t.folder + "/job" + o.extension;
      // Taken from the locked folder for both targets, so the second one also checks that a failed
      // output elsewhere leaves the earlier files alone.
      const std::string old = host.read_file(job + o.extension);
      add_tool_path();  // something new to write
      d.SetModifiedFlag(1);
      d.m_SessionHasName = 0;  // Save asks where
      // These and the counts below are recorded before the command, so that afterwards anything it
      // added or changed shows as a difference.
      const std::string last_nc = d.m_LastNcFile, last_dxf = d.m_LastDxfFile;
      const size_t statuses = host.status_texts.size(), recent = host.recent_files.size(), hints = cam->hints.size();
      host.boxes.clear();
      host.answer_file(t.folder + "/job");
      if (t.locked) lock();
      d.on_command(o.command);
      if (t.locked) unlock();

      ASSERT_EQ(host.boxes.size(), 1u);
      std::string text = o.text;
      // The NC message has no %s and is used as it stands; for the other two the file's full path
      // goes in, ending for example in plain/job.QZS.
      if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, file);
      EXPECT_EQ(host.boxes[0].text.rfind(text, 0), 0u) << host.boxes[0].text;
      EXPECT_NE(host.boxes[0].icon, MbIcon::none);
      // Nothing is taken as written, and the file that was there is as it was.
      EXPECT_EQ(host.read_file(job + o.extension), old);
      EXPECT_TRUE(d.IsModified());
      EXPECT_EQ(d.m_OpCounters[DOC_NC_CHANGED], 1);
      EXPECT_EQ(d.m_LastNcFile, last_nc);
      EXPECT_EQ(d.m_LastDxfFile, last_dxf);
      EXPECT_EQ(host.status_texts.size(), statuses);
      EXPECT_EQ(host.recent_files.size(), recent);
      // Cuts off the hints from before the command, which include that of the successful NC output
      // above; other new hints are allowed.
      const std::vector<int> new_hints(cam->hints.begin() + static_cast<std::ptrdiff_t>(hints), cam->hints.end());
      EXPECT_EQ(std::count(new_hints.begin(), new_hints.end(), HINT_NC_WRITTEN), 0);
    }
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(locked)) left.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted to match the list below.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, std::vector<std::string>({"job.DXF", "job.NC", "job.QZS"}));  // no temporary file
}

// --- files that must not be replaced, and links ------------------------------------------------------

// Every file the program replaces: a file without write permission (root included) or one
// the user may not write is refused with a message that names it, and stays as it was; a
// link is followed to the file it names, which is replaced, the link staying a link.
TEST_F(DocSessions, ReadOnlyFilesAreRefusedAndLinksFollowedForEveryFileWritten) {
  namespace fs = std::filesystem;
  CQuenvarDoc& d = make_doc();
  ASSERT_EQ(d.ImportDxf(dxf("chains_r12.dxf")), 1);
  add_tool_path();
  struct Output {
    const char* name;
    std::string file;
    std::function<void()> run;
    std::string text;  // the message begins with it, then says what the writer said
  };
  // Raised before each run and captured by reference, so the tool library and the profile get a
  // new value each time. In the first loop the tool library runs with round 4 and adds a tool with
  // 44, and the profile runs with round 5 and sets 12.
  int round = 0;
  const Output outputs[] = {
      {"session", at("job.QZS"),
       [&] {
         d.m_SessionHasName = 0;
         host.answer_file(at("job"));
         d.on_command(ID_FILE_SAVE);
       },
       "Unable to save the session to " + at("job.QZS") + "."},
      {"NC program", at("job.NC"),
       [&] {
         host.answer_file(at("job"));
         d.on_command(ID_FILE_SAVE_NC);
       },
       "Error writing NC file."},
      {"DXF export", at("job.DXF"),
       [&] {
         host.answer_file(at("job"));
         d.on_command(ID_FILE_EXPORT_DXF);
       },
       "Unable to open DXF file  " + at("job.DXF")},
      {"tool library", d.m_ToolLibPath,
       [&] {
         d.AddTool("Spot drill", 40 + round, 40, 0.25, 2, TOOL_CARBIDE);
         // Ticks the tools alone, so the session and the NC output, also unsaved here, bring up no
         // file dialogs that nobody answers.
         host.answer_exit([](AskOnExitRequest* r) {
           for (bool& c : r->checked) c = false;
           r->checked[platform::ASK_TOOLS] = true;
           return true;
         });
         // Asks directly instead of through Exit, so the save happens without a request to close
         // the program.
         d.AskSaveModified(1);
       },
       "Unable to write " + d.m_ToolLibPath + "."},
      {"profile", host.profile_path(),
       [&] {
         d.m_Stock.sx = 7 + round;
         d.WriteStockDim();
       },
       "Unable to write " + host.profile_path() + "."},
  };
  // Writes each output once without hindrance, which both shows that run works and creates the
  // files the modes below act on.
  for (const Output& o : outputs) {
    ++round;
    o.run();
    ASSERT_TRUE(host.boxes.empty()) << o.name << ": " << host.boxes.front().text;
  }
  fs::create_directories(at("real"));
  enum Mode { READ_ONLY, OTHER_USER, LINK };
  for (Mode mode : {READ_ONLY, OTHER_USER, LINK}) {
    for (const Output& o : outputs) {
      SCOPED_TRACE(std::string(o.name) + (mode == READ_ONLY ? ", read-only" : mode == OTHER_USER ? ", another user's" : ", a link"));
      ++round;
      add_tool_path();  // something new to write
      const std::string real = at("real/") + fs::path(o.file).filename().string();
      if (mode == LINK) {
        // Moves the real file away and puts a link in its place, so the program is still given the
        // same path as in the other modes.
        fs::rename(o.file, real);
        fs::create_symlink(real, o.file);
      }
      // A fixed text that none of the outputs would produce, so any successful write is seen as a
      // change from it.
      host.write_file(o.file, "; before\n");
      const std::string before = host.read_file(o.file);
      host.boxes.clear();
      if (mode == READ_ONLY) fs::permissions(o.file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      {
        // Held by a pointer because it is wanted in one mode only. The inner block ends its life
        // right after the run, before the permissions are reset and the results are read.
        std::unique_ptr<testfiles::Unwritable> other;
        if (mode == OTHER_USER) other = std::make_unique<testfiles::Unwritable>(o.file);
        o.run();
      }
      // Done in the three modes alike, before any check, so that an ASSERT that ends the test
      // leaves no read-only file behind.
      fs::permissions(o.file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
      if (mode == LINK) {
        EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
        EXPECT_TRUE(fs::is_symlink(o.file));
        EXPECT_NE(host.read_file(real), before);
        // Removing a link leaves the file it names, which then moves back to its old place for the
        // next use.
        fs::remove(o.file);
        fs::rename(real, o.file);
        continue;
      }
      ASSERT_EQ(host.boxes.size(), 1u);
      const std::string& text = host.boxes[0].text;
      EXPECT_EQ(text.rfind(o.text, 0), 0u) << text;
      EXPECT_NE(text.find("\"" + o.file + "\""), std::string::npos) << text;
      // The two refusals are told apart by their wording: missing write permission on the file, or
      // a user who may not write it.
      EXPECT_NE(text.find(mode == READ_ONLY ? "is read-only" : "may not be written"), std::string::npos) << text;
      EXPECT_EQ(host.read_file(o.file), before);
      // Writable again: written, without a word.
      host.boxes.clear();
      // The refused run may already have taken its value into the document, so a new number makes
      // sure there is again something to save.
      ++round;
      o.run();
      EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
      EXPECT_NE(host.read_file(o.file), before);
    }
  }
}

// --- a whole job -----------------------------------------------------------------------------------

// After a reviewed change of the program, regenerate its golden file and moves with
//   MC_UPDATE_GOLDEN=1 ./test_document --gtest_filter='DocSessions.AJob*'
TEST_F(DocSessions, AJobSurvivesSaveAndOpenAndWritesTheSameNcProgram) {
  CQuenvarDoc& d = make_doc("[NCPostProcessor]\nNCCurrentPostFile=RS274_INCH.PST\n");
  // Checked first because the golden program depends on the post file; with another one the
  // comparison at the end would fail without saying why.
  ASSERT_EQ(d.m_CurrentPostFile, "RS274_INCH.PST");
  host.answer_file(std::string(MC_SOURCE_DIR) + "/data/Samples/drill.dxf");
  d.on_command(ID_FILE_IMPORT_DXF);
  const int sample_points = es_count_matching(&d.m_Store, ES_CLASS_POINTS, ES_ANY);
  ASSERT_GT(sample_points, 0);
  // One line and one point on a layer the drawing does not supply, so after pasting the point
  // count must rise by exactly one, the line not counting as a point.
  const std::string b = clipblock::Block().line(3, "PASTED", 0, -1, 4, -1).point(3, "PASTED", 4.5, 0.5).bytes();
  host.clip.formats["TAVCLIP"] = std::vector<uint8_t>(b.begin(), b.end());
  d.on_command(ID_EDIT_PASTE);
  ASSERT_EQ(es_count_matching(&d.m_Store, ES_CLASS_POINTS, ES_ANY), sample_points + 1);

  // Every point drilled, the pasted one last.
  DML_LIST* points = dml_create();
  // The second argument starts the search with 0 and continues it with 1; the list takes the
  // points in the store's order, which puts the pasted one at the end.
  for (ENTITY* e = es_next(&d.m_Store, 0, ES_CLASS_POINTS, ES_ANY); e;
       e = es_next(&d.m_Store, 1, ES_CLASS_POINTS, ES_ANY))
    dml_append(points, e);
  TP_DATA tp;
  // Sets up the whole record first, so that the fields not named below hold defined values.
  tp_data_init(&tp);
  std::snprintf(tp.Name, sizeof tp.Name, "%s", "Drill 1");
  tp.tp_type = OP_DRILL;
  tp.tool_id = d.m_CurrentTool.tool_number;
  tp.linear_rate = 10;
  tp.plunge_rate = 4;
  tp.speed = 2000;
  tp.rapid_depth = 0.2;
  tp.initial_depth = 0;
  tp.final_depth = -0.25;
  DML_LIST* lists = tp_lists_new();
  ASSERT_EQ(gen_drill_toolpath(points, &tp, lists), 1);
  dml_free(points);
  // Taken from the generator's own output while lists is still in the test's hands, since the path
  // built next takes it over.
  const std::string moves = nc_golden::moves_of(static_cast<const DML_LIST*>(dml_record(dml_first(lists))), 0);
  // The path gets its own copy of the data because tp is a local of this test.
  ENTITY* path = ent_new(ENT_TOOLPATH, tp_path_new(tp_data_copy(&tp), lists, -1));
  path->flags = ENT_VISIBLE;
  ASSERT_TRUE(es_add(&d.m_Store, path));
  d.CountToolPaths();
  d.m_OpCounters[DOC_NC_CHANGED] = 1;

  // The NC program comes before the session because Save NC renames the session and leaves it
  // unnamed. Done the other way round, New below would meet a different state than "everything
  // saved".
  host.answer_file(at("before"));
  d.on_command(ID_FILE_SAVE_NC);
  const std::string nc_before = host.read_file(at("before.NC"));
  const int entities = es_count_matching(&d.m_Store, ES_CLASS_SESSION, ES_ANY);
  host.answer_file(at("job"));
  d.on_command(ID_FILE_SAVE);
  EXPECT_FALSE(d.IsModified());

  d.on_command(ID_FILE_NEW);  // nothing unsaved: no question
  EXPECT_TRUE(host.exit_requests.empty());
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_SESSION, ES_ANY), 0);
  // Queued ahead of the file answer, as Open asks about unsaved work before it shows its dialog.
  host.answer_exit([](AskOnExitRequest* r) {
    for (bool& c : r->checked) c = false;  // the new, empty job is not kept
    return true;
  });
  host.answer_file(at("job.QZS"));
  d.on_command(ID_FILE_OPEN);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_SESSION, ES_ANY), entities);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_TOOLPATHS, ES_ANY), 1);
  EXPECT_GE(d.FindLayer("PASTED"), 0);
  EXPECT_FALSE(d.IsModified());

  // A different file name on purpose: equal bytes then also show that the program's text does not
  // depend on the name it is saved under.
  host.answer_file(at("after"));
  d.on_command(ID_FILE_SAVE_NC);
  EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
  EXPECT_EQ(host.read_file(at("after.NC")), nc_before);
  // The program is a golden file, which the interpreter check runs with its moves.
  const std::string golden = std::string(MC_TEST_DATA) + "/nc/session_drill_inch.nc";
  // Any value of the variable counts, even an empty one. The files are written before the
  // comparison below, so in such a run that comparison reads back what was just written.
  if (std::getenv("MC_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << nc_before;
    std::ofstream(golden + ".moves", std::ios::binary) << moves;
  }
  EXPECT_EQ(nc_before, host.read_file(golden)) << "regenerate with MC_UPDATE_GOLDEN=1 after review";
  EXPECT_EQ(moves, host.read_file(golden + ".moves"));
}

}  // namespace
