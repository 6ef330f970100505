// Viewports, the shared palette pens, markers and the redraw switch.
#include "ui/view/viewport.h"

#include <cstdlib>
#include <new>

namespace {

// Process-wide, one GUI thread: the shared pens and the count of viewports alive.
platform::Pen* g_solid[platform::PALETTE_SIZE];
platform::Pen* g_dotted[platform::PALETTE_SIZE];
int g_viewports = 0;

int g_no_interrupt = 1;
platform::InputProbe* g_probe = nullptr;

// Works on partly filled arrays too, since deleting null does nothing. The entries are nulled so
// that vp_solid_pen and vp_dotted_pen return null afterwards, not a dangling pointer.
void delete_pens() {
  for (int i = 0; i < platform::PALETTE_SIZE; ++i) {
    delete g_solid[i];
    delete g_dotted[i];
    g_solid[i] = g_dotted[i] = nullptr;
  }
}

bool make_pens() {
  for (int i = 0; i < platform::PALETTE_SIZE; ++i) {
    g_dotted[i] = new (std::nothrow) platform::Pen{i, platform::PenStyle::dotted};
    g_solid[i] = new (std::nothrow) platform::Pen{i, platform::PenStyle::solid};
    // Either pen of the pair may have failed. Cleaning up all entries also frees the other one and
    // the pairs made in earlier rounds.
    if (!g_dotted[i] || !g_solid[i]) {
      delete_pens();
      return false;
    }
  }
  return true;
}

bool valid_index(int index) { return index >= 0 && index < platform::PALETTE_SIZE; }

}  // namespace

// --- pens and colours ----------------------------------------------------------------------------

int vp_create_pens() {
  // A failure leaves the count at 0, so the next viewport constructed tries to make the pens
  // again.
  if (g_viewports == 0 && !make_pens()) return 0;
  ++g_viewports;
  return 1;
}

void vp_free_pens() {
  if (g_viewports <= 0) return;
  if (--g_viewports == 0) delete_pens();
}

int vp_live_viewports() { return g_viewports; }

// Red goes in the lowest byte: r=1, g=2, b=3 gives 0x00030201. The index is passed on unchecked,
// unlike in the pen lookups.
uint32_t vp_palette_color(int index) {
  platform::Rgb c = platform::palette_rgb(index);
  return static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 |
         static_cast<uint32_t>(c.b) << 16;
}

const platform::Pen* vp_solid_pen(int index) { return valid_index(index) ? g_solid[index] : nullptr; }

const platform::Pen* vp_dotted_pen(int index) {
  return valid_index(index) ? g_dotted[index] : nullptr;
}

// --- CViewport -----------------------------------------------------------------------------------

CViewport::CViewport() { m_pens_counted = vp_create_pens(); }

// Order matters: the last ReleaseDC flushes the paths, puts the canvas's own pen back and writes
// to m_view, so it must run before the view is freed and the shared pens may be deleted.
CViewport::~CViewport() {
  while (m_nesting > 0) ReleaseDC();
  std::free(m_view);
  if (m_pens_counted) vp_free_pens();
}

int CViewport::Attach(platform::Surface* window, const BOX2* box, int background) {
  // Without a window the view still gets a nonzero size of 1 by 1.
  platform::Size s = window ? window->client_size() : platform::Size{1, 1};
  vw_view* view = vw_create_2d(1.5, 1, 3, 2, s.width, s.height);
  // The old view is freed only once the new one exists, so a failure here leaves the viewport as
  // it was.
  if (!view) return 0;
  if (box) vw_fit_box(view, box);
  std::free(m_view);
  m_view = view;
  m_window = window;
  m_background = background;
  m_color = 0;
  return 1;
}

void CViewport::SelectCurrentPen() {
  int index = m_monochrome ? VP_BLACK : m_color;
  const platform::Pen* pen = m_dotted ? vp_dotted_pen(index) : vp_solid_pen(index);
  if (!pen || !m_dc) return;  // a missing pen leaves the canvas's own
  platform::Pen prev = m_dc->select_pen(*pen);
  // Only the first selection after SetUpDC saves the canvas's own pen. With colour 2 and then 5,
  // the second select_pen returns the pen of colour 2, which must not overwrite the saved one.
  if (!m_has_prev_pen) {
    m_prev_pen = prev;
    m_has_prev_pen = 1;
  }
}

void CViewport::SetUpDC(platform::Canvas* dc, int owned) {
  m_dc = dc;
  m_owns_dc = owned;
  m_has_prev_pen = 0;
  dc->set_background(m_monochrome ? VP_WHITE : m_background);
  SelectCurrentPen();
  vw_set_dc(m_view, dc);
}

platform::Canvas* CViewport::GetDC() {
  if (m_nesting > 0) {
    ++m_nesting;
    return m_dc;
  }
  platform::Canvas* dc = m_window ? m_window->acquire_canvas() : nullptr;
  if (!dc) return nullptr;
  SetUpDC(dc, 1);
  ++m_nesting;
  return dc;
}

void CViewport::AttachDC(platform::Canvas* dc) {
  // When a canvas is already held, dc is ignored, even if null, but the level still counts so that
  // the matching DetachDC balances.
  if (m_nesting > 0 || !dc) {
    if (m_nesting > 0) ++m_nesting;
    return;
  }
  SetUpDC(dc, 0);
  ++m_nesting;
}

void CViewport::ReleaseDC() {
  if (m_nesting <= 0) return;
  if (--m_nesting > 0) return;
  // Must come while m_dc is set and the drawing pen is still selected, as the gathered paths are
  // drawn with both.
  FlushPaths();
  if (m_has_prev_pen) m_dc->select_pen(m_prev_pen);
  m_has_prev_pen = 0;
  // A canvas from AttachDC belongs to the caller and is not given to the window.
  if (m_owns_dc && m_window) m_window->release_canvas(m_dc);
  m_owns_dc = 0;
  m_dc = nullptr;
  vw_set_dc(m_view, nullptr);
}

void CViewport::DetachDC(platform::Canvas*) { ReleaseDC(); }

// Nesting, ownership and the saved pen stay as they are, and no pen is selected on dc. ReleaseDC
// acts on whatever m_dc holds, so put the old canvas back before the outermost release.
platform::Canvas* CViewport::ReplaceDC(platform::Canvas* dc) {
  if (m_nesting <= 0 || !m_dc || !dc) return nullptr;
  platform::Canvas* old = m_dc;
  m_dc = dc;
  vw_set_dc(m_view, dc);
  return old;
}

int CViewport::SetColor(int index) {
  int old = m_color;
  m_color = index;
  if (m_dc && index != old) {
    // What was gathered so far belongs to the old colour, so it is drawn before the pen changes.
    // An unchanged index skips this and leaves the paths gathering.
    FlushPaths();
    SelectCurrentPen();
  }
  return old;
}

int CViewport::SetDotted(int flag) {
  int old = m_dotted;
  m_dotted = flag ? 1 : 0;
  if (m_dc && m_dotted != old) {
    FlushPaths();
    SelectCurrentPen();
  }
  return old;
}

int CViewport::SetMonochrome(int flag) {
  int old = m_monochrome;
  m_monochrome = flag ? 1 : 0;
  return old;
}

platform::Rect CViewport::ClientRect() const {
  platform::Size s = m_window ? m_window->client_size() : platform::Size{0, 0};
  return platform::Rect{0, 0, s.width, s.height};
}

void CViewport::Resize(const platform::Rect* rect) {
  platform::Rect r = rect ? *rect : ClientRect();
  // Right and bottom serve as width and height, so the rectangle is taken to start at 0,0, as
  // ClientRect's does.
  vw_refit(m_view, r.right, r.bottom);
}

void CViewport::Clear(const platform::Rect* rect, int color) {
  platform::Canvas* dc = GetDC();
  // If an outer caller holds the canvas, its pending paths are drawn now, under the fill; left
  // until later they would appear on top of it.
  FlushPaths();
  if (dc) dc->fill_rect(rect ? *rect : ClientRect(), color);
  ReleaseDC();
}

void CViewport::GetWindowBox(BOX2* box) const { vw_get_window_box(m_view, box); }

void CViewport::FitBox(const BOX2* box) { vw_fit_box(m_view, box); }

// --- CCamViewport ----------------------------------------------------------------------------------

int CCamViewport::Create(platform::Surface* window, const BOX2* box, int background) {
  if (!Attach(window, box, background)) return 0;
  // Read back from the view, not copied from box, which may be null.
  GetWindowBox(&m_current_window);
  m_home_window = m_current_window;
  return 1;
}

// --- markers ---------------------------------------------------------------------------------------

void draw_circle_marker(platform::Canvas* dc, const platform::Point* p, int r) {
  if (!dc || !p) return;
  int old = dc->select_brush(platform::NO_BRUSH);
  // Centre 10,20 with r=3 gives the rectangle 7,17,13,23.
  dc->ellipse(platform::Rect{p->x - r, p->y - r, p->x + r, p->y + r});
  dc->select_brush(old);
}

void draw_square_marker(platform::Canvas* dc, const platform::Point* p, int r) {
  if (!dc || !p) return;
  int old = dc->select_brush(platform::NO_BRUSH);
  dc->rectangle(platform::Rect{p->x - r, p->y - r, p->x + r, p->y + r});
  dc->select_brush(old);
}

// --- redraw switch ---------------------------------------------------------------------------------

int redraw_input_pending() {
  if (!g_probe) return 0;
  if (g_no_interrupt) {
    g_probe->keep_alive();  // the window goes on repainting; the input waits
    return 0;
  }
  return g_probe->input_pending() ? 1 : 0;
}

int redraw_set_no_interrupt(int flag) {
  int old = g_no_interrupt;
  // Stored as given, so a caller can restore the earlier state by passing the returned value back.
  g_no_interrupt = flag;
  return old;
}

platform::InputProbe* redraw_set_input_probe(platform::InputProbe* probe) {
  platform::InputProbe* old = g_probe;
  // Only the pointer is swapped; neither probe is deleted here, so the installed one must outlive
  // its use by redraw_input_pending.
  g_probe = probe;
  return old;
}
