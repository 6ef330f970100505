// Bulk operations over the entity store and over lists of entities: deleting, selecting,
// showing and colouring by layer, collecting, moving, copying, tool-path lookups, the plane
// flags of curves, and the duplicate tests that keep imports and pastes from adding the same
// curve or point twice.
//
// Sections: store operations, entity and list operations, plane operations, duplicate tests.
#pragma once

#include "document/entity_store.h"
#include "geometry/dml.h"
#include "geometry/geo_vec.h"

struct CURVE3;

// Point-marker data of an ENT_POINT entity: x, y, z and size (32 bytes).
struct POINT_MARKER;

// The outline curve of a stock entity, installed by the stock module (the stock's data is
// its record); while none is installed a selected stock contributes no curve.
using ES_STOCK_OUTLINE_FN = CURVE3* (*)(const ENTITY* stock);
extern ES_STOCK_OUTLINE_FN g_stock_outline;

// --- store operations (results are the number of entities the operation visited) ----------------

int es_delete_matching(ENTITY_STORE* store, int class_mask, int flag_filter);
int es_delete_kind(ENTITY_STORE* store, int kind);
int es_select_layer(ENTITY_STORE* store, int layer);
int es_deselect_layer(ENTITY_STORE* store, int layer);
// show 1: entities without ENT_VISIBLE get it; show 0: entities with it lose it. Only
// entities that change get ENT_REDRAW.
int es_show_layer(ENTITY_STORE* store, int layer, int show);
int es_color_layer(ENTITY_STORE* store, int layer, int colour);
int es_count_layer(ENTITY_STORE* store, int layer);
int es_count_layer_flags(ENTITY_STORE* store, int layer, int flag_filter);
int es_select_all(ENTITY_STORE* store, int class_mask);
int es_deselect_all(ENTITY_STORE* store, int class_mask);
int es_set_point_size(ENTITY_STORE* store, double size);

// Appends the matching entities to list; 0 for a null list.
int es_collect(ENTITY_STORE* store, DML_LIST* list, int class_mask, int flag_filter);
// Selected curves and point markers; 1 when any (count into *count, may be null).
int es_collect_selected(ENTITY_STORE* store, DML_LIST* list, int* count);
// Selected point-marker entities; 1 when any, 0 for a null list.
int es_collect_selected_points(ENTITY_STORE* store, DML_LIST* list, int* count);
// The CURVE3 of every selected curve entity and the outline of a selected stock; 1 when
// any, 0 for a null list.
int es_collect_selected_curves(ENTITY_STORE* store, DML_LIST* list, int* count);
// The matching entities in store order; 0 when more match than capacity, else 1.
int es_to_array(ENTITY_STORE* store, ENTITY** array, int capacity, int class_mask, int* count);
// Draws every full circle among the curves that match the filter.
int es_draw_circles(ENTITY_STORE* store, int flag_filter, ES_VIEWPORT* vp);
// First tool path of that name (byte for byte), or null.
ENTITY* es_find_toolpath(ENTITY_STORE* store, const char* name);

// --- entity and list operations --------------------------------------------------------------

void es_update_toolpath(ENTITY* e, const char* name, int visible, int colour);
// The tool path's name, or null for other kinds and for null.
const char* es_toolpath_name(const ENTITY* e);

void list_set_flags(DML_LIST* list, int bits);
void list_clear_flags(DML_LIST* list, int bits);
void list_select(DML_LIST* list);
void list_deselect(DML_LIST* list);
void list_set_layer(DML_LIST* list, int layer);
// Moves curves and point markers by the vector; other kinds are untouched.
void list_translate(DML_LIST* list, const PT3* v);
// New list of copies of the curve and point-marker entities; null when memory runs out.
DML_LIST* list_copy_entities(const DML_LIST* list);
void list_remove_from_store(ENTITY_STORE* store, DML_LIST* list);
void list_add_to_store(ENTITY_STORE* store, DML_LIST* list);
// Destroys every entity through its kind (without unlinking) and frees the list.
void list_destroy_entities(ENTITY_STORE* store, DML_LIST* list);
// Plane code of the curves of the list (0 XY, 1 XZ, 2 YZ, -1 none or several); the flags
// left after AND-ing every curve's plane flags into *flags (may be null).
int list_common_plane(const DML_LIST* list, int* flags);

// --- plane operations ------------------------------------------------------------------------

// Normal of a plane code: 0 (XY) (0, 0, 1), 1 (XZ) (0, -1, 0), 2 (YZ) (1, 0, 0); other
// codes leave *out unchanged.
void plane_normal(int code, PT3* out);
// ENT_PLANE_* flags of the curve into *flags; returns how many are set.
int curve_plane_flags(const CURVE3* curve, int* flags);
void ent_set_plane_flags(ENTITY* e, int flags);

// --- duplicate tests -------------------------------------------------------------------------

// Same type, coinciding start and end points; arcs also with identical arc geometry,
// polycurves with coinciding vertices and equal bulge vectors.
int curve_equal(const CURVE3* a, const CURVE3* b);
// A curve entity on the layer, not hidden, whose curve is curve_equal.
int es_has_curve(ENTITY_STORE* store, const CURVE3* curve, int layer);
// A point marker on the layer, not hidden, whose point coincides with p.
int es_has_point(ENTITY_STORE* store, const PT3* p, int layer);
// Removes from the list every later curve equal to an earlier one (curves not freed).
void curve_list_remove_duplicates(DML_LIST* list);
