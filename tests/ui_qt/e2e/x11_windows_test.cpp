// The companion program's window found by its class on the X display (Xvfb): a window with
// the class, listed as the window manager lists its clients, is found, maximised or not;
// another class is not, and a display without a client list finds nothing.
#include "ui/qt/x11_windows.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x_session.h"

namespace {

struct X11Windows : ::testing::Test {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;

  void SetUp() override {
    if (!e2e::shared_session() || !qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
      GTEST_SKIP() << "no X display (Xvfb is missing)";
    c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r->atom;
    std::free(r);
    return a;
  }
  // A window of the class, listed in the root's client list.
  xcb_window_t client(const char* cls, bool maximized) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string wm_class = std::string("instance") + '\0' + cls + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wm_class.size()), wm_class.data());
    if (maximized) {
      const xcb_atom_t max_v = atom("_NET_WM_STATE_MAXIMIZED_VERT");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &max_v);
    }
    xcb_change_property(c, XCB_PROP_MODE_APPEND, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1, &w);
    xcb_flush(c);
    return w;
  }
};

TEST_F(X11Windows, FindsTheCompanionByItsClass) {
  xcb_delete_property(c, root, atom("_NET_CLIENT_LIST"));
  xcb_flush(c);
  bool maximized = true;
  EXPECT_EQ(x11_find_window_by_class("quenvarCAD", &maximized), 0u);  // no client list

  client("OtherProgram", false);
  const xcb_window_t cad = client("quenvarCAD", true);
  EXPECT_EQ(x11_find_window_by_class("quenvarcad", &maximized), cad);  // without regard to case
  EXPECT_TRUE(maximized);
  EXPECT_EQ(x11_find_window_by_class("quenvar", &maximized), 0u);
  x11_activate_window(cad);  // no window manager here: the request is sent, nothing breaks
  xcb_delete_property(c, root, atom("_NET_CLIENT_LIST"));
  xcb_flush(c);
}

}  // namespace
