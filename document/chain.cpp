// Chaining and geometry groups.
//
// Chain call flow:
//   chain_from_store / chain_from_list: the curve entities as an array
//     -> chain_build: ENT_CHAINED cleared, set on start
//        -> chain_grow from start's start point (list A, then reversed)
//        -> chain_grow from start's end point (list B, start dropped)
//        -> A then B into the out list -> chain_set_directions
#include "document/chain.h"

#include <cmath>
#include <vector>

#include "document/entity_ops.h"
#include "geometry/curve2.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "machining/gen_profile.h"

// --- the chaining tolerance ----------------------------------------------------------------------

double g_chain_tol = CHAIN_TOL_INCH;

// The operation generators offset at a tenth of the same tolerance.
void chain_set_tol(double tol) {
  g_chain_tol = tol;
  gen_set_chain_tol(tol);
}

double chain_get_tol() { return g_chain_tol; }

// The comparison is strict: with a tolerance of 0.01, points 0.009 apart touch and points exactly
// 0.01 apart do not. With a tolerance of 0 not even equal points touch.
int chain_touch(const PT3* a, const PT3* b) { return pt3_dist(a, b) < g_chain_tol; }

// --- chaining --------------------------------------------------------------------------------------

namespace {

// Null for a missing entity and for one that is not a curve, so callers can test the result alone.
// A curve entity without data gives null too.
const CURVE3* curve_of(const ENTITY* e) {
  return e && e->kind == ENT_CURVE ? static_cast<const CURVE3*>(e->data) : nullptr;
}

bool ends_of(const ENTITY* e, PT3* s, PT3* t) {
  const CURVE3* c = curve_of(e);
  return c && cv3_start_pt(c, s) && cv3_end_pt(c, t);
}

// Either end of e touches p.
bool touches(const ENTITY* e, const PT3& p) {
  PT3 s, t;
  return ends_of(e, &s, &t) && (chain_touch(&p, &s) || chain_touch(&p, &t));
}

}  // namespace

namespace {

// End points of the array's curves, read once per chain (entities without a curve: none).
struct Ends {
  PT3 s, t;
  bool ok;
};

// The result is parallel to the array, so index i means the same entity in both. Null entries are
// allowed and get ok = false, which grow tests before it looks at the entity.
std::vector<Ends> ends_of_array(ENTITY* const* array, int count) {
  std::vector<Ends> ends(static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    Ends& x = ends[static_cast<size_t>(i)];
    x.ok = ends_of(array[i], &x.s, &x.t);
  }
  return ends;
}

// Walks from one end of start, appending one curve per pass, and returns how many were added
// without counting start itself. Each pass marks the curve it takes with ENT_CHAINED and marked
// curves are skipped, so the walk cannot turn back and ends on a closed contour too.
int grow(ENTITY* const* array, const std::vector<Ends>& ends, ENTITY* start, int from_end,
         DML_LIST* out, int options) {
  PT3 s, t;
  if (!out || !ends_of(start, &s, &t)) return 0;
  PT3 joint = from_end ? t : s;
  if (!dml_append(out, start)) return 0;
  const int count = static_cast<int>(ends.size());
  int added = 0;
  for (;;) {
    ENTITY* found = nullptr;
    PT3 far{};
    int candidates = 0;
    // Two candidates already decide the matter, so the scan stops there. With one free curve at
    // the joint the walk continues from its far end; with two, a fork, it stops before both.
    for (int i = 0; i < count && candidates < 2; ++i) {
      ENTITY* e = array[i];
      const Ends& x = ends[static_cast<size_t>(i)];
      if (!x.ok || (e->flags & ENT_CHAINED)) continue;
      if ((options & CHAIN_SAME_LAYER) && e->layer != start->layer) continue;
      if (chain_touch(&joint, &x.s)) {
        ++candidates;
        found = e;
        far = x.t;
      }
      // Not an else branch: a curve with both ends at the joint counts twice, which makes the
      // joint ambiguous and keeps such a small or closed curve out of the chain.
      if (candidates < 2 && chain_touch(&joint, &x.t)) {
        ++candidates;
        found = e;
        far = x.s;
      }
    }
    if (candidates != 1) break;  // a free end, or an ambiguous joint
    if (!dml_append(out, found)) break;
    // Marked after the append succeeded, so a curve that did not get into the list is not flagged
    // as chained.
    found->flags |= ENT_CHAINED;
    ++added;
    joint = far;
  }
  return added;
}

}  // namespace

// The flags are used as they stand: the caller clears ENT_CHAINED on the curves that may be taken
// and sets it on start. An unmarked start that is also in the array would be a candidate at its
// own joint.
int chain_grow(ENTITY* const* array, int count, ENTITY* start, int from_end, DML_LIST* out,
               int options) {
  return grow(array, ends_of_array(array, count), start, from_end, out, options);
}

// Sets ENT_CHAIN_FWD on the curves that run from their stored start to their stored end when the
// list is walked in order, and clears it on the others. The list must already be in chain order.
void chain_set_directions(DML_LIST* chain) {
  DML_NODE* n = dml_first(chain);
  if (!n) return;
  auto* first = static_cast<ENTITY*>(dml_record(n));
  if (!n->next) {
    first->flags |= ENT_CHAIN_FWD;
    return;
  }
  PT3 s, t;
  if (!ends_of(first, &s, &t)) return;
  // The free end of the first curve is the one its neighbour does not touch, and the run begins
  // there. If the second curve touches s, the run begins at t, so the loop finds the first curve
  // backward and moves on to s.
  PT3 run = touches(static_cast<ENTITY*>(dml_record(n->next)), s) ? t : s;
  for (; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    PT3 a, b;
    if (!ends_of(e, &a, &b)) continue;
    if (chain_touch(&a, &run)) {
      e->flags |= ENT_CHAIN_FWD;
      run = b;
    } else {
      e->flags &= ~ENT_CHAIN_FWD;
      run = a;
    }
  }
}

// Returns the number of entities added to out, start included. Open example: curves 1, 2, 3 with
// start 2 give A = 2, 1, reversed to 1, 2, and B = 2, 3, cut to 3, so out receives 1, 2, 3.
int chain_build(ENTITY* start, ENTITY* const* array, int count, DML_LIST* out, int options) {
  if (!out || !curve_of(start)) return 0;
  for (int i = 0; i < count; ++i)
    if (array[i]) array[i]->flags &= ~ENT_CHAINED;
  // Set after the clearing loop, because start is normally in the array as well and would lose the
  // mark again. It keeps both walks from picking start up as its own neighbour.
  start->flags |= ENT_CHAINED;

  DML_LIST* a = dml_create();
  DML_LIST* b = dml_create();
  if (!a || !b) {
    dml_free(a);
    dml_free(b);
    return 0;
  }
  const std::vector<Ends> ends = ends_of_array(array, count);
  grow(array, ends, start, 0, a, options);
  dml_reverse(a);
  // On a closed contour the first walk has already taken everything. For a square 1, 2, 3, 4 with
  // start 1, A is 1, 4, 3, 2, reversed to 2, 3, 4, 1, and this walk yields start alone, which is
  // then removed.
  grow(array, ends, start, 1, b, options);
  dml_remove_first(b);  // the start again
  const int before = dml_count(out);
  DML_LIST* chain = a;
  dml_splice(chain, b);
  // Done before the splice into out, so entities that out held beforehand neither influence the
  // directions nor get new flags.
  chain_set_directions(chain);
  dml_splice(out, chain);
  dml_free(a);
  dml_free(b);
  return dml_count(out) - before;
}

int chain_from_store(ENTITY_STORE* store, ENTITY* start, DML_LIST* out, int options) {
  if (!store || !curve_of(start)) return 0;
  const int n = es_count_matching(store, ES_CLASS_CURVES, ES_ANY);
  std::vector<ENTITY*> array(static_cast<size_t>(n));
  int count = 0;
  if (!es_to_array(store, array.data(), n, ES_CLASS_CURVES, &count)) return 0;
  return chain_build(start, array.data(), count, out, options);
}

// Entities that are not curves are left out. Without a start the first curve of the list is used;
// a list without curves gives 0.
int chain_from_list(const DML_LIST* list, ENTITY* start, DML_LIST* out, int options) {
  std::vector<ENTITY*> array;
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    if (curve_of(e)) array.push_back(e);
  }
  if (array.empty()) return 0;
  if (!start) start = array.front();
  return chain_build(start, array.data(), static_cast<int>(array.size()), out, options);
}

// --- group records ---------------------------------------------------------------------------------

int edge_check(const EDGE* group) {
  // The null tests come first because the later ones read through the pointers. An empty list
  // counts as valid, so code that needs an entity must still cope with having none.
  if (!group) return EDGE_NONE;
  if (!group->entities) return EDGE_NO_LIST;
  if (group->colour < 0 || group->colour > 15) return EDGE_BAD_COLOUR;
  return EDGE_VALID;
}

const char* edge_check_text(int code) {
  switch (code) {
    case EDGE_VALID:
      return nullptr;
    case EDGE_NONE:
      return "there is no group";
    case EDGE_NO_LIST:
      return "the group has no entity list";
    case EDGE_BAD_COLOUR:
      return "the group's colour is not a palette index";
    default:
      return "the group is not valid";
  }
}

// --- building and releasing groups ------------------------------------------------------------------

namespace {

// Frees a curve entity that no store holds.
void destroy_curve_entity(ENTITY* e) {
  if (!e) return;
  if (e->kind == ENT_CURVE) cv3_free(static_cast<CURVE3*>(e->data));
  geo_free(e);
}

// The entities go before the list, since the list nodes are what leads to them. Without destroy,
// they are freed only when the group owns them; otherwise just the list goes and the entities live
// on with their holder.
void release_list(EDGE* group, bool destroy) {
  if (!group->entities) return;
  if (destroy || (group->flags & EDGE_OWNS_COPIES))
    for (DML_NODE* n = dml_first(group->entities); n; n = dml_next(n))
      destroy_curve_entity(static_cast<ENTITY*>(dml_record(n)));
  dml_free(group->entities);
  group->entities = nullptr;
}

}  // namespace

EDGE* edge_new() {
  auto* g = static_cast<EDGE*>(geo_malloc(sizeof(EDGE)));
  if (!g) return nullptr;
  *g = EDGE{nullptr, 0, 0, EDGE_PLANE_XY, PT3{0, 0, 1}, 0, 0, 1, 1, 0, nullptr, 0};
  return g;
}

// A null attr leaves the display fields alone, so edge_from_list without attributes keeps those of
// a reused group, or the defaults of a new one.
void edge_set_display(EDGE* group, const EDGE_ATTR* attr) {
  if (!group || !attr) return;
  group->arrows = attr->arrows;
  group->start_marker = attr->marker;
  group->colour = attr->colour;
  group->enabled = attr->enabled;
}

EDGE* edge_from_list(const DML_LIST* chain, EDGE* group, int direction_bit,
                     const EDGE_ATTR* attr) {
  if (dml_count(chain) == 0) return nullptr;
  // Copied before the group's old list is released, so chain may be the very list that group holds
  // now. Up to this point a failure leaves the group unchanged.
  DML_LIST* copy = dml_copy(chain);
  if (!copy) return nullptr;
  EDGE* g = group ? group : edge_new();
  if (!g) {
    dml_free(copy);
    return nullptr;
  }
  // Owned copies that the new chain takes again stay owned; the others are freed.
  bool keeps_copies = false;
  if (g->entities && (g->flags & EDGE_OWNS_COPIES)) {
    for (DML_NODE* n = dml_first(g->entities); n; n = dml_next(n)) {
      auto* e = static_cast<ENTITY*>(dml_record(n));
      if (dml_find(copy, e))
        keeps_copies = true;
      else
        destroy_curve_entity(e);
    }
    dml_free(g->entities);
    g->entities = nullptr;
  }
  // Handles the list of borrowed entities. After the branch above entities is null and this does
  // nothing.
  release_list(g, false);
  // Saves the chain's directions in the group's own bit, because a later chain_set_directions
  // rewrites ENT_CHAIN_FWD on the same entities.
  for (DML_NODE* n = dml_first(copy); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    if (e->flags & ENT_CHAIN_FWD)
      e->flags |= direction_bit;
    else
      e->flags &= ~direction_bit;
  }
  int plane = list_common_plane(copy, nullptr);
  if (plane < 0) plane = EDGE_PLANE_XY;
  g->entities = copy;
  g->plane = plane;
  plane_normal(plane, &g->normal);
  g->z = 0;
  g->direction_bit = direction_bit;
  g->side = 1;
  g->built = 1;
  edge_set_display(g, attr);
  // Assigned, not merged, so an EDGE_CLOSED left from the group's previous chain is dropped before
  // the ends are compared again.
  g->flags = keeps_copies ? EDGE_OWNS_COPIES : 0;
  // The end points depend on the entity list, the colour check and the direction bit, so z and the
  // closed flag can be worked out only after those fields are set.
  PT3 s, t;
  if (edge_start_point(g, &s)) g->z = s.z;
  // Closed when the ends meet as chained elements do (the chaining tolerance can exceed
  // the geometry's length tolerance).
  if (edge_start_point(g, &s) && edge_end_point(g, &t) &&
      (pt3_coincide(&s, &t) || chain_touch(&s, &t)))
    g->flags |= EDGE_CLOSED;
  return g;
}

// The clone has its own list but shares the entities with the original. Ownership is therefore
// cleared, or both groups would free the same curves; moving or reversing through one group also
// changes what the other sees.
EDGE* edge_clone(const EDGE* group) {
  if (edge_check(group) != EDGE_VALID) return nullptr;
  auto* g = static_cast<EDGE*>(geo_malloc(sizeof(EDGE)));
  if (!g) return nullptr;
  *g = *group;
  g->flags &= ~EDGE_OWNS_COPIES;
  g->entities = dml_copy(group->entities);
  if (!g->entities) {
    geo_free(g);
    return nullptr;
  }
  return g;
}

EDGE* edge_copy(const EDGE* group) {
  if (edge_check(group) != EDGE_VALID) return nullptr;
  auto* g = static_cast<EDGE*>(geo_malloc(sizeof(EDGE)));
  if (!g) return nullptr;
  *g = *group;
  // Set before the first copy is made, so that edge_free on a failure halfway also destroys the
  // copies already in the list.
  g->flags |= EDGE_OWNS_COPIES;
  g->entities = dml_create();
  if (!g->entities) {
    geo_free(g);
    return nullptr;
  }
  for (DML_NODE* n = dml_first(group->entities); n; n = dml_next(n)) {
    auto* e = static_cast<const ENTITY*>(dml_record(n));
    CURVE3* c = e->kind == ENT_CURVE ? cv3_dup(static_cast<const CURVE3*>(e->data)) : nullptr;
    ENTITY* copy = c ? ent_new(ENT_CURVE, c) : nullptr;
    if (copy) {
      copy->flags = e->flags;
      copy->color = e->color;
      copy->layer = e->layer;
    }
    if (!copy || !dml_append(g->entities, copy)) {
      if (copy)
        destroy_curve_entity(copy);
      else
        cv3_free(c);
      edge_free(g);
      return nullptr;
    }
  }
  return g;
}

void edge_free(EDGE* group) {
  if (!group) return;
  release_list(group, false);
  geo_free(group);
}

// Destroys the entities whether or not the group owns them, so no store or other group may still
// hold them. The check result is taken first, as the group is gone afterwards; a group with a bad
// colour is still released.
int edge_free_all(EDGE* group) {
  const int code = edge_check(group);
  if (!group) return code;
  release_list(group, true);
  geo_free(group);
  return code;
}

// --- ends and sides ----------------------------------------------------------------------------------

namespace {

bool forward(const EDGE* g, const ENTITY* e) { return (e->flags & g->direction_bit) != 0; }

const ENTITY* first_entity(const EDGE* g) {
  return static_cast<const ENTITY*>(dml_first_record(g->entities));
}

// The raw parameter in the middle of a curve's range.
double mid_parm(const CURVE3* c) { return (c->start.t + c->end.t) / 2; }

}  // namespace

// Ends in the direction of travel: a curve stored from A to B but run backward gives start = B and
// end = A. Either output may be null.
int edge_entity_ends(const EDGE* group, const ENTITY* e, PT3* start, PT3* end) {
  PT3 s, t;
  if (!group || !ends_of(e, &s, &t)) return 0;
  const bool fwd = forward(group, e);
  if (start) *start = fwd ? s : t;
  if (end) *end = fwd ? t : s;
  return 1;
}

int edge_start_point(const EDGE* group, PT3* out) {
  if (edge_check(group) != EDGE_VALID) return 0;
  return edge_entity_ends(group, first_entity(group), out, nullptr);
}

int edge_end_point(const EDGE* group, PT3* out) {
  if (edge_check(group) != EDGE_VALID) return 0;
  return edge_entity_ends(group, static_cast<const ENTITY*>(dml_last_record(group->entities)),
                          nullptr, out);
}

int edge_touches_end(const EDGE* group, const ENTITY* e) {
  PT3 s, t;
  if (!edge_start_point(group, &s) || !edge_end_point(group, &t)) return 0;
  return touches(e, s) || touches(e, t);
}

int edge_side_vector(const EDGE* group, const ENTITY* e, double t, const PT3* normal, PT3* out) {
  const CURVE3* c = curve_of(e);
  PT3 p, tan;
  if (!group || !c || !normal || !cv3_eval_tan(c, t, &p, &tan)) return 0;
  // The tangent follows the stored curve, so a backward curve swaps the side to stay on the same
  // hand of travel. With normal (0,0,1), tangent (1,0,0) and side 1, a forward curve gives
  // (0,-1,0), the right of travel.
  const int s = forward(group, e) ? group->side : 1 - group->side;
  return s == 0 ? pt3_unit_cross(normal, &tan, out) : pt3_unit_cross(&tan, normal, out);
}

int edge_start_side(const EDGE* group, const PT3* normal, PT3* point, PT3* vector) {
  if (edge_check(group) != EDGE_VALID) return 0;
  const ENTITY* e = first_entity(group);
  const CURVE3* c = curve_of(e);
  if (!c) return 0;
  // Travel along a backward curve begins at its stored end, so the tangent must be taken there to
  // match the point returned below.
  const double t = forward(group, e) ? c->start.t : c->end.t;
  if (!edge_side_vector(group, e, t, normal, vector)) return 0;
  return edge_start_point(group, point);
}

int edge_side_point(const EDGE* group, double distance, PT3* out) {
  if (edge_check(group) != EDGE_VALID || !out) return 0;
  const ENTITY* e = first_entity(group);
  const CURVE3* c = curve_of(e);
  PT3 p, v;
  if (!c || !cv3_eval(c, mid_parm(c), &p)) return 0;
  // Measured at the middle of the first curve, away from the joints. A negative distance gives a
  // point on the opposite side.
  if (!edge_side_vector(group, e, mid_parm(c), &group->normal, &v)) return 0;
  *out = PT3{p.x + distance * v.x, p.y + distance * v.y, p.z + distance * v.z};
  return 1;
}

// Sums the downward and upward parts of the side vectors separately, using y in the XY plane and z
// in the others. Both sums are divided by the number of all curves: components -1, 1, 1, 0 give
// -0.25 and 0.5.
int edge_side_balance(const EDGE* group, double* negative_mean, double* positive_mean) {
  if (edge_check(group) != EDGE_VALID) return 0;
  double neg = 0, pos = 0;
  int n = 0;
  for (DML_NODE* node = dml_first(group->entities); node; node = dml_next(node)) {
    auto* e = static_cast<const ENTITY*>(dml_record(node));
    const CURVE3* c = curve_of(e);
    if (!c) continue;
    ++n;
    PT3 v;
    if (!edge_side_vector(group, e, mid_parm(c), &group->normal, &v)) continue;
    const double k = group->plane == EDGE_PLANE_XY ? v.y : v.z;
    (k < 0 ? neg : pos) += k;
  }
  if (n == 0) return 0;
  if (negative_mean) *negative_mean = neg / n;
  if (positive_mean) *positive_mean = pos / n;
  return 1;
}

// --- edits ----------------------------------------------------------------------------------------------

void edge_reverse(EDGE* group, int direction_bit) {
  if (edge_check(group) != EDGE_VALID) return;
  for (DML_NODE* n = dml_first(group->entities); n; n = dml_next(n))
    static_cast<ENTITY*>(dml_record(n))->flags ^= direction_bit;
  group->side = 1 - group->side;
  dml_reverse(group->entities);
}

int edge_set_start(EDGE* group, ENTITY* e) {
  // Only a closed group can begin anywhere; rotating an open one would put its gap in the middle
  // of the chain.
  if (edge_check(group) != EDGE_VALID || !(group->flags & EDGE_CLOSED)) return 0;
  DML_NODE* n = dml_find(group->entities, e);
  if (!n) return 0;
  dml_rotate_to(group->entities, n);
  return 1;
}

void edge_translate(EDGE* group, const PT3* from, const PT3* to) {
  if (edge_check(group) != EDGE_VALID || !from || !to) return;
  XFORM3 m;
  xf3_identity(&m);
  m.m[0][3] = to->x - from->x;
  m.m[1][3] = to->y - from->y;
  m.m[2][3] = to->z - from->z;
  for (DML_NODE* n = dml_first(group->entities); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    if (e->kind != ENT_CURVE || !e->data) continue;
    cv3_transform(static_cast<CURVE3*>(e->data), &m);
    e->flags |= ENT_REDRAW;
  }
  PT3 s;
  // The stored z follows the start point, so it is read again after the curves have moved.
  if (edge_start_point(group, &s)) group->z = s.z;
}

// Shifts the whole group by one amount and does not flatten it: with the start at z 2 and a new z
// of 5, a point at z 3 ends up at 6.
void edge_set_z(EDGE* group, double z) {
  PT3 s;
  if (!edge_start_point(group, &s)) return;
  const PT3 t{s.x, s.y, z};
  edge_translate(group, &s, &t);
}

// --- the planar profile -------------------------------------------------------------------------------

void edge_plane_axes(int plane, PT3* u, PT3* v) {
  switch (plane) {
    case EDGE_PLANE_XZ:
      *u = PT3{1, 0, 0}, *v = PT3{0, 0, 1};
      break;
    case EDGE_PLANE_YZ:
      *u = PT3{0, 1, 0}, *v = PT3{0, 0, 1};
      break;
    default:
      *u = PT3{1, 0, 0}, *v = PT3{0, 1, 0};
      break;
  }
}

PROFILE* edge_planar_profile(const EDGE* group, PT2* side_point) {
  if (edge_check(group) != EDGE_VALID) return nullptr;
  PT3 u, v;
  edge_plane_axes(group->plane, &u, &v);
  const PT3 origin{0, 0, 0};
  // Neighbouring curves may lie apart by nearly the chaining tolerance, so the profile is built
  // and tested for closure under that tolerance and not a tighter one.
  GeoTolScope tol(g_chain_tol);
  PROFILE* p = prof_new(nullptr, nullptr);
  if (!p) return nullptr;
  for (DML_NODE* n = dml_first(group->entities); n; n = dml_next(n)) {
    auto* e = static_cast<const ENTITY*>(dml_record(n));
    const CURVE3* c = curve_of(e);
    CURVE2* c2 = c ? cv3_to_cv2(c, &origin, &u, &v) : nullptr;
    // The direction passed on makes the profile run the way the group does. A curve that was added
    // belongs to the profile; one that was refused is freed here before the profile.
    if (!c2 || !prof_add_curve(p, c2, forward(group, e) ? 1 : -1, 0, 1)) {
      if (c2) cv2_free(c2);
      prof_free(p);
      return nullptr;
    }
  }
  prof_update_closed(p);
  prof_update_box(p);
  // The side is handed over as a point 0.001 off the first curve, in the same plane coordinates as
  // the profile. If it cannot be found, side_point stays as it was and the profile is still
  // returned.
  if (side_point) {
    PT3 q;
    if (edge_side_point(group, 0.001, &q)) pt3_plane_coords(&q, &origin, &u, &v, side_point);
  }
  return p;
}
