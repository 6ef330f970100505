// Accelerator tables.
#include "resources/accelerators.h"

#include <iterator>

#include "resources/ids.h"

namespace {

// Modifiers are compared as a whole, so plus and minus need one row for Ctrl and another for the
// keypad.
constexpr Accelerator kCam[] = {
    {'+', ACC_CTRL, ID_VIEW_ZOOM_IN},
    {'+', ACC_KEYPAD, ID_VIEW_ZOOM_IN},
    {'-', ACC_CTRL, ID_VIEW_ZOOM_OUT},
    {'-', ACC_KEYPAD, ID_VIEW_ZOOM_OUT},
    {'A', ACC_CTRL | ACC_SHIFT, ID_VIEW_ZOOM_ALL},
    // The arrows move the picture the other way: Right Arrow pans the view to the left.
    {ACC_KEY_RIGHT, 0, ID_VIEW_PAN_LEFT},
    {ACC_KEY_LEFT, 0, ID_VIEW_PAN_RIGHT},
    {ACC_KEY_DOWN, 0, ID_VIEW_PAN_UP},
    {ACC_KEY_UP, 0, ID_VIEW_PAN_DOWN},
    {ACC_KEY_LEFT, ACC_SHIFT, ID_VIEW_ROTATE_CW},
    {ACC_KEY_RIGHT, ACC_SHIFT, ID_VIEW_ROTATE_CCW},
    {ACC_KEY_UP, ACC_SHIFT, ID_VIEW_ROTATE_TOWARD},
    {ACC_KEY_DOWN, ACC_SHIFT, ID_VIEW_ROTATE_AWAY},
    {'R', ACC_CTRL, ID_VIEW_REDRAW},
    {'T', ACC_CTRL | ACC_SHIFT, ID_VIEW_DRAW_TEST},
    {ACC_KEY_ESCAPE, 0, ID_SEL_CLEAR_ALL},
    {ACC_KEY_F1 + 4, 0, ID_GO},  // F5
    {'L', ACC_CTRL, ID_EDIT_LAYERS},
    {'T', ACC_CTRL, ID_EDIT_TOOLPATHS},
    {'M', ACC_CTRL, ID_MODIFY_MOVE},
    {'C', ACC_CTRL, ID_MODIFY_COPY},
    {'W', ACC_CTRL, ID_MODIFY_WRAP},
    {ACC_KEY_DELETE, 0, ID_EDIT_DELETE},
};

}  // namespace

std::span<const Accelerator> cam_accelerators() { return {std::begin(kCam), std::end(kCam)}; }

int accelerator_command(std::span<const Accelerator> table, int key, int modifiers) {
  // The first match wins, so a later row with the same key and modifiers is never reached. 'T'
  // with 2 | 1 = 3 gives ID_VIEW_DRAW_TEST, while 'T' with 2 gives ID_EDIT_TOOLPATHS.
  for (const Accelerator& a : table)
    if (a.key == key && a.modifiers == modifiers) return a.command;
  // No row may use 0 as its command, because callers could not tell it from a key without one.
  return 0;
}
