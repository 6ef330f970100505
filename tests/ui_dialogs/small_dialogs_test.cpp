// The small dialogs run headless through the scripted host: control states after opening,
// after each action, and what OK and Cancel leave in the members and the document.
#include "ui/dialogs/small_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "document/quenvar_doc.h"
#include "resources/ids.h"
#include "tests/support/scripted_host.h"
#include "tests/ui_dialogs/job_fixture.h"

namespace {

using platform::Dialog;
using platform::IDCANCEL;
using platform::IDOK;

// Puts one scripted host in the platform's global slot for the length of a test, since the dialogs
// are made without being handed a host. Each test gives drive_dialog a script first and then calls
// DoModal, which runs the script while the dialog is open. The result and the members are checked
// after DoModal returns.
struct SmallDialogs : ::testing::Test {
  testhost::ScriptedHost host;
  void SetUp() override {
    platform::set_app_host(&host);
    host.write_profile();
  }
  // The host is a member and dies after TearDown, so the global pointer is cleared while it is
  // still valid.
  void TearDown() override { platform::set_app_host(nullptr); }
};

TEST_F(SmallDialogs, AboutShowsTheProgramVersionOrSaysItIsUnknown) {
  EXPECT_EQ(JoinVersionNumbers("2, 1, 0, 7"), "2.1.0.7");
  // Each run of digits is read as a number and joined with dots, so 02 becomes 2 and 0033 becomes
  // 33; the words between are dropped.
  EXPECT_EQ(JoinVersionNumbers("v 10.02 build 0033"), "10.2.33");
  EXPECT_EQ(JoinVersionNumbers("none"), "");
  EXPECT_EQ(GetProgramVersion(), "1.0.0.0");
  struct Case {
    std::string module;
    const char* text;
  };
  // A file that carries no version and a path with no file end in the same text, so the dialog
  // does not tell the two apart.
  const Case cases[] = {{"", "Version 1.0.0.0"}, {"/bin/sh", "Unknown Version!"}, {"/no/such/file", "Unknown Version!"}};
  for (const Case& c : cases) {
    CAboutDlg about;
    about.module_path = c.module;
    // The script captures by reference and runs only inside DoModal below, so the case and the
    // dialog must both outlive that call.
    host.drive_dialog([&](Dialog* d) {
      EXPECT_EQ(d->caption(), "About");
      EXPECT_EQ(d->GetDlgItemText(IDC_ABOUT_VERSION), c.text);
      EXPECT_EQ(d->focus(), IDOK);
      d->enter();
    });
    EXPECT_EQ(about.DoModal(), IDOK);
  }
}

TEST_F(SmallDialogs, CloseCurrentSessionOffersTheModifiedItems) {
  struct Case {
    const char* what;
    int material, session, tools, nc, allow_cancel;
    std::function<void(Dialog*)> act;
    int result;
    // Expected members after closing, in the same order as the inputs. Don't Save and Cancel clear
    // even the flags that came in as 1.
    int out[4];  // material, session, tools, nc
    int cancelled;
  };
  // The id is captured by value because the returned closure is called long after click itself has
  // returned.
  auto click = [](int id) { return [id](Dialog* d) { d->user_click(id); }; };
  const Case cases[] = {
      {"only the tools, Save", 0, 0, 1, 0, 1, click(IDOK), IDOK, {0, 0, 1, 0}, 0},
      {"all but one kept, Save", 1, 1, 1, 1, 0,
       [](Dialog* d) {
         d->user_click(IDC_ASK_SAVE_NC);
         d->user_click(IDOK);
       },
       IDOK, {1, 1, 1, 0}, 0},
      {"Don't Save", 1, 1, 0, 0, 1, click(IDCANCEL), IDCANCEL, {0, 0, 0, 0}, 0},
      {"Cancel", 0, 1, 0, 0, 1, click(IDC_ASK_CANCEL), IDCANCEL, {0, 0, 0, 0}, 1},
      {"Escape abandons the close", 0, 1, 0, 0, 1, [](Dialog* d) { d->escape(); }, IDCANCEL, {0, 0, 0, 0}, 1},
      {"Escape without Cancel does nothing", 0, 1, 0, 0, 0,
       [](Dialog* d) {
         d->escape();
         // Escape must leave the dialog open here, so the script still has to press Save, or
         // DoModal would have no result to return.
         EXPECT_FALSE(d->ended());
         d->user_click(IDOK);
       },
       IDOK, {0, 1, 0, 0}, 0},
  };
  // Same order as the in and out arrays, as one index runs through all of them.
  const int boxes[4] = {IDC_ASK_SAVE_MATERIALS, IDC_ASK_SAVE_SESSION, IDC_ASK_SAVE_TOOLS, IDC_ASK_SAVE_NC};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAskOnExit ask;
    ask.save_material = c.material;
    ask.save_session = c.session;
    ask.save_tools = c.tools;
    ask.save_nc = c.nc;
    ask.allow_cancel = c.allow_cancel;
    // Starts at the wrong value on purpose: the script finds 0, which shows that opening the
    // dialog resets it.
    ask.cancelled = 1;
    const int in[4] = {c.material, c.session, c.tools, c.nc};
    host.drive_dialog([&](Dialog* d) {
      EXPECT_EQ(d->caption(), "Close Current Session");
      for (int i = 0; i < 4; ++i) {
        // One flag decides both states: an item passed as 0 is greyed and unticked, so the user
        // cannot ask to save something that has not changed.
        EXPECT_EQ(d->control(boxes[i])->enabled(), in[i] == 1);
        EXPECT_EQ(d->IsDlgButtonChecked(boxes[i]), in[i]);
      }
      EXPECT_EQ(d->control(IDC_ASK_CANCEL)->shown(), c.allow_cancel == 1);
      EXPECT_EQ(ask.cancelled, 0);
      c.act(d);
    });
    // Don't Save and Cancel both return IDCANCEL; only the cancelled member separates closing
    // without saving from not closing at all.
    EXPECT_EQ(ask.DoModal(), c.result);
    EXPECT_EQ(ask.save_material, c.out[0]);
    EXPECT_EQ(ask.save_session, c.out[1]);
    EXPECT_EQ(ask.save_tools, c.out[2]);
    EXPECT_EQ(ask.save_nc, c.out[3]);
    EXPECT_EQ(ask.cancelled, c.cancelled);
  }
  // The texts of the template.
  CAskOnExit ask;
  host.drive_dialog([](Dialog* d) {
    EXPECT_EQ(d->GetDlgItemText(IDC_ASK_SAVE_SESSION), "Save Session");
    EXPECT_EQ(d->GetDlgItemText(IDC_ASK_SAVE_TOOLS), "Save Tool Library");
    EXPECT_EQ(d->GetDlgItemText(IDC_ASK_SAVE_MATERIALS), "Save Material Library");
    EXPECT_EQ(d->GetDlgItemText(IDC_ASK_SAVE_NC), "Save Toolpath to NC file");
    EXPECT_EQ(d->GetDlgItemText(IDOK), "Save");
    // IDCANCEL is the Don't Save button, while the button reading Cancel has an id of its own.
    EXPECT_EQ(d->GetDlgItemText(IDCANCEL), "Don't Save");
    EXPECT_EQ(d->GetDlgItemText(IDC_ASK_CANCEL), "Cancel");
    d->user_click(IDCANCEL);
  });
  ask.DoModal();
}

// The request carries the question both ways: enabled says what may be saved, checked brings back
// what the user left ticked. The return value is true when closing may go on and false when it was
// cancelled. Tools were not enabled, so they come back unchecked.
TEST_F(SmallDialogs, TheHostsExitQuestionRunsThroughCloseCurrentSession) {
  platform::AskOnExitRequest request;
  request.enabled[platform::ASK_SESSION] = request.enabled[platform::ASK_NC] = true;
  request.cancel_allowed = false;
  host.drive_dialog([](Dialog* d) {
    EXPECT_FALSE(d->control(IDC_ASK_CANCEL)->shown());
    d->user_click(IDC_ASK_SAVE_NC);
    d->user_click(IDOK);
  });
  EXPECT_TRUE(RunAskOnExit(&request));
  EXPECT_TRUE(request.checked[platform::ASK_SESSION]);
  EXPECT_FALSE(request.checked[platform::ASK_NC]);
  EXPECT_FALSE(request.checked[platform::ASK_TOOLS]);
  // The same request is used again with its session and NC items still enabled; only the
  // permission to cancel changes.
  request.cancel_allowed = true;
  host.drive_dialog([](Dialog* d) { d->user_click(IDC_ASK_CANCEL); });
  EXPECT_FALSE(RunAskOnExit(&request));
}

TEST_F(SmallDialogs, NumberEntryShowsSixDecimalsAndReadsLikeTheStandardConversion) {
  struct Case {
    const char* typed;  // null: Cancel
    double stored;
  };
  // Leading blanks are skipped and reading stops at the first character that does not fit, so "
  // -3.5mm" gives -3.5. Text with no number is not refused but stored as 0. Cancel leaves the
  // starting 1.5.
  const Case cases[] = {{"2.25", 2.25}, {"abc", 0}, {" -3.5mm", -3.5}, {"1e2", 100}, {nullptr, 1.5}};
  for (const Case& c : cases) {
    double depth = 1.5;
    CEditInfo edit;
    // The dialog writes through this pointer on OK, so the variable must live until DoModal
    // returns.
    edit.target = &depth;
    edit.title = "Edit Depth of Cut";
    edit.label = "Depth:";
    host.drive_dialog([&](Dialog* d) {
      EXPECT_EQ(d->caption(), "Edit Depth of Cut");
      EXPECT_EQ(d->GetDlgItemText(IDC_EDIT_INFO_LABEL), "Depth:");
      EXPECT_EQ(d->GetDlgItemText(IDC_EDIT_INFO_VALUE), "1.500000");
      EXPECT_TRUE(d->control(IDC_EDIT_INFO_VALUE)->all_selected());
      if (!c.typed) return d->user_click(IDCANCEL);
      d->user_type(IDC_EDIT_INFO_VALUE, c.typed);
      d->user_click(IDOK);
    });
    EXPECT_EQ(edit.DoModal(), c.typed ? IDOK : IDCANCEL);
    EXPECT_DOUBLE_EQ(depth, c.stored) << (c.typed ? c.typed : "Cancel");
  }
}

// The number is a length: one beyond the limit of the job's units is refused, named by the
// label, and the dialog stays open with the target as it was.
using NumberEntry = jobfix::JobFixture;
TEST_F(NumberEntry, RefusesALengthBeyondTheLimit) {
  for (int metric : {0, 1}) {
    doc->m_Metric = metric;
    double depth = 1.5;
    CEditInfo edit;
    edit.target = &depth;
    edit.label = "Depth:";
    host.boxes.clear();
    host.drive_dialog([&](Dialog* d) {
      // The first is a finite double far above the limit; the second is too large for a double and
      // overflows to minus infinity. Both must be refused, each with its own message.
      for (const char* typed : {"1e308", "-1e999"}) {
        d->user_type(IDC_EDIT_INFO_VALUE, typed);
        d->user_click(IDOK);
        EXPECT_FALSE(d->ended());
        EXPECT_EQ(d->focus(), IDC_EDIT_INFO_VALUE);
      }
      // The limit itself is accepted, and it is one length in both units: 1000 inches times 25.4
      // is 25400 millimeters.
      d->user_type(IDC_EDIT_INFO_VALUE, metric ? "-25400" : "-1000");
      d->user_click(IDOK);
    });
    EXPECT_EQ(edit.DoModal(), IDOK);
    EXPECT_DOUBLE_EQ(depth, metric ? -25400 : -1000);
    const std::string message = metric ? "Depth must be between -25400 and 25400 millimeters."
                                       : "Depth must be between -1000 and 1000 inches.";
    EXPECT_EQ(box_texts(), (std::vector<std::string>{message, message}));
  }
}

TEST_F(SmallDialogs, YesNoShowsTheCallersTextsAndEndsWithItsButton) {
  struct Case {
    std::function<void(Dialog*)> act;
    int result;
  };
  // Enter counts as Yes and Escape as No, so callers compare with IDYES and IDNO, not with IDOK
  // and IDCANCEL.
  const Case cases[] = {{[](Dialog* d) { d->user_click(platform::IDYES); }, platform::IDYES},
                        {[](Dialog* d) { d->user_click(platform::IDNO); }, platform::IDNO},
                        {[](Dialog* d) { d->enter(); }, platform::IDYES},
                        {[](Dialog* d) { d->escape(); }, platform::IDNO}};  // as a Yes/No box
  for (const Case& c : cases) {
    CYesNoDlg ask;
    ask.title = "Tool Path";
    ask.message = "Accept Tool Path ?";
    host.drive_dialog([&](Dialog* d) {
      EXPECT_EQ(d->caption(), "Tool Path");
      EXPECT_EQ(d->GetDlgItemText(IDC_YES_NO_MESSAGE), "Accept Tool Path ?");
      EXPECT_EQ(d->GetDlgItemText(platform::IDYES), "Yes");
      EXPECT_EQ(d->GetDlgItemText(platform::IDNO), "No");
      c.act(d);
    });
    EXPECT_EQ(ask.DoModal(), c.result);
  }
}

// The post-processor dialog on a document whose post folder holds the shipped posts and a
// file whose head cannot be read.
struct PostDialog : SmallDialogs {
  std::unique_ptr<CQuenvarDoc> doc;
  testhost::RecordingView view;
  void SetUp() override {
    // The base goes first, because the data folder and the document below both need the host it
    // prepares.
    SmallDialogs::SetUp();
    namespace fs = std::filesystem;
    const std::string posts = host.data_folder() + "Posts/";
    fs::create_directories(posts);
    for (const auto& e : fs::directory_iterator(fs::path(MC_SOURCE_DIR) / "data" / "Posts"))
      fs::copy_file(e.path(), posts + e.path().filename().string());
    // Must be written before the document is made: the test finds the post count already at 4,
    // this file and three shipped ones, without asking for a scan.
    host.write_file(posts + "BROKEN.PST", "no colon on this line\n");
    doc = std::make_unique<CQuenvarDoc>(&host);
    doc->add_view(&view);
    // CPostDlg is given no document, so the active view is what leads it to this one.
    host.active = &view;
    host.boxes.clear();
  }
  void TearDown() override {
    // Members die in reverse order, the view before the document, so the document must let go of
    // the view first.
    doc->remove_view(&view);
    SmallDialogs::TearDown();
  }
};

TEST_F(PostDialog, ListsThePostFilesAndDescribesTheChosenOne) {
  ASSERT_EQ(doc->m_CurrentPostFile, "HBX7700.PST");
  ASSERT_EQ(doc->m_PostFileCount, 4);
  CPostDlg dlg;
  host.drive_dialog([&](Dialog* d) {
    EXPECT_EQ(d->caption(), "Post Processor File");
    EXPECT_EQ(d->GetDlgItemText(IDC_POST_FILE), "HBX7700.PST");
    EXPECT_EQ(d->GetDlgItemText(IDC_POST_DIRECTORY), doc->m_PostFolder);
    EXPECT_EQ(d->GetDlgItemText(IDC_POST_DESCRIPTION), "HBX7700 RS274/NGC mill, inch");
    EXPECT_FALSE(d->control(IDC_POST_BROWSE)->shown());
    const platform::Control* list = d->control(IDC_POST_LIST);
    ASSERT_EQ(list->count(), 4);
    // Rows are looked up by name, so the test does not depend on the order of the list.
    const int mm = list->find_string_exact(-1, "RS274_MM.PST");
    const int broken = list->find_string_exact(-1, "BROKEN.PST");
    ASSERT_GE(mm, 0);
    ASSERT_GE(broken, 0);
    d->user_select(IDC_POST_LIST, broken);
    EXPECT_EQ(d->GetDlgItemText(IDC_POST_FILE), "BROKEN.PST");
    // An unreadable head empties the description instead of leaving the previous file's text, and
    // the file can still be chosen.
    EXPECT_EQ(d->GetDlgItemText(IDC_POST_DESCRIPTION), "");
    // A double click only chooses the row; the dialog stays open and OK is still needed.
    d->double_click_row(IDC_POST_LIST, mm);
    EXPECT_EQ(d->GetDlgItemText(IDC_POST_FILE), "RS274_MM.PST");
    EXPECT_EQ(d->GetDlgItemText(IDC_POST_DESCRIPTION), "RS274/NGC mill, millimetre");
    d->user_click(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The document takes the choice on OK, not while rows are being picked, which is why the Cancel
  // below has nothing to undo.
  EXPECT_EQ(doc->m_CurrentPostFile, "RS274_MM.PST");
  // Cancel changes nothing, whatever was chosen.
  host.drive_dialog([](Dialog* d) {
    d->user_select(IDC_POST_LIST, 0);
    d->user_click(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(doc->m_CurrentPostFile, "RS274_MM.PST");
  // Covers both runs: even choosing the broken file raised no message box.
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
