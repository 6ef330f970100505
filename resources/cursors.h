// The program's own cursors as data: 16 x 16 pictures with their hot spots.
#pragma once

constexpr int CURSOR_SIZE = 16;

// Rows top to bottom: 'X' black, 'o' white, any other character transparent.
struct CursorImage {
  int id;
  int hot_x, hot_y;
  const char* rows[CURSOR_SIZE];
};

// The cursor of a resource id (IDC_CURSOR_*); null when there is none.
const CursorImage* cursor_image(int id);
