// Entity store: every drawable item of a job (curves, the stock box, tool paths, point
// markers) as a list of ENTITY records plus one ENTITY_CLASS handler table per kind.
//
// The store never looks inside an entity's data; picking, window tests, destruction,
// drawing, extents and the session form go through the kind's handlers, and a missing
// (null) handler is treated as "nothing to do". Sections: records and constants; set-up and
// release; entities; iteration and counting; drawing; picking and window selection;
// extents; session entity headers.
//
// The view window and the drawing surface belong to the view layer above this library.
// The store reaches the view's mapping only through the ES_VIEW_OPS table that the view
// layer installs with es_set_view_ops(); ES_VIEWPORT is passed through to the draw
// handlers untouched.
#pragma once

#include <cstdint>

#include "geometry/dml.h"
#include "geometry/geo_vec.h"
#include "platform/canvas.h"

// --- records and constants ----------------------------------------------------------------

enum : int {
  ENT_CURVE = 0,
  ENT_STOCK = 1,
  ENT_TOOLPATH = 2,
  ENT_POINT = 3,
};

enum : int {
  ENT_SELECTED = 0x1,
  ENT_VISIBLE = 0x2,
  ENT_CHAINED = 0x4,
  ENT_CHAIN_FWD = 0x8,
  ENT_EDGE_FWD = 0x10,
  ENT_REDRAW = 0x20,
  ENT_PLANE_XY = 0x40,
  ENT_PLANE_XZ = 0x80,
  ENT_PLANE_YZ = 0x100,
  ENT_HIDDEN = 0x200,
};

constexpr int ENT_PLANE_MASK = ENT_PLANE_XY | ENT_PLANE_XZ | ENT_PLANE_YZ;
constexpr int ENT_SELECT = ENT_SELECTED | ENT_REDRAW;  // 33: what selecting sets
// Bits whose change alters what the view shows; changing one also sets ENT_REDRAW.
constexpr int ENT_DISPLAY_BITS = ENT_SELECTED | ENT_VISIBLE | ENT_HIDDEN;

// Class masks (bit 1 << kind) and the "any" filter.
enum : int {
  ES_CLASS_CURVES = 1 << ENT_CURVE,
  ES_CLASS_STOCK = 1 << ENT_STOCK,
  ES_CLASS_TOOLPATHS = 1 << ENT_TOOLPATH,
  ES_CLASS_POINTS = 1 << ENT_POINT,
  ES_CLASS_GEOMETRY = ES_CLASS_CURVES | ES_CLASS_POINTS,                      // 9
  ES_CLASS_SESSION = ES_CLASS_CURVES | ES_CLASS_TOOLPATHS | ES_CLASS_POINTS,  // 13
  ES_ANY = 0xffff,  // as a class mask: every kind; as a flag filter: any flags
};

constexpr int ES_MAX_KINDS = 32;
constexpr int ES_MAX_LAYERS = 64;
constexpr double ES_EMPTY_EXTENT = 1e10;  // empty box: minimum +1e10, maximum -1e10
constexpr double ES_NO_HIT = 1e10;        // pick distance meaning "not hit"

// The store links an entity through the node it carries (link.record is the entity), so
// that an entity is one allocation; an imported curve lies in its entity's block as well
// (cv3_host: the entity is the block's head). Fields are as narrow as their values (the
// session header holds each in 16 bits) and ordered without padding: 48 bytes.
struct ENTITY {
  void* data;          // CURVE3, STOCK_DATA, TP_PATH or POINT_MARKER, owned by the entity
  int kind_bit;        // 1 << kind
  int32_t store = 0;   // id of the store whose list holds it; 0 in none
  int16_t kind;        // ENT_CURVE ... ENT_POINT
  uint16_t flags;      // ENT_* bits
  int16_t color;       // palette index 0-15
  int16_t layer;       // index into the document's layer table; a tool path's tag letter
  DML_NODE link = {};  // in the store's list while store is set
};
static_assert(sizeof(ENTITY) == 48);

struct vw_view;      // view-window record of the view layer (opaque here)
struct ES_VIEWPORT;  // drawing surface handed to the draw handlers (opaque here)
struct BSTREAM;      // session-file stream handed to the read and write handlers

// The view mapping the store needs for picking and window selection, supplied by the
// view layer. Window coordinates run 0..1 across the surface, y downwards.
struct ES_VIEW_OPS {
  // World point on the view plane under a pixel.
  void (*pixel_to_world)(const vw_view* view, int px, int py, PT3* out);
  // The frame: centre and the half-width and half-height vectors (null outputs skipped).
  void (*get_frame)(const vw_view* view, PT3* centre, PT3* half_width, PT3* half_height);
  // World point to window coordinates through the view's world-to-window rows.
  void (*world_to_window)(const vw_view* view, const PT3* p, double* wx, double* wy);
  // World length used as the drawing chord tolerance.
  double (*pixel_world_size)(const vw_view* view);
};

enum : int { ES_WINDOW_CROSSING = 0, ES_WINDOW_INSIDE = 1 };

// What es_window_select hands to the window-test handlers.
struct ES_WINDOW {
  int mode;                  // ES_WINDOW_CROSSING: any point inside; ES_WINDOW_INSIDE: all
  double x0, y0, x1, y1;     // rectangle in window coordinates, x0 <= x1, y0 <= y1
  int px0, py0;              // first corner pixel
  int px1, py1;              // second corner pixel
  const vw_view* view;
  double clip_extent;        // 2 x (L1 length of half-width + L1 length of half-height)
  int result;                // written by the handler
  const ES_VIEW_OPS* ops;    // the view mapping, for handlers that project points
};

// Per-kind handlers, slot order fixed. Any slot may be null.
struct ENTITY_CLASS {
  // Ray (unit direction) within tol of the entity: 1 and the distance along the ray.
  int (*pick)(const ENTITY* e, const PT3* origin, const PT3* dir, double tol, double* dist);
  // 1 when the entity is inside the window by the record's mode.
  int (*window_test)(const ENTITY* e, ES_WINDOW* win);
  // Frees the kind's data (the store frees the ENTITY).
  void (*destroy)(ENTITY* e);
  // 1 done, 0 interrupted by pending input. visible 0 draws in the background colour.
  int (*draw)(const ENTITY* e, ES_VIEWPORT* vp, int visible);
  // Puts the entity's box into *box (tool paths widen it); 1 when a box was given.
  int (*extents)(const ENTITY* e, BOX3* box);
  // Reads the kind's data from a session stream: 1 and *data, or 0.
  int (*read)(BSTREAM* s, void** data);
  // Writes the kind's data: 1 / 0.
  int (*write)(BSTREAM* s, const ENTITY* e);
};

struct ES_WALK;  // an es_for_each or es_find in progress (see entity_store.cpp)

struct ENTITY_STORE {
  DML_LIST* list;                           // ENTITY pointers in insertion order
  const ENTITY_CLASS* classes[ES_MAX_KINDS];
  int registered;                           // bit 1 << kind per registered kind
  int max_kind;                             // 32 while the store is live, 0 after es_free
  BOX3* extents;                            // set by es_update_extents
  int nothing_to_draw;                      // 1 until the first es_add after init or free
  DML_NODE* cursor;                         // node where es_next continues
  int count;                                // entities in the list
  const ES_VIEW_OPS* view_ops;              // installed by the view layer
  ES_WALK* walks;                           // walks in progress, innermost first
  int32_t id;                               // set by es_init, never 0 while live
};

// Callback of es_for_each / es_find.
using ES_VISIT = int (*)(ENTITY_STORE* store, ENTITY* e, void* user);

// --- set-up and release --------------------------------------------------------------------

int es_init(ENTITY_STORE* store);  // 1, or 0 when the list or the box cannot be allocated
// 1; 0 when the store has no list, the kind is outside 0..max kind - 1, the kind is already
// registered or the table is null.
int es_register_class(ENTITY_STORE* store, int kind, const ENTITY_CLASS* cls);
const ENTITY_CLASS* es_class_of(const ENTITY_STORE* store, int kind);  // null if none
void es_set_view_ops(ENTITY_STORE* store, const ES_VIEW_OPS* ops);
void es_free(ENTITY_STORE* store);  // destroys every entity; the store can be initialised again

// --- entities ------------------------------------------------------------------------------

// New entity with flags ENT_REDRAW, colour 0, layer 0; null for a kind outside 0..31 or
// when memory runs out (the data stays the caller's then).
ENTITY* ent_new(int kind, void* data);
// The same made in place at the head of a block of at least sizeof(ENTITY) bytes that
// geo_free releases (a curve block of cv3_host with head sizeof(ENTITY)); null for a kind
// outside 0..31.
ENTITY* ent_new_at(void* block, int kind, void* data);
// The kind's destroy (when registered and present), then frees the entity. Does not unlink.
// 0 for a null entity, else 1.
int ent_destroy(ENTITY_STORE* store, ENTITY* e);

// 1; 0 (store unchanged) when e is in a store already, this one or another.
int es_add(ENTITY_STORE* store, ENTITY* e);
int es_remove(ENTITY_STORE* store, ENTITY* e);  // unlinks (the caller owns e); 0 if not linked
int es_delete(ENTITY_STORE* store, ENTITY* e);  // es_remove then ent_destroy; 0 if not linked

// Flag changes. A change of selection, visibility or the hidden bit also sets ENT_REDRAW.
void ent_set_flags(ENTITY* e, int bits);
void ent_clear_flags(ENTITY* e, int bits);
// Colour change (palette 0-15); sets ENT_REDRAW when the colour differs. 0 for a colour
// outside the palette (nothing changed).
int ent_set_color(ENTITY* e, int color);
void es_clear_flags(ENTITY_STORE* store, int class_mask, int bits);

// --- iteration and counting ------------------------------------------------------------------

int es_class_matches(const ENTITY* e, int class_mask);
int es_flags_match(const ENTITY* e, int flag_filter);
int es_matches(const ENTITY* e, int class_mask, int flag_filter);

// Calls fn(store, e, user) for every match in order; returns the number of calls. fn may
// delete or remove any entity of the store, the one it is given included.
int es_for_each(ENTITY_STORE* store, ES_VISIT fn, void* user, int class_mask, int flag_filter);
// 1 as soon as fn returns nonzero for a match (fn keeps what it found in user), else 0.
int es_find(ENTITY_STORE* store, ES_VISIT fn, void* user, int class_mask, int flag_filter);
// First match (cont 0) or the next after the cursor (cont 1); null at the end.
ENTITY* es_next(ENTITY_STORE* store, int cont, int class_mask, int flag_filter);
int es_count(const ENTITY_STORE* store);
int es_count_matching(const ENTITY_STORE* store, int class_mask, int flag_filter);

// --- drawing ---------------------------------------------------------------------------------

// The kind's draw, visible = ENT_VISIBLE set and ENT_HIDDEN clear. 1 without a handler.
int es_draw_entity(ENTITY_STORE* store, const ENTITY* e, ES_VIEWPORT* vp);
// Every match in order (hidden ones only when the filter holds ENT_HIDDEN); 0 at the first
// interrupted draw, else 1.
int es_draw_all(ENTITY_STORE* store, ES_VIEWPORT* vp, int class_mask, int flag_filter);

// --- picking and window selection --------------------------------------------------------------

// Nearest entity of list (null: the store's list) hit by the ray through the pixel: class
// mask, ENT_VISIBLE and at least one bit shared with the flag filter. Equal distances keep
// the earlier entity. 1 and *out, or 0 and *out null (also without view ops).
int es_pick_nearest(ENTITY_STORE* store, const DML_LIST* list, const vw_view* view, int px,
                    int py, int tol_pixels, int class_mask, int flag_filter, ENTITY** out);
int es_pick(ENTITY_STORE* store, const vw_view* view, int px, int py, int tol_pixels,
            int class_mask, ENTITY** out);
// New list of every entity hit, or null when none.
DML_LIST* es_pick_all(ENTITY_STORE* store, const DML_LIST* list, const vw_view* view, int px,
                      int py, int tol_pixels, int class_mask, int flag_filter);
// Selects (flags 33) every visible entity of the mask inside the window; 1 when any was.
int es_window_select(ENTITY_STORE* store, const vw_view* view, int px0, int py0, int px1,
                     int py1, int class_mask, int mode);

// --- extents ---------------------------------------------------------------------------------

void es_box_set_empty(BOX3* box);                   // minimum +1e10, maximum -1e10
void es_box_merge(BOX3* box, const BOX3* other);    // grows box to hold other
int es_box_is_empty(const BOX3* box);               // a minimum above its maximum
// Box of the visible entities of the mask into store->extents (empty when there are none).
void es_update_extents(ENTITY_STORE* store, int class_mask);

// --- session entity headers ----------------------------------------------------------------------

// Five 16-bit words stored before each entity's data: kind, kind bit, flags, colour, layer.
constexpr int ES_HEADER_WORDS = 5;
void es_entity_header(const ENTITY* e, int16_t out[ES_HEADER_WORDS]);
// New entity from a stored header: the kind must be registered and its read must succeed
// on the stream. The kind bit is recomputed, a colour is clamped to the palette and a
// layer outside 0..63 becomes 0, except a tool path's, which is its tag letter and kept as
// stored. Null when the header is rejected or the read fails.
ENTITY* es_entity_from_header(ENTITY_STORE* store, const int16_t hdr[ES_HEADER_WORDS],
                              BSTREAM* s);
// The kind's write for the entity's data: 1 / 0 (0 without a write handler).
int es_write_entity_data(ENTITY_STORE* store, BSTREAM* s, const ENTITY* e);
