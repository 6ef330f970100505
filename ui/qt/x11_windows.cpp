// Top-level windows of other programs on an X11 display.
#include "ui/qt/x11_windows.h"

#include <QGuiApplication>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Finds another program's top-level window by its class and asks the window manager to activate
// it, talking to the X server over Qt's own xcb connection. Both entry points start here, and a
// null connection (no Qt application, or a platform other than X11) makes them do nothing. The
// search reads the client list from the root window, then each window's WM_CLASS, through the
// property helper. Each property or atom lookup waits for the server's reply.
xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Passing 0 for only-if-exists makes the server create an unknown name; a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// A property's bytes (at most 64 KiB); empty when it cannot be read.
std::vector<uint8_t> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
  // The length is counted in 32-bit units: 16384 * 4 = 65536 bytes. A property of another type
  // than the one asked for comes back without a value, so the result is empty.
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 16384), nullptr);
  std::vector<uint8_t> bytes;
  if (r) {
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r);
    if (data && n > 0) bytes.assign(data, data + n);
  }
  std::free(r);
  return bytes;
}

// n is the length of b, which need not end in a NUL. The casts matter because tolower is undefined
// for negative char values.
bool iequals(const std::string& a, const char* b, size_t n) {
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

uint32_t x11_find_window_by_class(const std::string& window_class, bool* maximized) {
  xcb_connection_t* c = connection();
  // An empty name would otherwise match a window whose class part is empty.
  if (!c || window_class.empty()) return 0;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const std::vector<uint8_t> list = property(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  const xcb_atom_t state = atom(c, "_NET_WM_STATE");
  const xcb_atom_t max_v = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
  // Window ids take 4 bytes each; the bound leaves out an incomplete one at the end.
  for (size_t i = 0; i + 4 <= list.size(); i += 4) {
    xcb_window_t w;
    std::memcpy(&w, list.data() + i, 4);
    // WM_CLASS: the instance name, a NUL, the class name, a NUL.
    const std::vector<uint8_t> cls = property(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const auto* text = reinterpret_cast<const char*>(cls.data());
    // strnlen keeps within the property even if a NUL is missing. For "app", NUL, "App", NUL (8
    // bytes) first is 3 and the class starts at offset 4; for a bare "app" 3 + 1 >= 3, and the
    // window is passed over.
    const size_t first = cls.empty() ? 0 : strnlen(text, cls.size());
    if (first + 1 >= cls.size()) continue;
    const size_t second = strnlen(text + first + 1, cls.size() - first - 1);
    if (!iequals(window_class, text + first + 1, second)) continue;
    // Written only for a window that was found, so the caller's value stays as it was when 0 is
    // returned. The vertical state alone decides.
    if (maximized) {
      *maximized = false;
      const std::vector<uint8_t> st = property(c, w, state, XCB_ATOM_ATOM);
      for (size_t k = 0; k + 4 <= st.size(); k += 4) {
        xcb_atom_t a;
        std::memcpy(&a, st.data() + k, 4);
        if (a == max_v) *maximized = true;
      }
    }
    return w;
  }
  return 0;
}

void x11_activate_window(uint32_t window) {
  xcb_connection_t* c = connection();
  if (!c || !window) return;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom(c, "_NET_ACTIVE_WINDOW");
  ev.data.data32[0] = 1;  // from an application
  ev.data.data32[1] = XCB_CURRENT_TIME;
  // A window manager listens for such requests on the root window under these two substructure
  // masks, so the event goes there and names its window inside.
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_map_window(c, window);
  // Requests wait in xcb's buffer, and no reply is awaited after them that would send them out.
  xcb_flush(c);
}
