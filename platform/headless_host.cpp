// The application host without a window system.
#include "platform/headless_host.h"

#include <utility>

namespace platform {

// Stands in for a windowed host: the root loses its trailing slashes because the folder getters
// append their own ("/srv/" gives "/srv/data/"), and message boxes are counted, remembered and
// answered at once.
HeadlessHost::HeadlessHost(std::string root) : root_(std::move(root)) {
  while (!root_.empty() && root_.back() == '/') root_.pop_back();
}

int HeadlessHost::message_box(std::string_view text, std::string_view, MbIcon, MbButtons buttons) {
  ++boxes;
  last_box.assign(text);
  switch (buttons) {
    case MbButtons::yes_no: return MB_NO_RESULT;
    case MbButtons::yes_no_cancel: return MB_CANCEL_RESULT;
    case MbButtons::ok:
    case MbButtons::ok_cancel: break;
  }
  return MB_OK_RESULT;
}

}  // namespace platform
