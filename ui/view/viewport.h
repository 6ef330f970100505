// Viewports: a vw_view bound to a drawing surface, with the canvas state drawing needs
// (which canvas is in use, how deeply acquire calls nest, palette colour, pen set,
// monochrome output for printing); the 32 palette pens shared by all viewports; the two
// marker shapes; and the switch that lets a long redraw give way to user input.
//
// Acquire and release nest freely: only the outermost pair touches the canvas, so a drawing
// routine can acquire a viewport whether or not its caller already holds it. Colour and pen
// changes made while a canvas is held take effect at once, otherwise at the next outermost
// acquire.
//
// Sections: pens and colours; CViewport; CCamViewport; markers; redraw switch.
#pragma once

#include <cstdint>

#include "platform/canvas.h"
#include "platform/input_probe.h"
#include "platform/surface.h"
#include "ui/view/path_drawing.h"
#include "ui/view/view_window.h"

// --- pens and colours ----------------------------------------------------------------------------
constexpr int VP_BACKGROUND_DEFAULT = 8;
constexpr int VP_BLACK = 0;
constexpr int VP_WHITE = 15;

// Counts a viewport; the first creates the 16 solid and 16 dotted pens. 0 (the viewport not
// counted, no pens) when a pen cannot be made.
int vp_create_pens();
void vp_free_pens();  // uncounts a viewport; the last one deletes the pens
int vp_live_viewports();
uint32_t vp_palette_color(int index);  // 0x00bbggrr
// The shared pen of a palette index; null when the pens do not exist or for another index.
const platform::Pen* vp_solid_pen(int index);
const platform::Pen* vp_dotted_pen(int index);

// --- CViewport -----------------------------------------------------------------------------------
// The entity store hands its draw handlers an ES_VIEWPORT (opaque below the view layer): it
// is the base of every viewport, so a CViewport* passes as one and vp_of() gets it back.
struct ES_VIEWPORT {};

class CViewport : public ES_VIEWPORT {
 public:
  CViewport();
  virtual ~CViewport();
  CViewport(const CViewport&) = delete;
  CViewport& operator=(const CViewport&) = delete;

  // A view record for the window's client size showing the box; 1, or 0 without memory.
  int Attach(platform::Surface* window, const BOX2* box, int background);
  // Outermost call: the window's canvas set up for drawing; null (not counted) when the
  // window gives none. Every call that returns a canvas counts one level.
  platform::Canvas* GetDC();
  void AttachDC(platform::Canvas* dc);  // the same on a canvas handed in (paint, print)
  void ReleaseDC();
  void DetachDC(platform::Canvas* dc);
  // While a canvas is held: dc (one that passes its calls on to it) takes its place; returns
  // the one held before, or null (nothing changed) when none is held.
  platform::Canvas* ReplaceDC(platform::Canvas* dc);
  int SetColor(int index);  // the previous colour
  int SetDotted(int flag);  // the previous setting
  int SetMonochrome(int flag);  // the previous setting; takes effect at the next acquire
  void Resize(const platform::Rect* rect);  // null: the window's client area
  void Clear(const platform::Rect* rect, int color);
  void GetWindowBox(BOX2* box) const;
  void FitBox(const BOX2* box);

  vw_view* View() const { return m_view; }
  platform::Surface* Window() const { return m_window; }
  platform::Canvas* DC() const { return m_dc; }
  int Nesting() const { return m_nesting; }
  int Color() const { return m_color; }
  int Dotted() const { return m_dotted; }
  int Monochrome() const { return m_monochrome; }
  int Background() const { return m_background; }
  // The tool paths' joined polylines and kept arcs; what it has gathered is drawn before the
  // pen changes and when the canvas is released.
  PathDrawing& Paths() { return m_paths; }
  void FlushPaths() { m_paths.Flush(m_dc); }

 protected:
  void SetUpDC(platform::Canvas* dc, int owned);
  void SelectCurrentPen();
  platform::Rect ClientRect() const;

  platform::Surface* m_window = nullptr;
  int m_owns_dc = 0;
  int m_nesting = 0;
  platform::Pen m_prev_pen{VP_BLACK, platform::PenStyle::solid};
  int m_has_prev_pen = 0;
  platform::Canvas* m_dc = nullptr;
  int m_color = 0;
  int m_dotted = 0;
  int m_monochrome = 0;
  vw_view* m_view = nullptr;
  int m_background = VP_BACKGROUND_DEFAULT;
  int m_pens_counted = 0;
  PathDrawing m_paths;
};

inline CViewport* vp_of(ES_VIEWPORT* vp) { return static_cast<CViewport*>(vp); }

// --- CCamViewport ----------------------------------------------------------------------------------
class CCamViewport : public CViewport {
 public:
  // Attach, then the resulting window box is both the current and the home window.
  int Create(platform::Surface* window, const BOX2* box, int background);
  void Resize(const platform::Rect* rect) { CViewport::Resize(rect); }

  BOX2 m_home_window{0, 0, 0, 0};
  BOX2 m_current_window{0, 0, 0, 0};
};

// --- markers (pixel point and radius; outline in the current pen) --------------------------------------
void draw_circle_marker(platform::Canvas* dc, const platform::Point* p, int r);
void draw_square_marker(platform::Canvas* dc, const platform::Point* p, int r);

// --- redraw switch ---------------------------------------------------------------------------------
// 0 while the no-interrupt flag is set (as it is at start); otherwise whether user input is
// waiting, as the installed probe tells (0 without one). While the flag is set the probe is
// kept alive instead, so that a long redraw input may not stop still lets the window repaint.
int redraw_input_pending();
int redraw_set_no_interrupt(int flag);  // the previous value
platform::InputProbe* redraw_set_input_probe(platform::InputProbe* probe);  // the previous one
