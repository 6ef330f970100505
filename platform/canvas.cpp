// The 16-colour palette of the canvas.
#include "platform/canvas.h"

namespace platform {

Rgb palette_rgb(int index) {
  // Rows must stay in the order of the SYS_COLOR_ constants, which index them by offset.
  static constexpr Rgb kSystem[SYS_COLOR_COUNT] = {
      {255, 255, 255}, {0, 0, 0}, {0, 120, 215}, {255, 255, 255}, {0, 0, 0},
  };
  // Tested before the palette range check, which would turn these indices black: 0x102 gives row
  // 2, {0, 120, 215}.
  if (index >= SYS_COLOR_WINDOW && index < SYS_COLOR_WINDOW + SYS_COLOR_COUNT)
    return kSystem[index - SYS_COLOR_WINDOW];
  if (index < 0 || index >= PALETTE_SIZE) return kPaletteRgb[0];
  return kPaletteRgb[index];
}

// Counts code points, not bytes: "é" (0xC3 0xA9) is one character, 8 pixels in the fixed cell.
int Canvas::text_width(std::string_view utf8) const {
  int chars = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;  // UTF-8 lead bytes
  return chars * text_metrics().average_width;
}

bool Canvas::set_clip(const Rect*, int) { return false; }

}  // namespace platform
