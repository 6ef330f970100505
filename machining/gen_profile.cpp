// Profile utilities of the operation generators and the pocket boundary path.
#include "machining/gen_profile.h"

#include <cmath>

#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/isect.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_offset.h"
#include "geometry/prof_probe.h"

namespace {

// Shared by the whole module: a tenth of it is the geometry tolerance while profiles are offset
// and while the boundary path is built, so a change through gen_set_chain_tol affects later calls
// of both.
double g_chain_tol = 1e-5;

PROF_ELEM* elem_of(DML_NODE* n) { return static_cast<PROF_ELEM*>(dml_record(n)); }

// The list receives its own heap copy, so callers may pass the address of a local. If the append
// fails the copy is freed here and the list stays as it was.
int add_point(DML_LIST* list, const PT2* p) {
  auto* q = static_cast<PT2*>(geo_malloc(sizeof(PT2)));
  if (!q) return 0;
  *q = *p;
  if (dml_append(list, q)) return 1;
  geo_free(q);
  return 0;
}

void free_profiles(DML_LIST* l) {
  if (l) dml_free_with(l, prof_free_rec);
}

}  // namespace

void gen_set_chain_tol(double tol) {
  // Zero, negative, infinite and NaN values are ignored and the former tolerance stays.
  if (tol > 0 && std::isfinite(tol)) g_chain_tol = tol;
}
double gen_chain_tol() { return g_chain_tol; }

// --- offsets -----------------------------------------------------------------------------------

PROFILE* gen_offset_profile(PROFILE* profile, const OFFSET_PARMS* parms) {
  if (!profile || !parms) return nullptr;
  // The sign is flipped on a copy, so the caller's parameters keep their distance and can be used
  // for the next pass, as the roughing loop in contour.cpp does.
  OFFSET_PARMS copy = *parms;
  if (prof_side_sign(profile, &copy.side_pt, copy.side_mode) == -1) {
    copy.tool_dist = -copy.tool_dist;
    copy.lead_size = -copy.lead_size;
  }
  DML_LIST* res = nullptr;
  {
    GeoTolScope scope(g_chain_tol / 10);
    res = prof_offset(profile, copy.tool_dist, &copy.ofs_options, nullptr);
  }
  PROFILE* first = res ? static_cast<PROFILE*>(dml_first_record(res)) : nullptr;
  // Taken off the list before the rest is freed, otherwise the returned profile would be freed
  // with it. Further profiles of the offset are dropped; the caller owns the one returned, or gets
  // null when there is none.
  if (first) dml_remove_first(res);
  free_profiles(res);
  return first;
}

// --- sampling ----------------------------------------------------------------------------------

namespace {

// The curve parameter at arc length s from the element's start in its direction. A line's
// parameter runs in proportion to its length; an arc's (rational) one does not, so it is
// found by bisection on the arc length.
double parm_at_length(const PROF_ELEM* e, double s, double len) {
  const CURVE2* c = e->curve;
  const double a = c->start.t, b = c->end.t;
  const bool fwd = e->direction >= 0;
  // A reversed element is measured back from its end parameter: with parameters 0 to 1, length 10
  // and s 3 the result is 0.7, against 0.3 going forward.
  if (c->type != CRV_ARC) return fwd ? a + (b - a) * s / len : b - (b - a) * s / len;
  const ARC2* arc = static_cast<const ARC2*>(c->geometry);
  double lo = a, hi = b;
  for (int i = 0; i < 60 && hi - lo > 1e-15; ++i) {
    const double mid = (lo + hi) / 2;
    const double run = fwd ? arc2_length_ext(arc, a, mid) : arc2_length_ext(arc, mid, b);
    // Going forward, the run from a to mid grows with mid, so a run that is too short raises lo.
    // Going backward, the run from mid to b shrinks as mid grows, so a run that is too short must
    // lower hi instead; the comparison with fwd covers both cases.
    if ((run < s) == fwd)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace

// carry is the length travelled since the last sample, and passing it from element to element
// keeps the spacing even across junctions. With spacing 4, carry 0 and length 10, samples fall at
// 4 and 8 and carry becomes 2, so the next element gets its first one at 2. An element too short
// for a sample adds its whole length to carry; one below the tolerance leaves it unchanged.
void gen_sample_elem(PROF_ELEM* e, double spacing, double* carry, DML_LIST* list) {
  if (!e || !e->curve || !carry || !list || !(spacing > 0)) return;
  const double r = e->curve->end.t - e->curve->start.t;
  const double len = prof_elem_length(e, nullptr, nullptr);
  if (len < g_geo_len_tol || r < g_geo_len_tol) return;
  // Samples by length along the element, counted and placed by multiplication.
  double s = spacing - *carry;
  int taken = 0;
  // A sample due exactly at the element's end is not taken here: carry then equals spacing and the
  // next element takes it at its start. At the end of the profile it is left to with_ends, which
  // avoids a double point.
  for (int i = 1; s < len; ++i) {
    CURVE_PARM parm{parm_at_length(e, s, len), 0};
    cv2_parm_piece(e->curve, &parm);
    PT2 p{};
    if (cv2_eval(e->curve, &parm, &p)) add_point(list, &p);
    taken = 1;
    s = spacing - *carry + i * spacing;
  }
  *carry = taken ? len - (s - spacing) : *carry + len;
}

PT2* gen_sample_profile(PROFILE* profile, double spacing, int with_ends, DML_LIST* list) {
  if (!profile || !list) return nullptr;
  PT2 p{};
  if (with_ends && prof_start_point(profile, &p)) add_point(list, &p);
  double carry = 0;
  for (DML_NODE* n = dml_first(profile->elements); n; n = dml_next(n))
    gen_sample_elem(elem_of(n), spacing, &carry, list);
  if (with_ends && prof_end_point(profile, &p)) add_point(list, &p);
  // This points into the list, which still owns the point. If the caller's list already held
  // points it is the first of those, not the first sample; null means the list is empty.
  return static_cast<PT2*>(dml_first_record(list));
}

DML_LIST* gen_raster_points(const PROFILE* profile, int axis, double spacing, int with_ends) {
  DML_LIST* out = dml_create();
  if (!out || !profile || !(std::fabs(spacing) > 0)) return out;
  PT2 s{}, e{};
  if (!prof_start_point(profile, &s) || !prof_end_point(profile, &e)) return out;
  // With axis set, the steps go along Y and the probes run parallel to X; otherwise the steps go
  // along X and the probes run parallel to Y. The probes reach 1 beyond the stored box on both
  // sides, so the box must be up to date.
  const int a = axis ? 1 : 0;
  const double sa = a ? s.y : s.x, ea = a ? e.y : e.x;
  const double lo = (a ? profile->box.xmin : profile->box.ymin) - 1;
  const double hi = (a ? profile->box.xmax : profile->box.ymax) + 1;
  double w = std::fabs(spacing);
  if (ea <= sa) w = -w;
  if (with_ends) add_point(out, &s);
  const double span = std::fabs(ea - sa);
  // Steps stop short of the end coordinate by the tolerance, since with_ends adds that point
  // itself: from 0 to 10 with spacing 5, a probe is made at 5 and none at 10. Equal start and end
  // coordinates give no probes, and the fixed cap on i bounds the loop for a tiny spacing.
  for (int i = 1; i * std::fabs(w) < span - g_geo_tol && i < 10000000; ++i) {
    const double c = sa + i * w;
    const PT2 p0 = a ? PT2{lo, c} : PT2{c, lo};
    const PT2 p1 = a ? PT2{hi, c} : PT2{c, hi};
    CURVE2* probe = cv2_new_line(&p0, &p1);
    DML_LIST* hits = probe ? dml_create() : nullptr;
    if (hits && prof_probe(probe, profile, 1, 1, 0, hits) && dml_count(hits) > 0) {
      // One point at most is taken per probe, from the first hit in the list. A probe with no hit,
      // or whose first hit has no intersection, leaves a gap and the scan goes on.
      const auto* h = static_cast<const PROBE_HIT*>(dml_first_record(hits));
      if (h->isect) {
        const PT2 hp{h->isect->x, h->isect->y};
        add_point(out, &hp);
      }
    }
    if (hits) dml_free_with(hits, probe_hit_free_rec);
    cv2_free(probe);
  }
  if (with_ends) add_point(out, &e);
  return out;
}

// --- queries -----------------------------------------------------------------------------------

int gen_nearest_elem(const PROFILE* profile, const PT2* pt, PT2* foot, PROF_POS* pos) {
  if (!profile || !pt) return 0;
  // Also the search limit: a foot at this distance or farther is not reported, and foot and pos
  // then stay untouched.
  double best = 10000;
  int found = 0;
  for (DML_NODE* n = dml_first(profile->elements); n; n = dml_next(n)) {
    CURVE_PARM parm{};
    PT2 f{};
    if (!prof_elem_project(elem_of(n), pt, &parm, &f)) continue;
    const double d = pt2_dist(&f, pt);
    // Strictly nearer, so on a tie, such as a point nearest to a junction, the earlier element is
    // kept.
    if (d < best) {
      best = d;
      found = 1;
      if (foot) *foot = f;
      if (pos) *pos = PROF_POS{elem_of(n), parm};
    }
  }
  return found;
}

void gen_translate_profile(PROFILE* profile, double dx, double dy) {
  if (!profile) return;
  const PT2 v{dx, dy};
  for (DML_NODE* n = dml_first(profile->elements); n; n = dml_next(n))
    if (elem_of(n)->curve) {
      cv2_translate(elem_of(n)->curve, &v);
      // The link point is stored apart from the curve and has to move with it. The box is
      // recomputed once, after all elements have moved.
      elem_of(n)->link_point.x += dx;
      elem_of(n)->link_point.y += dy;
    }
  prof_update_box(profile);
}

double gen_profile_length(const PROFILE* profile) {
  double len = 0;
  for (DML_NODE* n = dml_first(profile ? profile->elements : nullptr); n; n = dml_next(n))
    len += prof_elem_length(elem_of(n), nullptr, nullptr);
  return len;
}

// --- pocket boundary path ----------------------------------------------------------------------

DML_LIST* pocket_boundary_offsets(DML_LIST* regions, double dist) {
  GeoTolScope scope(g_chain_tol / 10);
  return reg_list_offset(regions, -dist, nullptr, nullptr);
}

// Needed when one offset result is to be used more than once, because pocket_boundary_path_of
// consumes the list it is given. A failure part way frees everything copied so far and returns
// null, and offs is left as it was.
DML_LIST* pocket_boundary_offsets_copy(const DML_LIST* offs) {
  DML_LIST* out = offs ? dml_create() : nullptr;
  for (DML_NODE* rn = dml_first(offs); out && rn; rn = dml_next(rn)) {
    const auto* r = static_cast<const REGION*>(dml_record(rn));
    REGION* c = reg_copy(r);
    if (!c || !dml_append(out, c)) {
      reg_free(c);
      dml_free_with(out, reg_free_rec);
      return nullptr;
    }
    // A copy as the offset made it: the same sources and closed flags.
    c->source = r->source;
    // Originals and copies are paired by position, which relies on reg_copy keeping the order of
    // profiles and elements.
    for (DML_NODE *p = dml_first(r->profiles), *q = dml_first(c->profiles); p && q;
         p = dml_next(p), q = dml_next(q)) {
      const auto* from = static_cast<const PROFILE*>(dml_record(p));
      auto* to = static_cast<PROFILE*>(dml_record(q));
      to->source = from->source;
      to->closed = from->closed;
      for (DML_NODE *e = dml_first(from->elements), *f = dml_first(to->elements); e && f;
           e = dml_next(e), f = dml_next(f))
        elem_of(f)->source = elem_of(e)->source;
    }
  }
  return out;
}

MOT_LIST* pocket_boundary_path(DML_LIST* regions, double dist, MOT_LIST* motions) {
  MOT_LIST* m = motions ? motions : mot_list_new();
  if (!m) return nullptr;
  // The offsets are handed over here and freed by the callee, so this function must not touch them
  // afterwards.
  return pocket_boundary_path_of(pocket_boundary_offsets(regions, dist), m);
}

// Takes over offs on all paths, including the null return. Moves are appended to motions when it
// is given, and that same list is returned; a null or empty offs adds no loops.
MOT_LIST* pocket_boundary_path_of(DML_LIST* offs, MOT_LIST* motions) {
  MOT_LIST* m = motions ? motions : mot_list_new();
  if (!m) {
    if (offs) dml_free_with(offs, reg_free_rec);
    return nullptr;
  }
  GeoTolScope scope(g_chain_tol / 10);
  PT2 last{};
  int has_last = mot_list_last_pt(m, &last);
  if (has_last) {
    // Up before the first rapid, unless the list already ends up there.
    const auto* tail = static_cast<const MOTION*>(dml_last_record(m->motions));
    if (tail && tail->type != MOT_RETRACT && tail->type != MOT_RAPID) mot_add_retract(m, 0, &last);
  }
  for (DML_NODE* rn = dml_first(offs); rn; rn = dml_next(rn)) {
    auto* r = static_cast<REGION*>(dml_record(rn));
    while (DML_NODE* pn = dml_first(r->profiles)) {
      auto* loop = static_cast<PROFILE*>(dml_record(pn));
      // Detached first, because the loop goes to the motion list or is freed right here, while the
      // region is freed with its remaining contents at the end.
      dml_remove_first(r->profiles);
      // Reversing swaps the start and end, so it has to come before either point is read for the
      // moves.
      prof_reverse(loop);
      PT2 s{}, e{};
      if (!prof_start_point(loop, &s)) {
        prof_free(loop);
        continue;
      }
      // With no earlier position there is nothing to travel from, so the first loop of an empty
      // list begins with its plunge.
      if (has_last) mot_add_rapid(m, 0, &last, &s);
      mot_add_plunge(m, 0, &s);
      // Read before the loop is handed to the motion list. If no end can be found, the start
      // stands in for it, so the retract and the next rapid still have a position.
      if (!prof_end_point(loop, &e)) e = s;
      // The region is freed below while the loop lives on in the motion list, so the link back to
      // it must not remain.
      loop->owner = nullptr;
      mot_add_profile(m, 0, loop);
      mot_add_retract(m, 0, &e);
      last = e;
      has_last = 1;
    }
  }
  if (offs) dml_free_with(offs, reg_free_rec);
  return m;
}
