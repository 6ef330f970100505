// Lead-in and lead-out curves added to profile passes.
#include "machining/lead.h"

#include <cmath>

#include "geometry/prof_analysis.h"
#include "geometry/prof_probe.h"

namespace {

// Relies on the kind constants being consecutive; LEAD_NONE falls below the range.
bool known_kind(int kind) { return kind >= LEAD_ARC && kind <= LEAD_EXT_SQUARE; }

// The side normal of unit tangent t: right-hand unless side is -1, flipped for a < 0.
PT2 lead_normal(const PT2& t, int side, double a) {
  PT2 n = side != -1 ? PT2{t.y, -t.x} : PT2{-t.y, t.x};
  if (a < 0) n = PT2{-n.x, -n.y};
  return n;
}

PT2 along(const PT2& p, const PT2& v, double k) { return PT2{p.x + v.x * k, p.y + v.y * k}; }

// The extension line of kinds 4 and 5 at the start (direction -1, at the head) or the end.
int add_extension(PROFILE* p, const PT2& at, const PT2& t, double b, int at_end) {
  // The negated test also skips a negative or NaN length. Nothing to add counts as success.
  if (!(b > g_geo_len_tol)) return 1;
  PT2 far = along(at, t, at_end ? b : -b);
  CURVE2* c = cv2_new_line(&at, &far);
  if (!c) return 0;
  // The line is built outward from the profile, so at the start it is added with direction -1 to
  // be cut towards the profile. If adding fails, the curve still belongs to this function.
  if (!prof_add_curve(p, c, at_end ? 1 : -1, JOIN_NONE, at_end)) {
    cv2_free(c);
    return 0;
  }
  return 1;
}

// The lead curve at point s with unit tangent t; at_end chooses the lead-out.
CURVE2* lead_curve(int base, const PT2& s, const PT2& t, double a, int side, int at_end) {
  double r = std::fabs(a);
  PT2 n = lead_normal(t, side, a);
  // Example with s (0,0), t (1,0), a 2, side 1: n is (0,-1) and the arc's centre m (0,-2). The
  // lead-out ends at (2,-2), the lead-in begins at (-2,-2).
  PT2 q = {t.x * r, t.y * r};
  PT2 m = along(s, n, r);
  if (base == LEAD_ARC) {
    if (at_end) {
      PT2 e = {m.x + q.x, m.y + q.y};
      return cv2_new_arc_tan(&s, &q, &e);
    }
    PT2 b = {m.x - q.x, m.y - q.y};
    return cv2_new_arc_end_tan(&b, &s, &q);
  }
  PT2 o = base == LEAD_SQUARE ? m : along(s, t, at_end ? r : -r);
  return at_end ? cv2_new_line(&s, &o) : cv2_new_line(&o, &s);
}

int add_lead(PROFILE* p, int kind, double a, double b, int side, int at_end) {
  PT2 s, t;
  // A missing end point or tangent skips the lead and still returns 1; 0 is kept for failures to
  // build or add an element.
  if (!(at_end ? prof_end_point_tangent(p, &s, &t) : prof_start_point_tangent(p, &s, &t))) return 1;
  if (!pt2_unit(&t, &t)) return 1;
  int base = kind;
  if (kind == LEAD_EXT_ARC || kind == LEAD_EXT_SQUARE) {
    if (!add_extension(p, s, t, b, at_end)) return 0;
    base = kind == LEAD_EXT_ARC ? LEAD_ARC : LEAD_SQUARE;
    // The extension moved the profile's end, so the point is read again. It is straight, so t
    // still holds.
    if (!(at_end ? prof_end_point(p, &s) : prof_start_point(p, &s))) return 1;
  }
  CURVE2* c = lead_curve(base, s, t, a, side, at_end);
  if (!c) return 1;  // degenerate size: no lead
  // Clipped before it is added, or the lead would be tested against itself. The lead-out is also
  // clipped against the lead-in, which is already part of the profile.
  if (at_end)
    prof_clip_curve_end(c, p);
  else
    prof_clip_curve_start(c, p);
  if (!prof_add_curve(p, c, 1, JOIN_NONE, at_end)) {
    cv2_free(c);
    return 0;
  }
  return 1;
}

// Restarts the closed profile at the entry and appends the overlap through out_elem.
int open_at_entry(PROFILE* p, PROF_ELEM* in_elem, PROF_ELEM* out_elem, const PT2* near_pt) {
  PROF_POS pos = {in_elem, {0, 0}};
  if (near_pt) {
    PT2 foot;
    if (!prof_elem_project(in_elem, near_pt, &pos.parm, &foot))
      prof_elem_start_parm(in_elem, &pos.parm);
  } else {
    prof_elem_start_parm(in_elem, &pos.parm);
  }
  if (!prof_set_start(p, &pos)) return 0;
  // No overlap is needed when the loop already ends with out_elem, nor possible when it is not in
  // the list.
  if (!out_elem || out_elem == prof_last(p) || !dml_find(p->elements, out_elem)) return 1;
  DML_LIST* extra = dml_create();
  if (!extra) return 0;
  int ok = 1;
  // Entering a loop A B C D at the start of C gives C D A B; with out_elem D, copies of C and D
  // are appended. They are gathered apart, so a failed copy adds nothing to the profile.
  for (DML_NODE* n = p->elements->first; n && ok; n = n->next) {
    PROF_ELEM* e = static_cast<PROF_ELEM*>(n->record);
    PROF_ELEM* c = prof_elem_copy(e);
    if (!c || !dml_append(extra, c)) {
      prof_elem_free(c);
      ok = 0;
    }
    if (e == out_elem) break;
  }
  if (ok) ok = prof_append(p, extra);
  dml_free_with(extra, prof_elem_free_rec);
  return ok;
}

}  // namespace

int lead_add(PROFILE* profile, int kind, double a, double b, PROF_ELEM* in_elem,
             PROF_ELEM* out_elem, int side, const PT2* near_pt) {
  if (!profile || !profile->elements || profile->elements->count == 0) return 1;
  // The negated comparison refuses a NaN as well as a size within tolerance; infinity needs its
  // own test.
  if (!known_kind(kind) || !(std::fabs(a) > g_geo_len_tol) || !std::isfinite(a)) return 1;
  if (in_elem && prof_update_closed(profile)) {
    // Tested before the restart, so that a foreign element leaves the loop closed and untouched.
    if (!dml_find(profile->elements, in_elem)) return 1;
    if (!open_at_entry(profile, in_elem, out_elem, near_pt)) return 0;
  }
  if (!add_lead(profile, kind, a, b, side, 0)) return 0;
  return add_lead(profile, kind, a, b, side, 1);
}
