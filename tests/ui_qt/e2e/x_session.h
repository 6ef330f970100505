// A private X display for the whole-program tests: Xvfb started on a free display, with a
// window manager when MC_E2E_WINDOW_MANAGER names one (openbox), the program started on it
// with its own home, xdotool driving mouse and keys, and the screen grabbed as a picture.
// Nothing here is shared with the display the tests were started on.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <string>
#include <vector>

namespace e2e {

// Whether a program is on PATH.
bool have_program(const char* name);

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class XSession {
 public:
  // Starts Xvfb with a screen of the size; ok() false when it could not start.
  XSession(int width, int height);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const { return xvfb_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }
  // Starts the window manager (a program on PATH) and waits until it manages the screen;
  // false when it did not.
  bool start_window_manager(const std::string& program);
  bool has_window_manager() const { return wm_ > 0; }

  // Starts the program with the arguments, HOME and the XDG folders under home, in the
  // de_DE.UTF-8 locale (decimal commas); its output goes to log. False when it could not start.
  bool start(const std::string& program, const std::vector<std::string>& args, const std::string& home,
             const std::string& log);
  // Waits for the program to end by itself (seconds); its exit status, or -1 after the wait
  // ran out (the program is then killed).
  int wait_exit(double seconds);
  bool running();
  // The program's pid (0 when none runs).
  pid_t pid() const { return program_; }

  // xdotool with the arguments on this display; its exit status.
  int xdotool(const std::string& args) const;
  // The first visible window whose name matches the pattern, waited for; 0 when none came.
  unsigned long wait_window(const std::string& name_pattern, double seconds) const;
  WindowGeometry geometry(unsigned long window) const;
  // The window's client area on the screen, and with the window manager's frame around it
  // (the client alone without one).
  WindowGeometry client(unsigned long window) const;
  WindowGeometry frame(unsigned long window) const;
  // Waits until the window has the keyboard focus; false when it did not get it.
  bool wait_focus(unsigned long window, double seconds) const;
  void click(int x, int y, const char* modifier = nullptr) const;
  void key(const std::string& keys) const;
  void type(const std::string& text) const;

  // The whole screen now.
  QImage grab() const;

 private:
  pid_t xvfb_ = 0;
  pid_t wm_ = 0;
  pid_t program_ = 0;
  std::string display_;
};

// The display of the test process: Xvfb started once (when it and xdotool are there) and a
// QGuiApplication on it, kept for the life of the process; null when there is none.
XSession* shared_session();

}  // namespace e2e
