// Wrap and unwrap: curves drawn flat in the strips beside the stock's top face folded down
// onto the stock's four side faces, and curves on a side face folded back up into their
// strip. Each strip is as wide as the stock is high and turns about the top edge of its
// face, so a point at distance d outside the edge comes to depth d below the top.
//
// The operations work on a list of curve entities (ENTITY pointers) and move the curves in
// place; the entities stay in the store and keep their flags except the plane bits (and
// ENT_REDRAW, which every move sets).
//
// Sections: zones, sorting, rotating, wrap and unwrap.
#pragma once

#include "document/entity_store.h"
#include "geometry/dml.h"
#include "geometry/geo_vec.h"
#include "machining/tp_entity.h"

// --- zones -----------------------------------------------------------------------------------

enum : int { WRAP_LEFT = 0, WRAP_RIGHT = 1, WRAP_FRONT = 2, WRAP_BACK = 3, WRAP_ZONES = 4 };

// The zone of a side: the flat strip at the top (unwrap 0) or the side face (unwrap 1), with
// minimum and maximum in order per axis.
void wrap_zone(const StockDim* stock, int side, int unwrap, BOX3* out);
// The curve's cached box lies within the zone, each bound widened by g_geo_tol.
int wrap_in_zone(const BOX3* curve_box, const BOX3* zone);

// --- sorting ---------------------------------------------------------------------------------

// The curve entities of the list into the four zone lists by the flat strips (wrap_sort) or
// the side faces (unwrap_sort), tested left, right, front, back; a curve in no zone and
// every other entity go to rest when one is given. The lists must exist (rest may be null).
void wrap_sort(const StockDim* stock, const DML_LIST* list, DML_LIST* left, DML_LIST* right,
               DML_LIST* back, DML_LIST* front, DML_LIST* rest);
void unwrap_sort(const StockDim* stock, const DML_LIST* list, DML_LIST* left, DML_LIST* right,
                 DML_LIST* back, DML_LIST* front, DML_LIST* rest);

// --- rotating --------------------------------------------------------------------------------

enum : int { WRAP_AXIS_X = 1, WRAP_AXIS_Y = 2 };

// Turns every curve entity of the list a quarter turn about the line through the point
// along the axis (sense +1 counter-clockwise by the right-hand rule, -1 clockwise) and
// recomputes its plane flags. 1; 0 for another axis or a sense other than +1 / -1.
int wrap_rotate_set(DML_LIST* list, const PT3* point, int sense, int axis);

// --- wrap and unwrap ---------------------------------------------------------------------------

// Folds the curves of each flat strip onto its side face; rest (may be null) receives the
// entities of no strip. 1; 0 for a missing stock or list, or when memory runs out (nothing
// moved then).
int wrap_entities(const StockDim* stock, const DML_LIST* list, DML_LIST* rest);
// Folds the curves with ENT_PLANE_XZ or ENT_PLANE_YZ that lie on a side face back into its
// strip; rest (may be null) receives those of them on no face. 1 / 0 as wrap_entities.
int unwrap_entities(const StockDim* stock, const DML_LIST* list, DML_LIST* rest);
