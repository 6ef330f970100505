// Chaining and geometry groups: loose curve entities followed through touching end points
// into an ordered chain, and the geometry group (EDGE) made from a chain, with its plane,
// direction, offset side, conversion into a planar profile and its queries and edits.
//
// Sections: the chaining tolerance, chaining, group records, building and releasing
// groups, ends and sides, edits, the planar profile, drawing.
//
// Side rule: for an element that runs forward in the group s = side, for a backward one
// s = 1 - side; with the element's unit tangent T (in the curve's own direction) and the
// plane normal n the side vector is unit(n x T) for s = 0 and unit(T x n) for s = 1. So
// side 1 lies right of the group's direction of travel, side 0 left of it.
#pragma once

#include "document/entity_store.h"
#include "geometry/dml.h"
#include "geometry/geo_vec.h"
#include "geometry/profile.h"

// --- the chaining tolerance ----------------------------------------------------------------------

// Two end points touch when their distance is strictly less than this (document units).
extern double g_chain_tol;
constexpr double CHAIN_TOL_INCH = 1e-5;
constexpr double CHAIN_TOL_MM = 0.000254;
void chain_set_tol(double tol);
double chain_get_tol();
// Distance below the chaining tolerance.
int chain_touch(const PT3* a, const PT3* b);

// --- chaining --------------------------------------------------------------------------------------

enum : int { CHAIN_SAME_LAYER = 1 };  // options: take only curves on the start curve's layer

// Chains the store's curve entities from start into out (appended); the chain's length, 0
// when start is not a curve entity or memory runs out.
int chain_from_store(ENTITY_STORE* store, ENTITY* start, DML_LIST* out, int options);
// The same over the curve entities of list; a null start means the first of them. 0 when
// the list holds no curve entity.
int chain_from_list(const DML_LIST* list, ENTITY* start, DML_LIST* out, int options);
// Chains start through the count entities of the array (ENT_CHAINED marks those taken) into
// out: the chain in order, start where its two halves meet, running directions set
// (ENT_CHAIN_FWD). The chain's length; 0 when start is not a curve entity.
int chain_build(ENTITY* start, ENTITY* const* array, int count, DML_LIST* out, int options);
// Appends start, then the curves that follow from its start (from_end 0) or end point, one
// unambiguous joint after another; stops at a joint with no or several candidates. The
// number of curves added after start.
int chain_grow(ENTITY* const* array, int count, ENTITY* start, int from_end, DML_LIST* out,
               int options);
// ENT_CHAIN_FWD on each curve of the chain that runs from its start to its end.
void chain_set_directions(DML_LIST* chain);

// --- group records ---------------------------------------------------------------------------------

// Start marker of a group: draws at a pixel with a size in pixels on the surface that
// edge_draw was given.
using EDGE_MARKER_FN = void (*)(ES_VIEWPORT* vp, int px, int py, int size);

// Display attributes given to a group.
struct EDGE_ATTR {
  int arrows;             // draw direction arrows
  EDGE_MARKER_FN marker;  // start marker, null: none
  int colour;             // palette index
  int enabled;            // takes part in highlighting
};

enum : int {
  EDGE_OWNS_COPIES = 1,  // owns its entity and curve copies
  EDGE_MOVED = 2,        // its curves are moved copies that the store does not draw
  EDGE_CLOSED = 4,
  EDGE_END_MARKERS = 8,  // draw element end markers
};

enum : int { EDGE_PLANE_XY = 0, EDGE_PLANE_XZ = 1, EDGE_PLANE_YZ = 2 };

struct EDGE {
  DML_LIST* entities;  // curve entities in chain order (the store's unless EDGE_OWNS_COPIES)
  double z;            // Z of the start point
  int direction_bit;   // entity flag bit of an element running forward (ENT_EDGE_FWD)
  int plane;           // EDGE_PLANE_*
  PT3 normal;          // plane_normal(plane)
  int enabled;
  int side;            // offset side, 0 or 1 (side rule above)
  int built;
  int arrows;
  int colour;          // palette index
  EDGE_MARKER_FN start_marker;
  int flags;           // EDGE_OWNS_COPIES, EDGE_MOVED, EDGE_CLOSED, EDGE_END_MARKERS
};

// Validity codes of edge_check.
enum : int { EDGE_VALID = 0, EDGE_NONE = 1, EDGE_NO_LIST = 2, EDGE_BAD_COLOUR = 3 };
int edge_check(const EDGE* group);
const char* edge_check_text(int code);  // null for EDGE_VALID

// --- building and releasing groups ------------------------------------------------------------------

// New group: no list, z 0, direction bit 0, plane XY, normal (0, 0, 1), side 0, built 1,
// arrows 1, colour 0, no start marker, enabled 0, flags 0. Null when memory runs out.
EDGE* edge_new();
// Group of the chain (the list is copied, the entities are shared): direction bit set on
// the entities with ENT_CHAIN_FWD and cleared on the others, common plane (XY when none),
// side 1, display from attr (may be null), z of the start point, EDGE_CLOSED when the ends
// coincide or touch. Into group when given (its old list is released, and those of its
// owned copies that the chain does not hold again are freed; the ones it holds stay
// owned), else a new one. Null for an empty list or when memory runs out.
EDGE* edge_from_list(const DML_LIST* chain, EDGE* group, int direction_bit, const EDGE_ATTR* attr);
// Deep copy: new entity records with duplicated curves, EDGE_OWNS_COPIES set. Null for an
// invalid group or when memory runs out.
EDGE* edge_copy(const EDGE* group);
// The record copied with a new list of the same entities (the copy never owns them).
EDGE* edge_clone(const EDGE* group);
// Frees the record and its list (entities kept; owned copies are freed with it). Null
// accepted.
void edge_free(EDGE* group);
// Also destroys the entities and their curves, owned or not (the group's entities must not
// be in a store). Returns the group's validity code before freeing.
int edge_free_all(EDGE* group);
void edge_set_display(EDGE* group, const EDGE_ATTR* attr);

// --- ends and sides ----------------------------------------------------------------------------------

// A curve element's end points in group direction: 0 for a non-curve entity.
int edge_entity_ends(const EDGE* group, const ENTITY* e, PT3* start, PT3* end);
int edge_start_point(const EDGE* group, PT3* out);  // first element's start in group direction
int edge_end_point(const EDGE* group, PT3* out);    // last element's end in group direction
// Either end of the curve entity within the chaining tolerance of the group's start or end.
int edge_touches_end(const EDGE* group, const ENTITY* e);
// Side vector of a curve element at a raw parameter, by the side rule with the normal.
int edge_side_vector(const EDGE* group, const ENTITY* e, double t, const PT3* normal, PT3* out);
// The group's start point and the side vector there, with the given normal.
int edge_start_side(const EDGE* group, const PT3* normal, PT3* point, PT3* vector);
// The point at distance from the middle of the first element along the side vector (the
// group's normal).
int edge_side_point(const EDGE* group, double distance, PT3* out);
// Means over the curve elements of the side vector's y (XY groups) or z component (XZ and
// YZ), negative and positive contributions apart; 0 when the group has no curve.
int edge_side_balance(const EDGE* group, double* negative_mean, double* positive_mean);

// --- edits ----------------------------------------------------------------------------------------------

// Toggles the bit on every element, toggles side, reverses the list order.
void edge_reverse(EDGE* group, int direction_bit);
// Rotates a valid closed group's list so that the entity comes first: 1; else 0 (unchanged).
int edge_set_start(EDGE* group, ENTITY* e);
// Moves every curve element by to - from (ENT_REDRAW set); z becomes the new start's z.
void edge_translate(EDGE* group, const PT3* from, const PT3* to);
// Moves the group so that its start point has this z.
void edge_set_z(EDGE* group, double z);

// --- the planar profile -------------------------------------------------------------------------------

// The plane's 2D axes: XY (x, y), XZ (x, z), YZ (y, z); the origin is (0, 0, 0).
void edge_plane_axes(int plane, PT3* u, PT3* v);
// The group as a profile in its plane's coordinates, computed under the chaining
// tolerance (restored afterwards); side_point (may be null): edge_side_point at 0.001 in
// plane coordinates. Null when an element cannot be expressed in the plane.
PROFILE* edge_planar_profile(const EDGE* group, PT2* side_point);

// --- drawing ---------------------------------------------------------------------------------------

enum : int { EDGE_DRAW_ERASE = 0, EDGE_DRAW_NORMAL = 1, EDGE_DRAW_HIGHLIGHT = 2 };

constexpr int EDGE_START_MARKER_PIXELS = 6;
constexpr int EDGE_ARROW_SPACING_PIXELS = 25;
constexpr int EDGE_ARROW_PIXELS = 6;
constexpr int EDGE_END_MARKER_PIXELS = 5;  // half-size of the element end squares

// Draws a valid group (nothing for an invalid one, nor highlighted when not enabled):
// normal: its markers erased, then its curves in their own colours through the store (or
// erased when EDGE_MOVED); erase / highlight: the curves, then the markers, in the
// background / the group colour. Markers: the start marker, direction arrows every 25
// pixels (a 6-pixel barb each, spacing kept across joints), and with EDGE_END_MARKERS a
// square at each element's start and at the open end. Solid pen; the colour is restored.
void edge_draw(ES_VIEWPORT* vp, ENTITY_STORE* store, const EDGE* group, int mode);
