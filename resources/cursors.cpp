// The program's own cursors.
#include "resources/cursors.h"

#include "resources/ids.h"

namespace {

// The normal cursor: a cross hair with a white border.
constexpr CursorImage kNormal = {IDC_CURSOR_NORMAL, 7, 7,
                                 {"      oXo       ",
                                  "      oXo       ",
                                  "      oXo       ",
                                  "      oXo       ",
                                  "      oXo       ",
                                  "      oXo       ",
                                  "oooooo   oooooo ",
                                  "XXXXXX   XXXXXX ",
                                  "oooooo   oooooo ",
                                  "      oXo       ",
                                  "      oXo       ",
                                  "      oXo       ",
                                  "      oXo       ",
                                  "      oXo       ",
                                  "      oXo       ",
                                  "                "}};

// Picking a geometry group: the cross hair with a square about its centre.
constexpr CursorImage kGroupPick = {IDC_CURSOR_GROUP_PICK, 7, 7,
                                    {"      oXo       ",
                                     "      oXo       ",
                                     "      oXo       ",
                                     "   XXXXXXXXX    ",
                                     "   X  oXo  X    ",
                                     "   X  oXo  X    ",
                                     "ooXooo   oooXoo ",
                                     "XXXXXX   XXXXXX ",
                                     "ooXooo   oooXoo ",
                                     "   X  oXo  X    ",
                                     "   X  oXo  X    ",
                                     "   XXXXXXXXX    ",
                                     "      oXo       ",
                                     "      oXo       ",
                                     "      oXo       ",
                                     "                "}};

// Picking a start point: the cross hair with a diamond about its centre.
constexpr CursorImage kStartPick = {IDC_CURSOR_START_PICK, 7, 7,
                                    {"      oXo       ",
                                     "      oXo       ",
                                     "      XXX       ",
                                     "     XoXoX      ",
                                     "    X oXo X     ",
                                     "   X  oXo  X    ",
                                     "ooXooo   oooXoo ",
                                     "XXXXXX   XXXXXX ",
                                     "ooXooo   oooXoo ",
                                     "   X  oXo  X    ",
                                     "    X oXo X     ",
                                     "     XoXoX      ",
                                     "      XXX       ",
                                     "      oXo       ",
                                     "      oXo       ",
                                     "                "}};

// cursor_image finds only what is listed here, so a new picture needs its pointer added; the order
// is free. The compiler rejects more than 16 rows but does not check their length, and missing
// rows would be null pointers, so each picture must have 16 rows of 16 characters. The cross fills
// columns and rows 0 to 14, which puts its centre at 7, 7, the hot spot; the last column and row
// stay blank. The pixel at the hot spot is itself transparent, so the point being picked shows
// through.
constexpr const CursorImage* kCursors[] = {&kGroupPick, &kNormal, &kStartPick};

}  // namespace

// The result points to a constant of this file, so it stays valid for the whole run and the caller
// must not free it.
const CursorImage* cursor_image(int id) {
  // A linear search is enough for so short a list, and it needs no sorting by id.
  for (const CursorImage* c : kCursors)
    if (c->id == id) return c;
  // An id that is not listed ends here, so callers must test the result before reading its rows.
  return nullptr;
}
