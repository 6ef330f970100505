// Hatching.
//
// hatch_region: line family (hatch_line_count) -> crossings of every element, each on the
// lines between its extreme values of w only (hatch_curve) -> clean every line (sort,
// duplicates, single crossings, midpoint tests at element ends) -> copy into HATCH_HITS.
#include "machining/hatch.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "geometry/arc2.h"
#include "geometry/prof_analysis.h"

namespace {

// More lines than this are refused: the count would not fit the arrays.
constexpr double kMaxLines = INT_MAX / 4;

double w_of(const PT2& p, const PT2& first, double c, double s) {
  return c * (p.y - first.y) - s * (p.x - first.x);
}

// Lines k with lo <= k <= hi clamped to the family; false when none.
bool clamp_lines(double lo, double hi, int count, int* k0, int* k1) {
  // Written as !(lo <= hi) so that a NaN bound is refused too. Bounds are clamped as doubles
  // because a value beyond int must not reach the cast; -3 to 2 with 5 lines gives 0 to 2.
  if (!(lo <= hi) || hi < 0 || lo > count - 1) return false;
  *k0 = static_cast<int>(std::max(lo, 0.0));
  *k1 = static_cast<int>(std::min(hi, static_cast<double>(count - 1)));
  return *k0 <= *k1;
}

// The tolerance is on the raw parameter, not on length. A 0 from here later makes clean_line check
// the line with midpoint tests.
int interior_of(double t, double t0, double t1) {
  return std::fabs(t - t0) <= g_geo_tol || std::fabs(t - t1) <= g_geo_tol ? 0 : 1;
}

// w changes linearly with t on a straight curve, so each line's parameter comes from interpolating
// between the two ends.
int hatch_line_elem(const CURVE2* curve, double t0, double t1, const PT2& first, double sp,
                    double c, double s, PROF_ELEM* elem, HATCH_LINE* lines, int count) {
  CURVE_PARM a{t0, 0}, b{t1, 0};
  PT2 p0, p1;
  if (!cv2_eval(curve, &a, &p0) || !cv2_eval(curve, &b, &p1)) return 0;
  double w0 = w_of(p0, first, c, s), w1 = w_of(p1, first, c, s);
  double dt = t1 - t0;
  // An element parallel to the lines adds no crossing of its own; they are left to its neighbours'
  // ends. The test also keeps the division by w1 - w0 below away from zero.
  if (dt <= 0 || std::fabs(w1 - w0) <= g_geo_len_tol * dt) return 0;
  double lo = std::min(w0, w1), hi = std::max(w0, w1);
  int k0, k1;
  // Rounds lo up and hi down, with slack so that a line through an end counts: lo / sp of 2.0
  // gives 2, 2.3 gives 3, and hi / sp of 5 gives 5.
  if (!clamp_lines(std::floor(lo / sp + 1 - g_geo_tol), std::floor(hi / sp + g_geo_tol), count, &k0,
                   &k1))
    return 0;
  int added = 0;
  for (int k = k0; k <= k1; ++k) {
    double t = t0 + (k * sp - w0) / (w1 - w0) * dt;
    CURVE_PARM pm{t, 0};
    PT2 p;
    cv2_eval(curve, &pm, &p);
    lines[k].push_back({p, pm, elem, interior_of(t, t0, t1)});
    ++added;
  }
  return added;
}

// Each line is cut with the full circle first; the points whose parameter falls outside the
// element's range are then dropped.
int hatch_arc_elem(const CURVE2* curve, const PT2& first, double sp, double c, double s,
                   PROF_ELEM* elem, HATCH_LINE* lines, int count) {
  const ARC2* arc = static_cast<const ARC2*>(curve->geometry);
  double t0 = curve->start.t, t1 = curve->end.t;
  PT2 ctr;
  if (arc2_is_point_circle(arc)) {
    arc2_centre(arc, &ctr);
    double w = w_of(ctr, first, c, s);
    double k = std::floor(w / sp);
    if (std::fabs(w - k * sp) > g_geo_tol || k < 0 || k > count - 1) return 0;
    lines[static_cast<int>(k)].push_back({ctr, curve->start, elem, 0});
    return 1;
  }
  // An arc with no centre to be had is treated as straight between its end parameters.
  if (!arc2_centre(arc, &ctr))
    return hatch_line_elem(curve, t0, t1, first, sp, c, s, elem, lines, count);
  double r = arc2_radius(arc);
  double wc = w_of(ctr, first, c, s);
  int k0, k1;
  // floor and ceil can take in a line just outside the circle; the test on q drops it.
  if (!clamp_lines(std::floor((wc - r) / sp), std::ceil((wc + r) / sp), count, &k0, &k1)) return 0;
  const PT2 u{c, s}, n{s, -c};
  int added = 0;
  for (int k = k0; k <= k1; ++k) {
    // d is the signed distance between the centre and line k, q the square of half the chord: r 5
    // and d 3 give q 16, so two points 4 either side of the foot.
    double d = wc - k * sp;
    double q = r * r - d * d;
    if (q < -g_geo_tol * r * r) continue;
    PT2 foot{ctr.x + d * n.x, ctr.y + d * n.y};
    PT2 cand[2];
    int m = 0;
    // A line that just touches the circle gives one point, not two equal ones. The tolerance
    // scales with r * r because q is a squared length.
    if (std::fabs(q) <= g_geo_tol * r * r) {
      cand[m++] = foot;
    } else {
      double h = std::sqrt(q);
      cand[m++] = {foot.x - h * u.x, foot.y - h * u.y};
      cand[m++] = {foot.x + h * u.x, foot.y + h * u.y};
    }
    for (int i = 0; i < m; ++i) {
      double t;
      if (!arc2_project_ext(arc, 0, 2, &cand[i], &t, nullptr)) continue;
      if (t > 2 - g_geo_tol && t0 < g_geo_tol) t = 0;  // p0 reached as the end of the circle
      if (t < t0 - g_geo_tol || t > t1 + g_geo_tol) continue;
      // Values within tolerance of an end passed the test above; clamping keeps the stored
      // parameter on the element.
      t = std::clamp(t, t0, t1);
      lines[k].push_back({cand[i], {t, t > 1 ? 1 : 0}, elem, interior_of(t, t0, t1)});
      ++added;
    }
  }
  return added;
}

// Along-line key of a crossing.
double line_key(const HATCH_HIT& h, double c, double s) {
  // Sorts on the coordinate that changes more along the line; the other may be nearly constant and
  // would order the crossings by rounding noise.
  return std::fabs(c) >= std::fabs(s) ? h.pt.x : h.pt.y;
}

int midpoint_class(const PROFILE* p, const HATCH_HIT& a, const HATCH_HIT& b) {
  PT2 m{(a.pt.x + b.pt.x) / 2, (a.pt.y + b.pt.y) / 2};
  return prof_inside(p, &m);
}

// Leaves crossings that alternate in, out, in along the line.
void clean_line(const PROFILE* p, double c, double s, HATCH_LINE* line) {
  HATCH_LINE& v = *line;
  std::stable_sort(v.begin(), v.end(), [c, s](const HATCH_HIT& a, const HATCH_HIT& b) {
    return line_key(a, c, s) < line_key(b, c, s);
  });
  bool dropped = false, at_end = false;
  HATCH_LINE kept;
  for (const HATCH_HIT& h : v) {
    // Two elements meeting on the line both report their shared corner, and only the first is
    // kept. Sorting has put such equal points next to each other.
    if (!kept.empty() && std::fabs(h.pt.x - kept.back().pt.x) <= g_geo_len_tol &&
        std::fabs(h.pt.y - kept.back().pt.y) <= g_geo_len_tol) {
      dropped = true;
      continue;
    }
    kept.push_back(h);
  }
  for (const HATCH_HIT& h : kept) at_end |= h.interior == 0;
  v.swap(kept);
  if (v.size() == 1) v.clear();
  // Midpoint tests run only if a duplicate was dropped or a hit sits on an element end, since
  // there the line may touch a corner without passing through.
  if (!(dropped || at_end) || v.size() < 2) return;
  if (v.size() == 2) {
    // A lone pair must have its midpoint strictly inside; unlike in the longer case below, a gap
    // that runs along the boundary is dropped.
    if (midpoint_class(p, v[0], v[1]) != SIDE_LEFT) v.clear();
    return;
  }
  // Gaps on the boundary join the inside; a crossing stays where inside and outside meet.
  std::vector<int> in(v.size() + 1, 0);
  // in[i + 1] describes the gap after crossing i. The first and last entries stay 0, for the
  // outside beyond both ends.
  for (size_t i = 0; i + 1 < v.size(); ++i)
    in[i + 1] = midpoint_class(p, v[i], v[i + 1]) != SIDE_RIGHT;
  HATCH_LINE alt;
  // With four crossings and gaps inside, inside, outside, in holds 0 1 1 0 0, so crossings 0 and 2
  // stay and 1 and 3 go. Starting and ending at 0 makes the number kept even.
  for (size_t i = 0; i < v.size(); ++i)
    if (in[i] != in[i + 1]) alt.push_back(v[i]);
  v.swap(alt);
}

}  // namespace

HATCH_HITS* hatch_hits_new(int n) {
  if (n < 0) return nullptr;
  HATCH_HITS* h = static_cast<HATCH_HITS*>(geo_malloc(sizeof(HATCH_HITS)));
  if (!h) return nullptr;
  *h = {nullptr, nullptr, nullptr, n};
  if (n == 0) return h;
  h->pts = static_cast<PT2*>(geo_malloc(sizeof(PT2) * n));
  h->parms = static_cast<CURVE_PARM*>(geo_malloc(sizeof(CURVE_PARM) * n));
  h->elems = static_cast<PROF_ELEM**>(geo_malloc(sizeof(PROF_ELEM*) * n));
  // The array pointers were set to null with the header, so a partial failure can be released
  // through the normal free.
  if (!h->pts || !h->parms || !h->elems) {
    hatch_hits_free(h);
    return nullptr;
  }
  return h;
}

void hatch_hits_free(HATCH_HITS* h) {
  if (!h) return;
  geo_free(h->pts);
  geo_free(h->parms);
  geo_free(h->elems);
  geo_free(h);
}

void hatch_hits_reverse(HATCH_HITS* h) {
  if (!h || h->n < 2) return;
  // All three arrays must be reversed together, or entry i would no longer describe one crossing.
  std::reverse(h->pts, h->pts + h->n);
  std::reverse(h->parms, h->parms + h->n);
  std::reverse(h->elems, h->elems + h->n);
}

// Example at angle 0 with s 2, ref y 5 and a box from y 0 to 10: gmax is 5, k0 is 3, first lies at
// y -1, f is 11 and the count 7, for lines at -1, 1 and so on up to 11.
int hatch_line_count(double s, double cos, double sin, PT2* first, const PROFILE* profile,
                     const PT2* ref) {
  if (!profile || !ref || !first || !std::isfinite(s) || s <= 0) return 0;
  const BOX2& b = profile->box;
  double gmax, f;
  bool flat = std::fabs(cos) <= g_geo_tol;
  if (flat)
    gmax = sin * (b.xmax - ref->x);
  else
    gmax = sin * (b.xmax - ref->x) - cos * ((cos > 0 ? b.ymin : b.ymax) - ref->y);
  double k0 = std::ceil(gmax / s);
  // Checked while still a double, so that an infinite, NaN or huge count never reaches the cast to
  // int.
  if (!std::isfinite(k0) || std::fabs(k0) > kMaxLines) return 0;
  double l = s * k0;
  *first = {ref->x + l * sin, ref->y - l * cos};
  if (flat)
    f = sin * (first->x - b.xmin);
  else
    f = sin * (first->x - b.xmin) - cos * (first->y - (cos > 0 ? b.ymax : b.ymin));
  // One more than the number of spacings, because the lines at both ends count.
  double count = std::ceil(f / s) + 1;
  if (!std::isfinite(count) || count > kMaxLines || count < 1) return 0;
  return static_cast<int>(count);
}

int hatch_curve(const CURVE2* curve, const PT2* first, double s, double cos, double sin,
                PROF_ELEM* elem, HATCH_LINE* lines, int count) {
  if (!curve || !first || !lines || count <= 0) return 0;
  if (curve->type == CRV_LINE)
    return hatch_line_elem(curve, curve->start.t, curve->end.t, *first, s, cos, sin, elem, lines,
                           count);
  if (curve->type == CRV_ARC) return hatch_arc_elem(curve, *first, s, cos, sin, elem, lines, count);
  return -1;
}

HATCH_HITS* hatch_region(PROFILE* profile, const PT2* ref, double s, double angle) {
  if (!profile || !profile->elements || !std::isfinite(s) || s <= 0 || !std::isfinite(angle))
    return nullptr;
  // The box must be current before the centre and the line count are taken from it.
  prof_update_box(profile);
  PT2 centre;
  box2_centre(&profile->box, &centre);
  if (!ref) ref = &centre;
  double c = std::cos(angle), sn = std::sin(angle);
  PT2 first;
  int count = hatch_line_count(s, c, sn, &first, profile, ref);
  if (count <= 0) return nullptr;
  std::vector<HATCH_LINE> lines;
  try {
    lines.resize(count);
    for (DML_NODE* d = profile->elements->first; d; d = d->next) {
      PROF_ELEM* e = static_cast<PROF_ELEM*>(d->record);
      if (!e || !e->curve) continue;
      // One unsupported curve gives up the whole hatch, as its missing crossings would leave the
      // others wrongly paired.
      if (hatch_curve(e->curve, &first, s, c, sn, e, lines.data(), count) < 0) return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Summed in a wider type so that the limit can be tested before the total is narrowed to int.
  long long total = 0;
  for (HATCH_LINE& line : lines) {
    clean_line(profile, c, sn, &line);
    total += static_cast<long long>(line.size());
  }
  if (total > INT_MAX / 2) return nullptr;
  HATCH_HITS* h = hatch_hits_new(static_cast<int>(total));
  if (!h) return nullptr;
  int i = 0;
  // The lines are laid end to end and their boundaries are not recorded in the result.
  for (const HATCH_LINE& line : lines)
    for (const HATCH_HIT& hit : line) {
      h->pts[i] = hit.pt;
      h->parms[i] = hit.parm;
      h->elems[i] = hit.elem;
      ++i;
    }
  return h;
}
