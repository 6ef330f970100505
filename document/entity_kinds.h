// Entity kinds: the handler tables of the entity store's four kinds and the point-marker
// record.
//
// Drawing goes through the table of es_draw.h. Registered: pick, window test, draw, destroy,
// extents and the session read and write of curves and point markers; pick, draw, destroy
// and extents of the stock; draw, destroy, extents and the session read and write of tool
// paths (document/session_records.h). The stock's read and write stay null: it is never
// stored as an entity.
#pragma once

#include "document/entity_store.h"
#include "geometry/geo_vec.h"

// Data of an ENT_POINT entity (32 bytes). The size is stored; the marker is drawn as a
// cross of fixed pixel size.
struct POINT_MARKER {
  double x, y, z;
  double size;
};

constexpr double POINT_MARKER_IMPORT_SIZE = 0.5;  // size given by imports and pastes
constexpr int ES_CROSS_PIXELS = 6;  // arm of a point marker's cross and a drill mark
// Motions drawn between two polls of the input queue in a tool-path drawing, less one: a
// poll comes before the 11th motion and every 11th after it.
constexpr int ES_POLL_INTERVAL = 10;

POINT_MARKER* point_marker_new(const PT3* p, double size);  // null when memory runs out
POINT_MARKER* point_marker_copy(const POINT_MARKER* m);     // null for null or no memory
void point_marker_free(POINT_MARKER* m);                    // null accepted

struct CURVE3;

// Whether the ray (origin, unit direction) passes within tol of the curve, and the
// distance from the ray; a polycurve is tested segment by segment and reports the
// distance of the last segment hit.
int curve_pick(const CURVE3* c, const PT3* origin, const PT3* dir, double tol, double* dist);

// Draws a tool path's visible motions from the origin (TPE_START sets the position):
// cuts with the solid pen, rapids dotted, Drill plunges marked by a cross. 0 when waiting
// input ended it early, else 1.
int toolpath_draw(const ENTITY* e, ES_VIEWPORT* vp, int visible);

// Each registers its kind's table with the store: 1, or 0 as es_register_class.
int es_register_curves(ENTITY_STORE* store);
int es_register_points(ENTITY_STORE* store);
// The stock (data: STOCK_DATA): also installs the outline lookup of the bulk operations.
int es_register_stock(ENTITY_STORE* store);
int es_register_toolpaths(ENTITY_STORE* store);
