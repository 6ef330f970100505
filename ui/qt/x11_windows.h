// Top-level windows of other programs on an X11 display: found by the class part of their
// WM_CLASS among the window manager's client list, and activated through it. Where the
// display is not X11 (Wayland, offscreen) nothing is found.
#pragma once

#include <cstdint>
#include <string>

// The first client window whose class is window_class (compared without regard to case);
// 0 when there is none. *maximized: whether the window manager shows it maximised.
uint32_t x11_find_window_by_class(const std::string& window_class, bool* maximized);
// Asks the window manager to activate (raise and focus) the window; nothing for 0.
void x11_activate_window(uint32_t window);
