// Entity kinds: the handler tables of the entity store's four kinds and the point-marker
// record.
//
// Registered so far: the pick, destroy and extents slots of curves and point markers and the
// destroy and extents slots of tool paths. The stock table and the window-test, draw, read
// and write slots follow with the view and session modules; until then those slots are
// null, which the store treats as "nothing to do".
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

POINT_MARKER* point_marker_new(const PT3* p, double size);  // null when memory runs out
POINT_MARKER* point_marker_copy(const POINT_MARKER* m);     // null for null or no memory
void point_marker_free(POINT_MARKER* m);                    // null accepted

struct CURVE3;

// Whether the ray (origin, unit direction) passes within tol of the curve, and the
// distance from the ray; a polycurve is tested segment by segment and reports the
// distance of the last segment hit.
int curve_pick(const CURVE3* c, const PT3* origin, const PT3* dir, double tol, double* dist);

// Each registers its kind's table with the store: 1, or 0 as es_register_class.
int es_register_curves(ENTITY_STORE* store);
int es_register_points(ENTITY_STORE* store);
int es_register_toolpaths(ENTITY_STORE* store);
