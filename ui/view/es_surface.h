// The entity store's drawing surface over a viewport: the table through which the
// document's entity kinds and geometry groups draw on a CViewport (colour and pen state,
// curves through the view window, the group markers, the redraw switch).
#pragma once

#include "document/es_draw.h"
#include "ui/view/viewport.h"

// The table over CViewport (the ES_VIEWPORT the store's draw handlers are given); draw
// between the viewport's GetDC and ReleaseDC.
const ES_DRAW_OPS* vp_es_draw_ops();
// Installs it as the document's drawing table (once, at start-up).
void vp_install_es_draw_ops();
