// The whole program in a real window, driven as a user drives it: under Xvfb, the built
// program starts on the plate sample; xdotool clicks the rounded pocket and its island,
// chooses Mill > Pocket, opens Setup, picks a tool and types the depths, presses Go! and Yes,
// writes the NC program through File > Save NC and the session through File > Save Session,
// and quits through File > Exit. The NC program must pass the interpreter with the path's
// moves and the cutting check; the session reopened with -L writes the same NC program.
// Screenshots after the start, after Go! and of the NC browser go to
// <build>/test-artifacts/e2e/ and are checked by their pixels. The program installed by
// cmake --install starts from its prefix on a fresh home.
//
// Every top-level window opens on the screen with its frame, a dialog and the main window
// reopen where they were left, and the dialog bar's drop-downs take the rows clicked.
//
// The robustness run feeds the program random clicks, drags, keys and menu commands from a
// fixed seed (MC_ROBUST_SEED, MC_ROBUST_EVENTS; a short run by default) and fails on a crash,
// a sanitizer report or a hang, naming the seed.
//
// Each runs on a bare display and, as wm.*, under the window manager MC_E2E_WINDOW_MANAGER
// names (openbox); all are skipped where Xvfb, xdotool or the window manager is missing
// (tools/deps.sh installs them), and fail then under CI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "document/quenvar_doc.h"
#include "document/session.h"
#include "machining/tp_entity.h"
#include "platform/headless_host.h"
#include "tests/machining/nc_golden.h"
#include "tests/support/cut_check.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenW = 1280, kScreenH = 900;  // the shared session's screen
const std::string kProgram = std::string(MC_BINARY_DIR) + "/bin/quenvarcam";
// Under a window manager (MC_E2E_WINDOW_MANAGER) the pictures go to a folder of its name.
const std::string kArtifacts = std::string(MC_ARTIFACT_DIR) + "/e2e" +
                               (std::getenv("MC_E2E_WINDOW_MANAGER") ? std::string("/") + std::getenv("MC_E2E_WINDOW_MANAGER") : "");

void pause(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pixels of a colour (within a few levels) in the rows below top.
struct ColourBox {
  int count = 0;
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
ColourBox colour_box(const QImage& img, QRgb colour, int top, int tol = 24) {
  ColourBox b;
  for (int y = top; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) > tol || std::abs(qGreen(p) - qGreen(colour)) > tol ||
          std::abs(qBlue(p) - qBlue(colour)) > tol)
        continue;
      ++b.count;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  return b;
}

// Drawing coordinates to screen pixels, from where the pockets (blue) are drawn: they span
// x 0.5..5.55 and y 0.45..3.65 in the plate sample.
struct ScreenMap {
  double sx = 0, sy = 0;
  int px0 = 0, py1 = 0;
  int x(double u) const { return px0 + static_cast<int>(std::lround((u - 0.5) * sx)); }
  int y(double v) const { return py1 - static_cast<int>(std::lround((v - 0.45) * sy)); }
};

struct EndToEnd : ::testing::Test {
  static void SetUpTestSuite() { x = e2e::shared_session(); }
  void SetUp() override {
    if (!x || !x->ok()) {
      // In CI a missing piece fails the run rather than skipping it.
      if (std::getenv("CI")) FAIL() << "no X session: Xvfb, xdotool or the window manager is missing (tools/deps.sh)";
      GTEST_SKIP() << "Xvfb, xdotool or the window manager is missing (tools/deps.sh installs them)";
    }
    root = (fs::temp_directory_path() / ("mc_e2e_" + std::to_string(getpid()))).string();
    fs::remove_all(root);
    fs::create_directories(root);
    fs::create_directories(kArtifacts);
    home = root + "/home";
  }
  void TearDown() override {
    if (HasFailure() && x && x->ok()) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      save(x->grab(), (name + "_failure.png").c_str());
    }
    if (x && x->running()) x->wait_exit(0);
    if (!root.empty() && !HasFailure()) fs::remove_all(root);
  }

  // Starts the program and waits for its main window; the first start's set-up message is
  // answered.
  bool start(const std::vector<std::string>& args, bool first) {
    if (!x->start(kProgram, args, home, root + "/program.log")) return false;
    // The first start says that it set up the user's folders, before the main window shows.
    main_window = x->wait_window("quenvarCAM Milling", first ? 3 : 20);
    if (!main_window && first) {
      x->key("Return");
      main_window = x->wait_window("quenvarCAM Milling", 20);
    }
    pause(1.0);
    return main_window != 0;
  }
  void save(const QImage& img, const char* name) const { img.save(QString::fromStdString(kArtifacts + "/" + name)); }
  // A file dialog answered with a path.
  bool answer_file_dialog(const char* caption, const std::string& path) {
    const unsigned long dialog = x->wait_window(caption, 30);
    if (!dialog) return false;
    x->wait_focus(dialog, 20);
    pause(1.0);
    x->key("ctrl+a");
    x->type(path);
    x->key("Return");
    pause(0.5);
    return true;
  }
  void menu(const char* keys) {
    // The MDI area near the main window's bottom left corner (the help window stands 200
    // pixels in): the main window has the focus.
    const e2e::WindowGeometry c = main_window ? x->client(main_window) : e2e::WindowGeometry{0, 0, kScreenW, kScreenH};
    if (main_window) x->xdotool("windowfocus " + std::to_string(main_window));
    x->click(c.x + 40, c.y + c.height - 60);
    x->key(keys);
    pause(0.3);
  }

  static e2e::XSession* x;
  std::string root, home;
  unsigned long main_window = 0;
};

e2e::XSession* EndToEnd::x = nullptr;

// The tool path stored in a session file, read back without a window.
struct SessionPath {
  std::unique_ptr<platform::HeadlessHost> host;
  std::unique_ptr<CQuenvarDoc> doc;
  const TP_PATH* path = nullptr;
};
SessionPath read_session(const std::string& root, const std::string& file) {
  SessionPath s;
  fs::create_directories(root + "/data");
  fs::copy_file(std::string(MC_SOURCE_DIR) + "/data/Dorv.ini", root + "/data/Dorv.ini", fs::copy_options::overwrite_existing);
  s.host = std::make_unique<platform::HeadlessHost>(root);
  s.doc = std::make_unique<CQuenvarDoc>(s.host.get());
  if (!session_read(s.doc.get(), file.c_str())) return s;
  for (ENTITY* e = es_next(&s.doc->m_Store, 0, ES_CLASS_TOOLPATHS, ES_ANY); e;
       e = es_next(&s.doc->m_Store, 1, ES_CLASS_TOOLPATHS, ES_ANY))
    s.path = static_cast<const TP_PATH*>(e->data);
  return s;
}

TEST_F(EndToEnd, PocketJobFromClicksToAnNcProgramAndASessionThatReopens) {
  ASSERT_TRUE(start({"-L:Samples/plate.dxf"}, true)) << slurp(root + "/program.log");

  // After the start: the drawing where the view maps it (the pockets' box has the drawing's
  // proportions), the islands inside the pockets.
  const QImage start_shot = x->grab();
  save(start_shot, "start.png");
  const ColourBox blue = colour_box(start_shot, qRgb(0, 0, 128), 100);
  ASSERT_GT(blue.count, 500);
  ScreenMap m;
  m.sx = (blue.x1 - blue.x0) / 5.05;
  m.sy = (blue.y1 - blue.y0) / 3.2;
  m.px0 = blue.x0;
  m.py1 = blue.y1;
  ASSERT_GT(m.sx, 50);
  EXPECT_NEAR(m.sx / m.sy, 1.0, 0.03);  // the top view: one scale for both axes
  const ColourBox red = colour_box(start_shot, qRgb(128, 0, 0), 100);
  ASSERT_GT(red.count, 100);  // the islands: the round one of the first pocket, the square one
  EXPECT_NEAR(red.x0, m.x(1.35), 3);
  EXPECT_NEAR(red.x1, m.x(4.75), 3);
  EXPECT_NEAR(red.y0, m.y(3.0), 3);
  EXPECT_NEAR(red.y1, m.y(1.6), 3);

  // Mill > Pocket; the rounded pocket, then its island with Shift.
  menu("alt+m p");
  x->click(m.x(1.75), m.y(0.5));
  x->click(m.x(1.75), m.y(2.4), "shift");
  pause(0.5);
  save(x->grab(), "selected.png");
  // Setup > Operation Parameters: tool 2 picked by its number (which computes the feeds),
  // then the steps and depths typed.
  menu("alt+s o");
  const unsigned long setup = x->wait_window("Setup: Pocket", 10);
  ASSERT_NE(setup, 0u);
  EXPECT_TRUE(x->wait_focus(setup, 20));
  pause(1.0);
  x->type("(2");
  pause(0.5);
  x->key("Tab Tab Tab Tab");  // Feed, RPM, Plunge, XY Step
  auto field = [&](const char* text, int tabs) {
    x->key("ctrl+a");
    x->type(text);
    for (int i = 0; i < tabs; ++i) x->key("Tab");
  };
  // The finish amounts are disabled with their "Finish ?" boxes unchecked: Tab passes them.
  field("0.05", 2);  // XY Step, then Z Step
  field("0.1", 2);   // Z Step, then Z Rapid
  field("0.1", 1);
  field("0", 1);
  field("-0.2", 0);
  x->key("Return");  // OK
  pause(0.5);
  // Go!, then Yes.
  menu("F5");
  const unsigned long accept = x->wait_window("Operation: Pocket 1", 120);
  ASSERT_NE(accept, 0u);
  x->wait_focus(accept, 20);
  pause(1.0);
  const QImage go_shot = x->grab();
  save(go_shot, "after_go.png");
  x->key("Return");
  pause(0.5);
  // The tool path (light red) is drawn inside the first pocket only.
  const ColourBox path = colour_box(go_shot, qRgb(255, 0, 0), 100, 40);
  ASSERT_GT(path.count, 2000);
  EXPECT_GE(path.x0, m.x(0.5));
  EXPECT_LE(path.x1, m.x(3.0));
  EXPECT_GE(path.y0, m.y(3.5));
  EXPECT_LE(path.y1, m.y(0.5));

  const std::string nc = root + "/pocket.nc", session = root + "/job.qzs";
  menu("alt+f c");
  ASSERT_TRUE(answer_file_dialog("Save NC File As", nc));
  // The NC browser on the program just written.
  menu("alt+w b");
  pause(1.0);
  const QImage browser = x->grab();
  save(browser, "nc_browser.png");
  menu("alt+f s");
  ASSERT_TRUE(answer_file_dialog("Save As", session));
  menu("alt+f x");
  EXPECT_EQ(x->wait_exit(20), 0) << slurp(root + "/program.log");

  ASSERT_TRUE(fs::exists(nc)) << "no NC program";
  ASSERT_TRUE(fs::exists(session)) << "no session";
  // The browser shows the program's text: dark glyphs over its window.
  EXPECT_GT(colour_box(browser, qRgb(0, 0, 0), 100, 60).count, 2000);

  // The interpreter runs the program with the moves of the session's tool path, and the path
  // clears the pocket around its island.
  SessionPath s = read_session(root + "/check", session);
  ASSERT_NE(s.path, nullptr);
  {
    DML_LIST* all = dml_create();
    for (DML_NODE* l = dml_first(s.path->lists); l; l = dml_next(l))
      for (DML_NODE* n = dml_first(static_cast<DML_LIST*>(dml_record(l))); n; n = dml_next(n))
        dml_append(all, dml_record(n));
    std::ofstream(nc + ".moves") << nc_golden::moves_of(all, 0);
    dml_free(all);
  }
  const std::string cmd = "python3 '" + std::string(MC_SOURCE_DIR) + "/tools/rs274_check.py' '" + nc + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  CutFloorInput input;
  input.region = {cut_loop_rounded_rect(0.5, 0.5, 3, 3.5, 0.25), cut_loop_circle({1.75, 2}, 0.4)};
  input.floor_z = -0.2;
  input.tool_radius = 0.09375;
  CutFloorResult cut;
  ASSERT_TRUE(cut_check_floor(input, s.path->lists, &cut)) << cut.error;
  EXPECT_TRUE(cut_floor_clean(cut, 0.05, 0.001)) << cut_floor_text(cut);

  // The session reopened with -L writes the same NC program.
  const std::string again = root + "/again.nc";
  ASSERT_TRUE(start({"-L:" + session}, false));
  menu("alt+f c");
  ASSERT_TRUE(answer_file_dialog("Save NC File As", again));
  menu("alt+f x");
  if (x->wait_window("Close Current Session", 2)) x->key("Escape");
  EXPECT_EQ(x->wait_exit(20), 0) << slurp(root + "/program.log");
  EXPECT_EQ(slurp(again), slurp(nc));
}

// Random clicks, drags, keys and menu commands from a fixed seed; any crash, sanitizer report
// or hang fails the run, naming the seed.
// cmake --install into a fresh prefix: the program starts from there on an empty home,
// copies the per-user folders from the prefix's share tree and quits through File > Exit.
TEST_F(EndToEnd, InstalledProgramStartsFromItsPrefixOnAFreshHome) {
  const std::string prefix = root + "/prefix";
  const std::string cmd = std::string("\"") + MC_CMAKE_COMMAND + "\" --install \"" + MC_BINARY_DIR + "\" --prefix \"" +
                          prefix + "\" > \"" + root + "/install.log\" 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(root + "/install.log");
  const std::string program = prefix + "/bin/quenvarcam";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  const fs::path share = prefix + "/share/Kestrovan/quenvarCAM Milling";
  for (const char* f : {"Documents/Samples/plate.dxf", "AppData/Posts/HBX7700.PST", "AppData/itoollib.dat",
                        "AppData/mmatlib.dat", "AppData/Dorv.ini", "Help/contents.html", "Help/index.html",
                        "Install.dat"})
    EXPECT_TRUE(fs::is_regular_file(share / f)) << f;
  // The desktop entry starts the installed program by its name.
  std::istringstream entry(slurp(prefix + "/share/applications/quenvarcam.desktop"));
  std::string line, exec;
  while (std::getline(entry, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5, line.find(' ', 5) - 5);
  EXPECT_EQ(exec, fs::path(program).filename().string());

  if (!x->start(program, {}, home, root + "/program.log")) FAIL() << "the installed program did not start";
  main_window = x->wait_window("quenvarCAM Milling", 3);
  if (!main_window) {
    x->key("Return");  // the first start's set-up message
    main_window = x->wait_window("quenvarCAM Milling", 20);
  }
  ASSERT_NE(main_window, 0u) << slurp(root + "/program.log");
  pause(1.0);
  // The per-user folders were copied from the prefix.
  std::set<std::string> copied;
  for (const auto& e : fs::recursive_directory_iterator(home))
    if (e.is_regular_file()) copied.insert(e.path().filename().string());
  for (const char* f : {"plate.dxf", "contour.dxf", "HBX7700.PST", "itoollib.dat", "mtoollib.dat", "Dorv.ini"})
    EXPECT_TRUE(copied.count(f)) << f;
  menu("alt+f x");
  EXPECT_EQ(x->wait_exit(20), 0) << slurp(root + "/program.log");
}

// Every top-level window opens wholly on the screen, its frame included; a dialog moved by the
// user and reopened three times stands where it was left; the main window, moved and resized,
// comes back at its place after a restart.
TEST_F(EndToEnd, WindowsOpenOnTheScreenAndReopenWhereTheyWereLeft) {
  ASSERT_TRUE(start({}, true)) << slurp(root + "/program.log");  // a new job: nothing to save at the end
  auto on_screen = [&](unsigned long w, const std::string& what) {
    const e2e::WindowGeometry f = x->frame(w);
    EXPECT_GE(f.x, 0) << what;
    EXPECT_GE(f.y, 0) << what;
    EXPECT_LE(f.x + f.width, kScreenW) << what;
    EXPECT_LE(f.y + f.height, kScreenH) << what;
    EXPECT_GT(f.width, 100) << what;
  };
  on_screen(main_window, "main window");
  e2e::WindowGeometry left_at;
  for (int round = 0; round < 4; ++round) {
    menu("alt+v v");  // View > Set View...
    const unsigned long dialog = x->wait_window("^Set View$", 10);
    ASSERT_NE(dialog, 0u) << round;
    x->wait_focus(dialog, 10);
    pause(0.5);
    const std::string what = "Set View, round " + std::to_string(round);
    on_screen(dialog, what);
    if (round == 0) {
      x->xdotool("windowmove " + std::to_string(dialog) + " 340 260");
      pause(0.5);
      left_at = x->frame(dialog);
    } else {
      const e2e::WindowGeometry f = x->frame(dialog);
      EXPECT_EQ(f.x, left_at.x) << what;
      EXPECT_EQ(f.y, left_at.y) << what;
    }
    if (round == 3) save(x->grab(), "set_view_reopened.png");
    x->key("Escape");
    pause(0.5);
  }
  menu("alt+h h");  // Help > Help, beside the main window
  const unsigned long help = x->wait_window("Milling Help", 10);
  ASSERT_NE(help, 0u);
  pause(0.5);
  on_screen(help, "help window");
  save(x->grab(), "help.png");

  const std::string main_id = std::to_string(main_window);
  x->xdotool("windowsize " + main_id + " 900 640");
  pause(0.5);
  x->xdotool("windowmove " + main_id + " 60 40");
  pause(0.5);
  const e2e::WindowGeometry placed = x->frame(main_window);
  menu("alt+f x");
  ASSERT_EQ(x->wait_exit(20), 0) << slurp(root + "/program.log");
  ASSERT_TRUE(start({}, false));
  const e2e::WindowGeometry again = x->frame(main_window);
  EXPECT_EQ(again.x, placed.x);
  EXPECT_EQ(again.y, placed.y);
  EXPECT_EQ(again.width, placed.width);
  EXPECT_EQ(again.height, placed.height);
  menu("alt+f x");
  EXPECT_EQ(x->wait_exit(20), 0) << slurp(root + "/program.log");
}

// The dialog bar's drop-downs take the row clicked in their lists: Face in the operation box,
// tool (3) in the tool box; Setup then opens on Face, and the session keeps both.
TEST_F(EndToEnd, DialogBarDropDownsTakeTheRowClicked) {
  ASSERT_TRUE(start({"-L:Samples/plate.dxf"}, true)) << slurp(root + "/program.log");
  // The boxes' places in the main window's client area; each list opens with its current row
  // over the box, one row every 22 pixels.
  const e2e::WindowGeometry c = x->client(main_window);
  const int bar_y = c.y + 62, row = 22;
  x->click(c.x + 245, bar_y);  // the operation box: Pocket, Contour, Face, ...
  pause(0.5);
  save(x->grab(), "operation_list.png");
  x->click(c.x + 200, bar_y + 2 * row);
  x->click(c.x + 360, bar_y);  // the tool box: (1), (2), (3), ...
  pause(0.5);
  x->click(c.x + 400, bar_y + 2 * row);
  pause(0.5);
  save(x->grab(), "dialog_bar_choices.png");
  menu("alt+s o");
  EXPECT_NE(x->wait_window("^Setup: Fac", 10), 0u);
  x->key("Escape");
  pause(0.5);
  const std::string session = root + "/choices.qzs";
  menu("alt+f s");
  ASSERT_TRUE(answer_file_dialog("Save As", session));
  menu("alt+f x");
  EXPECT_EQ(x->wait_exit(20), 0) << slurp(root + "/program.log");
  SessionPath s = read_session(root + "/check", session);
  ASSERT_NE(s.doc, nullptr);
  EXPECT_EQ(s.doc->GetOperationMode(), MODE_FACE);
  EXPECT_EQ(s.doc->m_CurrentTool.tool_number, 3);
}

TEST_F(EndToEnd, RobustnessRun) {
  const char* seed_env = std::getenv("MC_ROBUST_SEED");
  const char* events_env = std::getenv("MC_ROBUST_EVENTS");
  const unsigned seed = seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 20261219u;
  const int events = events_env ? std::atoi(events_env) : 200;
  std::printf("robustness run: seed %u, %d events\n", seed, events);
  ASSERT_TRUE(start({"-L:Samples/plate.dxf"}, true)) << slurp(root + "/program.log");
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Keys that never leave the program or its folders: no Exit, no file names typed.
  const char* keys[] = {"Escape", "Return", "Tab", "space", "Left", "Right", "Up", "Down", "shift+Left",
                        "shift+Up", "ctrl+plus", "ctrl+minus", "ctrl+shift+a", "ctrl+r", "Delete", "F5",
                        "ctrl+a", "ctrl+l", "ctrl+t", "alt+m", "alt+v", "alt+s", "alt+w", "alt+e", "alt+l",
                        "Escape Escape", "1", "a", "period"};
  const char* menus[] = {"alt+m p", "alt+m c", "alt+m f", "alt+m d", "alt+m e", "alt+v t", "alt+v i",
                         "alt+v a", "alt+w b", "alt+w n", "alt+l a", "alt+l c", "alt+v b f", "alt+v b m"};
  // Events go in batches of one xdotool call each; the program must still run after each.
  constexpr int kBatch = 20;
  for (int done = 0; done < events && x->running(); done += kBatch) {
    std::string batch;
    for (int i = done; i < std::min(events, done + kBatch); ++i) {
      const std::string at = std::to_string(pick(kScreenW)) + " " + std::to_string(90 + pick(kScreenH - 120));
      switch (pick(5)) {
        case 0:
          batch += " mousemove " + at + " click 1";
          break;
        case 1:
          batch += " mousemove " + at + (pick(2) ? " keydown shift click 1 keyup shift" : " click 3");
          break;
        case 2: {
          const std::string button = pick(2) ? "1" : "3";
          batch += " mousemove " + at + " mousedown " + button + " mousemove " + std::to_string(pick(kScreenW)) + " " +
                   std::to_string(100 + pick(kScreenH - 150)) + " mouseup " + button;
          break;
        }
        case 3:
          batch += std::string(" key ") + keys[pick(static_cast<int>(std::size(keys)))];
          break;
        default:
          batch += std::string(" key ") + menus[pick(static_cast<int>(std::size(menus)))];
          break;
      }
      batch += " sleep 0.03";
    }
    x->xdotool(batch);
  }
  const bool alive = x->running();
  if (alive) save(x->grab(), "robustness_end.png");
  const std::string log = slurp(root + "/program.log");
  EXPECT_TRUE(alive) << "seed " << seed << ": the program ended\n" << log;
  EXPECT_EQ(log.find("ERROR: AddressSanitizer"), std::string::npos) << "seed " << seed << "\n" << log;
  EXPECT_EQ(log.find("runtime error:"), std::string::npos) << "seed " << seed << "\n" << log;
  // Still answering: after the open dialogs and menus are closed, Help > About opens.
  if (alive) {
    x->key("Escape Escape Escape Escape");
    menu("alt+h a");
    EXPECT_NE(x->wait_window("^About$", 20), 0u) << "seed " << seed << ": the program does not answer";
    x->wait_exit(0);
  }
}

}  // namespace
