// Profiles, profile elements and regions: construction, copies, release, the accessors
// that hide an element's direction, traversal and reversal.
#include "geometry/profile.h"

#include <cmath>

#include "geometry/elem.h"
#include "geometry/isect.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_chain.h"

// Builds, edits, copies and frees chains of curves, and keeps each element's back pointer, the
// profile's box and its closed flag in step as lists change. Point, tangent and profile accessors
// rest on prof_elem_start_parm and prof_elem_end_parm, which exchange the curve's ends for
// direction -1. Functions that change geometry or list order call geo_note_edit, because a
// region's cached side index is valid only while the edit count stands still. Freeing a profile or
// region releases the contents first and then the shell, and the shell functions alone leave the
// contents alive.
GEO_CACHE g_prof_elem_cache = {nullptr, 0, 0, sizeof(PROF_ELEM)};
const double g_geo_gap_factor = 100.0;

double geo_gap_factor() {
  return g_geo_gap_factor;
}

namespace {

PROF_ELEM* elem_of(const DML_NODE* n) {
  return static_cast<PROF_ELEM*>(n->record);
}

// Walking a junction the other way turns a left turn into a right turn; smooth, link and
// unclassified junctions read the same both ways.
int swap_convex(int join_class) {
  if (join_class == JOIN_CONVEX) return JOIN_CONCAVE;
  if (join_class == JOIN_CONCAVE) return JOIN_CONVEX;
  return join_class;
}

// An element does not store its list node, so the node is looked up in its profile's list on each
// step of prof_next and prof_prev. A loose element gives null.
DML_NODE* node_of(const PROF_ELEM* e) {
  if (!e || !e->profile || !e->profile->elements) return nullptr;
  return dml_find(e->profile->elements, e);
}

// The closed flag from the ends of the first and the last element.
void refresh_closed(PROFILE* p) {
  PT2 a, b;
  // An empty profile has no start point, so it becomes not closed.
  p->closed = prof_start_point(p, &a) && prof_end_point(p, &b) && pt2_coincide(&a, &b);
}

void grow_box(PROFILE* p, const PROF_ELEM* e, int was_empty) {
  if (!e->curve) return;
  // The box of an empty profile is not a real extent; a union with its initial zeros would pull
  // the origin into the result.
  if (was_empty)
    p->box = e->curve->box;
  else
    box2_union(&p->box, &e->curve->box);
}

int has_curve(const PROF_ELEM* e) {
  return e && e->curve && e->curve->geometry;
}

}  // namespace

// --- construction, copy and release --------------------------------------------------------------

PROF_ELEM* prof_elem_new(PROFILE* profile, CURVE2* curve, int direction) {
  // The curve pointer is stored, not duplicated. When this returns null the curve still belongs to
  // the caller, as prof_elem_copy shows by freeing it.
  PROF_ELEM* e = static_cast<PROF_ELEM*>(geo_cache_alloc(&g_prof_elem_cache));
  if (!e) return nullptr;
  *e = PROF_ELEM{profile, curve, nullptr, nullptr, direction, 0, JOIN_NONE, {0, 0}};
  return e;
}

PROF_ELEM* prof_elem_copy(const PROF_ELEM* e) {
  if (!e || !e->curve) return nullptr;
  CURVE2* c = cv2_dup(e->curve);
  if (!c) return nullptr;
  // The copy names e's profile without being in that profile's list; add_elem overwrites the
  // pointer when the copy is placed.
  PROF_ELEM* copy = prof_elem_new(e->profile, c, e->direction);
  if (!copy) {
    cv2_free(c);
    return nullptr;
  }
  copy->flags = e->flags;
  copy->join_class = e->join_class;
  copy->link_point = e->link_point;
  // Points at the root of the chain: if B is a copy of A and C a copy of B, C's source is A.
  copy->source = e->source ? e->source : const_cast<PROF_ELEM*>(e);
  return copy;
}

PROF_ELEM* prof_elem_trim_copy(const PROF_ELEM* e, const CURVE_PARM* from, const CURVE_PARM* to) {
  PROF_ELEM* copy = prof_elem_copy(e);
  if (!copy) return nullptr;
  prof_elem_set_range(copy, from, to);
  // The absolute difference is used, so the test does not depend on which raw end is larger. A
  // range of g_geo_tol or less is dropped together with its duplicated curve.
  if (std::fabs(copy->curve->end.t - copy->curve->start.t) <= g_geo_tol) {
    prof_elem_free(copy);
    return nullptr;
  }
  return copy;
}

void prof_elem_free(PROF_ELEM* e) {
  if (!e) return;
  geo_note_edit();
  if (e->curve) cv2_free(e->curve);
  geo_cache_free(e, &g_prof_elem_cache, nullptr);
}

void prof_elem_free_rec(void* e) {
  prof_elem_free(static_cast<PROF_ELEM*>(e));
}
void prof_free_rec(void* p) {
  prof_free(static_cast<PROFILE*>(p));
}
void reg_free_rec(void* r) {
  reg_free(static_cast<REGION*>(r));
}

PROFILE* prof_new(void* owner, DML_LIST* elements) {
  PROFILE* p = static_cast<PROFILE*>(geo_block_alloc(sizeof(PROFILE)));
  if (!p) return nullptr;
  *p = PROFILE{owner, elements, nullptr, nullptr, {0, 0, 0, 0}, 0, 0};
  // Without a list the profile keeps a zero box and a closed flag of 0 until elements are added.
  if (!elements) return p;
  PT2 s;
  int have_box = 0;
  // The box starts from the first element's start point and then grows by each curve box. If that
  // point cannot be had, the first curve found sets the box instead.
  if (prof_start_point(p, &s)) {
    box2_from_pt(&p->box, &s);
    have_box = 1;
  }
  for (DML_NODE* n = elements->first; n; n = n->next) {
    PROF_ELEM* e = elem_of(n);
    e->profile = p;
    if (!e->curve) continue;
    grow_box(p, e, !have_box);
    have_box = 1;
  }
  refresh_closed(p);
  return p;
}

namespace {

// prof_add_elem without the closed flag, for callers that add many and refresh it once.
int add_elem(PROFILE* p, PROF_ELEM* e, int at_start) {
  if (!p || !e) return 0;
  geo_note_edit();
  if (!p->elements && !(p->elements = dml_create())) return 0;
  // Must be read before dml_add raises the count, or the first curve would be merged into an unset
  // box.
  int was_empty = p->elements->count == 0;
  // On failure the element's profile pointer is untouched and the element stays with the caller,
  // who has to free it.
  if (!dml_add(p->elements, e, at_start)) return 0;
  e->profile = p;
  grow_box(p, e, was_empty);
  return 1;
}

}  // namespace

int prof_add_elem(PROFILE* p, PROF_ELEM* e, int at_start) {
  if (!add_elem(p, e, at_start)) return 0;
  refresh_closed(p);
  return 1;
}

PROF_ELEM* prof_add_curve(PROFILE* p, CURVE2* curve, int direction, int join_class, int at_end) {
  if (!p) return nullptr;
  PROF_ELEM* e = prof_elem_new(p, curve, direction);
  if (!e) return nullptr;
  e->join_class = join_class;
  // The two functions take opposite flags: at_end here is at_start there.
  if (!prof_add_elem(p, e, !at_end)) {
    e->curve = nullptr;  // the caller keeps its curve
    prof_elem_free(e);
    return nullptr;
  }
  return e;
}

int prof_append(PROFILE* p, DML_LIST* elements) {
  if (!p) return 0;
  geo_note_edit();
  if (!elements || elements->count == 0) return 1;
  if (!p->elements && !(p->elements = dml_create())) return 0;
  int was_empty = p->elements->count == 0;
  for (DML_NODE* n = elements->first; n; n = n->next) {
    PROF_ELEM* e = elem_of(n);
    // Owners are set while the nodes can still be reached through the source list, which the
    // splice empties.
    e->profile = p;
    if (!e->curve) continue;
    grow_box(p, e, was_empty);
    // Cleared only once a curve has set the box, so leading elements without a curve do not end
    // the empty state.
    was_empty = 0;
  }
  dml_splice(p->elements, elements);
  refresh_closed(p);
  return 1;
}

int prof_join(PROFILE* a, PROFILE* b) {
  if (!a || !b) return 0;
  geo_note_edit();
  PROF_ELEM* last = prof_last(a);
  PROF_ELEM* first = prof_first(b);
  // Runs before the splice, while the two elements are still the last of a and the first of b.
  if (last && first) prof_elem_join(last, first);
  // Taken before the splice, after which a would no longer look empty and b's box would be merged
  // into an unset one.
  int a_empty = !prof_first(a);
  if (b->elements) {
    for (DML_NODE* n = b->elements->first; n; n = n->next) elem_of(n)->profile = a;
    if (b->elements->count) {
      if (!a->elements && !(a->elements = dml_create())) return 0;
      dml_splice(a->elements, b->elements);
      if (a_empty)
        a->box = b->box;
      else
        box2_union(&a->box, &b->box);
    }
  }
  // The join may have moved the two ends past both boxes.
  if (last && first) prof_update_box(a);
  refresh_closed(a);
  return 1;
}

PROFILE* prof_copy_range(const PROFILE* p, const PROF_ELEM* from, const PROF_ELEM* to) {
  if (!p) return nullptr;
  PROFILE* copy = prof_new(nullptr, nullptr);
  if (!copy) return nullptr;
  copy->flags = p->flags;
  // As with elements, copies of copies all point at the first profile of the chain.
  copy->source = p->source ? p->source : const_cast<PROFILE*>(p);
  DML_NODE* n = from ? dml_find(p->elements, from) : (p->elements ? p->elements->first : nullptr);
  for (; n; n = n->next) {
    PROF_ELEM* c = prof_elem_copy(elem_of(n));
    // prof_elem_free accepts null, so one branch serves both a failed copy and a copy that could
    // not be added. The elements added so far go with the profile.
    if (!c || !add_elem(copy, c, 0)) {
      prof_elem_free(c);
      prof_free(copy);
      return nullptr;
    }
    // Tested after copying, so `to` itself is included. A null `to` matches no record and the copy
    // runs to the list's end; there is no wrap-around, so a `to` that lies before `from` does the
    // same.
    if (n->record == to) break;
  }
  // add_elem leaves the flag alone, so it is worked out once here rather than after each element.
  refresh_closed(copy);
  return copy;
}

void pxi_rec_free(void* r) { geo_block_free(r, sizeof(PXI_REC)); }

void prof_free_shell(PROFILE* p) {
  if (!p) return;
  geo_note_edit();
  if (p->intersections) dml_free_with(p->intersections, pxi_rec_free);
  // Only the list goes. The surviving elements still carry the pointer to this profile, so they
  // need a new owner before prof_next, prof_prev or anything else that follows it.
  if (p->elements) dml_free(p->elements);
  geo_block_free(p, sizeof(PROFILE));
}

void prof_free(PROFILE* p) {
  if (!p) return;
  if (p->elements) dml_free_with(p->elements, prof_elem_free_rec);
  // Keeps prof_free_shell from freeing the same list again.
  p->elements = nullptr;
  prof_free_shell(p);
}

int prof_dissolve(PROFILE* p, DML_LIST* curves) {
  if (!p) return 0;
  int ok = 1;
  if (p->elements) {
    for (DML_NODE* n = p->elements->first; n; n = n->next) {
      PROF_ELEM* e = elem_of(n);
      if (!e->curve) continue;
      // With a null curves list nothing can be handed over: the curves are freed with their
      // elements and the result is 0.
      if (curves && dml_append(curves, e->curve))
        e->curve = nullptr;
      else
        ok = 0;  // the curve cannot be handed over: it goes with its element
    }
  }
  prof_free(p);
  return ok;
}

REGION* reg_new(DML_LIST* profiles) {
  REGION* r = static_cast<REGION*>(geo_block_alloc(sizeof(REGION)));
  // The list is not freed on failure; reg_from_profile and reg_copy release it themselves.
  if (!r) return nullptr;
  *r = REGION{profiles, nullptr, 0, nullptr, 0, 0};
  if (profiles)
    for (DML_NODE* n = profiles->first; n; n = n->next) static_cast<PROFILE*>(n->record)->owner = r;
  return r;
}

REGION* reg_from_profile(PROFILE* p) {
  DML_LIST* l = dml_create();
  if (!l) return nullptr;
  // A null profile gives a region with an empty list. On failure only the new list is freed, and p
  // stays with the caller.
  if (p && !dml_append(l, p)) {
    dml_free(l);
    return nullptr;
  }
  REGION* r = reg_new(l);
  if (!r) dml_free(l);
  return r;
}

REGION* reg_copy(const REGION* r) {
  if (!r) return nullptr;
  DML_LIST* l = dml_create();
  if (!l) return nullptr;
  if (r->profiles) {
    for (DML_NODE* n = r->profiles->first; n; n = n->next) {
      PROFILE* c = prof_copy_range(static_cast<PROFILE*>(n->record), nullptr, nullptr);
      if (!c || !dml_append(l, c)) {
        // The copy is not in the list yet, so it is freed apart from the copies already collected.
        prof_free(c);
        dml_free_with(l, prof_free_rec);
        return nullptr;
      }
    }
  }
  REGION* copy = reg_new(l);
  if (!copy) {
    dml_free_with(l, prof_free_rec);
    return nullptr;
  }
  // The side index is left null from reg_new, so the copy does not share the original's cache.
  copy->spare = r->spare;
  copy->source = r->source ? r->source : const_cast<REGION*>(r);
  return copy;
}

void reg_free_shell(REGION* r) {
  if (!r) return;
  geo_note_edit();
  reg_side_index_free(r->side_index);
  if (r->profiles) dml_free(r->profiles);
  geo_block_free(r, sizeof(REGION));
}

void reg_free(REGION* r) {
  if (!r) return;
  if (r->profiles) dml_free_with(r->profiles, prof_free_rec);
  // Keeps reg_free_shell from freeing the list a second time.
  r->profiles = nullptr;
  reg_free_shell(r);
}

// --- element accessors -------------------------------------------------------------------------

int prof_elem_start_parm(const PROF_ELEM* e, CURVE_PARM* out) {
  if (!e || !e->curve) return 0;
  *out = e->direction == -1 ? e->curve->end : e->curve->start;
  return 1;
}

int prof_elem_end_parm(const PROF_ELEM* e, CURVE_PARM* out) {
  if (!e || !e->curve) return 0;
  *out = e->direction == -1 ? e->curve->start : e->curve->end;
  return 1;
}

int prof_elem_point(const PROF_ELEM* e, const CURVE_PARM* parm, PT2* out) {
  if (!has_curve(e)) return 0;
  return cv2_eval(e->curve, parm, out);
}

int prof_elem_point_tangent(const PROF_ELEM* e, const CURVE_PARM* parm, PT2* pt, PT2* tan) {
  if (!has_curve(e)) return 0;
  PT2 p, t;
  if (!cv2_eval_tan(e->curve, parm, &p, &t)) return 0;
  // The curve's derivative follows rising parameters, so it is turned round for an element run
  // from end to start. Its length is kept and is not normalised.
  if (e->direction == -1) t = {-t.x, -t.y};
  if (pt) *pt = p;
  if (tan) *tan = t;
  return 1;
}

int prof_elem_tangent(const PROF_ELEM* e, const CURVE_PARM* parm, PT2* out) {
  return prof_elem_point_tangent(e, parm, nullptr, out);
}

int prof_elem_offset_point(const PROF_ELEM* e, const CURVE_PARM* parm, double d, PT2* out) {
  if (!has_curve(e)) return 0;
  // Running a curve backwards exchanges its left and right, so the sign of d flips to stay on the
  // same side of the profile's travel.
  return cv2_offset_pt(e->curve, parm, e->direction == -1 ? -d : d, out);
}

int prof_elem_start(const PROF_ELEM* e, PT2* out) {
  CURVE_PARM s;
  return prof_elem_start_parm(e, &s) && prof_elem_point(e, &s, out);
}

int prof_elem_end(const PROF_ELEM* e, PT2* out) {
  CURVE_PARM f;
  return prof_elem_end_parm(e, &f) && prof_elem_point(e, &f, out);
}

int prof_elem_start_tangent(const PROF_ELEM* e, PT2* out) {
  // The null skips the point output, which prof_elem_point_tangent allows for either result.
  return prof_elem_start_point_tangent(e, nullptr, out);
}

int prof_elem_end_tangent(const PROF_ELEM* e, PT2* out) {
  return prof_elem_end_point_tangent(e, nullptr, out);
}

int prof_elem_start_point_tangent(const PROF_ELEM* e, PT2* pt, PT2* tan) {
  CURVE_PARM s;
  return prof_elem_start_parm(e, &s) && prof_elem_point_tangent(e, &s, pt, tan);
}

int prof_elem_end_point_tangent(const PROF_ELEM* e, PT2* pt, PT2* tan) {
  CURVE_PARM f;
  return prof_elem_end_parm(e, &f) && prof_elem_point_tangent(e, &f, pt, tan);
}

int prof_elem_start_offset_point(const PROF_ELEM* e, double d, PT2* out) {
  CURVE_PARM s;
  return prof_elem_start_parm(e, &s) && prof_elem_offset_point(e, &s, d, out);
}

int prof_elem_mid_point(const PROF_ELEM* e, PT2* out) {
  if (!has_curve(e)) return 0;
  return cv2_mid_pt_tan(e->curve, e->direction, out, nullptr);
}

int prof_elem_mid_point_tangent(const PROF_ELEM* e, PT2* pt, PT2* tan) {
  if (!has_curve(e)) return 0;
  return cv2_mid_pt_tan(e->curve, e->direction, pt, tan);
}

int prof_elem_mid_param(const PROF_ELEM* e, CURVE_PARM* out) {
  if (!e || !e->curve) return 0;
  // Works on the raw range alone, so direction plays no part.
  cv2_mid_parm(e->curve, out);
  return 1;
}

int prof_elem_mid_position(const PROF_ELEM* e, PT2* pt, PROF_POS* pos) {
  CURVE_PARM m;
  if (!prof_elem_mid_param(e, &m) || !prof_elem_point(e, &m, pt)) return 0;
  if (pos) *pos = {const_cast<PROF_ELEM*>(e), m};
  return 1;
}

int prof_elem_chord(const PROF_ELEM* e, PT2* out) {
  PT2 s, f;
  if (!prof_elem_start(e, &s) || !prof_elem_end(e, &f)) return 0;
  pt2_sub(&f, &s, out);
  return 1;
}

int prof_elem_is_closed(const PROF_ELEM* e) {
  if (!e || !e->curve) return 0;
  return cv2_is_closed(e->curve);
}

double prof_elem_length(PROF_ELEM* e, const CURVE_PARM* from, const CURVE_PARM* to) {
  if (!has_curve(e)) return 0;
  if (!from && !to) return cv2_length(e->curve);
  // The curve itself is trimmed for the measurement, so its range is saved here and put back
  // afterwards. This is why the element is not const, and nothing else may read the curve
  // meanwhile.
  CURVE_PARM s = e->curve->start, f = e->curve->end;
  prof_elem_set_range(e, from, to);
  double len = cv2_length(e->curve);
  e->curve->start = s;
  e->curve->end = f;
  // prof_elem_set_range rebuilt the box for the trimmed range, so restoring the ends alone would
  // leave a box that is too small.
  cv2_update_box(e->curve);
  return len;
}

int prof_elem_param_piece(const PROF_ELEM* e, CURVE_PARM* parm) {
  if (!e || !e->curve || !parm) return 0;
  cv2_parm_piece(e->curve, parm);
  return 1;
}

int prof_elem_set_range(PROF_ELEM* e, const CURVE_PARM* from, const CURVE_PARM* to) {
  if (!e || !e->curve) return 0;
  geo_note_edit();
  // For direction -1 the profile starts at the curve's end: from 0.8 to 0.2 is stored as curve
  // start 0.2 and curve end 0.8.
  const CURVE_PARM* s = e->direction == -1 ? to : from;
  const CURVE_PARM* f = e->direction == -1 ? from : to;
  if (s) e->curve->start = *s;
  if (f) e->curve->end = *f;
  // Refreshes the curve's box only. The profile's box and closed flag are the caller's to update,
  // with prof_update_box and prof_update_closed.
  cv2_update_box(e->curve);
  return 1;
}

// --- profile accessors and traversal -------------------------------------------------------------

PROF_ELEM* prof_first(const PROFILE* p) {
  return p && p->elements && p->elements->first ? elem_of(p->elements->first) : nullptr;
}

PROF_ELEM* prof_last(const PROFILE* p) {
  return p && p->elements && p->elements->last ? elem_of(p->elements->last) : nullptr;
}

// An element qualifies only when none of the mask bits is set, while prof_find_flag is content
// with one of them. With mask 3, an element with flags 1 is skipped here and found there.
PROF_ELEM* prof_first_unflagged(const PROFILE* p, int mask) {
  if (!p || !p->elements) return nullptr;
  for (DML_NODE* n = p->elements->first; n; n = n->next)
    if (!(elem_of(n)->flags & mask)) return elem_of(n);
  return nullptr;
}

PROF_ELEM* prof_last_unflagged(const PROFILE* p, int mask) {
  if (!p || !p->elements) return nullptr;
  for (DML_NODE* n = p->elements->last; n; n = n->prev)
    if (!(elem_of(n)->flags & mask)) return elem_of(n);
  return nullptr;
}

PROF_ELEM* prof_find_flag(const PROFILE* p, int mask) {
  if (!p || !p->elements) return nullptr;
  for (DML_NODE* n = p->elements->first; n; n = n->next)
    if (elem_of(n)->flags & mask) return elem_of(n);
  return nullptr;
}

void prof_set_elem_flags(PROFILE* p, int mask) {
  if (!p || !p->elements) return;
  for (DML_NODE* n = p->elements->first; n; n = n->next) elem_of(n)->flags |= mask;
}

PROF_ELEM* prof_last_sized(const PROFILE* p) {
  if (!p || !p->elements) return nullptr;
  for (DML_NODE* n = p->elements->last; n; n = n->prev) {
    const PROF_ELEM* e = elem_of(n);
    // Other curve types are passed over whatever their size, so the result can lie well before the
    // last element.
    if (has_curve(e) && (e->curve->type == CRV_LINE || e->curve->type == CRV_ARC) &&
        cv2_size(e->curve) > 0)
      return elem_of(n);
  }
  return nullptr;
}

PROF_ELEM* prof_next(const PROF_ELEM* e) {
  DML_NODE* n = node_of(e);
  if (!n) return nullptr;
  if (n->next) return elem_of(n->next);
  // On a closed profile of one element this returns the element itself, so a loop over neighbours
  // must stop on its starting element and not wait for null.
  return prof_update_closed(e->profile) ? elem_of(e->profile->elements->first) : nullptr;
}

PROF_ELEM* prof_prev(const PROF_ELEM* e) {
  DML_NODE* n = node_of(e);
  if (!n) return nullptr;
  if (n->prev) return elem_of(n->prev);
  return prof_update_closed(e->profile) ? elem_of(e->profile->elements->last) : nullptr;
}

int prof_start_point(const PROFILE* p, PT2* out) {
  return prof_elem_start(prof_first(p), out);
}
int prof_end_point(const PROFILE* p, PT2* out) {
  return prof_elem_end(prof_last(p), out);
}

int prof_start_point_tangent(const PROFILE* p, PT2* pt, PT2* tan) {
  return prof_elem_start_point_tangent(prof_first(p), pt, tan);
}

int prof_end_point_tangent(const PROFILE* p, PT2* pt, PT2* tan) {
  return prof_elem_end_point_tangent(prof_last(p), pt, tan);
}

int prof_start_offset_point(const PROFILE* p, double d, PT2* out) {
  return prof_elem_start_offset_point(prof_first(p), d, out);
}

int prof_update_closed(PROFILE* p) {
  if (!p) return 0;
  // Recomputed from the end points on each call, which replaces a flag set earlier under another
  // tolerance.
  refresh_closed(p);
  return p->closed;
}

int prof_is_smooth_closed(PROFILE* p) {
  PT2 ts, te;
  if (!prof_update_closed(p)) return 0;
  if (!prof_start_point_tangent(p, nullptr, &ts) || !prof_end_point_tangent(p, nullptr, &te))
    return 0;
  return pt2_parallel(&te, &ts);
}

int prof_is_smooth_at(const PROF_POS* pos) {
  if (!pos || !pos->element) return 0;
  const PROF_ELEM* e = pos->element;
  CURVE_PARM s, f;
  if (!prof_elem_start_parm(e, &s) || !prof_elem_end_parm(e, &f)) return 0;
  PT2 a, b;
  // Only a position within g_geo_tol of an end concerns a junction, and the start is tested first.
  // At an open end there is no neighbour and the answer is 0.
  if (std::fabs(pos->parm.t - s.t) <= g_geo_tol) {
    const PROF_ELEM* prev = prof_prev(e);
    if (!prev || !prof_elem_start_tangent(e, &b) || !prof_elem_end_tangent(prev, &a)) return 0;
    return pt2_parallel(&a, &b);
  }
  if (std::fabs(pos->parm.t - f.t) <= g_geo_tol) {
    const PROF_ELEM* next = prof_next(e);
    if (!next || !prof_elem_end_tangent(e, &a) || !prof_elem_start_tangent(next, &b)) return 0;
    return pt2_parallel(&a, &b);
  }
  // Away from both ends the position lies inside one curve, which counts as smooth without looking
  // at the curve.
  return 1;
}

int prof_mid_point(const PROFILE* p, PT2* pt, PROF_POS* pos) {
  if (!p || !p->elements || !p->elements->first) return 0;
  for (DML_NODE* n = p->elements->first; n; n = n->next)
    if (has_curve(elem_of(n))) return prof_elem_mid_position(elem_of(n), pt, pos);
  PROF_ELEM* first = prof_first(p);
  PT2 s;
  CURVE_PARM sp;
  if (!prof_start_point(p, &s) || !prof_elem_start_parm(first, &sp)) return 0;
  *pt = s;
  if (pos) *pos = {first, sp};
  return 1;
}

double prof_rightmost(const PROFILE* p, PROF_POS* pos) {
  PROF_ELEM* first = prof_first(p);
  PT2 s;
  CURVE_PARM sp;
  if (!prof_elem_start(first, &s) || !prof_elem_start_parm(first, &sp)) return -HUGE_VAL;
  // Seeds the search with the first element's start, so a position exists even if no curve reaches
  // further right.
  double x = s.x;
  PROF_POS best = {first, sp};
  for (DML_NODE* n = p->elements->first; n; n = n->next) {
    PROF_ELEM* e = elem_of(n);
    CURVE_PARM parm;
    // x goes in as the best value so far and is updated through the pointer; the position moves
    // only when the call reports success.
    if (has_curve(e) && cv2_rightmost(e->curve, &x, &parm)) best = {e, parm};
  }
  if (pos) *pos = best;
  return x;
}

void prof_update_box(PROFILE* p) {
  if (!p || !p->elements) return;
  geo_note_edit();
  int first = 1;
  for (DML_NODE* n = p->elements->first; n; n = n->next) {
    PROF_ELEM* e = elem_of(n);
    if (!e->curve) continue;
    // The first curve replaces the old box instead of growing it, so the box can shrink after
    // elements were trimmed. If no element has a curve, the old box stays.
    grow_box(p, e, first);
    first = 0;
  }
}

int prof_side_sign(const PROFILE* p, const PT2* point, int side) {
  if (side == 1) return 1;
  if (side == 2) return -1;
  if (side != 3) return 0;
  PROF_POS pos;
  PT2 foot, t;
  if (!prof_closest(p, point, 1, &pos, &foot)) return 0;
  if (!prof_elem_tangent(pos.element, &pos.parm, &t)) return 0;
  // Measured across the unit tangent: the tangent's length is the element's speed, which
  // on a short element would make every point count as on the profile.
  double len = std::hypot(t.x, t.y);
  // Written as a negation so that a NaN length is refused along with zero.
  if (!(len > 0)) return 0;
  // Cross product of the offset from the foot with the tangent, positive on the right. For travel
  // along +x with t = (2, 0), foot (0, 0) and point (0, -3), it is (0*0 - (-3)*2) / 2 = 3, so the
  // result is +1.
  double c = ((point->x - foot.x) * t.y - (point->y - foot.y) * t.x) / len;
  if (std::fabs(c) <= g_geo_len_tol) return 0;
  return c > 0 ? 1 : -1;
}

// --- direction and orientation -------------------------------------------------------------------

// Each element takes the join data of the element before it in the old order (the
// junction that now follows it); the old first takes the old last's closing junction.
void prof_elem_list_reverse(DML_LIST* elements) {
  if (!elements || !elements->first) return;
  geo_note_edit();
  PROF_ELEM* last = elem_of(elements->last);
  // Saved before the loop overwrites it. For A, B, C with junctions ab, bc and ca, A receives ca,
  // B receives ab and C receives bc, which fits the new order C, B, A.
  int carry_class = last->join_class;
  PT2 carry_link = last->link_point;
  for (DML_NODE* n = elements->first; n; n = n->next) {
    PROF_ELEM* e = elem_of(n);
    int cls = e->join_class;
    PT2 link = e->link_point;
    e->join_class = swap_convex(carry_class);
    e->link_point = carry_link;
    e->direction = -e->direction;
    carry_class = cls;
    carry_link = link;
  }
  // Comes last because the loop above depends on the old order to find each element's predecessor.
  dml_reverse(elements);
}

void prof_reverse(PROFILE* p) {
  if (!p) return;
  prof_elem_list_reverse(p->elements);
  // The intersection records are kept in profile order too, so they must turn round with the
  // elements.
  if (p->intersections) dml_reverse(p->intersections);
}

void reg_reverse(REGION* r) {
  if (!r || !r->profiles) return;
  // Each loop is turned, so the outer boundary and the islands keep opposite orientations to each
  // other.
  for (DML_NODE* n = r->profiles->first; n; n = n->next)
    prof_reverse(static_cast<PROFILE*>(n->record));
}

int prof_set_orientation(PROFILE* p, int ccw) {
  if (!prof_update_closed(p)) return 0;
  int is_ccw = prof_orientation(p) == 0;
  // Any nonzero ccw is taken as 1 before the comparison. The function returns 1 whether or not a
  // reversal was needed.
  if (is_ccw != (ccw ? 1 : 0)) prof_reverse(p);
  return 1;
}
