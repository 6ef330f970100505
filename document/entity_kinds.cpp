// Entity kinds: handler tables registered with the entity store, and point markers.
#include "document/entity_kinds.h"

#include <cmath>

#include "document/entity_ops.h"
#include "document/es_draw.h"
#include "document/job_records.h"
#include "document/session_records.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/dml.h"
#include "geometry/polyline3.h"
#include "geometry/vec_ops.h"
#include "machining/tp_display.h"
#include "machining/tp_entity.h"

// --- curves ----------------------------------------------------------------------------------

int curve_pick(const CURVE3* c, const PT3* origin, const PT3* dir, double tol, double* dist) {
  if (!c) return 0;
  double d = ES_NO_HIT;
  int hit = 0;
  if (c->type == CRV_POLYCURVE) {
    const int pieces = c->end.piece - c->start.piece + 1;
    for (int i = 0; i < pieces; ++i) {
      CURVE3* seg = cv3_segment(c, i);
      double fd = ES_NO_HIT;
      if (seg && cv3_pick(seg, origin, dir, tol, nullptr, &fd)) {
        hit = 1;
        d = fd;  // the last segment hit
      }
      cv3_free(seg);
    }
  } else {
    hit = cv3_pick(c, origin, dir, tol, nullptr, &d);
  }
  if (hit && dist) *dist = d;
  return hit;
}

static int curve_entity_pick(const ENTITY* e, const PT3* origin, const PT3* dir, double tol,
                             double* dist) {
  return curve_pick(static_cast<const CURVE3*>(e->data), origin, dir, tol, dist);
}

namespace {

// A window test in progress over the curve's point batches.
struct WindowWalk {
  ES_WINDOW* win;
  int batches;  // of two points or more
  int decided;  // the answer is known
  int inside;
};

int window_batch(const PT3* pts, int count, void* user) {
  auto* w = static_cast<WindowWalk*>(user);
  if (count < 2) return 1;
  ++w->batches;
  for (int i = 0; i < count && !w->decided; ++i) {
    double x, y;
    w->win->ops->world_to_window(w->win->view, &pts[i], &x, &y);
    const bool in = x >= w->win->x0 && x <= w->win->x1 && y >= w->win->y0 && y <= w->win->y1;
    if (w->win->mode == ES_WINDOW_CROSSING && in) w->decided = w->inside = 1;
    if (w->win->mode == ES_WINDOW_INSIDE && !in) w->decided = 1;
  }
  return 1;
}

}  // namespace

// The curve as points (chord tolerance one pixel, clipped to the clip extent about the view
// centre), in batches of at most 50: crossing when any point lies in the rectangle, window
// when there was a batch and every point does.
static int curve_window_test(const ENTITY* e, ES_WINDOW* win) {
  auto* c = static_cast<const CURVE3*>(e->data);
  const ES_VIEW_OPS* ops = win->ops;
  win->result = 0;
  if (!c || !ops || !ops->world_to_window || !ops->get_frame || !ops->pixel_world_size) return 0;
  PT3 centre;
  ops->get_frame(win->view, &centre, nullptr, nullptr);
  WindowWalk w{win, 0, 0, 0};
  cv3_polyline(c, nullptr, nullptr, ops->pixel_world_size(win->view), &centre, win->clip_extent,
               window_batch, &w);
  if (w.decided)
    win->result = w.inside;
  else
    win->result = win->mode == ES_WINDOW_INSIDE && w.batches > 0;
  return win->result;
}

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

// The entity colour when visible, else the background; dotted pen while selected. Colour
// and solid pen restored afterwards.
static int curve_draw(const ENTITY* e, ES_VIEWPORT* vp, int visible) {
  auto* c = static_cast<const CURVE3*>(e->data);
  if (!c) return 1;
  const int old = es_vp_set_color(vp, visible ? e->color : es_vp_background(vp));
  es_vp_set_dotted(vp, (e->flags & ENT_SELECTED) ? 1 : 0);
  es_vp_draw_curve(vp, c);
  es_vp_set_color(vp, old);
  es_vp_set_dotted(vp, 0);
  return 1;
}

static const ENTITY_CLASS kCurveClass = {
    curve_entity_pick,  // pick
    curve_window_test,  // window test
    curve_destroy,   // destroy
    curve_draw,      // draw
    curve_extents,   // extents
    session_read_curve_data,   // read
    session_write_curve_data,  // write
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

// Hit when the squared distance of the marker from the ray line, |(P - O) x D|^2, is at
// most tol^2; the distance is its root.
static int point_pick(const ENTITY* e, const PT3* origin, const PT3* dir, double tol,
                      double* dist) {
  auto* m = static_cast<const POINT_MARKER*>(e->data);
  if (!m) return 0;
  const PT3 p{m->x - origin->x, m->y - origin->y, m->z - origin->z};
  PT3 c;
  pt3_cross(&p, dir, &c);
  const double d2 = c.x * c.x + c.y * c.y + c.z * c.z;
  if (!(d2 <= tol * tol)) return 0;
  if (dist) *dist = std::sqrt(d2);
  return 1;
}

// The point projected through the view's world-to-window rows, bounds included (the
// window test of a zero-length line: both of its points fall alike in either mode).
static int point_window_test(const ENTITY* e, ES_WINDOW* win) {
  auto* m = static_cast<const POINT_MARKER*>(e->data);
  if (!m || !win->ops || !win->ops->world_to_window) return 0;
  const PT3 p{m->x, m->y, m->z};
  double x, y;
  win->ops->world_to_window(win->view, &p, &x, &y);
  win->result = x >= win->x0 && x <= win->x1 && y >= win->y0 && y <= win->y1;
  return win->result;
}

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

// A cross of fixed pixel size, always with the solid pen; colour as for curves.
static int point_draw(const ENTITY* e, ES_VIEWPORT* vp, int visible) {
  auto* m = static_cast<const POINT_MARKER*>(e->data);
  if (!m) return 1;
  es_vp_set_dotted(vp, 0);
  const int old = es_vp_set_color(vp, visible ? e->color : es_vp_background(vp));
  const PT3 p{m->x, m->y, m->z};
  es_draw_cross(vp, &p, ES_CROSS_PIXELS);
  es_vp_set_color(vp, old);
  return 1;
}

static const ENTITY_CLASS kPointClass = {
    point_pick,         // pick
    point_window_test,  // window test
    point_destroy,   // destroy
    point_draw,      // draw
    point_extents,   // extents
    session_read_point_data,   // read
    session_write_point_data,  // write
};

int es_register_points(ENTITY_STORE* store) {
  return es_register_class(store, ENT_POINT, &kPointClass);
}

// --- the stock ----------------------------------------------------------------------------------

static const STOCK_DATA* stock_of(const ENTITY* e) {
  return e && e->kind == ENT_STOCK ? static_cast<const STOCK_DATA*>(e->data) : nullptr;
}

static CURVE3* stock_outline_of(const ENTITY* e) {
  const STOCK_DATA* d = stock_of(e);
  return d ? d->outline : nullptr;
}

// Picked on its outline.
static int stock_pick(const ENTITY* e, const PT3* origin, const PT3* dir, double tol,
                      double* dist) {
  const STOCK_DATA* d = stock_of(e);
  return d ? curve_pick(d->outline, origin, dir, tol, dist) : 0;
}

static void stock_destroy(ENTITY* e) {
  stock_data_free(static_cast<STOCK_DATA*>(e->data));
  e->data = nullptr;
}

// The 12 edges of the box (top rectangle, bottom rectangle, the four verticals) with the
// solid pen, then the outline, dotted when visible and selected.
static int stock_draw(const ENTITY* e, ES_VIEWPORT* vp, int visible) {
  const STOCK_DATA* d = stock_of(e);
  if (!d) return 1;
  const StockDim& s = d->dim;
  const int old_pen = es_vp_set_dotted(vp, 0);
  const int old = es_vp_set_color(vp, visible ? e->color : es_vp_background(vp));
  const double xs[4] = {s.x, s.x + s.sx, s.x + s.sx, s.x};
  const double ys[4] = {s.y, s.y, s.y + s.sy, s.y + s.sy};
  const double top = s.z, bottom = s.z - s.sz;
  for (double z : {top, bottom})
    for (int i = 0; i < 4; ++i) {
      const PT3 a{xs[i], ys[i], z}, b{xs[(i + 1) % 4], ys[(i + 1) % 4], z};
      es_vp_draw_line(vp, &a, &b);
    }
  for (int i = 0; i < 4; ++i) {
    const PT3 a{xs[i], ys[i], top}, b{xs[i], ys[i], bottom};
    es_vp_draw_line(vp, &a, &b);
  }
  if (visible && (e->flags & ENT_SELECTED)) es_vp_set_dotted(vp, 1);
  es_vp_draw_curve(vp, d->outline);
  es_vp_set_dotted(vp, old_pen);
  es_vp_set_color(vp, old);
  return 1;
}

static int stock_extents(const ENTITY* e, BOX3* box) {
  const STOCK_DATA* d = stock_of(e);
  if (!d || !(e->flags & ENT_VISIBLE)) return 0;
  const StockDim& s = d->dim;
  *box = BOX3{s.x, s.y, s.z - s.sz, s.x + s.sx, s.y + s.sy, s.z};
  return 1;
}

// Never stored as an entity: the document record carries the stock's size.
static const ENTITY_CLASS kStockClass = {
    stock_pick,     // pick: on the outline
    nullptr,        // window test: none
    stock_destroy,  // destroy
    stock_draw,     // draw
    stock_extents,  // extents
    nullptr,        // read: fails
    nullptr,        // write: fails
};

int es_register_stock(ENTITY_STORE* store) {
  g_stock_outline = stock_outline_of;
  return es_register_class(store, ENT_STOCK, &kStockClass);
}

// --- tool paths --------------------------------------------------------------------------------

static void toolpath_destroy(ENTITY* e) {
  tp_path_free(static_cast<TP_PATH*>(e->data));
  e->data = nullptr;
}

// Widens the box by the display curve of every motion whose type is shown, walking as the
// drawing does: the position starts at the origin, TPE_START sets it, every motion moves it.
static int toolpath_extents(const ENTITY* e, BOX3* box) {
  if (!(e->flags & ENT_VISIBLE) && (e->flags & ENT_HIDDEN)) return 0;
  auto* path = static_cast<const TP_PATH*>(e->data);
  if (!path || !path->lists) return 0;
  int given = 0;
  PT3 pos{0, 0, 0};
  for (DML_NODE* ln = path->lists->first; ln; ln = ln->next) {
    auto* list = static_cast<const DML_LIST*>(ln->record);
    for (DML_NODE* n = list ? list->first : nullptr; n; n = n->next) {
      auto* te = static_cast<const TP_ENTITY*>(n->record);
      if (!te || !te->data) continue;
      if (te->etype == TPE_START) {
        pos = static_cast<const TPE_START_DATA*>(te->data)->pos;
        continue;
      }
      if (te->etype < TPE_ARC || te->etype > TPE_LAST_MOTION) continue;
      CURVE3* c = tpe_to_curve3(te, &pos, &pos);
      if (!c) continue;
      if (tp_path_is_visible(path, te->etype)) {
        es_box_merge(box, &c->box);
        given = 1;
      }
      cv3_free(c);
    }
  }
  return given;
}

// Pen of a motion: solid for cuts, dotted for rapids, -1 to keep the current one.
static int motion_pen(int code) {
  switch (code) {
    case TPE_ARC:
    case TPE_LINEAR:
    case TPE_PLUNGE:
    case TPE_RETRACT:
      return 0;
    case TPE_RAPID:
    case TPE_RPLUNGE:
      return 1;
    default:
      return -1;
  }
}

int toolpath_draw(const ENTITY* e, ES_VIEWPORT* vp, int visible) {
  auto* path = static_cast<const TP_PATH*>(e->data);
  if (!path || !path->lists) return 1;
  const bool drill = path->op && path->op->tp_type == OP_DRILL;
  const int old = es_vp_set_color(vp, visible ? e->color : es_vp_background(vp));
  int result = es_vp_draw_kept_path(vp, path, path->serial);
  if (result >= 0) {
    es_vp_set_dotted(vp, 0);
    es_vp_set_color(vp, old);
    return result;
  }
  result = 1;
  es_vp_begin_path(vp, path, path->serial);
  int counter = 0;
  PT3 pos{0, 0, 0};
  ES_PIXEL_MEMO memo{};
  for (DML_NODE* ln = path->lists->first; ln && result; ln = ln->next) {
    auto* list = static_cast<const DML_LIST*>(ln->record);
    for (DML_NODE* n = list ? list->first : nullptr; n; n = n->next) {
      // Before the 11th motion and every 11th after it: give way to waiting input.
      if (counter >= ES_POLL_INTERVAL) {
        if (es_vp_input_pending(vp)) {
          result = 0;
          break;
        }
        counter = 0;
      } else {
        ++counter;
      }
      auto* te = static_cast<const TP_ENTITY*>(n->record);
      if (!te || !te->data) continue;
      if (te->etype == TPE_START) {
        pos = static_cast<const TPE_START_DATA*>(te->data)->pos;
        continue;
      }
      if (te->etype < TPE_FIRST_MOTION || te->etype > TPE_LAST_MOTION) continue;
      const int pen = motion_pen(te->etype);
      if (pen >= 0) es_vp_set_dotted(vp, pen);
      // Straight motions go to the surface as segments, arcs as arc motions: nothing is
      // allocated or copied per motion.
      PT3 to;
      if (tpe_straight_end(te, &to)) {
        const PT3 from = pos;
        pos = to;
        if (geo_ops::finite(from) && geo_ops::finite(to) && tp_path_is_visible(path, te->etype))
          es_vp_draw_segment(vp, &from, &to, &memo);
      } else if (te->etype == TPE_ARC) {
        auto* arc = static_cast<const TPE_ARC_DATA*>(te->data);
        pos = arc->end;
        if (arc->curve && arc->curve->geometry && tp_path_is_visible(path, te->etype))
          es_vp_draw_motion_arc(vp, arc->curve);
      }
      if (drill && (te->etype == TPE_PLUNGE || te->etype == TPE_NMTYPE)) {
        const PT3 at{pos.x, pos.y, 0};
        es_draw_cross(vp, &at, ES_CROSS_PIXELS);
      }
    }
  }
  es_vp_end_path(vp, result);
  es_vp_set_dotted(vp, 0);
  es_vp_set_color(vp, old);
  return result;
}

static const ENTITY_CLASS kToolpathClass = {
    nullptr,           // pick: tool paths are not picked
    nullptr,           // window test: not window-selected
    toolpath_destroy,  // destroy
    toolpath_draw,     // draw
    toolpath_extents,  // extents
    session_read_toolpath_data,   // read
    session_write_toolpath_data,  // write
};

int es_register_toolpaths(ENTITY_STORE* store) {
  return es_register_class(store, ENT_TOOLPATH, &kToolpathClass);
}
