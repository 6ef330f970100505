// Accelerator tables: the keys that run commands in a window, as data. The window-system
// side turns its key events into a key code and modifiers and looks them up here.
#pragma once

#include <span>

// Key codes: printable keys are their upper-case ASCII character ('A', '+', '-'); the
// others have codes of their own, above the ASCII range.
enum : int {
  ACC_KEY_ESCAPE = 0x101,
  ACC_KEY_DELETE = 0x102,
  ACC_KEY_LEFT = 0x103,
  ACC_KEY_RIGHT = 0x104,
  ACC_KEY_UP = 0x105,
  ACC_KEY_DOWN = 0x106,
  ACC_KEY_F1 = 0x110,  // F1-F12 follow in order
};

// Modifiers; ACC_KEYPAD marks a key of the numeric keypad.
enum : int { ACC_SHIFT = 1, ACC_CTRL = 2, ACC_ALT = 4, ACC_KEYPAD = 8 };

struct Accelerator {
  int key;
  int modifiers;
  int command;
};

// The CAM window's table.
std::span<const Accelerator> cam_accelerators();
// The command of a key in a table; 0 when none. Modifiers must match exactly.
int accelerator_command(std::span<const Accelerator> table, int key, int modifiers);
