// Drawing canvas: what the drawing code draws through, whatever window or image lies below.
//
// Coordinates are device pixels, x to the right and y downwards. Pens come from the 16-colour
// palette, solid or dotted, one pixel wide (width 0), never anti-aliased. A line may leave
// out one of its end pixels (as the device's line drawing does); drawing the same figure
// twice in XOR mode restores what was there.
//
// Sections: records, palette, the canvas interface.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// --- records -----------------------------------------------------------------------------------
struct Point {
  int x, y;
};

// Pixels left <= x < right, top <= y < bottom.
struct Rect {
  int left, top, right, bottom;
};

struct Size {
  int width, height;
};

enum class PenStyle : int { solid = 0, dotted = 1 };

struct Pen {
  int color;       // palette index 0-15
  PenStyle style;  // width is always 0 (one pixel)
};

constexpr int NO_BRUSH = -1;  // figures drawn with it are outlines only

// --- palette -----------------------------------------------------------------------------------
constexpr int PALETTE_SIZE = 16;

struct Rgb {
  uint8_t r, g, b;
};

// The 16-colour palette, the program's only definition of it (the document's COLORREF table
// is derived from it).
inline constexpr Rgb kPaletteRgb[PALETTE_SIZE] = {
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},   {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0}, {192, 192, 192},
    {128, 128, 128}, {0, 0, 255},     {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255},   {255, 255, 0}, {255, 255, 255},
};

// A palette colour; an index outside 0-15 gives black, but for the system colours.
Rgb palette_rgb(int index);

// System colours of the desktop's scheme, usable wherever a palette index is: controls the
// program draws itself (owner-drawn list rows) take their selection and text colours from
// here. palette_rgb gives a fixed light scheme; a window system's canvas takes its own.
constexpr int SYS_COLOR_WINDOW = 0x100;          // background of lists and edits
constexpr int SYS_COLOR_WINDOW_TEXT = 0x101;     // text on it
constexpr int SYS_COLOR_HIGHLIGHT = 0x102;       // background of a selected row
constexpr int SYS_COLOR_HIGHLIGHT_TEXT = 0x103;  // text of a selected row
constexpr int SYS_COLOR_MENU_TEXT = 0x104;       // text of menus and plain rows
constexpr int SYS_COLOR_COUNT = 5;

// Metrics of the canvas's font in pixels.
struct TextMetrics {
  int height;         // ascent + descent
  int ascent;
  int average_width;  // of a character
};
// The metrics of a fixed 8 by 16 pixel character cell, for canvases and dialogs without a font.
constexpr TextMetrics kFixedTextMetrics{16, 13, 8};

// --- the canvas interface ------------------------------------------------------------------------
class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual Size size() const = 0;  // device size in pixels

  // State selection: each returns what was selected before.
  virtual Pen select_pen(Pen pen) = 0;
  virtual int select_brush(int color) = 0;  // palette index or NO_BRUSH
  virtual int set_background(int color) = 0;
  virtual bool set_xor(bool on) = 0;  // pen colour XOR destination while on

  virtual void move_to(int x, int y) = 0;
  virtual void line_to(int x, int y) = 0;  // from the current position; moves it
  virtual void polyline(const Point* pts, int n) = 0;
  // Outline with the pen, inside filled with the brush; the right and bottom edges are
  // excluded as for fill_rect.
  virtual void ellipse(const Rect& r) = 0;
  virtual void rectangle(const Rect& r) = 0;
  virtual void fill_rect(const Rect& r, int color) = 0;
  // Text in the pen's colour, its top left corner at (x, y).
  virtual void text(int x, int y, std::string_view utf8) = 0;

  // The font's metrics and the width of a text; canvases without a font measure the fixed
  // cell per character.
  virtual TextMetrics text_metrics() const { return kFixedTextMetrics; }
  virtual int text_width(std::string_view utf8) const;

  // Clipping: until clear_clip, drawing (fills and text included) touches only the pixels
  // inside one of the n rectangles, each pixel as it would be drawn without the clip. False,
  // with nothing clipped, where the canvas cannot clip or n is not above 0.
  virtual bool set_clip(const Rect* rects, int n);
  virtual void clear_clip() {}
};

}  // namespace platform
