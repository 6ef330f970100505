// The dialogs the CAM view's commands open, installed into the view (view_set_dialogs):
// the eight setup dialogs, the Yes/No question of Go!, Edit Material, Edit Tool Library,
// Stock Size, Post Processor File, Edit Layers, Edit Tool Paths, Move and Copy. The
// application installs them once at start; each runs on the current document.
#pragma once

void install_view_dialogs();
