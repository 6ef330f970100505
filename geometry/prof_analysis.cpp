// Profile analysis: side tests, orientation and area, closest points, re-starting and
// splitting closed profiles, interior points and near-point search.
#include "geometry/prof_analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "geometry/box_tree.h"
#include "geometry/elem.h"
#include "geometry/isect.h"
#include "geometry/prof_closest.h"
#include "geometry/prof_probe.h"

namespace {

PROF_ELEM* elem_of(const DML_NODE* n) {
  return static_cast<PROF_ELEM*>(n->record);
}

// Directional rays tried after an ambiguous +x ray before the winding test decides.
constexpr int RAY_RETRIES = 10;

int ends_meet(const PROFILE* p) {
  PT2 a, b;
  return prof_start_point(p, &a) && prof_end_point(p, &b) && pt2_coincide(&a, &b);
}

}  // namespace

// --- element terms -----------------------------------------------------------------------------

double prof_elem_area_term(const PROF_ELEM* e, const PT2* ref) {
  if (!e || !e->curve || !e->curve->geometry) return 0;
  double a = cv2_area_term(e->curve, ref);
  return e->direction == -1 ? -a : a;
}

int prof_elem_project(const PROF_ELEM* e, const PT2* pt, CURVE_PARM* parm, PT2* foot) {
  if (!e || !e->curve || !e->curve->geometry) return 0;
  return cv2_project(e->curve, pt, parm, foot);
}

// --- orientation and area ----------------------------------------------------------------------

double prof_area(const PROFILE* p) {
  if (!p || !p->elements || !p->elements->first) return 0;
  PT2 ref;
  box2_centre(&p->box, &ref);
  double area = 0;
  for (DML_NODE* n = p->elements->first; n; n = n->next)
    area += prof_elem_area_term(elem_of(n), &ref);
  return area;
}

double reg_area(const DML_LIST* profiles) {
  double area = 0;
  if (profiles)
    for (DML_NODE* n = profiles->first; n; n = n->next)
      area += prof_area(static_cast<PROFILE*>(n->record));
  return area;
}

int prof_orientation(const PROFILE* p) {
  if (!ends_meet(p)) return ORIENT_NONE;
  double a = prof_area(p);
  if (std::fabs(a) <= g_geo_len_tol) return ORIENT_NONE;
  return a > 0 ? ORIENT_CCW : ORIENT_CW;
}

// --- closest points ------------------------------------------------------------------------------

int prof_closest(const PROFILE* p, const PT2* pt, int with_ends, PROF_POS* pos, PT2* foot) {
  if (!p || !p->elements || !pt) return 0;
  prof_detail::Closest best;
  for (DML_NODE* n = p->elements->first; n; n = n->next) best.visit(elem_of(n), pt, with_ends);
  return best.write(pos, foot);
}

int prof_closest_flagged(const PROFILE* p, const PT2* pt, int mask, int with_ends, PROF_POS* pos,
                         PT2* foot) {
  if (!p || !p->elements || !pt) return 0;
  prof_detail::Closest best;
  for (DML_NODE* n = p->elements->first; n; n = n->next)
    if (elem_of(n)->flags & mask) best.visit(elem_of(n), pt, with_ends);
  return best.write(pos, foot);
}

DML_NODE* prof_list_closest(const DML_LIST* profiles, const PT2* pt, int with_ends, PROF_POS* pos,
                            PT2* foot) {
  if (!profiles || !pt) return nullptr;
  DML_NODE* best = nullptr;
  double best_d = 0;
  for (DML_NODE* n = profiles->first; n; n = n->next) {
    PROF_POS q;
    PT2 f;
    if (!prof_closest(static_cast<PROFILE*>(n->record), pt, with_ends, &q, &f)) continue;
    double d = pt2_dist(pt, &f);
    if (best && d >= best_d) continue;
    best = n;
    best_d = d;
    if (pos) *pos = q;
    if (foot) *foot = f;
  }
  return best;
}

PROFILE* reg_closest(const REGION* r, const PT2* pt, int with_ends, PROF_POS* pos, PT2* foot) {
  if (!r) return nullptr;
  return static_cast<PROFILE*>(
      dml_record(prof_list_closest(r->profiles, pt, with_ends, pos, foot)));
}

// --- side tests ----------------------------------------------------------------------------------
//
// Ray parity: the +x ray with box pre-screens; when it is ambiguous, rays in the directions
// of the retry sweeps (pi/2, pi, 3pi/2, then at 0.51 times the spacing); after RAY_RETRIES
// of them the point is decided exactly: "on" within the length tolerance of the boundary,
// otherwise by the parity of the winding number (equal to the parity of any ray's count).

int prof_elem_ray_count(const PROF_ELEM* e, const PT2* pt) {
  if (!e || !e->curve || !e->curve->geometry) return 0;
  const BOX2& b = e->curve->box;
  if (pt->x - g_geo_len_tol > b.xmax || pt->y - g_geo_len_tol > b.ymax ||
      pt->y + g_geo_len_tol < b.ymin)
    return 0;
  const CURVE2* c = e->curve;
  if (c->type == CRV_LINE)
    return ln2_ray_crossings(static_cast<const LINE2*>(c->geometry), c->start.t, c->end.t, pt, 1);
  if (c->type == CRV_ARC)
    return arc2_ray_crossings_ext(static_cast<const ARC2*>(c->geometry), c->start.t, c->end.t, pt,
                                  1);
  return 0;
}

int prof_elem_ray_count_dir(const PROF_ELEM* e, const PT2* pt, double c, double s) {
  if (!e || !e->curve || !e->curve->geometry) return 0;
  return cv2_ray_crossings(e->curve, pt, c, s, 1);
}

namespace {

// The profile's box grown by the length tolerance misses the +x ray from pt.
bool ray_misses_box(const PROFILE* p, const PT2* pt) {
  return pt->x - g_geo_len_tol > p->box.xmax || pt->y - g_geo_len_tol > p->box.ymax ||
         pt->y + g_geo_len_tol < p->box.ymin;
}

// Crossings of one ray (dir null: +x with pre-screens) with the profiles; stops at the
// first negative element count.
int ray_count(const PROFILE* const* ps, int np, const PT2* pt, const PT2* dir) {
  int n = 0;
  for (int i = 0; i < np; ++i) {
    const PROFILE* p = ps[i];
    if (!p->elements || (!dir && ray_misses_box(p, pt))) continue;
    for (DML_NODE* d = p->elements->first; d; d = d->next) {
      const PROF_ELEM* e = elem_of(d);
      int k = dir ? prof_elem_ray_count_dir(e, pt, dir->x, dir->y) : prof_elem_ray_count(e, pt);
      if (k < 0) return k;
      n += k;
    }
  }
  return n;
}

// Signed angle swept about pt by the element in profile direction.
double elem_winding_angle(const PROF_ELEM* e, const PT2* pt) {
  PT2 p, q;
  if (!prof_elem_start(e, &p) || !prof_elem_end(e, &q)) return 0;
  PT2 u = {p.x - pt->x, p.y - pt->y}, v = {q.x - pt->x, q.y - pt->y};
  double chord = std::atan2(pt2_cross(&u, &v), pt2_dot(&u, &v));
  const CURVE2* c = e->curve;
  if (c->type != CRV_ARC) return chord;
  const ARC2* arc = static_cast<const ARC2*>(c->geometry);
  PT2 centre;
  if (arc->point_circle || !arc2_centre(arc, &centre)) return chord;
  double r = arc2_radius(arc);
  double sweep = arc2_sweep(arc, c->start.t, c->end.t);
  int turn = (arc->bulge > 0 ? 1 : -1) * (e->direction == -1 ? -1 : 1);
  // Outside the circle the arc sweeps the chord's angle. Inside it, the direction to a
  // point running along the circle turns monotonically in the arc's sense, so the angle is
  // the chord's taken the arc's way round; this also settles a point on the chord, where
  // the chord's own angle is +-pi by the sign of a zero.
  PT2 w = {pt->x - centre.x, pt->y - centre.y};
  if (pt2_length(&w) >= r) return chord;
  if (sweep >= GEO_TWO_PI - g_geo_tol) return turn * GEO_TWO_PI;
  if (turn > 0 && chord <= 0) return chord + GEO_TWO_PI;
  if (turn < 0 && chord >= 0) return chord - GEO_TWO_PI;
  return chord;
}

double profile_winding_angle(const PROFILE* p, const PT2* pt) {
  double sum = 0;
  if (!p->elements) return 0;
  for (DML_NODE* d = p->elements->first; d; d = d->next) sum += elem_winding_angle(elem_of(d), pt);
  PT2 s, f;
  if (prof_start_point(p, &s) && prof_end_point(p, &f) && !pt2_coincide(&s, &f)) {
    PT2 u = {f.x - pt->x, f.y - pt->y}, v = {s.x - pt->x, s.y - pt->y};
    sum += std::atan2(pt2_cross(&u, &v), pt2_dot(&u, &v));
  }
  return sum;
}

// Exact decision off the boundary: a count of the parity of the winding numbers.
int exact_count(const PROFILE* const* ps, int np, const PT2* pt) {
  long total = 0;
  for (int i = 0; i < np; ++i) total += std::lround(profile_winding_angle(ps[i], pt) / GEO_TWO_PI);
  return static_cast<int>(total & 1);
}

// pt lies within the length tolerance of one of the profiles.
bool on_boundary(const PROFILE* const* ps, int np, const PT2* pt) {
  for (int i = 0; i < np; ++i) {
    PT2 foot;
    if (prof_closest(ps[i], pt, 1, nullptr, &foot) && pt2_dist(pt, &foot) <= g_geo_len_tol)
      return true;
  }
  return false;
}

// The retries after an ambiguous +x ray from a point off the boundary: rays in the
// directions of the retry sweeps, each counted by count_dir(dir) as ray_count counts it,
// then the exact count.
template <class CountDir>
int retry_count(const PROFILE* const* ps, int np, const PT2* pt, CountDir&& count_dir) {
  int tries = 0;
  for (double step = GEO_HALF_PI; step > g_geo_tol; step *= 0.51) {
    for (double angle = step; angle < GEO_TWO_PI - g_geo_tol; angle += step) {
      if (tries++ == RAY_RETRIES) return exact_count(ps, np, pt);
      const PT2 dir = {std::cos(angle), std::sin(angle)};
      const int n = count_dir(dir);
      if (n >= 0 || n == RAY_ON_ELEMENT) return n;
    }
  }
  return RAY_AMBIGUOUS;
}

// Crossing count of pt over the profiles: >= 0, or RAY_ON_ELEMENT. An ambiguous ray means
// pt is level with an element end or close to one, where a point on the boundary can
// escape the crossing routines' own test: the boundary is asked first.
int parity_count(const PROFILE* const* ps, int np, const PT2* pt) {
  int n = ray_count(ps, np, pt, nullptr);
  if (n >= 0 || n == RAY_ON_ELEMENT) return n;
  if (on_boundary(ps, np, pt)) return RAY_ON_ELEMENT;
  return retry_count(ps, np, pt, [&](const PT2& dir) { return ray_count(ps, np, pt, &dir); });
}

// Orientation without arc area terms where the polygon of the element ends clearly
// dominates: the shoelace area of the ends plus, as slack, the largest area each arc's
// circular segment can have (within the chord-by-sagitta rectangle for a minor arc, within
// its circle for a major one). A trimmed line or arc (range within [0, 1]) takes the ends
// the exact area term uses.
struct OrientSum {
  PT2 ref;
  double poly = 0, slack = 0;
  bool exact_needed = false;

  explicit OrientSum(const PROFILE* p) { box2_centre(&p->box, &ref); }

  void add(const PROF_ELEM* e) {
    const CURVE2* c = e->curve;
    if (!c || !c->geometry) {
      exact_needed = true;
      return;
    }
    const double ta = c->start.t, tc = c->end.t;
    const bool full = ta == 0 && tc == 1;
    double t;
    if (c->type == CRV_LINE) {
      const LINE2* l = static_cast<const LINE2*>(c->geometry);
      t = chord_term(l->p0, l->p1);
      if (!full) t *= tc - ta;  // the sub-segment's triangle, as ln2_area_term has it
    } else if (c->type == CRV_ARC) {
      const ARC2* arc = static_cast<const ARC2*>(c->geometry);
      ARC2 sub;
      if (!full) {
        if (!(ta >= 0 && ta <= tc && tc <= 1) || std::fabs(arc->bulge) <= g_geo_tol ||
            !arc2_sub(arc, ta, tc, &sub)) {
          exact_needed = true;
          return;
        }
      }
      if (arc->point_circle) {
        exact_needed = true;
        return;
      }
      const PT2& a = full ? arc->p0 : sub.p0;
      const PT2& b = full ? arc->p1 : sub.p1;
      double dx = b.x - a.x, dy = b.y - a.y, chord2 = dx * dx + dy * dy,
             g = std::fabs(full ? arc->bulge : sub.bulge);
      slack += g <= 1 ? chord2 * g / 2 : GEO_PI * chord2 * (1 + g * g) * (1 + g * g) / (16 * g * g);
      t = chord_term(a, b);
    } else {
      exact_needed = true;
      return;
    }
    poly += e->direction == -1 ? -t : t;
  }

  double chord_term(const PT2& a, const PT2& b) const {
    return (a.x - ref.x) * (b.y - ref.y) - (a.y - ref.y) * (b.x - ref.x);
  }

  // The orientation, or -1 when the exact area must decide.
  int result() const {
    if (exact_needed) return -1;
    double area = poly / 2;
    double margin = slack + g_geo_len_tol + 1e-12 * (std::fabs(area) + slack);
    if (std::fabs(area) > margin) return area > 0 ? ORIENT_CCW : ORIENT_CW;
    return -1;
  }
};

int fast_orientation(const PROFILE* p) {
  if (!ends_meet(p)) return ORIENT_NONE;
  OrientSum sum(p);
  for (DML_NODE* n = p->elements->first; n; n = n->next) sum.add(elem_of(n));
  int o = sum.result();
  return o >= 0 ? o : prof_orientation(p);
}

// The +x ray count over the profiles with the first profile's orientation from the same
// pass (OrientSum's test, written out with locals for speed); falls back to the separate
// tests when the ray is ambiguous.
int count_with_orientation(const PROFILE* const* ps, int np, const PT2* pt, int* orient) {
  *orient = ORIENT_NONE;
  if (np < 1) return 0;
  const PROFILE* first = ps[0];
  PT2 ref;
  box2_centre(&first->box, &ref);
  const double x_lo = pt->x - g_geo_len_tol, y_lo = pt->y - g_geo_len_tol,
               y_hi = pt->y + g_geo_len_tol;
  double poly = 0, slack = 0;
  bool exact = false, ambiguous = false;
  int n = 0;
  for (int i = 0; i < np; ++i) {
    const PROFILE* p = ps[i];
    if (!p->elements) continue;
    bool screen = ray_misses_box(p, pt);
    if (screen && i > 0) continue;
    for (DML_NODE* d = p->elements->first; d; d = d->next) {
      const PROF_ELEM* e = elem_of(d);
      const CURVE2* c = e->curve;
      if (!c || !c->geometry) {
        exact = true;
        continue;
      }
      if (i == 0) {
        double ax, ay, bx, by;
        bool full = c->start.t == 0 && c->end.t == 1;
        if (c->type == CRV_LINE && full) {
          const LINE2* l = static_cast<const LINE2*>(c->geometry);
          ax = l->p0.x, ay = l->p0.y, bx = l->p1.x, by = l->p1.y;
        } else if (c->type == CRV_ARC && full &&
                   !static_cast<const ARC2*>(c->geometry)->point_circle) {
          const ARC2* arc = static_cast<const ARC2*>(c->geometry);
          ax = arc->p0.x, ay = arc->p0.y, bx = arc->p1.x, by = arc->p1.y;
          double dx = bx - ax, dy = by - ay, chord2 = dx * dx + dy * dy, g = std::fabs(arc->bulge);
          slack +=
              g <= 1 ? chord2 * g / 2 : GEO_PI * chord2 * (1 + g * g) * (1 + g * g) / (16 * g * g);
        } else {
          exact = true;
          ax = ay = bx = by = 0;
        }
        double t = (ax - ref.x) * (by - ref.y) - (ay - ref.y) * (bx - ref.x);
        poly += e->direction == -1 ? -t : t;
      }
      if (screen || ambiguous) continue;
      const BOX2& bb = c->box;
      if (x_lo > bb.xmax || y_lo > bb.ymax || y_hi < bb.ymin) continue;
      int k = prof_elem_ray_count(e, pt);
      if (k < 0) {
        if (k == RAY_ON_ELEMENT) return k;
        ambiguous = true;
        continue;
      }
      n += k;
    }
  }
  *orient = -1;
  if (!exact) {
    double area = poly / 2;
    double margin = slack + g_geo_len_tol + 1e-12 * (std::fabs(area) + slack);
    if (std::fabs(area) > margin) *orient = area > 0 ? ORIENT_CCW : ORIENT_CW;
  }
  if (*orient >= 0 && !ends_meet(first)) *orient = ORIENT_NONE;
  if (*orient < 0) *orient = fast_orientation(first);
  return ambiguous ? parity_count(ps, np, pt) : n;
}

int side_of_count(int n, int ccw) {
  if (n == RAY_ON_ELEMENT) return SIDE_ON;
  if (n < 0) return SIDE_UNDECIDED;
  return ((n & 1) != 0) == (ccw != 0) ? SIDE_LEFT : SIDE_RIGHT;
}

// Side at the closest point of the profiles (open boundaries); -1 without a closest point.
int side_at_closest(const DML_LIST* profiles, const PROFILE* single, const PT2* pt) {
  PROF_POS pos;
  PT2 foot, t;
  int found = single ? prof_closest(single, pt, 1, &pos, &foot)
                     : prof_list_closest(profiles, pt, 1, &pos, &foot) != nullptr;
  if (!found) return -1;
  if (pt2_coincide(pt, &foot)) return SIDE_ON;
  if (!prof_elem_tangent(pos.element, &pos.parm, &t)) return -1;
  return (pt->x - foot.x) * t.y - (pt->y - foot.y) * t.x > 0 ? SIDE_RIGHT : SIDE_LEFT;
}

// Profiles of a region as an array (small regions on the stack).
struct ProfileArray {
  const PROFILE* small[16] = {};
  const PROFILE** v = small;
  int n = 0;
  explicit ProfileArray(const DML_LIST* l) {
    int count = dml_count(l);
    if (count > 16) v = static_cast<const PROFILE**>(geo_malloc(sizeof(PROFILE*) * count));
    if (!v) return;
    for (DML_NODE* d = l ? l->first : nullptr; d; d = d->next)
      v[n++] = static_cast<PROFILE*>(d->record);
  }
  ~ProfileArray() {
    if (v != small) geo_free(v);
  }
  ProfileArray(const ProfileArray&) = delete;
  ProfileArray& operator=(const ProfileArray&) = delete;
};

}  // namespace

int reg_inside(const REGION* r, const PT2* pt) {
  if (!r || !pt) return SIDE_UNDECIDED;
  ProfileArray ps(r->profiles);
  if (!ps.v) return SIDE_UNDECIDED;
  int n = parity_count(ps.v, ps.n, pt);
  if (n == RAY_ON_ELEMENT) return SIDE_ON;
  if (n < 0) return SIDE_UNDECIDED;
  return (n & 1) ? 0 : 1;
}

int reg_list_inside(const DML_LIST* regions, const PT2* pt) {
  if (!regions) return 1;
  for (DML_NODE* n = regions->first; n; n = n->next) {
    int s = reg_inside(static_cast<REGION*>(n->record), pt);
    if (s == 0 || s == 2) return s;
  }
  return 1;
}

int prof_inside(const PROFILE* p, const PT2* pt) {
  if (!p || !pt) return SIDE_UNDECIDED;
  const PROFILE* one[1] = {p};
  int orient;
  int n = count_with_orientation(one, 1, pt, &orient);
  if (n < 0) return side_of_count(n, 0);
  return side_of_count(n, orient == ORIENT_CCW);
}

int prof_crossing_parity(const PROFILE* p, const PT2* pt) {
  if (!p || !pt) return SIDE_UNDECIDED;
  const PROFILE* one[1] = {p};
  int n = parity_count(one, 1, pt);
  if (n == RAY_ON_ELEMENT) return SIDE_ON;
  if (n < 0) return SIDE_UNDECIDED;
  return n & 1;
}

int prof_point_side(const PROFILE* p, const PT2* pt) {
  if (!p || !pt) return 0;
  if (ends_meet(p)) return prof_inside(p, pt);
  int s = side_at_closest(nullptr, p, pt);
  return s < 0 ? 0 : s;
}

namespace {

// reg_point_side by walking every element.
int walk_point_side(const REGION* r, const PT2* pt) {
  const PROFILE* outer = static_cast<const PROFILE*>(dml_first_record(r->profiles));
  if (!outer) return SIDE_UNDECIDED;
  if (!ends_meet(outer)) {
    int s = side_at_closest(r->profiles, nullptr, pt);
    return s < 0 ? SIDE_UNDECIDED : s;
  }
  ProfileArray ps(r->profiles);
  if (!ps.v) return SIDE_UNDECIDED;
  int orient;
  int n = count_with_orientation(ps.v, ps.n, pt, &orient);
  if (n == RAY_ON_ELEMENT) return SIDE_ON;
  if (n < 0) return SIDE_UNDECIDED;
  int s = (n & 1) ? 0 : 1;
  return orient == ORIENT_CW ? 1 - s : s;
}

// A line or an arc as the index keeps it: a copy of what prof_elem_ray_count reads.
struct SideElem {
  BOX2 box;
  double t0, t1;
  int type;     // CRV_LINE or CRV_ARC
  int profile;  // the walk counts a profile's elements only when the ray meets its box
  union {
    LINE2 line;
    ARC2 arc;
  };
};

// The region's profile lists as they stood when an index was built.
struct ProfileMark {
  const PROFILE* p;
  const DML_LIST* elements;
  const DML_NODE* first;
  const DML_NODE* last;
  int count;
};

// Queries of one region, with no edit between them, after which reg_point_side builds its
// index: a little more than the build costs in walks of the plate (about 12), so a short run
// of queries never pays more than about twice the walks.
constexpr int QUERIES_BEFORE_INDEX = 16;

}  // namespace

// Items in strips of equal width along one axis: strip k holds, in item order, the items
// whose span reaches into it (an item spanning -inf..inf: every strip).
struct Bands {
  std::vector<int> start{0, 0};  // strip k: items[start[k] .. start[k + 1])
  std::vector<int> items;
  double origin = 0, width = 1;
  int count = 1;

  int of(double v) const {
    const double k = std::floor((v - origin) / width);
    return k < 0 ? 0 : k >= count ? count - 1 : static_cast<int>(k);
  }
  // n items over [lo, hi], item i spanning [span_lo(i) - pad, span_hi(i) + pad] (never a
  // NaN): half as many strips as items (at most 4096), fewer while long spans would fill
  // them with more than eight entries an item.
  template <class Lo, class Hi>
  void fill(size_t n, double lo, double hi, double pad, Lo span_lo, Hi span_hi) {
    if (!n) return;
    auto span = [&](size_t i, int* a, int* b) {
      *a = of(span_lo(i) - pad);
      *b = of(span_hi(i) + pad);
    };
    int a, b;
    const size_t budget = 8 * n;
    for (count = static_cast<int>(std::clamp<size_t>(n / 2, 1, 4096));; count /= 2) {
      origin = lo - pad;
      width = (hi - lo + 2 * pad) / count;
      // One strip for a range of no width or not finite (no item with finite bounds): its
      // origin at 0, so that an item spanning -inf..inf is not placed by inf - inf.
      if (!(width > 0) || !std::isfinite(width) || !std::isfinite(origin)) {
        count = 1;
        width = 1;
        origin = 0;
      }
      size_t entries = 0;
      for (size_t i = 0; i < n; ++i) {
        span(i, &a, &b);
        entries += static_cast<size_t>(b - a + 1);
      }
      if (entries <= budget || count == 1) break;
    }
    start.assign(static_cast<size_t>(count) + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      span(i, &a, &b);
      for (int k = a; k <= b; ++k) ++start[static_cast<size_t>(k) + 1];
    }
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    items.resize(static_cast<size_t>(start.back()));
    std::vector<int> at(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i) {
      span(i, &a, &b);
      for (int k = a; k <= b; ++k) items[static_cast<size_t>(at[static_cast<size_t>(k)]++)] = static_cast<int>(i);
    }
  }
  template <class F>
  void each(int k, F f) const {
    for (int j = start[static_cast<size_t>(k)]; j < start[static_cast<size_t>(k) + 1]; ++j) f(items[static_cast<size_t>(j)]);
  }
};

// The bands hold, in profile order, the lines and arcs whose boxes (grown by the length
// tolerance) reach into them; the count over a band's elements is count_with_orientation's,
// whose box screens let through no element outside it. The elements are copies, so an
// index never reads the region's elements while it answers from its bands (nor while it
// settles an ambiguous ray away from the boundary).
struct REG_SIDE_INDEX {
  const REGION* region = nullptr;
  bool banded = false;  // else every query walks the region
  int orient = ORIENT_NONE;  // of the outer boundary, or of the one profile
  std::vector<const PROFILE*> profiles;
  std::vector<BOX2> boxes;  // of the profiles
  std::vector<SideElem> elems;
  std::vector<const PROF_ELEM*> sources;  // the element each copy was taken from
  // For rays off the +x direction, by element: a box no such ray meets the element outside
  // of (a line's own box, an arc's circle, each widened for the tolerances of the crossing
  // routines); an empty box when any ray may meet it.
  std::vector<BOX2> reach;
  std::vector<BOX2> other_boxes;  // of curves that are neither lines nor arcs
  double extent = 0;              // largest coordinate of the element boxes
  // Strips in x of the reaches, made for the first retry ray (an index is not asked from
  // two threads at once), and the box of the reaches that are not empty.
  mutable Bands columns;
  mutable bool has_columns = false;
  mutable std::vector<int> near_;  // of a settle (an index is not asked from two threads at once)
  BOX2 reach_box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  Bands bands;  // in y, of the element boxes
  // What the index was built from, for the region's own cache (fresh()).
  uint64_t edits = 0;
  double tol = 0, len_tol = 0;
  const DML_LIST* list = nullptr;
  std::vector<ProfileMark> marks;

  bool build(const REGION* r) {
    region = r;
    edits = g_geo_edits;
    tol = g_geo_tol;
    len_tol = g_geo_len_tol;
    list = r ? r->profiles : nullptr;
    std::vector<const PROFILE*> ps;
    for (DML_NODE* n = list ? list->first : nullptr; n; n = n->next) {
      const PROFILE* p = static_cast<const PROFILE*>(n->record);
      const DML_LIST* l = p ? p->elements : nullptr;
      marks.push_back({p, l, l ? l->first : nullptr, l ? l->last : nullptr, l ? l->count : 0});
      ps.push_back(p);
    }
    const PROFILE* outer = r ? static_cast<const PROFILE*>(dml_first_record(r->profiles)) : nullptr;
    if (!outer || !ends_meet(outer)) return true;
    if (!take_elements(ps)) return true;
    // The orientation as count_with_orientation finds it, from a point whose ray meets nothing.
    PT2 far{outer->box.xmax + 1, outer->box.ymax + 1};
    if (!std::isfinite(far.x) || !std::isfinite(far.y)) return true;
    count_with_orientation(profiles.data(), static_cast<int>(profiles.size()), &far, &orient);
    fill_bands();
    banded = true;
    return true;
  }
  // One profile, for its crossing parity and its side.
  bool build(const PROFILE* p) {
    if (!p || !take_elements({p})) return true;
    PT2 far{p->box.xmax + 1, p->box.ymax + 1};
    if (std::isfinite(far.x) && std::isfinite(far.y))
      count_with_orientation(profiles.data(), 1, &far, &orient);
    else
      orient = -1;
    fill_bands();
    banded = true;
    return true;
  }
  // Copies of the profiles' lines and arcs; false for a box that is not finite.
  bool take_elements(const std::vector<const PROFILE*>& ps) {
    size_t count = 0;
    for (const PROFILE* p : ps) count += static_cast<size_t>(dml_count(p->elements));
    elems.reserve(count);
    profiles.reserve(ps.size());
    for (const PROFILE* p : ps) {
      const int at = static_cast<int>(profiles.size());
      profiles.push_back(p);
      boxes.push_back(p->box);
      for (DML_NODE* d = p->elements ? p->elements->first : nullptr; d; d = d->next) {
        const CURVE2* c = elem_of(d)->curve;
        if (!c || !c->geometry) continue;
        if (c->type != CRV_LINE && c->type != CRV_ARC) {
          other_boxes.push_back(c->box);
          continue;
        }
        const BOX2& b = c->box;
        if (!std::isfinite(b.ymin) || !std::isfinite(b.ymax) || !std::isfinite(b.xmax)) return false;
        sources.push_back(elem_of(d));
        SideElem& e = elems.emplace_back();
        e.box = b;
        e.t0 = c->start.t;
        e.t1 = c->end.t;
        e.type = c->type;
        e.profile = at;
        if (c->type == CRV_LINE)
          e.line = *static_cast<const LINE2*>(c->geometry);
        else
          e.arc = *static_cast<const ARC2*>(c->geometry);
        reach.push_back(reach_of(e));
        if (reach.back().xmin <= reach.back().xmax) box2_union(&reach_box, &reach.back());
        for (double v : {b.xmin, b.xmax, b.ymin, b.ymax})
          if (std::isfinite(v)) extent = std::max(extent, std::fabs(v));
      }
    }
    return true;
  }
  // The reach of an element. A line's crossings are decided from the ends of its range
  // (or its own ends within the parameter tolerance of them). Every crossing, touch or
  // ambiguity of an arc stands for a point of its circle on the ray's line, save for the
  // solver's tolerances, which take a circle this far beside the line for touching it; the
  // range beyond 1 (the complement) is not bounded here.
  static BOX2 reach_of(const SideElem& e) {
    BOX2 b = e.box;
    double w = 0;
    if (e.type == CRV_LINE) {
      w = 2 * g_geo_tol * std::hypot(e.line.p1.x - e.line.p0.x, e.line.p1.y - e.line.p0.y);
    } else {
      PT2 c;
      if (e.arc.point_circle || e.t1 > 1 || !arc2_centre(&e.arc, &c)) return {1, 1, 0, 0};
      const double r = arc2_radius(&e.arc), f = 1 + e.arc.bulge * e.arc.bulge;
      const double chord = std::hypot(e.arc.p1.x - e.arc.p0.x, e.arc.p1.y - e.arc.p0.y);
      b = {c.x - r, c.y - r, c.x + r, c.y + r};
      w = 1e3 * g_geo_tol * (r + chord) * f * f;
    }
    b = {b.xmin - w, b.ymin - w, b.xmax + w, b.ymax + w};
    for (double v : {b.xmin, b.xmax, b.ymin, b.ymax})
      if (!std::isfinite(v)) return {1, 1, 0, 0};
    return b;
  }
  void fill_bands() {
    if (elems.empty()) return;
    double ylo = HUGE_VAL, yhi = -HUGE_VAL;
    for (const SideElem& e : elems) {
      ylo = std::min(ylo, e.box.ymin);
      yhi = std::max(yhi, e.box.ymax);
    }
    bands.fill(elems.size(), ylo, yhi, g_geo_len_tol, [&](size_t i) { return elems[i].box.ymin; },
               [&](size_t i) { return elems[i].box.ymax; });
  }
  // Nothing the index was built from has moved: no edit, the same tolerances, the same
  // profiles holding the same element lists (which catches list edits made without the
  // kernel's operations).
  bool fresh() const {
    if (edits != g_geo_edits || tol != g_geo_tol || len_tol != g_geo_len_tol) return false;
    if (region->profiles != list || dml_count(list) != static_cast<int>(marks.size())) return false;
    const ProfileMark* m = marks.data();
    for (const DML_NODE* n = list ? list->first : nullptr; n; n = n->next, ++m) {
      const PROFILE* p = static_cast<const PROFILE*>(n->record);
      if (p != m->p || (p && p->elements != m->elements)) return false;
      const DML_LIST* l = m->elements;
      if (l && (l->first != m->first || l->last != m->last || l->count != m->count)) return false;
    }
    return true;
  }
  // The +x ray's crossing count as parity_count has it over the profiles: >= 0,
  // RAY_ON_ELEMENT, or RAY_AMBIGUOUS. The point is finite.
  int count(const PT2* pt) const {
    if (elems.empty()) return 0;
    const double x_lo = pt->x - g_geo_len_tol, y_lo = pt->y - g_geo_len_tol,
                 y_hi = pt->y + g_geo_len_tol;
    int n = 0;
    const int b = bands.of(pt->y);
    for (int k = bands.start[static_cast<size_t>(b)]; k < bands.start[static_cast<size_t>(b) + 1]; ++k) {
      const SideElem& e = elems[static_cast<size_t>(bands.items[static_cast<size_t>(k)])];
      if (x_lo > e.box.xmax || y_lo > e.box.ymax || y_hi < e.box.ymin) continue;
      const BOX2& pb = boxes[static_cast<size_t>(e.profile)];
      if (x_lo > pb.xmax || y_lo > pb.ymax || y_hi < pb.ymin) continue;
      const int c = e.type == CRV_LINE ? ln2_ray_crossings(&e.line, e.t0, e.t1, pt, 1)
                                       : arc2_ray_crossings_ext(&e.arc, e.t0, e.t1, pt, 1);
      if (c == RAY_ON_ELEMENT) return c;
      if (c < 0) return settle(pt);
      n += c;
    }
    return n;
  }
  // Room for the length tolerance of the boundary and ray tests and for rounding.
  double slack(const PT2* pt) const {
    return 4 * g_geo_len_tol + 1e-9 * (extent + std::fabs(pt->x) + std::fabs(pt->y));
  }
  // parity_count's answer after an ambiguous +x ray. A point farther than the slack from
  // every element's box is off the boundary (every foot prof_closest can find lies in the
  // box of its element); a point nearer is on it when prof_closest over a profile's elements
  // within the slack finds a foot within the length tolerance, which it does exactly when
  // prof_closest over the whole profile does (a foot from beyond the slack can neither win
  // nor tie against one within the tolerance). A retry ray meets no element whose reach lies
  // wholly behind pt or wholly beside the ray by the slack, so only the others are counted.
  int settle(const PT2* pt) const {
    const int np = static_cast<int>(profiles.size());
    const double m = slack(pt);
    const int near = near_elements(pt, m);
    if (near < 0) return parity_count(profiles.data(), np, pt);
    if (near > 0 && on_near_element(pt)) return RAY_ON_ELEMENT;
    const double span = ray_span(pt);
    std::vector<int> picked;
    return retry_count(profiles.data(), np, pt, [&](const PT2& dir) {
      int n = 0;
      auto add = [&](int i) {
        if (n < 0 || ray_misses(reach[static_cast<size_t>(i)], pt, dir, m)) return;
        const int c = dir_crossings(elems[static_cast<size_t>(i)], pt, dir);
        n = c < 0 ? c : n + c;
      };
      // The columns the ray crosses within the box of the reaches; every element when they
      // are most of them.
      const double run = dir.x * span;
      const int lo_col = columns_of(pt->x + std::min(0.0, run) - 2 * m);
      const int hi_col = columns_of(pt->x + std::max(0.0, run) + 2 * m);
      if (hi_col - lo_col > columns.count / 4) {
        for (size_t i = 0; i < elems.size(); ++i) add(static_cast<int>(i));
      } else if (lo_col == hi_col) {
        columns.each(lo_col, add);
      } else {
        picked.clear();
        for (int k = lo_col; k <= hi_col; ++k) columns.each(k, [&](int i) { picked.push_back(i); });
        std::sort(picked.begin(), picked.end());
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        for (int i : picked) add(i);
      }
      return n;
    });
  }
  // Distance from pt to the farthest corner of the box of the reaches; 0 when no reach is
  // bounded (the box is empty and every element is counted).
  double ray_span(const PT2* pt) const {
    if (!(reach_box.xmin <= reach_box.xmax)) return 0;
    double d = 0;
    for (double x : {reach_box.xmin, reach_box.xmax})
      for (double y : {reach_box.ymin, reach_box.ymax}) d = std::max(d, std::hypot(x - pt->x, y - pt->y));
    return d;
  }
  // The column of x, the columns made on first use.
  int columns_of(double x) const {
    if (!has_columns) {
      auto empty = [&](size_t i) { return !(reach[i].xmin <= reach[i].xmax); };
      columns.fill(reach.size(), reach_box.xmin, reach_box.xmax, 0,
                   [&](size_t i) { return empty(i) ? -HUGE_VAL : reach[i].xmin; },
                   [&](size_t i) { return empty(i) ? HUGE_VAL : reach[i].xmax; });
      has_columns = true;
    }
    return columns.of(x);
  }
  // The lines and arcs whose boxes lie within m of pt, in profile order, into near_ (their
  // count), or -1 when a curve of another kind lies that near.
  int near_elements(const PT2* pt, double m) const {
    // Written as a test of being far, so that a box that is not a number is near.
    auto far = [&](const BOX2& b) {
      return pt->x < b.xmin - m || pt->x > b.xmax + m || pt->y < b.ymin - m || pt->y > b.ymax + m;
    };
    for (const BOX2& b : other_boxes)
      if (!far(b)) return -1;
    near_.clear();
    for (int b = bands.of(pt->y - m), last = bands.of(pt->y + m); b <= last; ++b)
      bands.each(b, [&](int i) {
        if (!far(elems[static_cast<size_t>(i)].box)) near_.push_back(i);
      });
    std::sort(near_.begin(), near_.end());
    near_.erase(std::unique(near_.begin(), near_.end()), near_.end());
    return static_cast<int>(near_.size());
  }
  // on_boundary over the elements near_elements found, profile by profile.
  bool on_near_element(const PT2* pt) const {
    for (size_t k = 0; k < near_.size();) {
      const int profile = elems[static_cast<size_t>(near_[k])].profile;
      prof_detail::Closest best;
      for (; k < near_.size() && elems[static_cast<size_t>(near_[k])].profile == profile; ++k)
        best.visit(const_cast<PROF_ELEM*>(sources[static_cast<size_t>(near_[k])]), pt, 1);
      PT2 foot;
      if (best.write(nullptr, &foot) && pt2_dist(pt, &foot) <= g_geo_len_tol) return true;
    }
    return false;
  }
  // The box grown by m lies wholly behind pt or wholly beside the ray from pt in the unit
  // direction d; never for an empty box.
  static bool ray_misses(const BOX2& b, const PT2* pt, const PT2& d, double m) {
    if (!(b.xmin <= b.xmax && b.ymin <= b.ymax)) return false;
    double ahead = -HUGE_VAL, lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double x : {b.xmin, b.xmax})
      for (double y : {b.ymin, b.ymax}) {
        const double dx = x - pt->x, dy = y - pt->y, v = dy * d.x - dx * d.y;
        ahead = std::max(ahead, dx * d.x + dy * d.y);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    return ahead < -m || lo > m || hi < -m;
  }
  // prof_elem_ray_count_dir on the copy.
  static int dir_crossings(const SideElem& e, const PT2* pt, const PT2& d) {
    CURVE2 c{};
    c.type = e.type;
    c.geometry = e.type == CRV_LINE ? static_cast<void*>(const_cast<LINE2*>(&e.line))
                                    : static_cast<void*>(const_cast<ARC2*>(&e.arc));
    c.start.t = e.t0;
    c.end.t = e.t1;
    return cv2_ray_crossings(&c, pt, d.x, d.y, 1);
  }
  int side(const PT2* pt) const {
    if (!std::isfinite(pt->x) || !std::isfinite(pt->y)) return SIDE_UNDECIDED;
    if (!banded) return region ? walk_point_side(region, pt) : SIDE_UNDECIDED;
    const int n = count(pt);
    if (n == RAY_ON_ELEMENT) return SIDE_ON;
    if (n < 0) return SIDE_UNDECIDED;
    int s = (n & 1) ? 0 : 1;
    return orient == ORIENT_CW ? 1 - s : s;
  }
  int parity(const PT2* pt) const {
    if (!banded || !std::isfinite(pt->x) || !std::isfinite(pt->y))
      return profiles.empty() ? SIDE_UNDECIDED : prof_crossing_parity(profiles[0], pt);
    const int n = count(pt);
    if (n == RAY_ON_ELEMENT) return SIDE_ON;
    if (n < 0) return SIDE_UNDECIDED;
    return n & 1;
  }
  int inside(const PT2* pt) const {
    if (region || !banded || orient < 0 || !std::isfinite(pt->x) || !std::isfinite(pt->y))
      return profiles.empty() ? SIDE_UNDECIDED : prof_inside(profiles[0], pt);
    const int n = count(pt);
    if (n < 0) return side_of_count(n, 0);
    return side_of_count(n, orient == ORIENT_CCW);
  }
};

int reg_point_side(const REGION* r, const PT2* pt) {
  // A point that is not a number lies nowhere: the ray count would call it "on".
  if (!r || !pt || !std::isfinite(pt->x) || !std::isfinite(pt->y)) return SIDE_UNDECIDED;
  // The cache belongs to the region object, which is never itself const.
  REGION* w = const_cast<REGION*>(r);
  if (w->side_index) {
    if (w->side_index->fresh()) return w->side_index->side(pt);
    reg_side_index_free(w->side_index);
    w->side_index = nullptr;
  }
  if (w->side_edits != g_geo_edits) {
    w->side_edits = g_geo_edits;
    w->side_queries = 0;
  }
  if (++w->side_queries >= QUERIES_BEFORE_INDEX && (w->side_index = reg_side_index_new(r)))
    return w->side_index->side(pt);
  return walk_point_side(r, pt);
}

namespace {

template <class From>
REG_SIDE_INDEX* new_index(const From* from) {
  auto* index = new (std::nothrow) REG_SIDE_INDEX;
  if (!index) return nullptr;
  try {
    index->build(from);
  } catch (const std::bad_alloc&) {
    delete index;
    return nullptr;
  }
  return index;
}

}  // namespace

REG_SIDE_INDEX* reg_side_index_new(const REGION* r) { return new_index(r); }

REG_SIDE_INDEX* prof_side_index_new(const PROFILE* p) { return new_index(p); }

int reg_side_index_parity(const REG_SIDE_INDEX* index, const PT2* pt) {
  if (!index || !pt) return SIDE_UNDECIDED;
  return index->parity(pt);
}

int prof_side_index_inside(const REG_SIDE_INDEX* index, const PT2* pt) {
  if (!index || !pt) return SIDE_UNDECIDED;
  return index->inside(pt);
}

int reg_side_index_side(const REG_SIDE_INDEX* index, const PT2* pt) {
  if (!index || !pt) return SIDE_UNDECIDED;
  return index->side(pt);
}

const REGION* reg_side_index_region(const REG_SIDE_INDEX* index) { return index ? index->region : nullptr; }

void reg_side_index_free(REG_SIDE_INDEX* index) { delete index; }

int prof_winding(const PROFILE* p, const PT2* pt) {
  if (!p || !pt) return 0;
  return static_cast<int>(std::lround(profile_winding_angle(p, pt) / GEO_TWO_PI));
}

// --- re-starting and splitting closed profiles ---------------------------------------------------

namespace {

// t lies strictly before u in the element's profile direction.
bool strictly_before(const PROF_ELEM* e, double t, double u) {
  return e->direction == -1 ? t > u + g_geo_tol : t < u - g_geo_tol;
}

PXI_REC* pxi_of(const DML_NODE* n) {
  return static_cast<PXI_REC*>(n->record);
}

// Splits e (node n of p) at t, which lies strictly inside it: a copy trimmed to end at t
// goes before e, and e starts at t. Intersection records before t move to the copy.
PROF_ELEM* split_elem(PROFILE* p, DML_NODE* n, const CURVE_PARM& t) {
  PROF_ELEM* e = elem_of(n);
  PROF_ELEM* head = prof_elem_trim_copy(e, nullptr, &t);
  if (!head) return nullptr;
  if (!dml_insert_before(p->elements, n, head)) {
    prof_elem_free(head);
    return nullptr;
  }
  head->profile = p;
  if (head->join_class == JOIN_LINK) head->join_class = JOIN_SMOOTH;
  prof_elem_set_range(e, &t, nullptr);
  if (p->intersections)
    for (DML_NODE* d = p->intersections->first; d; d = d->next)
      if (pxi_of(d)->element == e && strictly_before(e, pxi_of(d)->parm.t, t.t))
        pxi_of(d)->element = head;
  return head;
}

// Rotates the intersection records to begin at `first` or, when null, at the first record
// of the earliest element (in the new element order) that carries records.
void rotate_records(PROFILE* p, DML_NODE* first) {
  if (!p->intersections || !p->intersections->first) return;
  if (!first) {
    for (DML_NODE* n = p->elements->first; n && !first; n = n->next)
      for (DML_NODE* d = p->intersections->first; d; d = d->next)
        if (pxi_of(d)->element == elem_of(n)) {
          first = d;
          break;
        }
  }
  if (first) dml_rotate_to(p->intersections, first);
}

bool usable_closed(PROFILE* p) {
  return p && p->elements && p->elements->first && prof_update_closed(p);
}

}  // namespace

int prof_set_start(PROFILE* p, const PROF_POS* pos) {
  if (!usable_closed(p)) return 0;
  if (!pos || !pos->element) return 1;
  PROF_ELEM* e = pos->element;
  DML_NODE* n = dml_find(p->elements, e);
  if (!n || !e->curve) return 1;
  CURVE_PARM s, f;
  prof_elem_start_parm(e, &s);
  prof_elem_end_parm(e, &f);
  double t = pos->parm.t;
  DML_NODE* chosen = n;
  DML_NODE* first_rec = nullptr;
  if (std::fabs(t - f.t) <= g_geo_tol) {
    if (!n->next) return 1;
    chosen = n->next;
  } else if (std::fabs(t - s.t) > g_geo_tol) {
    CURVE_PARM cut = pos->parm;
    cv2_parm_piece(e->curve, &cut);
    if (!split_elem(p, n, cut)) return 0;
    if (p->intersections)
      for (DML_NODE* d = p->intersections->first; d && !first_rec; d = d->next)
        if (pxi_of(d)->element == e && strictly_before(e, t, pxi_of(d)->parm.t)) first_rec = d;
  }
  dml_rotate_to(p->elements, chosen);
  geo_note_edit();
  rotate_records(p, first_rec);
  return 1;
}

PROF_ELEM* prof_split_at(PROFILE* p, const PROF_POS* pos) {
  if (!usable_closed(p) || !pos || !pos->element) return nullptr;
  PROF_ELEM* e = pos->element;
  DML_NODE* n = dml_find(p->elements, e);
  if (!n || !e->curve) return nullptr;
  CURVE_PARM s, f;
  prof_elem_start_parm(e, &s);
  prof_elem_end_parm(e, &f);
  if (std::fabs(pos->parm.t - s.t) <= g_geo_tol || std::fabs(pos->parm.t - f.t) <= g_geo_tol)
    return e;
  CURVE_PARM cut = pos->parm;
  cv2_parm_piece(e->curve, &cut);
  return split_elem(p, n, cut);
}

int prof_start_at_mid(PROFILE* p, PROF_ELEM* e, const PT2* pt) {
  if (!p || !p->elements) return 0;
  if (!e && pt) {
    double best = 0;
    for (DML_NODE* n = p->elements->first; n; n = n->next) {
      PT2 m;
      if (!prof_elem_mid_point(elem_of(n), &m)) continue;
      double d = pt2_dist(&m, pt);
      if (!e || d < best) {
        e = elem_of(n);
        best = d;
      }
    }
  }
  if (!e) e = prof_first(p);
  PROF_POS pos;
  if (!e || !prof_elem_mid_param(e, &pos.parm)) return prof_set_start(p, nullptr);
  pos.element = e;
  return prof_set_start(p, &pos);
}

int prof_start_at_point(PROFILE* p, const PT2* pt, int with_ends, PT2* foot) {
  PROF_POS pos;
  if (!prof_closest(p, pt, with_ends, &pos, foot)) return 0;
  return prof_set_start(p, &pos);
}

PROF_ELEM* prof_split_at_point(PROFILE* p, const PT2* pt, PT2* foot) {
  PROF_POS pos;
  if (!prof_closest(p, pt, 1, &pos, foot)) return nullptr;
  return prof_split_at(p, &pos);
}

namespace {

int extreme_cmp_up(const void* a, const void* b) {
  return static_cast<const EXTREME_REC*>(a)->t <= static_cast<const EXTREME_REC*>(b)->t;
}
int extreme_cmp_down(const void* a, const void* b) {
  return static_cast<const EXTREME_REC*>(a)->t >= static_cast<const EXTREME_REC*>(b)->t;
}

// Replaces node n's element by its pieces between the cuts; 0 when memory runs out.
int cut_elem(PROFILE* p, DML_NODE* n, int axis) {
  PROF_ELEM* e = elem_of(n);
  if (!e->curve || !e->curve->geometry) return 1;
  DML_LIST* ext = dml_create();
  if (!ext) return 0;
  cv2_axis_extremes(e->curve, axis, ext);
  for (DML_NODE* d = ext->first; d;) {
    DML_NODE* next = d->next;
    const EXTREME_REC* x = static_cast<EXTREME_REC*>(d->record);
    if (std::fabs(x->t - e->curve->start.t) <= g_geo_len_tol ||
        std::fabs(x->t - e->curve->end.t) <= g_geo_len_tol) {
      geo_free(d->record);
      dml_remove_node(ext, d);
    }
    d = next;
  }
  if (ext->count == 0) {
    dml_free(ext);
    return 1;
  }
  dml_sort(ext, e->direction == -1 ? extreme_cmp_down : extreme_cmp_up);
  int ok = 1;
  CURVE_PARM from, to;
  prof_elem_start_parm(e, &from);
  for (DML_NODE* d = ext->first;; d = d->next) {
    if (d) {
      const EXTREME_REC* x = static_cast<EXTREME_REC*>(d->record);
      to = {x->t, x->piece};
      cv2_parm_piece(e->curve, &to);
    } else {
      prof_elem_end_parm(e, &to);
    }
    PROF_ELEM* piece = prof_elem_trim_copy(e, &from, &to);
    if (piece) {
      piece->source = e->source;  // e is freed below: no piece may point at it
      if (d && piece->join_class != JOIN_NONE) piece->join_class = JOIN_SMOOTH;
      if (!dml_insert_before(p->elements, n, piece)) {
        prof_elem_free(piece);
        ok = 0;
        break;
      }
      piece->profile = p;
      if (p->intersections)
        for (DML_NODE* r = p->intersections->first; r; r = r->next)
          if (pxi_of(r)->element == e && !strictly_before(e, pxi_of(r)->parm.t, from.t) &&
              (!d || strictly_before(e, pxi_of(r)->parm.t, to.t)))
            pxi_of(r)->element = piece;
    }
    if (!d) break;
    from = to;
  }
  dml_free_with(ext, geo_free);
  if (!ok) return 0;
  dml_remove_node(p->elements, n);
  prof_elem_free(e);
  return 1;
}

int split_extremes(PROFILE* p, int axis, int flags, bool all) {
  if (!p || !p->elements) return 0;
  for (DML_NODE* n = p->elements->first; n;) {
    DML_NODE* next = n->next;
    if ((all || (elem_of(n)->flags & flags)) && !cut_elem(p, n, axis)) return 0;
    n = next;
  }
  prof_update_box(p);
  return 1;
}

}  // namespace

int prof_split_at_extremes(PROFILE* p, int axis) {
  return split_extremes(p, axis, 0, true);
}

int prof_split_at_extremes_flagged(PROFILE* p, int axis, int flags) {
  return split_extremes(p, axis, flags, false);
}

// --- interior and near points --------------------------------------------------------------------

namespace {

int hit_in_order(const void* a, const void* b) {
  return static_cast<const PROBE_HIT*>(a)->isect->parm1.t <=
         static_cast<const PROBE_HIT*>(b)->isect->parm1.t;
}

}  // namespace

int prof_interior_point(const PROFILE* p, PT2* out) {
  const PROF_ELEM* e = prof_last_sized(p);
  PT2 m, t;
  if (!e || !prof_elem_mid_point_tangent(e, &m, &t)) return 0;
  // Into the profile: left of the direction of travel, right for a clockwise one.
  double angle = pt2_angle(&t) + (prof_orientation(p) == ORIENT_CW ? -GEO_HALF_PI : GEO_HALF_PI);
  CURVE2* probe = cv2_new_line_angle(&m, angle);
  DML_LIST* hits = dml_create();
  int found = 0;
  if (probe && hits) {
    prof_probe(probe, p, 0, 0, 1, hits);
    dml_sort(hits, hit_in_order);
    if (hits->first) {
      const CURVE_ISECT* h = static_cast<PROBE_HIT*>(hits->first->record)->isect;
      PT2 best = {(m.x + h->x) / 2, (m.y + h->y) / 2};
      double width = h->parm1.t;
      for (DML_NODE* d = hits->first->next; d && d->next; d = d->next->next) {
        const CURVE_ISECT* h1 = static_cast<PROBE_HIT*>(d->record)->isect;
        const CURVE_ISECT* h2 = static_cast<PROBE_HIT*>(d->next->record)->isect;
        if (h2->parm1.t - h1->parm1.t > width) {
          width = h2->parm1.t - h1->parm1.t;
          best = {(h1->x + h2->x) / 2, (h1->y + h2->y) / 2};
        }
      }
      *out = best;
      found = 1;
    }
  }
  if (hits) dml_free_with(hits, probe_hit_free_rec);
  if (probe) cv2_free(probe);
  return found;
}

namespace {

// prof_closest on a profile of many elements asked at many points of which most lie far from
// it: only the elements whose boxes lie within reach of a point are visited, in profile order,
// which finds the same point wherever the closest lies within reach.
struct NearIndex {
  static constexpr int kMinElements = 16;
  std::vector<PROF_ELEM*> elems;
  BoxTree tree;
  mutable std::vector<int> hits;

  explicit NearIndex(const PROFILE* p) {
    std::vector<BOX2> boxes;
    for (DML_NODE* n = p->elements ? p->elements->first : nullptr; n; n = n->next)
      if (elem_of(n)->curve && elem_of(n)->curve->geometry) {
        elems.push_back(elem_of(n));
        boxes.push_back(elem_of(n)->curve->box);
      }
    tree.build(boxes);
  }
  // prof_closest's answer when it lies within reach; 0 when nothing lies within reach.
  int closest(const PT2* pt, double reach, int with_ends, PROF_POS* pos, PT2* foot) const {
    hits.clear();
    tree.each_containing(pt, reach + 2 * g_geo_len_tol, [this](int i) { hits.push_back(i); });
    std::sort(hits.begin(), hits.end());
    prof_detail::Closest best;
    for (int i : hits) best.visit(elems[static_cast<size_t>(i)], pt, with_ends);
    return best.write(pos, foot);
  }
};

}  // namespace

int prof_find_near_point(const PROFILE* p, const PROFILE* other, double dist, int with_ends,
                         PT2* pt, PT2* foot, PROF_POS* pos, PROF_POS* other_pos) {
  if (!p || !p->elements || !other) return 0;
  std::unique_ptr<NearIndex> index;
  if (other->elements && other->elements->count >= NearIndex::kMinElements) index = std::make_unique<NearIndex>(other);
  for (double f = 0.5; f >= 0.01; f *= 0.33) {
    for (DML_NODE* n = p->elements->first; n; n = n->next) {
      PROF_ELEM* e = elem_of(n);
      CURVE_PARM s, g;
      if (!prof_elem_start_parm(e, &s) || !prof_elem_end_parm(e, &g)) continue;
      double span = g.t - s.t, step = f * span;
      if (std::fabs(span) <= g_geo_tol) continue;
      double last = with_ends ? g.t : g.t - step;
      int k = with_ends ? 0 : 1;
      for (;; ++k) {
        double t = s.t + k * step;
        if (span >= 0 ? t > last + g_geo_tol : t < last - g_geo_tol) break;
        CURVE_PARM parm = {t, 0};
        cv2_parm_piece(e->curve, &parm);
        PT2 sample, near;
        PROF_POS near_pos;
        if (!prof_elem_point(e, &parm, &sample)) break;
        if (!(index ? index->closest(&sample, dist, with_ends, &near_pos, &near)
                    : prof_closest(other, &sample, with_ends, &near_pos, &near)))
          continue;
        if (pt2_dist(&sample, &near) > dist) continue;
        if (pt) *pt = sample;
        if (foot) *foot = near;
        if (pos) *pos = {e, parm};
        if (other_pos) *other_pos = near_pos;
        return 1;
      }
    }
  }
  return 0;
}
