// The 2D curve record: construction, parameters, evaluation, projection, arc queries and
// transforms dispatched on the geometry type; LINE2 and CORNER2.
//
// Sections: construction and release, parameters and box, evaluation, arc queries,
// transforms, LINE2, CORNER2.
#include "geometry/curve2.h"
#include "geometry/vec_ops.h"

#include <cmath>

// The routines here keep a tagged curve record: a type, a pointer to the geometry it owns, a start
// and end parameter, and a box over that range. Most cv2 functions switch on the type and hand the
// work to the matching ln2, arc2, pc2 or cnr2 routine. Constructors build the geometry first and
// then wrap it in a CURVE2, releasing the geometry if the wrapping fails. Changes of range,
// translations and rotations end in cv2_update_box, so the box follows the geometry. Point and
// tangent evaluation goes through cv2_eval_derivs, except for corner tangents, and projection
// returns parameters that can be stored back as range ends.
GEO_CACHE g_cv2_cache = {nullptr, 0, 0, sizeof(CURVE2)};
GEO_CACHE g_ln2_cache = {nullptr, 0, 0, sizeof(LINE2)};

namespace {

LINE2* line_of(const CURVE2* c) {
  return static_cast<LINE2*>(c->geometry);
}
ARC2* arc_of(const CURVE2* c) {
  return static_cast<ARC2*>(c->geometry);
}
POLYCURVE2* pc_of(const CURVE2* c) {
  return static_cast<POLYCURVE2*>(c->geometry);
}
CORNER2* corner_of(const CURVE2* c) {
  return static_cast<CORNER2*>(c->geometry);
}

// Accepts a null curve, so the arc queries below can use it as their whole guard before arc_of.
bool is_arc(const CURVE2* c) {
  return c && c->type == CRV_ARC && c->geometry;
}

int trunc_piece(double t) { return geo_ops::piece_of(t); }

// Wraps a built ARC2 into a new arc curve over [0, end_t]; releases the arc on failure.
CURVE2* finish_arc(ARC2* arc, double end_t) {
  // A null arc passes straight through as failure, so constructors can hand over the result of an
  // arc2 allocation unchecked.
  if (!arc) return nullptr;
  CURVE2* c = cv2_alloc();
  if (!c) {
    arc2_free(arc);
    return nullptr;
  }
  c->type = CRV_ARC;
  c->geometry = arc;
  c->start = {0.0, 0};
  // An end at t = 1 belongs to the arc itself, piece 0; a circle's end at t = 2 belongs to the
  // complementary part, piece 1.
  c->end = {end_t, end_t > 1 + g_geo_tol ? 1 : 0};
  arc2_box_ext(arc, c->start.t, c->end.t, &c->box);
  if (!geo_ops::finite(c->box)) {  // non-finite or unbounded geometry
    // The arc is already attached to c here, so cv2_free releases both; a separate arc2_free would
    // release it twice.
    cv2_free(c);
    return nullptr;
  }
  return c;
}

// Moves an arc built on the stack into an allocated record. A failed allocation gives null, which
// finish_arc accepts.
ARC2* new_arc_from(const ARC2* tmp) {
  ARC2* a = arc2_alloc();
  if (a) *a = *tmp;
  return a;
}

}  // namespace

// --- construction and release ----------------------------------------------------------------

CURVE2* cv2_alloc() {
  return static_cast<CURVE2*>(geo_cache_alloc(&g_cv2_cache));
}

// An empty curve tagged as a line. Evaluation, projection, transforms and box updates test the
// geometry pointer and back out until one is attached.
CURVE2* cv2_new() {
  CURVE2* c = cv2_alloc();
  if (!c) return nullptr;
  c->type = CRV_LINE;
  c->geometry = nullptr;
  return c;
}

CURVE2* cv2_new_line(const PT2* p0, const PT2* p1) {
  LINE2* l = ln2_new(p0, p1);
  if (!l) return nullptr;
  CURVE2* c = cv2_alloc();
  if (!c) {
    ln2_free(l);
    return nullptr;
  }
  c->type = CRV_LINE;
  c->geometry = l;
  // A new line carries pieces 1 and 2 at its ends. Once an end is moved by cv2_set_end_t its piece
  // becomes 1, because cv2_parm_piece gives every line parameter piece 1.
  c->start = {0.0, 1};
  c->end = {1.0, 2};
  ln2_box(l, 0, 1, &c->box);
  if (!geo_ops::finite(c->box)) {
    cv2_free(c);
    return nullptr;
  }
  return c;
}

// The length of v sets the parameter scale, since t = 1 falls on p + v; v is not normalised.
CURVE2* cv2_new_line_dir(const PT2* p, const PT2* v) {
  PT2 q;
  pt2_add(p, v, &q);
  return cv2_new_line(p, &q);
}

// The angle is in radians, and the line runs geo_tol_ratio() from p, with t = 1 at its far end.
CURVE2* cv2_new_line_angle(const PT2* p, double angle) {
  double len = geo_tol_ratio();
  PT2 v = {len * std::cos(angle), len * std::sin(angle)};
  return cv2_new_line_dir(p, &v);
}

CURVE2* cv2_new_arc_bulge(const PT2* p0, const PT2* p1, double bulge) {
  ARC2 tmp;
  arc2_set(p0, p1, bulge, &tmp);
  return finish_arc(new_arc_from(&tmp), 1.0);
}

CURVE2* cv2_new_arc_tan(const PT2* p0, const PT2* tangent, const PT2* p1) {
  return finish_arc(arc2_new_tan(p0, tangent, p1), 1.0);
}

CURVE2* cv2_new_arc_end_tan(const PT2* p0, const PT2* p1, const PT2* end_tangent) {
  return finish_arc(arc2_new_end_tan(p0, p1, end_tangent), 1.0);
}

// Complements the whole stored arc and ignores the source's start and end; the result is an
// independent curve over [0, 1].
CURVE2* cv2_new_arc_complement(const CURVE2* curve) {
  if (!is_arc(curve)) return nullptr;
  ARC2 tmp;
  if (!arc2_complement_to(arc_of(curve), &tmp)) return nullptr;
  return finish_arc(new_arc_from(&tmp), 1.0);
}

CURVE2* cv2_new_circle(const PT2* centre, double r) {
  // The range [0, 2] covers the stored arc on [0, 1] and the rest of the circle on [1, 2].
  return finish_arc(arc2_new_circle(centre, r), 2.0);
}

CURVE2* cv2_new_corner(const PT2* point, const PT2* tangent_in, const PT2* tangent_out) {
  CORNER2* k = cnr2_new(point, tangent_in, tangent_out);
  if (!k) return nullptr;
  CURVE2* c = cv2_alloc();
  if (!c) {
    // A corner comes from geo_malloc, not from a record cache, so it must go back through geo_free
    // here and in cv2_free_geom.
    geo_free(k);
    return nullptr;
  }
  c->type = CRV_CORNER;
  c->geometry = k;
  // The range has no extent in space: t = 0 selects the incoming tangent and t = 1 the outgoing
  // one, both at the same point.
  c->start = {0.0, 0};
  c->end = {1.0, 0};
  box2_from_pt(&c->box, &k->point);
  return c;
}

// Deep copy: dst gets its own geometry. The pointer dst held before is overwritten without being
// released, so dst must not own geometry on entry. Returns 0 when the geometry could not be
// duplicated or its type is unknown.
int cv2_copy(const CURVE2* src, CURVE2* dst) {
  if (src == dst) return 1;
  dst->type = src->type;
  dst->box = src->box;
  dst->start = src->start;
  dst->end = src->end;
  // Cleared before the early return below, so copying an empty curve leaves dst empty too instead
  // of with a stale pointer.
  dst->geometry = nullptr;
  if (!src->geometry) return 1;
  void* g = nullptr;
  switch (src->type) {
    case CRV_LINE:
      g = ln2_dup(line_of(src));
      break;
    case CRV_ARC:
      g = arc2_dup(arc_of(src));
      break;
    case CRV_POLYCURVE:
      g = pc2_copy(pc_of(src));
      break;
    case CRV_CORNER: {
      const CORNER2* k = corner_of(src);
      g = cnr2_new(&k->point, &k->tangent_in, &k->tangent_out);
      break;
    }
    default:
      break;
  }
  dst->geometry = g;
  return g != nullptr;
}

CURVE2* cv2_dup(const CURVE2* curve) {
  CURVE2* c = cv2_alloc();
  if (!c) return nullptr;
  if (!cv2_copy(curve, c)) {
    // The failed copy left a null geometry pointer in c, so only the record itself is released.
    cv2_free(c);
    return nullptr;
  }
  return c;
}

// The copy runs from t to the source's end, and its box covers that part alone.
CURVE2* cv2_dup_from_t(const CURVE2* curve, double t) {
  CURVE2* c = cv2_dup(curve);
  if (c) cv2_set_start_t(c, t);
  return c;
}

void cv2_free_geom(CURVE2* curve) {
  if (!curve || !curve->geometry) return;
  geo_note_edit();
  switch (curve->type) {
    case CRV_LINE:
      ln2_free(line_of(curve));
      break;
    case CRV_ARC:
      arc2_free(arc_of(curve));
      break;
    case CRV_POLYCURVE:
      pc2_free(pc_of(curve));
      break;
    case CRV_CORNER:
      geo_free(curve->geometry);
      break;
    default:
      return;  // unknown geometry: not ours to release
  }
  // Cleared so that a second call is a no-op and cv2_free may follow cv2_free_geom.
  curve->geometry = nullptr;
}

void cv2_free(CURVE2* curve) {
  if (!curve) return;
  cv2_free_geom(curve);
  geo_cache_free(curve, &g_cv2_cache, nullptr);
}

// --- parameters and box ----------------------------------------------------------------------

void cv2_set_start_parm(CURVE2* curve, const CURVE_PARM* parm) {
  // The caller's piece is stored as given; cv2_set_start_t is the variant that derives it from t.
  curve->start = *parm;
  cv2_update_box(curve);
}

void cv2_set_end_parm(CURVE2* curve, const CURVE_PARM* parm) {
  curve->end = *parm;
  cv2_update_box(curve);
}

void cv2_set_start_t(CURVE2* curve, double t) {
  curve->start.t = t;
  // The piece must be derived after t is stored, because cv2_parm_piece reads t from the record.
  cv2_parm_piece(curve, &curve->start);
  cv2_update_box(curve);
}

void cv2_set_end_t(CURVE2* curve, double t) {
  curve->end.t = t;
  cv2_parm_piece(curve, &curve->end);
  cv2_update_box(curve);
}

void cv2_parm_piece(const CURVE2* curve, CURVE_PARM* parm) {
  switch (curve->type) {
    case CRV_LINE:
      parm->piece = 1;
      break;
    case CRV_ARC:
    case CRV_POLYCURVE:
      parm->piece = trunc_piece(parm->t);
      break;
    // A corner has no pieces to count, so its stored piece stays as it is.
    default:
      break;
  }
}

void cv2_parm_trunc(CURVE_PARM* parm) {
  parm->piece = trunc_piece(parm->t);
}

// Recomputes the box for the current range, so it has to run after a change to the geometry or to
// either end. A corner keeps its box, which is its single point whatever the range.
void cv2_update_box(CURVE2* curve) {
  if (!curve || !curve->geometry) return;
  geo_note_edit();
  double a = curve->start.t, b = curve->end.t;
  switch (curve->type) {
    case CRV_LINE:
      ln2_box(line_of(curve), a, b, &curve->box);
      break;
    case CRV_ARC:
      arc2_box_ext(arc_of(curve), a, b, &curve->box);
      break;
    case CRV_POLYCURVE:
      pc2_box(pc_of(curve), a, b, &curve->box);
      break;
    default:
      break;
  }
}

// --- evaluation ------------------------------------------------------------------------------

namespace {

int eval_derivs(const CURVE2* curve, double t, int n, PT2* out) {
  switch (curve->type) {
    case CRV_LINE:
      ln2_eval_derivs(line_of(curve), t, n, out);
      return 1;
    case CRV_ARC:
      return arc2_eval_derivs_ext(arc_of(curve), t, n, out);
    case CRV_POLYCURVE:
      // A parameter outside the range is evaluated at the nearer end; the output is written.
      if (pc2_vertex_count(pc_of(curve)) == 0) return 0;
      pc2_eval_derivs(pc_of(curve), t, n, out);
      return 1;
    case CRV_CORNER:
      return cnr2_eval_derivs(corner_of(curve), t, n, out);
    default:
      return 0;
  }
}

}  // namespace

// A result that is not finite (a NaN parameter, a non-finite or huge bulge) is a failure.
int cv2_eval_derivs(const CURVE2* curve, const CURVE_PARM* parm, int n, PT2* out) {
  // out must hold n + 1 points: the position and derivatives 1 to n. When the finite check fails,
  // out has already been written, so a caller that must keep its old value evaluates into a local
  // first, as cv2_eval_tan does.
  if (!curve || !curve->geometry || n < 0) return 0;
  return eval_derivs(curve, parm->t, n, out) && geo_ops::finite(out, n + 1);
}

int cv2_eval(const CURVE2* curve, const CURVE_PARM* parm, PT2* pt) {
  return cv2_eval_derivs(curve, parm, 0, pt);
}

int cv2_eval_tan(const CURVE2* curve, const CURVE_PARM* parm, PT2* pt, PT2* tangent) {
  // Corners bypass the general path because cnr2_eval_tan still writes the point when t names
  // neither tangent and the result is 0. The general path writes neither output on failure.
  if (curve && curve->type == CRV_CORNER && curve->geometry)
    return cnr2_eval_tan(corner_of(curve), parm->t, pt, tangent);
  PT2 d[2];
  if (!cv2_eval_derivs(curve, parm, 1, d)) return 0;
  if (pt) *pt = d[0];
  if (tangent) *tangent = d[1];
  return 1;
}

int cv2_tangent(const CURVE2* curve, const CURVE_PARM* parm, PT2* tangent) {
  return cv2_eval_tan(curve, parm, nullptr, tangent);
}

int cv2_start_pt(const CURVE2* curve, PT2* pt) {
  return cv2_eval(curve, &curve->start, pt);
}

int cv2_end_pt(const CURVE2* curve, PT2* pt) {
  return cv2_eval(curve, &curve->end, pt);
}

int cv2_offset_pt(const CURVE2* curve, const CURVE_PARM* parm, double d, PT2* pt) {
  // The offset needs the tangent as well as the point, hence two derivatives. The result goes
  // through a local, so pt is untouched on failure.
  PT2 derivs[2], off;
  if (!cv2_eval_derivs(curve, parm, 1, derivs)) return 0;
  if (!geo_offset_derivs(derivs, d, 0, &off)) return 0;
  *pt = off;
  return 1;
}

namespace {

// A foot accepted within the parameter tolerance past an end is taken at that end: on a
// long line the tolerance spans a length (1 on a line 1e6 long), and a foot beyond the end
// would put a point that far from the curve on it.
int clamp_foot(const CURVE2* curve, double a, double b, double* t, PT2* foot) {
  // Written as a negated range test so that a NaN parameter fails too; the opposite comparisons
  // would let it through.
  if (!(a - g_geo_tol <= *t && *t <= b + g_geo_tol)) return 0;
  if (*t < a || *t > b) {
    *t = *t < a ? a : b;
    // The foot belonged to the parameter before clamping, so it is evaluated again at the end to
    // keep foot and t in agreement.
    const CURVE_PARM end = {*t, trunc_piece(*t)};
    PT2 p;
    if (foot && cv2_eval(curve, &end, &p)) *foot = p;
  }
  return 1;
}

}  // namespace

// Returns 1 when the foot lies on the curve's range. For a line, parm and foot are written even on
// a 0 result and then describe the unbounded line: over [0, 1], a foot at t = 1.5 is reported as
// 1.5 with result 0.
int cv2_project(const CURVE2* curve, const PT2* q, CURVE_PARM* parm, PT2* foot) {
  if (!curve || !curve->geometry) return 0;
  double a = curve->start.t, b = curve->end.t;
  switch (curve->type) {
    case CRV_LINE: {
      // ln2_project knows nothing of the range, so clamp_foot decides whether the foot counts.
      double t = ln2_project(line_of(curve), q, foot);
      const int in = clamp_foot(curve, a, b, &t, foot);
      if (parm) *parm = {t, 1};
      return in;
    }
    case CRV_ARC: {
      double t;
      if (!arc2_project_ext(arc_of(curve), a, b, q, &t, foot)) return 0;
      // The foot was accepted within the parameter tolerance of the range; an end point
      // that rounds just past the range still lies on the curve.
      const int in = clamp_foot(curve, a, b, &t, foot);
      if (parm) *parm = {t, trunc_piece(t)};
      return in;
    }
    case CRV_POLYCURVE: {
      CURVE_PARM p;
      if (!pc2_project(pc_of(curve), a, b, q, &p, foot)) return 0;
      // The piece is derived again from t, so polycurves number it the same way as cv2_parm_piece.
      if (parm) *parm = {p.t, trunc_piece(p.t)};
      return 1;
    }
    default:
      return 0;
  }
}

// --- arc queries -----------------------------------------------------------------------------

int cv2_arc_centre(const CURVE2* curve, PT2* c) {
  if (!is_arc(curve)) return 0;
  // Fetched into a local so that c keeps its value when the arc has no centre.
  PT2 ctr;
  if (!arc2_centre(arc_of(curve), &ctr)) return 0;
  *c = ctr;
  return 1;
}

int cv2_arc_radius(const CURVE2* curve, double* r) {
  if (!is_arc(curve)) return 0;
  *r = arc2_radius_pc(arc_of(curve));
  return 1;
}

int cv2_arc_dir(const CURVE2* curve, int* dir) {
  if (!is_arc(curve)) return 0;
  *dir = arc2_dir(arc_of(curve));
  return 1;
}

int cv2_arc_start_angle(CURVE2* curve, double* a) {
  if (!is_arc(curve)) return 0;
  // Writes to the curve: a start beyond 2 is pulled back to 2 in the record itself. This is why
  // the function and cv2_arc_info need a non-const curve.
  if (curve->start.t > 2) curve->start.t = 2;
  PT2 ctr, p;
  if (!arc2_centre(arc_of(curve), &ctr)) return 0;
  arc2_eval_ext(arc_of(curve), curve->start.t, &p, nullptr);
  *a = geo_angle(p.y - ctr.y, p.x - ctr.x);
  return 1;
}

int cv2_arc_sweep(const CURVE2* curve, double* s) {
  if (!is_arc(curve)) return 0;
  const double v = arc2_sweep_pc(arc_of(curve), curve->start.t, curve->end.t);
  if (!std::isfinite(v)) return 0;  // a non-finite range or arc
  *s = v;
  return 1;
}

// Fills all requested outputs or none: values gather in locals and are stored once every query has
// succeeded. A null output skips its query along with that query's failure, so an arc without a
// centre can still report its radius.
int cv2_arc_info(CURVE2* curve, PT2* centre, double* radius, double* start_angle, double* sweep,
                 int* dir) {
  if (!is_arc(curve)) return 0;
  PT2 c = {0, 0};
  double r = 0, a = 0, s = 0;
  int d = 0;
  if (centre && !cv2_arc_centre(curve, &c)) return 0;
  if (radius && !cv2_arc_radius(curve, &r)) return 0;
  if (start_angle && !cv2_arc_start_angle(curve, &a)) return 0;
  if (sweep && !cv2_arc_sweep(curve, &s)) return 0;
  if (dir && !cv2_arc_dir(curve, &d)) return 0;
  if (centre) *centre = c;
  if (radius) *radius = r;
  if (start_angle) *start_angle = a;
  if (sweep) *sweep = s;
  if (dir) *dir = d;
  return 1;
}

int cv2_vertex_count(const CURVE2* curve) {
  if (!curve || curve->type != CRV_POLYCURVE || !curve->geometry) return 0;
  return pc2_vertex_count(pc_of(curve));
}

// --- transforms ------------------------------------------------------------------------------

void cv2_translate(CURVE2* curve, const PT2* v) {
  if (!curve || !curve->geometry) return;
  switch (curve->type) {
    case CRV_LINE:
      // Source and destination are the same record; ln2_translate computes both ends before
      // storing either.
      ln2_translate(line_of(curve), v, line_of(curve));
      break;
    case CRV_ARC:
      arc2_translate(arc_of(curve), v, arc_of(curve));
      break;
    case CRV_POLYCURVE:
      pc2_translate(pc_of(curve), v);
      break;
    default:
      return;
  }
  cv2_update_box(curve);
}

// c and s are the cosine and sine of the angle. The box is rebuilt from the turned geometry, since
// turning the old box would not give a tight axis-aligned one.
void cv2_rotate(CURVE2* curve, const PT2* centre, double c, double s) {
  if (!curve || !curve->geometry) return;
  switch (curve->type) {
    case CRV_LINE:
      ln2_rotate(line_of(curve), centre, c, s, line_of(curve));
      break;
    case CRV_ARC:
      arc2_rotate(arc_of(curve), centre, c, s, arc_of(curve));
      break;
    case CRV_POLYCURVE:
      pc2_rotate(pc_of(curve), centre, c, s);
      break;
    default:
      return;
  }
  cv2_update_box(curve);
}

namespace {

// Reverses an arc curve. A range within [0, 1] maps to [1 - b, 1 - a]; a range on the
// complement [a, b] with a >= 1 maps to [3 - b, 3 - a]; the full circle stays [0, 2] from the
// same start point. A range that runs from the arc onto its complement is first rebuilt as
// one arc over [0, 1].
void reverse_arc(CURVE2* curve) {
  ARC2* arc = arc_of(curve);
  double a = curve->start.t, b = curve->end.t;
  // The bulge is the tangent of a quarter of the sweep, so for small values 4 * bulge is the sweep
  // in radians. A straight arc is mirrored like a line over any range, which also keeps a
  // near-zero bulge away from the division 1 / bulge below.
  bool straight = std::fabs(4 * arc->bulge) <= g_geo_tol;
  if (straight || b <= 1 + g_geo_tol) {
    arc2_reverse_to(arc, arc);
    // Old parameter t becomes 1 - t, and the ends swap to keep start before end: [0.25, 1] becomes
    // [0, 0.75].
    curve->start.t = 1 - b;
    curve->end.t = 1 - a;
    return;
  }
  if (std::fabs(a) <= g_geo_tol && std::fabs(b - 2) <= g_geo_tol) {
    // The reversed complement starts at p0, so the circle keeps its start point.
    arc2_complement_to(arc, arc);
    arc2_reverse_to(arc, arc);
    return;
  }
  if (a >= 1 - g_geo_tol) {
    arc2_reverse_to(arc, arc);
    // Reversing the stored arc also reverses its complement, so t in [1, 2] becomes 3 - t: [1.25,
    // 1.5] becomes [1.5, 1.75]. The pieces are derived again from the new values.
    curve->start.t = 3 - b;
    curve->end.t = 3 - a;
    cv2_parm_trunc(&curve->start);
    cv2_parm_trunc(&curve->end);
    return;
  }
  // From a on the arc over p1 to b - 1 on the complement: one arc of the summed sweep.
  double sweep = 4 * std::atan(arc2_sub_bulge(arc->bulge, a, 1)) +
                 4 * std::atan(arc2_sub_bulge(1 / arc->bulge, 0, b - 1));
  // Both end points are taken from the old arc, because arc2_set below overwrites it in place.
  PT2 q0, q1;
  arc2_eval_ext(arc, a, &q0, nullptr);
  arc2_eval_ext(arc, b, &q1, nullptr);
  int flag = arc->point_circle;
  // The ends are swapped and the bulge negated, which runs the joined arc backwards. For bulge 1
  // over [0.5, 1.5], two quarter turns sum to pi, and the new bulge is -tan(pi / 4) = -1. The flag
  // is saved and put back around the rebuild.
  arc2_set(&q1, &q0, -std::tan(sweep / 4), arc);
  arc->point_circle = flag;
  curve->start = {0.0, 0};
  curve->end = {1.0, 0};
}

}  // namespace

// Works in place and returns the same pointer. The box is not recomputed because the reversed
// curve covers the same points. Types other than line and arc come back unchanged.
CURVE2* cv2_reverse(CURVE2* curve) {
  if (!curve || !curve->geometry) return curve;
  geo_note_edit();
  if (curve->type == CRV_LINE) {
    ln2_reverse(line_of(curve), line_of(curve));
    double a = curve->start.t, b = curve->end.t;
    // The point at old t is now at 1 - t, so [0.2, 1] becomes [0, 0.8]. Both old ends are read
    // first, as each new end depends on the other.
    curve->start.t = 1 - b;
    curve->end.t = 1 - a;
  } else if (curve->type == CRV_ARC) {
    reverse_arc(curve);
  }
  return curve;
}

// --- LINE2 -----------------------------------------------------------------------------------

LINE2* ln2_alloc() {
  return static_cast<LINE2*>(geo_cache_alloc(&g_ln2_cache));
}

void ln2_free(LINE2* line) {
  if (line) geo_cache_free(line, &g_ln2_cache, nullptr);
}

LINE2* ln2_new(const PT2* p0, const PT2* p1) {
  LINE2* l = ln2_alloc();
  if (l) ln2_set(p0, p1, l);
  return l;
}

LINE2* ln2_dup(const LINE2* line) {
  return ln2_new(&line->p0, &line->p1);
}

void ln2_set(const PT2* p0, const PT2* p1, LINE2* out) {
  // Both points are copied before either is stored, so out may be the line they come from. Without
  // this, ln2_reverse in place would overwrite p0 and then read it back as p1.
  PT2 a = *p0, b = *p1;
  out->p0 = a;
  out->p1 = b;
}

void ln2_copy(const LINE2* src, LINE2* dst) {
  ln2_set(&src->p0, &src->p1, dst);
}

void ln2_reverse(const LINE2* src, LINE2* dst) {
  ln2_set(&src->p1, &src->p0, dst);
}

void ln2_eval_derivs(const LINE2* line, double t, int n, PT2* out) {
  if (n < 0) return;
  PT2 p0 = line->p0, p1 = line->p1;
  // This weighted form gives p0 at t = 0 and p1 at t = 1 without rounding; p0 + t * (p1 - p0)
  // could miss p1 slightly. The first derivative is the full chord, not a unit vector.
  out[0] = {(1 - t) * p0.x + t * p1.x, (1 - t) * p0.y + t * p1.y};
  if (n >= 1) out[1] = {p1.x - p0.x, p1.y - p0.y};
  for (int i = 2; i <= n; ++i) out[i] = {0, 0};
}

void ln2_eval_tan(const LINE2* line, double t, PT2* pt, PT2* tangent) {
  PT2 d[2];
  ln2_eval_derivs(line, t, 1, d);
  if (pt) *pt = d[0];
  if (tangent) *tangent = d[1];
}

// Returns the parameter on the unbounded line, without clamping. From (0, 0) to (4, 0), the point
// (6, 3) gives t = 24 / 16 = 1.5 and foot (6, 0).
double ln2_project(const LINE2* line, const PT2* q, PT2* foot) {
  PT2 d, e;
  pt2_sub(&line->p1, &line->p0, &d);
  pt2_sub(q, &line->p0, &e);
  // A chord within the length tolerance in both coordinates keeps t = 0, so the foot is p0 and no
  // division by a vanishing length takes place.
  double t = 0;
  if (std::fabs(d.x) > g_geo_len_tol || std::fabs(d.y) > g_geo_len_tol)
    t = pt2_dot(&e, &d) / pt2_dot(&d, &d);
  if (foot) *foot = {line->p0.x + t * d.x, line->p0.y + t * d.y};
  return t;
}

int ln2_offset(const LINE2* src, double d, LINE2* dst) {
  PT2 v, u;
  pt2_sub(&src->p1, &src->p0, &v);
  if (!pt2_unit(&v, &u)) return 0;
  // Positive d shifts to the right of the direction of travel: for direction (1, 0) and d = 2 the
  // shift is (0, -2). Without a unit direction the function has already returned 0 and dst is
  // unwritten.
  PT2 n = {d * u.y, -d * u.x}, a, b;
  pt2_add(&src->p0, &n, &a);
  pt2_add(&src->p1, &n, &b);
  ln2_set(&a, &b, dst);
  return 1;
}

// Length is proportional to the parameter on a line; the result is negative when b < a.
double ln2_length(const LINE2* line, double a, double b) {
  return pt2_dist(&line->p0, &line->p1) * (b - a);
}

void ln2_box(const LINE2* line, double a, double b, BOX2* box) {
  PT2 p, q;
  // Each coordinate is linear in t, so the two end points bound the whole piece, and a and b may
  // come in either order.
  ln2_eval_derivs(line, a, 0, &p);
  ln2_eval_derivs(line, b, 0, &q);
  box2_from_pt(box, &p);
  box2_extend(box, &q);
}

void ln2_translate(const LINE2* src, const PT2* v, LINE2* dst) {
  PT2 a, b;
  pt2_add(&src->p0, v, &a);
  pt2_add(&src->p1, v, &b);
  ln2_set(&a, &b, dst);
}

void ln2_rotate(const LINE2* src, const PT2* centre, double c, double s, LINE2* dst) {
  PT2 a, b;
  pt2_rotate_about_cs(&src->p0, centre, c, s, &a);
  pt2_rotate_about_cs(&src->p1, centre, c, s, &b);
  ln2_set(&a, &b, dst);
}

// --- CORNER2 ---------------------------------------------------------------------------------

CORNER2* cnr2_new(const PT2* point, const PT2* tangent_in, const PT2* tangent_out) {
  auto* k = static_cast<CORNER2*>(geo_malloc(sizeof(CORNER2)));
  if (k) *k = {*point, *tangent_in, *tangent_out};
  return k;
}

int cnr2_eval_derivs(const CORNER2* corner, double t, int n, PT2* out) {
  if (n < 0) return 0;
  // Stored before t is examined: cnr2_eval_tan relies on the point being there even when the
  // tangent lookup fails.
  out[0] = corner->point;
  if (n == 0) return 1;
  // A tangent exists at the two ends alone, matched within the parameter tolerance; t = 0.5 with n
  // >= 1 returns 0.
  if (std::fabs(t) <= g_geo_tol)
    out[1] = corner->tangent_in;
  else if (std::fabs(t - 1) <= g_geo_tol)
    out[1] = corner->tangent_out;
  else
    return 0;
  for (int i = 2; i <= n; ++i) out[i] = {0, 0};
  return 1;
}

int cnr2_eval_tan(const CORNER2* corner, double t, PT2* pt, PT2* tangent) {
  PT2 d[2];
  int ok = cnr2_eval_derivs(corner, t, 1, d);
  if (pt) *pt = d[0];
  if (ok && tangent) *tangent = d[1];
  return ok;
}

int cnr2_offset(const CORNER2* corner, double d, ARC2* arc_out) {
  // An offset within the length tolerance would give an arc of no usable radius, so it is reported
  // as no arc.
  if (std::fabs(d) <= g_geo_len_tol) return 0;
  ARC2 a;
  if (!arc2_round_corner(&corner->point, d, &corner->tangent_in, &corner->tangent_out, &a))
    return 0;
  // The flag is cleared in the local before the copy, so arc_out changes just once, on success.
  a.point_circle = 0;
  *arc_out = a;
  return 1;
}
