// Input probe: whether the user has acted (key, mouse, wheel, shortcut) since the program
// last looked, without taking that input away. A long redraw asks it now and then and stops
// early when it answers true; the input is then handled, in the order the user gave it,
// once control is back in the event loop.
#pragma once

namespace platform {

class InputProbe {
 public:
  virtual ~InputProbe() = default;
  virtual bool input_pending() = 0;
  // Asked instead while a redraw that input may not stop runs: the window system's other
  // events may run (a paint shows what is drawn so far), the input waits. Nothing by default.
  virtual void keep_alive() {}
};

}  // namespace platform
