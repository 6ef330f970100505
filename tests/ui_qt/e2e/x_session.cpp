// A private X display for the whole-program tests.
#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <xcb/xcb.h>

namespace e2e {

namespace {

// Runs a private Xvfb server, an optional window manager and one program at a time as child
// processes, drives that program through xdotool and reads its windows back over short-lived xcb
// connections. The constructor has to obtain a display name first, because the later commands and
// connections are addressed through display_. A pid of 0 in xvfb_, wm_ or program_ stands for no
// such child, and the destructor and the waiting methods rely on it. shared_session builds one
// session on first use and then the QGuiApplication through which grab takes its pictures.
void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// A failed popen gives the same empty string as a command that prints nothing, so the polling
// callers just try again.
std::string run_output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped one
  // and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

bool have_program(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

XSession::XSession(int width, int height) {
  int fds[2];
  // With -displayfd Xvfb picks a free display number itself and writes it to this pipe once it is
  // ready, so no number has to be guessed.
  if (pipe(fds) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  xvfb_ = fork();
  if (xvfb_ == 0) {
    close(fds[0]);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // _exit leaves the forked copy without running the parent's exit handlers or flushing its
    // buffers a second time.
    _exit(127);
  }
  // The parent must drop its write end, or the read below would never see end of file if Xvfb dies
  // without answering.
  close(fds[1]);
  if (xvfb_ < 0) {
    close(fds[0]);
    xvfb_ = 0;
    return;
  }
  char buf[32] = {};
  ssize_t n = 0, got;
  // The number may arrive in pieces, so reading goes on to the newline, end of file or a full
  // buffer. The last byte stays zero and ends the string: "99\n" becomes ":99".
  while (n < static_cast<ssize_t>(sizeof buf - 1) && (got = read(fds[0], buf + n, sizeof buf - 1 - n)) > 0) {
    n += got;
    if (std::memchr(buf, '\n', static_cast<size_t>(n))) break;
  }
  close(fds[0]);
  if (n <= 0) return;
  display_ = ":" + std::string(buf, std::strcspn(buf, "\n"));
  setenv("DISPLAY", display_.c_str(), 1);
}

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// The 32-bit values of a window's property (the root window's for window 0).
std::vector<uint32_t> property32(const std::string& display, unsigned long window, const char* name) {
  std::vector<uint32_t> out;
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  // xcb_connect reports failure through the connection's error state, and even a failed connection
  // has to be released.
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return out;
  }
  const xcb_window_t w = window ? static_cast<xcb_window_t>(window) : xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, intern(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  // A property that is not set comes back with format 0 and leaves the result empty.
  if (r && r->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    // The length is in bytes at format 32: 16 bytes are four values.
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  xcb_disconnect(c);
  return out;
}

}  // namespace

bool XSession::start_window_manager(const std::string& program) {
  if (!ok() || !have_program(program.c_str())) return false;
  wm_ = fork();
  if (wm_ == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("DISPLAY", display_.c_str(), 1);
    execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (wm_ < 0) {
    wm_ = 0;
    return false;
  }
  // It manages the screen once the root names its check window.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (property32(display_, 0, "_NET_SUPPORTING_WM_CHECK").empty()) {
    // The waitpid also ends the wait early when the child has already gone, for instance after a
    // failed execlp.
    if (std::chrono::steady_clock::now() > end || waitpid(wm_, nullptr, WNOHANG) == wm_) {
      wm_ = 0;
      return false;
    }
    sleep_s(0.05);
  }
  return true;
}

// The clients are stopped before the server they are connected to, and each is waited for so that
// no zombie remains.
XSession::~XSession() {
  if (program_ > 0) {
    kill(program_, SIGKILL);
    waitpid(program_, nullptr, 0);
  }
  if (wm_ > 0) {
    kill(wm_, SIGTERM);
    waitpid(wm_, nullptr, 0);
  }
  if (xvfb_ > 0) {
    kill(xvfb_, SIGTERM);
    waitpid(xvfb_, nullptr, 0);
  }
}

// True only means that the fork worked; a program that cannot be executed shows up later as exit
// code 127.
bool XSession::start(const std::string& program, const std::vector<std::string>& args, const std::string& home,
                     const std::string& log) {
  std::filesystem::create_directories(home);
  program_ = fork();
  if (program_ == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    // A decimal-comma locale, as a German user's: numbers in the files it writes stay "C".
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    // The child would otherwise inherit the xcb setting that shared_session puts into this
    // process.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return program_ > 0;
}

// Finding the program ended also collects it and drops its status, so a later wait_exit returns
// -1.
bool XSession::running() {
  if (program_ <= 0) return false;
  int status = 0;
  if (waitpid(program_, &status, WNOHANG) == program_) {
    program_ = 0;
    return false;
  }
  return true;
}

// Returns the exit code, or 128 plus the signal number (139 for signal 11). A program still
// running at the deadline is killed and gives -1, as does having no program.
int XSession::wait_exit(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (program_ > 0) {
    int status = 0;
    if (waitpid(program_, &status, WNOHANG) == program_) {
      program_ = 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(program_, SIGKILL);
      waitpid(program_, nullptr, 0);
      program_ = 0;
      return -1;
    }
    sleep_s(0.05);
  }
  return -1;
}

int XSession::xdotool(const std::string& args) const {
  return std::system(("DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1").c_str());
}

unsigned long XSession::wait_window(const std::string& name_pattern, double seconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    const std::string out =
        run_output("DISPLAY=" + display_ + " xdotool search --onlyvisible --name " + quote(name_pattern) + " 2>/dev/null");
    // xdotool prints one id per line and strtoul stops at the first newline, so the first match is
    // taken.
    if (!out.empty()) return std::strtoul(out.c_str(), nullptr, 10);
    sleep_s(0.1);
  } while (std::chrono::steady_clock::now() < end);
  return 0;
}

bool XSession::wait_focus(unsigned long window, double seconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    const std::string out = run_output("DISPLAY=" + display_ + " xdotool getwindowfocus 2>/dev/null");
    if (std::strtoul(out.c_str(), nullptr, 10) == window) return true;
    sleep_s(0.1);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

WindowGeometry XSession::geometry(unsigned long window) const {
  WindowGeometry g;
  const std::string out =
      run_output("DISPLAY=" + display_ + " xdotool getwindowgeometry --shell " + std::to_string(window) + " 2>/dev/null");
  auto field = [&](const char* key) {
    const size_t at = out.find(std::string(key) + "=");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::strlen(key) + 1);
  };
  g.x = field("X");
  g.y = field("Y");
  g.width = field("WIDTH");
  g.height = field("HEIGHT");
  return g;
}

// The window's own origin is translated to root coordinates, because under a window manager its
// stored position may be relative to a frame window.
WindowGeometry XSession::client(unsigned long window) const {
  WindowGeometry g;
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return g;
  }
  const xcb_window_t w = static_cast<xcb_window_t>(window);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  xcb_translate_coordinates_reply_t* at =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
  if (size && at) g = WindowGeometry{at->dst_x, at->dst_y, size->width, size->height};
  std::free(size);
  std::free(at);
  xcb_disconnect(c);
  return g;
}

WindowGeometry XSession::frame(unsigned long window) const {
  WindowGeometry g = client(window);
  const std::vector<uint32_t> e = property32(display_, window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  // Without the property the frame equals the client area. With extents 4, 4, 24, 4, a client at
  // 100,130 of 800x600 gives 96,106 and 808x628.
  if (e.size() == 4) {
    g.x -= static_cast<int>(e[0]);
    g.y -= static_cast<int>(e[2]);
    g.width += static_cast<int>(e[0] + e[1]);
    g.height += static_cast<int>(e[2] + e[3]);
  }
  return g;
}

void XSession::click(int x, int y, const char* modifier) const {
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
  sleep_s(0.05);
  // The modifier goes down and up in the same xdotool call as the click, so it is held exactly
  // around it.
  if (modifier)
    xdotool(std::string("keydown ") + modifier + " click 1 keyup " + modifier);
  else
    xdotool("click 1");
  sleep_s(0.2);
}

// Keys are separated by spaces and pressed in turn: "alt+m p" sends the chord, then p.
void XSession::key(const std::string& keys) const {
  xdotool("key --delay 60 " + keys);
  sleep_s(0.2);
}

void XSession::type(const std::string& text) const {
  // The -- keeps a text such as -0.2 from being read as an option.
  xdotool("type --delay 20 -- " + quote(text));
  sleep_s(0.1);
}

// Needs the QGuiApplication; without a screen the image is null. Window 0 is the whole screen, and
// RGB32 gives callers one fixed pixel format.
QImage XSession::grab() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

}  // namespace e2e

namespace e2e {

namespace {
// Kept at namespace scope because the exit handler captures nothing.
XSession* g_session = nullptr;
QGuiApplication* g_app = nullptr;
}  // namespace

XSession* shared_session() {
  // The initialiser runs once, so a failure is remembered too and later callers get null without
  // another try.
  static XSession* session = []() -> XSession* {
    if (!have_program("Xvfb") || !have_program("xdotool")) return nullptr;
    auto* x = new XSession(1280, 900);
    if (!x->ok()) return nullptr;
    if (const char* wm = std::getenv("MC_E2E_WINDOW_MANAGER"); wm && *wm && !x->start_window_manager(wm)) {
      std::fprintf(stderr, "the window manager %s did not start\n", wm);
      delete x;
      return nullptr;
    }
    // Has to be set before the application is constructed, since Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // QGuiApplication keeps referring to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "e2e";
    static char* argv[] = {name, nullptr};
    g_app = new QGuiApplication(argc, argv);
    g_session = x;
    // At exit: the application before its display, then the display (Xvfb ends with it).
    std::atexit([] {
      delete g_app;
      delete g_session;
    });
    return x;
  }();
  return session;
}

}  // namespace e2e
