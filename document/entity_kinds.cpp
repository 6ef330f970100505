// Entity kinds: handler tables registered with the entity store, and point markers.
#include "document/entity_kinds.h"

#include "geometry/curve3.h"
#include "geometry/dml.h"
#include "machining/tp_entity.h"

// --- curves ----------------------------------------------------------------------------------

static void curve_destroy(ENTITY* e) {
  cv3_free(static_cast<CURVE3*>(e->data));
  e->data = nullptr;
}

// The curve's cached box, for a visible curve.
static int curve_extents(const ENTITY* e, BOX3* box) {
  auto* c = static_cast<const CURVE3*>(e->data);
  if (!c || !(e->flags & ENT_VISIBLE)) return 0;
  *box = c->box;
  return 1;
}

static const ENTITY_CLASS kCurveClass = {
    nullptr,         // pick
    nullptr,         // window test
    curve_destroy,   // destroy
    nullptr,         // draw
    curve_extents,   // extents
    nullptr,         // read
    nullptr,         // write
};

int es_register_curves(ENTITY_STORE* store) {
  return es_register_class(store, ENT_CURVE, &kCurveClass);
}

// --- point markers ---------------------------------------------------------------------------

POINT_MARKER* point_marker_new(const PT3* p, double size) {
  if (!p) return nullptr;
  auto* m = static_cast<POINT_MARKER*>(geo_malloc(sizeof(POINT_MARKER)));
  if (!m) return nullptr;
  m->x = p->x;
  m->y = p->y;
  m->z = p->z;
  m->size = size;
  return m;
}

POINT_MARKER* point_marker_copy(const POINT_MARKER* m) {
  if (!m) return nullptr;
  PT3 p{m->x, m->y, m->z};
  return point_marker_new(&p, m->size);
}

void point_marker_free(POINT_MARKER* m) { geo_free(m); }

static void point_destroy(ENTITY* e) {
  point_marker_free(static_cast<POINT_MARKER*>(e->data));
  e->data = nullptr;
}

// The box reduced to the point, for a visible marker.
static int point_extents(const ENTITY* e, BOX3* box) {
  auto* m = static_cast<const POINT_MARKER*>(e->data);
  if (!m || !(e->flags & ENT_VISIBLE)) return 0;
  box->xmin = box->xmax = m->x;
  box->ymin = box->ymax = m->y;
  box->zmin = box->zmax = m->z;
  return 1;
}

static const ENTITY_CLASS kPointClass = {
    nullptr,         // pick
    nullptr,         // window test
    point_destroy,   // destroy
    nullptr,         // draw
    point_extents,   // extents
    nullptr,         // read
    nullptr,         // write
};

int es_register_points(ENTITY_STORE* store) {
  return es_register_class(store, ENT_POINT, &kPointClass);
}

// --- tool paths --------------------------------------------------------------------------------

static void toolpath_destroy(ENTITY* e) {
  tp_path_free(static_cast<TP_PATH*>(e->data));
  e->data = nullptr;
}

static const ENTITY_CLASS kToolpathClass = {
    nullptr,           // pick: tool paths are not picked
    nullptr,           // window test: not window-selected
    toolpath_destroy,  // destroy
    nullptr,           // draw
    nullptr,           // extents
    nullptr,           // read
    nullptr,           // write
};

int es_register_toolpaths(ENTITY_STORE* store) {
  return es_register_class(store, ENT_TOOLPATH, &kToolpathClass);
}
