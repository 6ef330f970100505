// Start-up through the scripted host: the command-line switches and their messages, the first
// start into an empty home, a second start restoring the placement and the bars, closing, and
// the main frame's commands (always on top, the Window menu, the NC browser, Go To CAD).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "document/quenvar_doc.h"
#include "platform/profile.h"
#include "resources/ids.h"
#include "temp_home.h"
#include "tests/support/scripted_host.h"
#include "ui/app/app_menus.h"
#include "ui/app/main_frame.h"
#include "ui/app/quenvar_app.h"
#include "ui/app/user_data.h"

namespace {

namespace fs = std::filesystem;
using platform::MbIcon;

// The main frame's window in memory: records what the frame asks of it.
struct RecordingFrame : MainFrameWindow {
  // Setting bars_ok to false lets a test make this step of the start fail.
  bool create_tool_bars() override { return bars_ok; }
  bool create_status_bar(const std::string& machine, const std::string& material) override {
    pane_sizes = {machine, material};
    return true;
  }
  bool create_main_bar() override { return true; }
  std::string save_bar_state() const override { return bar_state; }
  bool restore_bar_state(const std::string& state) override {
    // Recorded before the answer is given, so a refused layout counts as an attempt. The text
    // "damaged" is the one state refused.
    restored.push_back(state);
    return state != "damaged";
  }
  // Being in the map is what hides a bar, not the stored value, so a bar nobody has touched counts
  // as visible.
  bool bar_visible(int id) const override { return !hidden.count(id); }
  void show_bar(int id, bool show) override {
    if (show)
      hidden.erase(id);
    else
      hidden[id] = true;
  }
  void set_pane_text(int id, std::string_view text) override { panes[id] = std::string(text); }
  bool get_placement(platform::WindowPlacement* out) const override {
    *out = placement;
    return true;
  }
  void apply_placement(const platform::WindowPlacement& p) override {
    placement = p;
    // Shares the list with show_window, so shows gives the order of the show commands whichever
    // way they came.
    shows.push_back(p.show_cmd);
  }
  void show_window(int cmd) override { shows.push_back(cmd); }
  bool is_minimized() const override { return minimized; }
  bool is_maximized() const override { return maximized; }
  // The first start's stored placement is expected to end in this same rectangle, 0,0,1600,1000,
  // so a change here changes those strings too.
  bool work_area(FrameRect* out) const override {
    *out = FrameRect{0, 0, 1600, 1000};
    return true;
  }
  // Differs from the work area on purpose of the help test, which works out its page position from
  // these edges.
  FrameRect frame_rect() const override { return {100, 50, 1100, 850}; }
  void set_topmost(bool on) override { topmost = on; }
  void set_menu_check(int id, bool checked) override { checks[id] = checked; }
  void close_now() override { ++closes; }
  void activate_view(platform::DocView* v) override { activated.push_back(v); }
  // The frame owns the browser and the document only gets a pointer, so the app has to go before
  // the frame is replaced by a new one. Pointers handed out survive growth of the vector, since it
  // holds unique_ptrs.
  platform::DocView* open_nc_browser(CQuenvarDoc* doc) override {
    browsers.push_back(std::make_unique<testhost::RecordingView>(platform::VIEW_NC_BROWSER));
    doc->add_view(browsers.back().get());
    return browsers.back().get();
  }
  void new_window(CQuenvarDoc*) override {}
  bool has_active_child() const override { return true; }
  // No companion is ever found running, so Go To CAD always comes to its question about starting
  // one.
  bool find_companion(const std::string&, bool*) override { return false; }
  void activate_companion(const std::string&, bool) override {}
  // The path is recorded even when start_ok makes the start fail.
  bool start_program(const std::string& path) override {
    started.push_back(path);
    return start_ok;
  }
  bool companion_record(std::string*, std::string*) const override { return false; }
  bool show_help_page(const std::string& page, const FrameRect& where) override {
    help.push_back({page, where});
    return true;
  }

  // bars_ok, start_ok, minimized and maximized are answers a test sets beforehand; topmost is
  // written by the frame under test.
  bool bars_ok = true, start_ok = true, minimized = false, maximized = false, topmost = false;
  int closes = 0;
  std::string bar_state = "bars";
  std::vector<std::string> restored, started, pane_sizes;
  std::vector<int> shows;
  std::map<int, bool> hidden, checks;
  std::map<int, std::string> panes;
  std::vector<platform::DocView*> activated;
  std::vector<std::unique_ptr<testhost::RecordingView>> browsers;
  std::vector<std::pair<std::string, FrameRect>> help;
  platform::WindowPlacement placement;
};

std::string sample(const char* name) { return std::string(MC_SOURCE_DIR) + "/data/Samples/" + name; }

// The app is declared last because it holds pointers to the host and the frame: members are
// destroyed in reverse order, so it goes first.
struct Startup : ::testing::Test {
  testhost::ScriptedHost host;
  RecordingFrame frame;
  std::unique_ptr<CQuenvarApp> app;

  void SetUp() override {
    // The host has to be in place before a test builds the app.
    platform::set_app_host(&host);
    // The installation's profile and libraries, as the per-user set-up copies them.
    const fs::path data = std::string(MC_SOURCE_DIR) + "/data";
    fs::create_directories(host.data_folder());
    for (const char* f : {"Dorv.ini", "itoollib.dat", "mtoollib.dat", "imatlib.dat", "mmatlib.dat"})
      fs::copy_file(data / f, host.data_folder() + f);
    // copy_file and copy throw on failure, which fails the test in its set-up. The targets are new
    // each time because every host has its own folder.
    fs::copy(data / "Posts", host.data_folder() + "Posts", fs::copy_options::recursive);
  }
  void TearDown() override {
    // The app is destroyed while the host is still set; the pointer is then cleared because the
    // host itself goes away with the fixture.
    app.reset();
    platform::set_app_host(nullptr);
  }
  // A start with the arguments; the per-user set-up is left out.
  bool start(const std::vector<std::string>& args) {
    // When an app is still there, the new one is built before the assignment destroys the old one.
    // Tests that need the first to be gone by then call app.reset() themselves.
    app = std::make_unique<CQuenvarApp>(&host);
    // Has to be cleared before InitInstance. FirstStartIntoAnEmptyHome leaves it as it is and sees
    // the set-up's message.
    app->user_data_setup = nullptr;
    app->InitApplication();
    return app->InitInstance(args, &frame);
  }
  CQuenvarDoc* doc() const { return app->GetActiveDoc(); }
  // Needs a document, so it may only be called after a start that made one.
  int curves() const { return es_count_matching(&doc()->m_Store, ES_CLASS_CURVES, 0); }
  // A new Profile for each call, so a check does not rest on an object made before the program
  // wrote the file.
  platform::Profile profile() const { return platform::Profile(host.profile_path()); }
};

TEST_F(Startup, CommandLineSwitchesAndTheirMessages) {
  fs::create_directories(host.documents_folder());
  fs::copy_file(sample("plate.dxf"), host.documents_folder() + "plate.dxf");
  // The file exists but has an extension the program does not take, so the case reaches the
  // message about valid input files and not the one about a missing file.
  host.write_file("notes.txt", "not a drawing");
  // The .qzs extension gets this file past the check of the file type, so that the failure comes
  // from reading the session.
  host.write_file("bad.qzs", "QUENVAR-BINARY:0104 and then nothing that reads");
  const std::string notes = host.root() + "/notes.txt", bad = host.root() + "/bad.qzs";
  struct Case {
    std::vector<std::string> args;
    bool imported, on_top;
    std::string box;  // the one message, "" for none
    MbIcon icon;
  };
  // A file that is not found is named as it was typed: the bare "missing.dxf" without the
  // documents folder, the absolute path in full.
  const Case cases[] = {
      {{"-L:plate.dxf"}, true, false, "", MbIcon::none},  // a bare name from the documents folder
      {{"-l:" + sample("plate.dxf")}, true, false, "", MbIcon::none},
      {{"-L:plate"}, false, false, "", MbIcon::none},  // no extension: ignored
      {{"-L:a.b"}, false, false, "", MbIcon::none},    // 5 characters: ignored
      // A file named without a switch is opened; "/" begins a path, never a switch.
      {{sample("plate.dxf")}, true, false, "", MbIcon::none},
      {{"plate.dxf"}, true, false, "", MbIcon::none},
      {{"/tmp/no-such-part.dxf"}, false, false, "/tmp/no-such-part.dxf was not found.", MbIcon::none},
      {{"-t"}, false, true, "", MbIcon::none},
      {{"-T", "-E"}, false, true, "", MbIcon::none},
      {{"-x"}, false, false, "-x is not a switch of this program (-L:file, -T, -E).", MbIcon::exclamation},
      {{"-L:missing.dxf"}, false, false, "missing.dxf was not found.", MbIcon::none},
      {{"-L:" + notes}, false, false, notes + " is not a valid quenvarCAM input file (.QZS, .DXF, .PLT). ", MbIcon::error},
      {{"-L:" + bad}, false, false, "Error reading session file.  ", MbIcon::error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // One host serves all cases, so the messages of the case before have to go or the count of one
    // below would be wrong. The new frame clears topmost and checks likewise.
    host.boxes.clear();
    frame = RecordingFrame{};
    // Even a bad switch or an unreadable file lets the start succeed; the user gets a message and
    // an empty document.
    ASSERT_TRUE(start(c.args));
    ASSERT_NE(doc(), nullptr);  // the empty document is there before any message
    EXPECT_EQ(curves() > 0, c.imported);
    EXPECT_EQ(frame.topmost, c.on_top);
    // Reading the map with [] adds a missing entry as false, so an item that was never checked
    // counts as unchecked.
    EXPECT_EQ(frame.checks[ID_ALWAYS_ON_TOP], c.on_top);
    if (c.box.empty()) {
      // The text after << is evaluated only when the check fails, and then there is a first box to
      // print.
      EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    } else {
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, c.box);
      EXPECT_EQ(host.boxes[0].icon, c.icon);
      // A file that was refused must not lend its name to the session.
      EXPECT_FALSE(doc()->m_SessionHasName);
    }
    // Ends this case's app before the next round replaces the contents of the frame it points to.
    app.reset();
  }
}

TEST_F(Startup, AnLSessionIsNamedAfterThePathOpenedSoSaveWritesThere) {
  ASSERT_TRUE(start({"-L:" + sample("plate.dxf")}));
  // The imported drawing gives the session no name, so the first save asks for one and uses up
  // this answer.
  host.answer_file(host.root() + "/first/job.qzs");
  fs::create_directories(host.root() + "/first");
  doc()->OnFileSave();
  app.reset();
  fs::create_directories(host.root() + "/moved");
  fs::copy_file(host.root() + "/first/job.qzs", host.root() + "/moved/job.qzs");
  // With the original gone, a save that still went to the old path would bring the file back,
  // which the check on /first below would notice.
  fs::remove(host.root() + "/first/job.qzs");

  ASSERT_TRUE(start({"-L:" + host.root() + "/moved/job.qzs"}));
  EXPECT_GT(curves(), 0);
  EXPECT_TRUE(doc()->m_SessionHasName);
  EXPECT_FALSE(doc()->IsModified());
  // Opening left the session unmodified, so a change is marked before saving again.
  doc()->SetModifiedFlag(1);
  // No file answer is queued, so a dialog at this point would fail the test through prompt_file.
  doc()->OnFileSave();  // no dialog: the session has its name
  // The saved name may be in capitals, and the file system may tell the two spellings apart, so
  // either one is accepted here and looked for below.
  EXPECT_TRUE(fs::exists(host.root() + "/moved/JOB.QZS") || fs::exists(host.root() + "/moved/job.qzs"));
  EXPECT_FALSE(fs::exists(host.root() + "/first/job.qzs") || fs::exists(host.root() + "/first/JOB.QZS"));
  ASSERT_FALSE(host.recent_files.empty());
  EXPECT_EQ(host.recent_files.back(), host.root() + "/moved/job.qzs");
}

TEST_F(Startup, AMissingProfileEndsTheProgramWithoutACrash) {
  fs::remove(host.profile_path());
  // The result is not checked: the host only records the end code and returns, so the start runs
  // on to its own end after asking to stop.
  start({"-L:" + sample("plate.dxf")});
  EXPECT_EQ(host.end_program_codes.size(), 1u);
  EXPECT_EQ(doc(), nullptr);
}

TEST_F(Startup, FailedStepsEndTheStart) {
  host.legacy_system = true;
  EXPECT_FALSE(start({}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "This application only runs on Windows NT/2000 or later");
  // The first cause is taken away and its message dropped, so the second failure can only come
  // from the tool bars.
  host.legacy_system = false;
  host.boxes.clear();

  frame.bars_ok = false;
  EXPECT_FALSE(start({}));
  // Failing to create the bars ends the start without a message, unlike the check of the system.
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(doc(), nullptr);
}

// The second start restores what the first one's close stored; a damaged bar layout stops the
// start once and is skipped the next time.
TEST_F(Startup, ASecondStartRestoresThePlacementAndTheBars) {
  ASSERT_TRUE(start({}));
  // Of the ten numbers the second is the show command, 1 here, and the last four are the
  // rectangle.
  EXPECT_EQ(profile().get_string("Settings", "WindowPos", ""), "0,1,-1,-1,-1,-1,0,0,1600,1000");
  EXPECT_EQ(frame.shows, (std::vector<int>{1}));
  // The leading 44 is not stored; the other ten values are, in this order.
  frame.placement = {44, 0, 3, -1, -1, -1, -1, 10, 20, 810, 620};
  frame.maximized = true;
  frame.bar_state = "layout-1";
  EXPECT_TRUE(app->MainFrame()->OnClose());
  EXPECT_EQ(frame.closes, 1);
  app.reset();
  // The first number is 2 although the placement had 0, because the frame says it is maximized.
  // The read-only test closes with the same placement but without maximized, and expects 0.
  EXPECT_EQ(profile().get_string("Settings", "WindowPos", ""), "2,3,-1,-1,-1,-1,10,20,810,620");

  // A new frame forgets everything, so the layout and placement seen below can only come from the
  // profile.
  frame = RecordingFrame{};
  ASSERT_TRUE(start({}));
  EXPECT_EQ(frame.restored, (std::vector<std::string>{"layout-1"}));
  EXPECT_EQ(frame.shows, (std::vector<int>{3}));
  EXPECT_EQ(frame.placement.left, 10);
  EXPECT_EQ(frame.placement.bottom, 620);
  // Closing while minimised keeps the stored placement.
  frame.minimized = true;
  // The rectangle 0,0,5,5 differs from the stored one, so it would show up in the profile if
  // closing wrote it.
  frame.placement = {44, 0, 2, -1, -1, -1, -1, 0, 0, 5, 5};
  app->MainFrame()->OnClose();
  app.reset();
  EXPECT_EQ(profile().get_string("Settings", "WindowPos", ""), "2,3,-1,-1,-1,-1,10,20,810,620");

  platform::Profile p = profile();
  // Written straight into the profile, since RecordingFrame refuses exactly this text when the
  // bars are restored.
  p.write_string("ToolbarPositions-Summary", "State", "damaged");
  frame = RecordingFrame{};
  host.boxes.clear();
  EXPECT_FALSE(start({}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Error restoring toolbars, try again.");
  // This 0 is what the next start goes by: the damaged layout is still in the profile, yet nothing
  // is restored, and the flag returns to 1.
  EXPECT_EQ(profile().get_int("SessionInfo", "ToolbarsValid", -1), 0);
  frame = RecordingFrame{};
  EXPECT_TRUE(start({}));
  EXPECT_TRUE(frame.restored.empty());
  EXPECT_EQ(profile().get_int("SessionInfo", "ToolbarsValid", -1), 1);
}

// A read-only profile: the program's writes of it outside the job's settings (at the start
// the bar flag, the first placement, Version and the post folder; at close the placement and
// the bar layout; the CAD program; the recent files) are refused with one message naming
// the profile and the reason, however many writes follow, and leave it as it was. Once it
// can be written again they are made without a word.
TEST_F(Startup, AReadOnlyProfileIsToldOnce) {
  const std::string cad = host.root() + "/program/quenvarcad";
  host.write_file(cad, "");
  auto key = [this](const char* section, const char* k) { return profile().get_string(section, k, "<none>"); };
  struct Case {
    const char* what;
    bool at_start;                 // run starts the program (else it runs on a started one)
    std::function<void()> prepare;  // before the profile is made read-only
    std::function<void()> run;
    std::function<bool()> written;
  };
  // Each case triggers one group of writes, and written looks for their values in the profile. A
  // case with at_start true starts the program inside run, the others find it running.
  const Case cases[] = {
      {"the start", true,
       [&] {
         platform::Profile p = profile();
         // An older version and the deleted keys give the start something to write; written then
         // expects Version to go from 150 to 200.
         p.write_int("Settings", "Version", 150);
         for (const char* k : {"WindowStateVersion", "WindowPos"}) p.delete_key("Settings", k);
         p.delete_key("NCPostProcessor", "NCPostProcessorDir");
         p.delete_key("SessionInfo", "ToolbarsValid");
       },
       [&] { ASSERT_TRUE(start({})); },
       [&] {
         return key("Settings", "Version") == "200" && key("Settings", "WindowStateVersion") == "1" &&
                key("NCPostProcessor", "NCPostProcessorDir") == host.data_folder() + "Posts/";
       }},
      {"closing", false, nullptr,
       [&] {
         frame.placement = {44, 0, 3, -1, -1, -1, -1, 10, 20, 810, 620};
         frame.bar_state = "layout-7";
         EXPECT_TRUE(app->MainFrame()->OnClose());
         // The app is destroyed inside run, so anything it does on the way out also meets the
         // read-only profile. The reset at the end of the loop then finds nothing to do.
         app.reset();
       },
       [&] {
         return key("Settings", "WindowPos") == "0,3,-1,-1,-1,-1,10,20,810,620" &&
                key("ToolbarPositions-Summary", "State") == "layout-7";
       }},
      {"the CAD program", false, nullptr,
       [&] {
         // Queued inside run because each of the two rounds uses up one answer.
         host.answer_file(cad);
         app->MainFrame()->OnSetupCadPathname();
       },
       [&] { return key("CAD_APPLICATION", "CadAppPath") == cad; }},
      {"the recent files", false, nullptr, [&] { app->AddToRecentFileList("/jobs/a.qzs"); },
       [&] { return key("Recent File List", "File1") == "/jobs/a.qzs"; }},
  };
  const std::string path = host.profile_path();
  for (const Case& c : cases) {
    // The read-only round comes first: it leaves the profile unchanged, so the writable round
    // still has the same values to write.
    for (bool writable : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (writable ? ", writable" : ", read-only"));
      frame = RecordingFrame{};
      if (!c.at_start) {
        ASSERT_TRUE(start({}));
      }
      if (c.prepare) c.prepare();
      // Taken after the start and prepare, whose own writes are allowed, so that only what run
      // does is compared.
      const std::string before = host.read_file(path);
      if (!writable) fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      // Drops what an earlier start may have reported; the count of one below belongs to run
      // alone.
      host.boxes.clear();
      c.run();
      // Made writable again before the checks, because a failing ASSERT leaves the test at once,
      // and because the next round needs to write.
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
      if (writable) {
        EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
        EXPECT_TRUE(c.written());
      } else {
        // One message is expected even for the start, which has several values to write.
        ASSERT_EQ(host.boxes.size(), 1u);
        // rfind with position 0 tries only the very beginning, so a result of 0 means the text
        // starts with this.
        EXPECT_EQ(host.boxes[0].text.rfind("Unable to write " + path + ".\n", 0), 0u) << host.boxes[0].text;
        EXPECT_NE(host.boxes[0].text.find("\"" + path + "\" is read-only"), std::string::npos) << host.boxes[0].text;
        EXPECT_EQ(host.boxes[0].icon, MbIcon::error);
        EXPECT_EQ(host.read_file(path), before);
      }
      app.reset();
    }
  }
}

TEST_F(Startup, TheELayoutMovesTheFirstPlacementAndAStartCommandReplacesTheStoredOne) {
  // Built by hand because start() calls InitApplication without a show command.
  app = std::make_unique<CQuenvarApp>(&host);
  app->user_data_setup = nullptr;
  app->InitApplication(SW_SHOWMINIMIZED_CMD);
  ASSERT_TRUE(app->InitInstance({"-E"}, &frame));
  // With -E the left edge is 230 instead of 0. The stored show command stays 1 although the window
  // is shown with 2, so the start command is not saved.
  EXPECT_EQ(profile().get_string("Settings", "WindowPos", ""), "0,1,-1,-1,-1,-1,230,0,1600,1000");
  EXPECT_EQ(frame.shows, (std::vector<int>{2}));
  // The start command is back at 0 after the start has used it.
  EXPECT_EQ(app->m_ShowCmd, 0);
}

// The first start into an empty home copies the installation (the build tree's share folder)
// and says so; the profile it copies carries the first placement afterwards.
TEST(StartupHome, FirstStartIntoAnEmptyHome) {
  // The folders come from the user's home and the build tree here, not from the host's root as in
  // the other tests, so the real set-up has something to copy and a place to put it.
  struct HomeHost : testhost::ScriptedHost {
    std::string program_folder() const override { return std::string(MC_BINARY_DIR) + "/bin/"; }
    std::string documents_folder() const override { return get_user_doc_folder(kAppName); }
    std::string data_folder() const override { return get_user_data_folder(kAppName); }
    std::string profile_path() const override { return data_folder() + kProfileFileName; }
  } host;
  // The home lies inside the host's folder and is declared after the host, so it is destroyed
  // first, while that folder still exists.
  TempHome home(host.root() + "/home/");
  platform::set_app_host(&host);
  RecordingFrame frame;
  {
    // The inner block ends the app before the host pointer is cleared below. user_data_setup is
    // left alone, so the set-up runs.
    CQuenvarApp app(&host);
    app.InitApplication();
    // The relative path can only be found if the set-up has already copied the samples into the
    // documents folder.
    ASSERT_TRUE(app.InitInstance({"-L:Samples/plate.dxf"}, &frame));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "The initialization was finished successfully!");
    CQuenvarDoc* doc = app.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_GT(es_count_matching(&doc->m_Store, ES_CLASS_CURVES, 0), 0);
    // The first job's stock holds the plate, so a Face job faces all of it.
    es_update_extents(&doc->m_Store, ES_CLASS_CURVES);
    const BOX3& drawing = *doc->m_Store.extents;
    StockDim stock;
    doc->GetStock(&stock);
    // The four checks together say that the stock encloses the drawing; the far edges are the
    // origin plus the size, and 1e-9 only absorbs rounding.
    EXPECT_LE(stock.x, drawing.xmin + 1e-9);
    EXPECT_LE(stock.y, drawing.ymin + 1e-9);
    EXPECT_GE(stock.x + stock.sx, drawing.xmax - 1e-9);
    EXPECT_GE(stock.y + stock.sy, drawing.ymax - 1e-9);
    // The default 0 would show that the first placement was never stored.
    EXPECT_EQ(platform::Profile(host.profile_path()).get_int("Settings", "WindowStateVersion", 0), 1);
    EXPECT_EQ(frame.pane_sizes, (std::vector<std::string>{"|<-------- MachineName -------->|", "|<- Material Name ->|"}));
  }
  platform::set_app_host(nullptr);
}

// Damaged values of the profile: a placement that is not ten numbers shows the window with
// the start-up command and leaves the companion's keys unread; recent files that are gone say
// so when chosen.
TEST_F(Startup, DamagedProfileValuesStartWithTheirDefaults) {
  const std::string cad = host.root() + "/program/quenvarcad";
  // The CAD program exists and its path is stored, so the m_CadState of 0 in the loop can only
  // come from the refused placement.
  host.write_file(cad, "");
  platform::Profile p = profile();
  p.write_int("Settings", "WindowStateVersion", 1);
  p.write_string("CAD_APPLICATION", "CadAppPath", cad);
  // In turn: three numbers, none at all, ten fields with a letter in the ninth, and eleven
  // numbers.
  for (const char* pos : {"1,2,3", "", "0,1,-1,-1,-1,-1,0,0,x,1", "0,1,-1,-1,-1,-1,0,0,10,10,11"}) {
    SCOPED_TRACE(pos);
    // Written anew in each round, since the start before may have stored a placement of its own.
    p.write_string("Settings", "WindowPos", pos);
    frame = RecordingFrame{};
    ASSERT_TRUE(start({}));
    EXPECT_EQ(frame.shows, (std::vector<int>{1}));
    EXPECT_EQ(app->MainFrame()->m_CadState, 0);
    app.reset();
  }
  // With ten proper numbers and the same CAD path, m_CadState is now expected to be 1.
  p.write_string("Settings", "WindowPos", "0,1,-1,-1,-1,-1,0,0,800,600");
  p.write_string("Recent File List", "File1", host.root() + "/gone.qzs");
  p.write_string("Recent File List", "File2", sample("plate.dxf"));
  ASSERT_TRUE(start({}));
  EXPECT_EQ(app->MainFrame()->m_CadState, 1);
  ASSERT_EQ(app->RecentFiles().size(), 2u);
  app->on_command(ID_FILE_MRU_FIRST);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, host.root() + "/gone.qzs was not found.");
  // Choosing a missing file leaves the open document in place.
  EXPECT_NE(doc(), nullptr);
  // The missing file leaves the list, here and in the profile.
  EXPECT_EQ(app->RecentFiles(), (std::vector<std::string>{sample("plate.dxf")}));
  // The second file moves up to File1 and its old key File2 is removed, not left as a duplicate.
  EXPECT_EQ(profile().get_string("Recent File List", "File1", ""), sample("plate.dxf"));
  EXPECT_EQ(profile().get_string("Recent File List", "File2", "<none>"), "<none>");
}

TEST_F(Startup, TheFileMenuListsTheFourLatestFiles) {
  ASSERT_TRUE(start({}));
  // Adding /a.qzs again moves it to the front instead of listing it twice. After /d.qzs the order
  // is d, a, c, b; the sixth call puts e in front and pushes b off the end.
  for (const char* f : {"/a.qzs", "/b.qzs", "/c.qzs", "/a.qzs", "/d.qzs", "/R&D/e.qzs"}) app->AddToRecentFileList(f);
  EXPECT_EQ(app->RecentFiles(), (std::vector<std::string>{"/R&D/e.qzs", "/d.qzs", "/a.qzs", "/c.qzs"}));
  platform::Menu bar = app_menu(IDR_CAM_MENU);
  platform::Menu* file = bar.menu_of(ID_FILE_MRU_FIRST);
  ASSERT_NE(file, nullptr);
  // The app is the only target in this chain, and only the submenu with the recent files is
  // updated.
  platform::CommandRouter([this] { return std::vector<platform::CommandTarget*>{app.get()}; }).update_menu(*file);
  // The number is the mnemonic; an '&' of the path shows as itself.
  EXPECT_EQ(file->text_of(ID_FILE_MRU_FIRST), "&1 /R&&D/e.qzs");
  EXPECT_EQ(file->text_of(ID_FILE_MRU_LAST), "&4 /c.qzs");
  // Filling in the files must not put anything after Exit.
  EXPECT_EQ(file->items.back().id, ID_APP_EXIT);
  app.reset();
  ASSERT_TRUE(start({}));  // kept in the profile
  EXPECT_EQ(app->RecentFiles().size(), 4u);
}

// --- the main frame's commands -------------------------------------------------------------------

TEST_F(Startup, AlwaysOnTopToggles) {
  ASSERT_TRUE(start({"-T"}));
  EXPECT_TRUE(frame.topmost);
  app->MainFrame()->on_command(ID_ALWAYS_ON_TOP);
  EXPECT_FALSE(frame.topmost);
  EXPECT_FALSE(frame.checks[ID_ALWAYS_ON_TOP]);
  platform::CmdUI ui;
  ui.id = ID_ALWAYS_ON_TOP;
  // Besides the frame's own check mark, the command's update has to report the new state as well.
  app->MainFrame()->on_update_command(ui);
  EXPECT_EQ(ui.check, 0);
}

TEST_F(Startup, TheWindowMenuNeverShowsVerify) {
  ASSERT_TRUE(start({}));
  platform::Menu bar = app_menu(IDR_CAM_MENU);
  // Verify is part of the menu data, so its absence at the end is the main frame's doing.
  ASSERT_NE(bar.find_item(ID_3D_VERIFY), nullptr);
  platform::Menu* window = bar.menu_of(ID_WINDOW_NEW);
  app->MainFrame()->OnInitMenuPopup(*bar.menu_of(ID_FILE_NEW), bar);  // another popup: kept
  EXPECT_NE(bar.find_item(ID_3D_VERIFY), nullptr);
  app->MainFrame()->OnInitMenuPopup(*window, bar);
  EXPECT_EQ(bar.find_item(ID_3D_VERIFY), nullptr);
}

TEST_F(Startup, NcBrowserTwiceActivatesTheFirst) {
  ASSERT_TRUE(start({}));
  app->MainFrame()->on_command(ID_WINDOW_NC_BROWSER);
  ASSERT_EQ(frame.browsers.size(), 1u);
  app->MainFrame()->on_command(ID_WINDOW_NC_BROWSER);
  EXPECT_EQ(frame.browsers.size(), 1u);
  // Exactly one activation: the first command opened the browser without calling activate_view,
  // the second only activated it.
  EXPECT_EQ(frame.activated, (std::vector<platform::DocView*>{frame.browsers[0].get()}));
}

TEST_F(Startup, GoToCadStartsTheCompanionOrSaysWhatIsMissing) {
  // Only the class is stored, not the path, so the menu item starts out disabled.
  profile().write_string("CAD_APPLICATION", "CadAppClass", "quenvarCAD");
  ASSERT_TRUE(start({}));
  CMainFrame* f = app->MainFrame();
  platform::CmdUI ui;
  ui.id = ID_FILE_GOTO_CAD;
  f->on_update_command(ui);
  EXPECT_FALSE(ui.enabled);  // no path set
  // One answer is enough for two boxes: the question takes it, and the message after it is
  // expected to need none.
  host.answer_box(platform::MB_YES_RESULT);
  f->OnGoToCad();
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, " is not running, do you want to activate it ?");
  // What is missing comes from the profile: an ordinary message that says what to do.
  EXPECT_EQ(host.boxes[1].text,
            "Unable to find CAD application path name in INI file.\nChoose the program with Setup > CAD pathname.");
  EXPECT_EQ(host.boxes[1].caption, "");
  EXPECT_EQ(host.boxes[1].icon, platform::MbIcon::exclamation);

  const std::string cad = host.root() + "/program/quenvarcad";
  host.write_file(cad, "");
  host.answer_file(cad);
  f->OnSetupCadPathname();
  EXPECT_EQ(host.file_requests.back().title, "Select quenvarCAD executable");
  // Every file first: a program on Linux has no extension to filter on.
  EXPECT_EQ(host.file_requests.back().filters[0].pattern, "*");
  // The state goes from 1 with a path chosen, to 0 after a start that failed, to 2 once the
  // program has been started.
  EXPECT_EQ(f->m_CadState, 1);
  EXPECT_EQ(profile().get_string("CAD_APPLICATION", "CadAppPath", ""), cad);
  frame.start_ok = false;
  host.answer_box(platform::MB_YES_RESULT);
  f->OnGoToCad();
  EXPECT_EQ(host.boxes.back().text,
            "Unable to load CAD application\n" + cad + "\nChoose the program with Setup > CAD pathname.");
  EXPECT_EQ(host.boxes.back().caption, "");
  // Although the state fell to 0, the path remains stored, so the next attempt asks again and
  // starts the same program.
  EXPECT_EQ(f->m_CadState, 0);
  frame.start_ok = true;
  host.answer_box(platform::MB_YES_RESULT);
  f->OnGoToCad();
  EXPECT_EQ(frame.started.back(), cad);
  EXPECT_EQ(f->m_CadState, 2);
}

TEST_F(Startup, HelpOpensItsPagesBesideTheMainWindowAndAboutIsModal) {
  ASSERT_TRUE(start({}));
  app->on_command(ID_HELP);
  app->on_command(ID_HELP_INDEX);
  ASSERT_EQ(frame.help.size(), 2u);
  EXPECT_EQ(fs::path(frame.help[0].first).filename(), "contents.html");
  EXPECT_EQ(fs::path(frame.help[1].first).filename(), "index.html");
  // The frame spans 100 to 1100, so the page begins at 300 and is 800 wide, with the top and
  // bottom of the main window.
  const FrameRect r = frame.help[0].second;
  EXPECT_EQ(r.left, 300);  // 200 in from the main window's left edge, as wide as the rest
  EXPECT_EQ(r.right, 1100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.bottom, 850);
  // The About box has to go through run_modal to use this up, which the count of pending answers
  // confirms.
  host.answer_dialog([](platform::Dialog*) { return 1; });
  app->on_command(ID_APP_ABOUT);
  EXPECT_EQ(host.pending_answers(), 0u);
}

TEST_F(Startup, StatusPanesShowTheMachineAndTheMaterial) {
  ASSERT_TRUE(start({}));
  // snprintf cuts a name that is too long and always ends it with a zero, so the fixed array
  // cannot overflow.
  std::snprintf(doc()->m_CurrentMaterial.material_name, MATERIAL_NAME_LEN, "%s", "Aluminium");
  platform::CmdUI ui;
  ui.id = ID_INDICATOR_MATERIAL;
  app->MainFrame()->on_update_command(ui);
  // The text reaches the pane through set_pane_text during the update, not when the material
  // changes.
  EXPECT_EQ(frame.panes[ID_INDICATOR_MATERIAL], "Aluminium");
  EXPECT_TRUE(ui.enabled);
}

}  // namespace
