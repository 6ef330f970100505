// Restores a CAM view from an arbitrary saved state (as a session file gives it): the view
// must stay drawable, with a finite projection, and its redraw, picks, zooms and pans must
// neither crash nor hang.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "document/quenvar_doc.h"
#include "platform/headless_host.h"
#include "resources/ids.h"
#include "ui/view/quenvar_view.h"

namespace {

namespace fs = std::filesystem;

// abort raises SIGABRT, which the fuzzer records as a crash, and unlike assert it still works when
// NDEBUG is defined.
void check(bool ok) {
  if (!ok) std::abort();
}

// Draws nothing.
struct NullCanvas : platform::Canvas {
  platform::Size size() const override { return {640, 480}; }
  platform::Pen select_pen(platform::Pen p) override { return p; }
  int select_brush(int c) override { return c; }
  int set_background(int c) override { return c; }
  bool set_xor(bool on) override { return on; }
  void move_to(int, int) override {}
  void line_to(int, int) override {}
  void polyline(const platform::Point*, int) override {}
  void ellipse(const platform::Rect&) override {}
  void rectangle(const platform::Rect&) override {}
  void fill_rect(const platform::Rect&, int) override {}
  void text(int, int, std::string_view) override {}
};

// invalidate and repaint_now do nothing, so no paint ever comes from the surface and the fuzz
// entry has to call OnPaint itself.
struct NullSurface : platform::Surface {
  NullCanvas canvas;
  platform::Size client_size() const override { return canvas.size(); }
  platform::Canvas* acquire_canvas() override { return &canvas; }
  void release_canvas(platform::Canvas*) override {}
  void set_paint_handler(platform::PaintHandler) override {}
  void invalidate(const platform::Rect*) override {}
  void repaint_now() override {}
  void set_capture(bool) override {}
  bool has_capture() const override { return false; }
  void set_cursor(platform::Cursor) override {}
};

// A job of two squares and a view on it, made once per process.
struct Job {
  std::string root;
  // Members are destroyed in reverse order, so this order keeps the host alive longer than the
  // document that was given its raw pointer.
  std::unique_ptr<platform::HeadlessHost> host;
  std::unique_ptr<CQuenvarDoc> doc;
  NullSurface surface;
  std::unique_ptr<CQuenvarView> view;

  Job() {
    root = (fs::temp_directory_path() / ("fuzz_view_state_" + std::to_string(::getpid()))).string();
    fs::create_directories(root + "/data");
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the host is made on root.
    std::ofstream(root + "/data/Dorv.ini") << "[Settings]\nVersion=200\n";
    host = std::make_unique<platform::HeadlessHost>(root);
    doc = std::make_unique<CQuenvarDoc>(host.get());
    for (double x0 : {0.0, 20.0}) {
      const PT3 p[4] = {{x0, 0, 0}, {x0 + 10, 0, 0}, {x0 + 10, 10, 0}, {x0, 10, 0}};
      for (int i = 0; i < 4; ++i) {
        // The modulo closes each square: for i = 3 the line runs from p[3] back to p[0].
        ENTITY* e = ent_new(ENT_CURVE, cv3_new_line(&p[i], &p[(i + 1) % 4]));
        e->flags = ENT_VISIBLE | ENT_PLANE_XY;
        es_add(&doc->m_Store, e);
      }
    }
    es_update_extents(&doc->m_Store, ES_ANY);
    view = std::make_unique<CQuenvarView>(doc.get(), &surface, nullptr, nullptr);
    view->OnInitialUpdate();
  }
  // The view goes first because it was given raw pointers to the document and the surface. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  ~Job() {
    view.reset();
    doc.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Built on the first call and kept until exit, so every input meets the view the previous one
// left; the entry point therefore ends by resetting it.
Job& job() {
  static Job j;
  return j;
}

// Reads the input's bytes as the state's numbers in stored order; zeros once it runs out.
struct Reader {
  const uint8_t* data;
  size_t size, pos = 0;
  template <class T>
  T next() {
    T v{};
    // A value is read whole or left zero. With 20 bytes, the third double would need 24, so it is
    // 0; pos still moves to 24, past the end, which makes every later read zero too.
    if (pos + sizeof(T) <= size) std::memcpy(&v, data + pos, sizeof(T));
    pos += sizeof(T);
    return v;
  }
  void doubles(double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = next<double>();
  }
  // Relies on x, y and z being adjacent doubles in PT3.
  void point(PT3* p) { doubles(&p->x, 3); }
};

bool finite_projection(const vw_view* v) {
  for (const auto& row : v->world_to_window)
    for (double d : row)
      if (!std::isfinite(d)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Job& j = job();
  Reader r{data, size};
  ViewState s;
  // The order and widths of these reads are the input format, without padding: five doubles fill
  // bytes 0 to 39, the int16 takes 40 and 41, and the camera starts at 42. Changing a read shifts
  // the meaning of every saved input after it.
  r.doubles(s.reserved_a, 3);
  s.base_width = r.next<double>();
  s.base_height = r.next<double>();
  s.first_fit_pending = r.next<int16_t>();
  r.doubles(s.camera, 6);
  r.doubles(&s.view.world_to_window[0][0], 8);
  r.doubles(&s.view.window_to_world[0][0], 9);
  s.view.pixel_size = r.next<double>();
  r.point(&s.view.center);
  r.point(&s.view.half_width);
  r.point(&s.view.half_height);
  r.doubles(s.view.viewport, 4);
  r.doubles(s.reserved_b, 4);
  s.zoom = r.next<double>();
  s.zoom_step = r.next<double>();
  // Read as 16 bits and widened with sign, so the bytes FF FF give -1.
  for (int& v : s.ints) v = r.next<int16_t>();
  s.background = r.next<int32_t>();

  CQuenvarView& v = *j.view;
  v.RestoreViewState(s);
  v.OnPaint();
  platform::Canvas* dc = j.surface.acquire_canvas();
  v.OnDraw(dc, false);
  // The null test must come first, since finite_projection dereferences the view.
  check(v.Viewport().View() && finite_projection(v.Viewport().View()));
  ENTITY* hit = nullptr;
  v.PickEntity(platform::Point{320, 240}, ES_CLASS_CURVES, &hit);
  v.on_message(WMU_ZOOM_IN, 0, 0);
  v.on_message(WMU_PAN, 1, 15);
  // The right edge lies between 100 and 299: a byte of 250 gives 150, while 0, or an exhausted
  // input, gives a box of no width.
  v.m_RubberRect = platform::Rect{100, 100, 100 + (r.next<uint8_t>() % 200), 120};
  v.on_message(WMU_ZOOM_BOX, 0, 0);
  v.OnDraw(dc, false);
  check(finite_projection(v.Viewport().View()));
  // Back to a fitted view for the next input.
  v.on_message(WMU_ZOOM_ALL, 0, 0);
  v.on_message(WMU_SET_VIEW, 0, 0);
  return 0;
}
