// The 16-colour palette of the canvas.
#include "platform/canvas.h"

namespace platform {

Rgb palette_rgb(int index) {
  static constexpr Rgb kPalette[PALETTE_SIZE] = {
      {0, 0, 0},       {0, 0, 128},     {0, 128, 0},   {0, 128, 128},
      {128, 0, 0},     {128, 0, 128},   {128, 128, 0}, {192, 192, 192},
      {128, 128, 128}, {0, 0, 255},     {0, 255, 0},   {0, 255, 255},
      {255, 0, 0},     {255, 0, 255},   {255, 255, 0}, {255, 255, 255},
  };
  if (index < 0 || index >= PALETTE_SIZE) return kPalette[0];
  return kPalette[index];
}

}  // namespace platform
