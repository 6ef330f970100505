// Run-time invariant checks of profiles and regions.
#include "geometry/prof_validate.h"

#include <cmath>
#include <cstdio>

#include "geometry/prof_analysis.h"

namespace {

// Walks the lists of a profile or region and stops at the first violation, whose text reaches the
// caller through fail. reg_validate runs prof_validate on each loop before it asks for ends, area
// or side, so those later questions work on elements known to have curves and finite ends. The
// check handler is a separate path: geo_check_failed passes its violation to one process-wide
// function pointer, and the validators do not call it.
void report_to_stderr(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: invariant violated: %s\n", file, line, what ? what : "");
}

GEO_CHECK_HANDLER g_check_handler = report_to_stderr;

// Returns 0 so that a check can record its text and leave in one statement; a null why only drops
// the text.
int fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return 0;
}

bool finite(const PT2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Within the gap tolerance of the profile (an island may touch its outer boundary).
bool on_boundary(const PROFILE* p, const PT2& pt) {
  PROF_POS pos;
  PT2 foot;
  return prof_closest(p, &pt, 1, &pos, &foot) &&
         pt2_dist(&pt, &foot) <= geo_gap_factor() * g_geo_len_tol;
}

}  // namespace

bool geo_check_failed(const char* file, int line, const char* what) {
  g_check_handler(file, line, what);
  return false;
}

GEO_CHECK_HANDLER geo_set_check_handler(GEO_CHECK_HANDLER handler) {
  GEO_CHECK_HANDLER old = g_check_handler;
  // Null is replaced by the default here, which is why geo_check_failed can call the pointer
  // untested.
  g_check_handler = handler ? handler : report_to_stderr;
  return old;
}

int prof_validate(const PROFILE* p, std::string* why) {
  if (!p) return fail(why, "no profile");
  const double gap = geo_gap_factor() * g_geo_len_tol;
  PT2 first{0, 0}, last{0, 0};
  int index = 0;
  // A missing or empty element list passes with 1; reg_validate rejects an empty loop itself.
  for (const DML_NODE* n = p->elements ? p->elements->first : nullptr; n; n = n->next, ++index) {
    const PROF_ELEM* e = static_cast<const PROF_ELEM*>(n->record);
    // Messages count from 1, so a gap found at index 1 reads "element 2 does not start where
    // element 1 ends".
    const std::string at = "element " + std::to_string(index + 1);
    if (!e || !e->curve) return fail(why, at + " has no curve");
    if (e->direction != 1 && e->direction != -1) return fail(why, at + " has no direction");
    if (e->profile != p) return fail(why, at + " belongs to another profile");
    PT2 s, f;
    if (!prof_elem_start(e, &s) || !prof_elem_end(e, &f) || !finite(s) || !finite(f))
      return fail(why, at + " has no finite ends");
    if (index == 0)
      first = s;
    else if (pt2_dist(&last, &s) > gap)
      return fail(why, at + " does not start where element " + std::to_string(index) + " ends");
    last = f;
  }
  // A single element is compared with itself: its end must meet its own start.
  if (p->closed && index > 0 && pt2_dist(&last, &first) > gap)
    return fail(why, "the profile is marked closed but its ends are apart");
  return 1;
}

int reg_validate(const REGION* r, std::string* why) {
  if (!r || !r->profiles || !r->profiles->first) return fail(why, "region without loops");
  const PROFILE* outer = static_cast<const PROFILE*>(r->profiles->first->record);
  // Many islands are placed against the outer boundary through its side index.
  constexpr int kIslandsForIndex = 8;
  RegSideIndexPtr outer_index;
  int index = 0;
  for (const DML_NODE* n = r->profiles->first; n; n = n->next, ++index) {
    const PROFILE* p = static_cast<const PROFILE*>(n->record);
    const std::string loop = index == 0 ? "the outer boundary" : "island " + std::to_string(index);
    std::string fault;
    if (!prof_validate(p, &fault)) return fail(why, loop + ": " + fault);
    PT2 s, f;
    if (!prof_first(p) || !prof_start_point(p, &s) || !prof_end_point(p, &f))
      return fail(why, loop + " is empty");
    // Tests the points themselves, because prof_validate compares the ends only when the closed
    // flag is set.
    if (!pt2_coincide(&s, &f)) return fail(why, loop + " is not closed");
    // A loop of zero area (or one too small for its area to be a number) has no orientation
    // to get wrong.
    const int wrong = index == 0 ? ORIENT_CW : ORIENT_CCW;
    // The comparison is false for zero and for NaN alike, so both skip the orientation test.
    if (std::fabs(prof_area(p)) > 0 && prof_orientation(p) == wrong)
      return fail(why, loop + (index == 0 ? " is not counter-clockwise" : " is not clockwise"));
    // Built once, at the first island, when the outer boundary has already passed its own checks.
    // The count includes that boundary: seven islands give 8 and no index, eight give 9 and an
    // index. While the pointer is null, prof_inside answers instead.
    if (index == 1 && dml_count(r->profiles) > kIslandsForIndex) outer_index.reset(prof_side_index_new(outer));
    const int side = index == 0 ? SIDE_LEFT
                     : outer_index ? prof_side_index_inside(outer_index.get(), &s)
                                   : prof_inside(outer, &s);
    if (side == SIDE_RIGHT && !on_boundary(outer, s))
      return fail(why, loop + " lies outside the outer boundary");
  }
  return 1;
}
