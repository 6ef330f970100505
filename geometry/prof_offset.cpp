// Profile offsetting: distance table, the five stages of the engine, result checks, and the
// region operations that offset profile by profile and clean and nest the loops again.
#include "geometry/prof_offset.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/arc2.h"
#include "geometry/box_tree.h"
#include "geometry/curve2.h"
#include "geometry/elem.h"
#include "geometry/elem_isect.h"
#include "geometry/offset.h"
#include "geometry/pc2.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_chain.h"
#include "geometry/prof_closest.h"
#include "geometry/prof_isect.h"
#include "geometry/prof_loop.h"

namespace {

PROF_ELEM* elem_of(const DML_NODE* n) { return static_cast<PROF_ELEM*>(n->record); }
PROFILE* prof_of(const DML_NODE* n) { return static_cast<PROFILE*>(n->record); }
OFFSET_DIST* dist_of(const DML_NODE* n) { return static_cast<OFFSET_DIST*>(n->record); }
PXI_REC* rec_of(const DML_NODE* n) { return static_cast<PXI_REC*>(n->record); }

double gap_tol() { return geo_gap_factor() * g_geo_len_tol; }

// ofs_point_valid's decision for a closest position and foot and the distance there; the
// element's tangent at pos is evaluated unless tan is given (has_tan: it could be).
int valid_at(const PROF_POS& pos, const PT2& foot, double a, const PT2* pt,
             const PT2* tan = nullptr, int has_tan = 0);

const OFFSET_DIST* find_dist(const DML_LIST* table, const void* key) {
  if (!table) return nullptr;
  for (DML_NODE* n = table->first; n; n = n->next)
    if (dist_of(n)->key == key) return dist_of(n);
  return nullptr;
}

const DML_LIST* table_of(const OFS_OPTIONS* opts) { return opts ? opts->dists : nullptr; }
// Merging tolerance of the source's scallops: the length tolerance.
double source_merge_tol() { return g_geo_len_tol; }

bool has_table(const OFS_OPTIONS* opts) { return opts && opts->dists && opts->dists->count > 0; }

void free_list_of_profiles(DML_LIST* l) { dml_free_with(l, prof_free_rec); }

// Frees the profiles appended to out after `mark` (its last node before the call).
void drop_appended(DML_LIST* out, DML_NODE* mark) {
  while (out && out->last && out->last != mark) {
    prof_free(prof_of(out->last));
    dml_remove_last(out);
  }
}

void drop_appended_regions(DML_LIST* out, DML_NODE* mark) {
  while (out && out->last && out->last != mark) {
    reg_free(static_cast<REGION*>(out->last->record));
    dml_remove_last(out);
  }
}

// --- element helpers --------------------------------------------------------------------------------

// Curvature of the element's curve at its start or end (arc2_curvature, pc2_curvature).
double prof_elem_curvature(const PROF_ELEM* e, int at_end) {
  const CURVE2* c = e->curve;
  if (c->type == CRV_ARC) return arc2_curvature(static_cast<const ARC2*>(c->geometry));
  if (c->type == CRV_POLYCURVE) {
    CURVE_PARM t;
    if (at_end ? prof_elem_end_parm(e, &t) : prof_elem_start_parm(e, &t))
      return pc2_curvature(static_cast<const POLYCURVE2*>(c->geometry), t.t);
  }
  return 0;
}

// Sign of the curvature in profile direction (0 when not above g_geo_len_tol) and its size.
int ofs_curvature_sign(const PROF_ELEM* e, int at_end, double* k) {
  double c = prof_elem_curvature(e, at_end);
  if (e->direction == -1) c = -c;
  *k = std::fabs(c);
  if (std::fabs(c) <= g_geo_len_tol) return 0;
  return c > 0 ? 1 : -1;
}

int turn_back_class(const PROF_ELEM* a, const PROF_ELEM* b) {
  double ka, kb;
  int sa = ofs_curvature_sign(a, 1, &ka), sb = ofs_curvature_sign(b, 0, &kb);
  if (sa == -1) {
    if (sb == 1) return ka < kb ? JOIN_CONCAVE : JOIN_CONVEX;
    return JOIN_CONVEX;
  }
  if (sb == -1) return ka <= kb ? JOIN_CONVEX : JOIN_CONCAVE;
  return JOIN_CONCAVE;
}

// An element's tangents at its start and end (prof_elem_start_tangent, prof_elem_end_tangent).
struct EndTangents {
  int has_start = 0, has_end = 0;
  PT2 start{}, end{};
};

EndTangents end_tangents(const PROF_ELEM* e) {
  EndTangents t;
  t.has_start = prof_elem_start_tangent(e, &t.start);
  t.has_end = prof_elem_end_tangent(e, &t.end);
  return t;
}

// ofs_classify_join from a's end tangent and b's start tangent.
int classify_join_with(PROF_ELEM* a, const PROF_ELEM* b, const EndTangents& ea,
                       const EndTangents& eb, PT2* ta, PT2* tb) {
  PT2 u{0, 0}, v{0, 0};
  PT2 raw;
  if (ea.has_end) raw = ea.end, pt2_unit(&raw, &u);
  if (eb.has_start) raw = eb.start, pt2_unit(&raw, &v);
  if (ta) *ta = u;
  if (tb) *tb = v;
  int cls = JOIN_SMOOTH;
  if (a->curve->type != CRV_CORNER && b->curve->type != CRV_CORNER) {
    double c = pt2_cross(&u, &v);
    if (c > g_geo_tol)
      cls = JOIN_CONVEX;
    else if (c < -g_geo_tol)
      cls = JOIN_CONCAVE;
    else if (pt2_dot(&u, &v) < 0)
      cls = turn_back_class(a, b);
  }
  a->join_class = cls;
  return cls;
}

PROF_ELEM* new_elem(CURVE2* c, int direction, int flags, PROF_ELEM* source, int join_class) {
  PROF_ELEM* e = prof_elem_new(nullptr, c, direction);
  if (!e) {
    cv2_free(c);
    return nullptr;
  }
  e->flags = flags;
  e->source = source;
  e->join_class = join_class;
  return e;
}

// Lines of the control polygon of an arc curve (n points) appended to out, coinciding
// points merged (a tiny arc gives no degenerate lines); the number of lines, -1 on failure.
int control_polygon(const CURVE2* arc, int n, DML_LIST* out) {
  PT2 pts[4];
  if (!cv2_arc_control_points(arc, n, pts)) return -1;
  std::vector<PT2> q{pts[0]};
  for (int i = 1; i + 1 < n; ++i)
    if (!pt2_coincide(&q.back(), &pts[i]) && !pt2_coincide(&pts[i], &pts[n - 1])) q.push_back(pts[i]);
  if (!pt2_coincide(&q.back(), &pts[n - 1])) q.push_back(pts[n - 1]);
  for (size_t i = 0; i + 1 < q.size(); ++i) {
    CURVE2* l = cv2_new_line(&q[i], &q[i + 1]);
    if (!l) return -1;
    if (!dml_append(out, l)) {
      cv2_free(l);
      return -1;
    }
  }
  return static_cast<int>(q.size()) - 1;
}

int corner_points(const CURVE2* arc, int mode) {
  if (mode == OFS_CORNER_POLY4) return 4;
  double b = std::fabs(static_cast<const ARC2*>(arc->geometry)->bulge);
  return b >= 1 - g_geo_tol ? 4 : 3;
}

// --- the engine ---------------------------------------------------------------------------------------

// The source's elements indexed for closest points within a radius: only elements whose
// boxes come that near are visited, nearest box first, with the tie rule of prof_closest, so
// the answer is prof_closest's whenever the closest point lies that near. A few elements are
// scanned whole; a radius small against the profile's box uses a grid of cells of about the
// radius (one array of element numbers, each cell a range of it, in profile order); a larger
// one a box tree, searched within a bound taken from the elements nearest the point, so a
// query costs about log n plus the elements it must look at. An element's end points and
// end tangents are evaluated once, when first needed.
class SourceIndex {
 public:
  void build(const PROFILE* p, double radius) {
    elems_.reserve(static_cast<size_t>(dml_count(p->elements)));
    boxes_.reserve(elems_.capacity());
    for (DML_NODE* n = p->elements ? p->elements->first : nullptr; n; n = n->next) {
      elems_.push_back(Entry{elem_of(n)});
      boxes_.push_back(elem_of(n)->curve->box);
    }
    // A few elements are scanned whole.
    if (elems_.size() <= 8) {
      cand_.reserve(elems_.size());
      proj_.reserve(elems_.size());
      near_.reserve(elems_.size());
      return;
    }
    box_ = p->box;
    double w = box_.xmax - box_.xmin, h = box_.ymax - box_.ymin;
    // Cells of the radius leave a query few to sort while the radius is a small part of the
    // box; beyond that every query would see a large share of the elements.
    if (!(radius <= std::max(w, h) / 8)) {
      tree_.build(boxes_);
      return;
    }
    // About four elements' worth of area per cell; the answer does not depend on the size.
    double per_elem = std::sqrt(w * h / (4.0 * static_cast<double>(elems_.size())));
    cell_ = std::max({radius, w / 128, h / 128, per_elem, 1e-9});
    nx_ = std::max(1, static_cast<int>(w / cell_) + 1);
    ny_ = std::max(1, static_cast<int>(h / cell_) + 1);
    cell_start_.assign(static_cast<size_t>(nx_) * ny_ + 1, 0);
    auto each_cell = [&](const BOX2& b, auto&& fn) {
      for (int cx = cx_of(b.xmin); cx <= cx_of(b.xmax); ++cx)
        for (int cy = cy_of(b.ymin); cy <= cy_of(b.ymax); ++cy)
          fn(static_cast<size_t>(cy) * nx_ + cx);
    };
    for (const BOX2& b : boxes_) each_cell(b, [&](size_t c) { ++cell_start_[c + 1]; });
    for (size_t c = 1; c < cell_start_.size(); ++c) cell_start_[c] += cell_start_[c - 1];
    cell_items_.resize(static_cast<size_t>(cell_start_.back()));
    std::vector<int> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (size_t i = 0; i < elems_.size(); ++i)
      each_cell(boxes_[i], [&](size_t c) {
        cell_items_[static_cast<size_t>(fill[c]++)] = static_cast<int>(i);
      });
    stamp_.assign(elems_.size(), 0);
  }
  // The radius is a large part of the profile's box (the box tree is in use).
  bool wide() const { return !tree_.empty(); }
  int size() const { return static_cast<int>(elems_.size()); }
  // Element i's tangents at its start and end as prof_elem_start_tangent and
  // prof_elem_end_tangent gave them for an exact copy (has: they could be evaluated), kept
  // so that they are not evaluated again; the same values tangents_of would find.
  void give_tangents(int i, int has_ts, const PT2& ts, int has_tg, const PT2& tg) {
    if (i < 0 || static_cast<size_t>(i) >= elems_.size()) return;
    Entry& en = elems_[static_cast<size_t>(i)];
    ends_of(i);
    if (en.tangents_done) return;
    en.tangents_done = 1;
    if (en.has_s && has_ts) en.has_ts = 1, en.ts = ts;
    if (en.has_g && has_tg) en.has_tg = 1, en.tg = tg;
  }
  // Closest point among elements whose boxes lie within r of pt; 0 when there is none, -1
  // as soon as an element is found nearer than near (the foot is then not needed). With tan,
  // also the element's tangent there (*has_tan: it could be evaluated).
  // A hint (an element number, or -1) is tried first: when its box lies within r and it is
  // nearer than near, the walk below would return -1 too, for it would visit an element at
  // least that near, so nothing is gathered.
  int closest(const PT2* pt, double r, PROF_POS* pos, PT2* foot, double near = -1,
              PT2* tan = nullptr, int* has_tan = nullptr, int hint = -1) {
    if (elems_.empty()) return 0;
    if (hint >= 0 && static_cast<size_t>(hint) < elems_.size() && near > 0 &&
        BoxTree::box_dist2(boxes_[static_cast<size_t>(hint)], pt) <= r * r) {
      Proj scratch;
      if (elem_dist(ends_of(hint), pt, &scratch, HUGE_VAL) < near) return -1;
    }
    if (!tree_.empty()) {
      if (from_tree(pt, r, near) < near) return -1;
    } else if (cell_start_.empty()) {
      from_all(pt, r);
    } else {
      from_cells(pt, r);
    }
    // Nearest boxes first; an element whose box lies farther than the best distance found
    // (plus the tie tolerance) cannot win. The remaining near ties go through prof_closest's
    // rule in profile order. The first of that order is taken before the rest are sorted:
    // on a dense outline most validity tests find it nearer than near.
    if (cand_.empty()) return 0;
    auto before = [](const Cand& a, const Cand& b) { return a.bd != b.bd ? a.bd < b.bd : a.i < b.i; };
    std::iter_swap(cand_.begin(), std::min_element(cand_.begin(), cand_.end(), before));
    if (proj_.size() < cand_.size()) proj_.resize(cand_.size());
    double dmin = elem_dist(ends_of(cand_[0].i), pt, &proj_[0], HUGE_VAL);
    if (dmin < near) return -1;
    std::sort(cand_.begin() + 1, cand_.end(), before);
    for (size_t k = 1; k < cand_.size(); ++k) {
      if (cand_[k].bd > dmin + g_geo_len_tol) break;
      dmin = std::min(dmin, elem_dist(ends_of(cand_[k].i), pt, &proj_[k], dmin));
      if (dmin < near) return -1;
    }
    near_.clear();
    for (size_t k = 0; k < cand_.size(); ++k) {
      if (cand_[k].bd > dmin + g_geo_len_tol) break;
      near_.push_back(static_cast<int>(k));
    }
    std::sort(near_.begin(), near_.end(), [this](int a, int b) { return cand_[a].i < cand_[b].i; });
    prof_detail::Closest best;
    for (int k : near_) visit(tangents_of(cand_[k].i), proj_[k], pt, &best);
    if (tan && has_tan) {
      *tan = best.tan;
      *has_tan = best.has_tan;
    }
    return best.write(pos, foot);
  }

 private:
  struct Entry {
    PROF_ELEM* e;
    int ends_done = 0;       // the fields below evaluated
    int tangents_done = 0;   // has_ts .. tg evaluated
    int has_geometry = 0;
    int has_s = 0, has_g = 0;  // start and end point known
    CURVE_PARM s{}, g{};       // start and end parameters
    PT2 ps{}, pg{};            // start and end points
    int has_ts = 0, has_tg = 0;  // tangents there known
    PT2 ts{}, tg{};
  };
  // The projection onto a candidate.
  struct Proj {
    int projected;
    CURVE_PARM parm;
    PT2 foot;
  };
  // A candidate: its box distance and element.
  struct Cand {
    double bd;
    int i;
  };

  const Entry& ends_of(int i) {
    Entry& en = elems_[static_cast<size_t>(i)];
    if (!en.ends_done) {
      PROF_ELEM* e = en.e;
      en.ends_done = 1;
      en.has_geometry = e->curve && e->curve->geometry;
      en.has_s = prof_elem_start_parm(e, &en.s) && prof_elem_point(e, &en.s, &en.ps);
      en.has_g = prof_elem_end_parm(e, &en.g) && prof_elem_point(e, &en.g, &en.pg);
    }
    return en;
  }
  const Entry& tangents_of(int i) {
    Entry& en = elems_[static_cast<size_t>(i)];
    ends_of(i);
    if (!en.tangents_done) {
      en.tangents_done = 1;
      if (en.has_s) en.has_ts = prof_elem_tangent(en.e, &en.s, &en.ts);
      if (en.has_g) en.has_tg = prof_elem_tangent(en.e, &en.g, &en.tg);
    }
    return en;
  }
  // Distance from pt to the element (projection or either end), or HUGE_VAL when that is
  // not below dmin; the projection is kept. Squared lengths pick the hypot worth taking.
  static double elem_dist(const Entry& en, const PT2* pt, Proj* c, double dmin) {
    using prof_detail::Closest;
    c->projected = prof_elem_project(en.e, pt, &c->parm, &c->foot);
    auto sq = [pt](const PT2& q) {
      return (pt->x - q.x) * (pt->x - q.x) + (pt->y - q.y) * (pt->y - q.y);
    };
    double qf = c->projected ? sq(c->foot) : HUGE_VAL;
    double qs = en.has_s ? sq(en.ps) : HUGE_VAL, qg = en.has_g ? sq(en.pg) : HUGE_VAL;
    bool screened = !std::isnan(qf) && !std::isnan(qs) && !std::isnan(qg);
    double m2 = std::min({qf, qs, qg});
    if (screened && m2 > Closest::beyond(dmin * dmin)) return HUGE_VAL;
    auto near_least = [&](double q) { return !screened || q <= Closest::beyond(m2); };
    double d = HUGE_VAL;
    if (c->projected && near_least(qf)) d = pt2_dist(pt, &c->foot);
    if (en.has_s && near_least(qs)) d = std::min(d, pt2_dist(pt, &en.ps));
    if (en.has_g && near_least(qg)) d = std::min(d, pt2_dist(pt, &en.pg));
    return d;
  }
  // prof_detail::Closest::visit with the ends from the entry and the candidate's projection.
  static void visit(const Entry& en, const Proj& c, const PT2* pt, prof_detail::Closest* best) {
    if (!en.has_geometry) return;
    if (c.projected) best->offer(en.e, c.parm, c.foot, pt);
    if (en.has_s) best->offer_with(en.e, en.s, en.ps, pt, en.has_ts, en.ts);
    if (en.has_g) best->offer_with(en.e, en.g, en.pg, pt, en.has_tg, en.tg);
  }
  // Candidates: the elements whose boxes lie within r.
  void from_all(const PT2* pt, double r) {
    cand_.clear();
    for (size_t i = 0; i < boxes_.size(); ++i) {
      const double bd2 = BoxTree::box_dist2(boxes_[i], pt);
      if (bd2 <= r * r) cand_.push_back({std::sqrt(bd2), static_cast<int>(i)});
    }
  }
  // Candidates: the elements of the cells the square about pt of side 2r touches whose
  // boxes lie within r.
  void from_cells(const PT2* pt, double r) {
    ++tick_;
    cand_.clear();
    for (int cx = cx_of(pt->x - r); cx <= cx_of(pt->x + r); ++cx)
      for (int cy = cy_of(pt->y - r); cy <= cy_of(pt->y + r); ++cy) {
        size_t c = static_cast<size_t>(cy) * nx_ + cx;
        for (int k = cell_start_[c]; k < cell_start_[c + 1]; ++k) {
          int i = cell_items_[static_cast<size_t>(k)];
          if (stamp_[i] == tick_) continue;
          stamp_[i] = tick_;
          const double bd2 = BoxTree::box_dist2(boxes_[static_cast<size_t>(i)], pt);
          if (bd2 <= r * r) cand_.push_back({std::sqrt(bd2), i});
        }
      }
  }
  // Candidates: the elements whose boxes lie within r and within the distance to the nearest
  // element found so far (plus the tie tolerance), which bounds the closest: first the
  // elements of the leaf nearest pt, then each element as the search meets it, nearer
  // subtrees first, so the bound shrinks as it goes. The least distance found is returned;
  // the search stops once it is below near (closest's answer is then -1 whatever the rest).
  double from_tree(const PT2* pt, double r, double near) {
    double bound = HUGE_VAL;
    Proj scratch;
    tree_.each_in_nearest_leaf(pt, [&](int i) {
      bound = std::min(bound, elem_dist(ends_of(i), pt, &scratch, bound));
    });
    cand_.clear();
    if (bound < near) return bound;
    double best = bound <= r ? bound : HUGE_VAL;  // found beyond r: not an answer
    tree_.each_within(pt, [&] { return std::min(r, best + g_geo_len_tol); }, [&](int i, double bd) {
      cand_.push_back({bd, i});
      best = std::min(best, elem_dist(ends_of(i), pt, &scratch, best));
      return !(best < near);
    });
    return std::min(bound, best);
  }
  int cx_of(double x) const { return std::clamp(static_cast<int>((x - box_.xmin) / cell_), 0, nx_ - 1); }
  int cy_of(double y) const { return std::clamp(static_cast<int>((y - box_.ymin) / cell_), 0, ny_ - 1); }
  std::vector<Entry> elems_;
  std::vector<BOX2> boxes_;      // of the elements, for the candidate scan
  BoxTree tree_;                 // built for a large radius only
  std::vector<int> cell_start_;  // cell c holds cell_items_[cell_start_[c] .. cell_start_[c + 1])
  std::vector<int> cell_items_;
  std::vector<unsigned> stamp_;
  std::vector<Cand> cand_;
  std::vector<Proj> proj_;   // of cand_[k], filled as cand_ is walked
  std::vector<int> near_;    // positions in cand_
  unsigned tick_ = 0;
  BOX2 box_{};
  double cell_ = 1;
  int nx_ = 1, ny_ = 1;
};

// Numbers of elements by address (open addressing): a few thousand a run, where a node
// allocation each would cost more than the lookups save.
class ElemNumbers {
 public:
  void put(const PROF_ELEM* e, int v) {
    if (2 * (count_ + 1) > keys_.size()) rehash(std::max<size_t>(64, 2 * keys_.size()));
    size_t h = slot(e);
    while (keys_[h] && keys_[h] != e) h = (h + 1) & (keys_.size() - 1);
    if (!keys_[h]) ++count_;
    keys_[h] = e;
    vals_[h] = v;
  }
  // Room for n numbers without growing.
  void reserve(size_t n) {
    size_t size = 64;
    while (size < 2 * (n + 1)) size *= 2;
    if (size > keys_.size()) rehash(size);
  }
  // -1 when e has no number.
  int get(const PROF_ELEM* e) const {
    if (keys_.empty()) return -1;
    for (size_t h = slot(e); keys_[h]; h = (h + 1) & (keys_.size() - 1))
      if (keys_[h] == e) return vals_[h];
    return -1;
  }
  void clear() {
    std::fill(keys_.begin(), keys_.end(), nullptr);
    count_ = 0;
  }

 private:
  size_t slot(const PROF_ELEM* e) const {
    auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e));
    x = (x ^ (x >> 29)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(x >> 32) & (keys_.size() - 1);
  }
  void rehash(size_t size) {
    std::vector<const PROF_ELEM*> keys(size, nullptr);
    std::vector<int> vals(size);
    keys.swap(keys_);
    vals.swap(vals_);
    count_ = 0;
    for (size_t k = 0; k < keys.size(); ++k)
      if (keys[k]) put(keys[k], vals[k]);
  }
  std::vector<const PROF_ELEM*> keys_;  // a power of two long, at most half full
  std::vector<int> vals_;
  size_t count_ = 0;
};

struct Engine {
  PROFILE* src;          // in working direction
  double d;              // positive working distance
  const OFS_OPTIONS* opts;
  DML_LIST* copy_tab;    // distances of element copies
  DML_LIST* piece_tab;   // distances of pieces
  int closed;
  int mode;
  SourceIndex index;     // built when the stages run
  double reach;          // largest distance the index is asked about
  // Source element numbers of the element copies and corners, then of the raw offset
  // elements made from them: hints for the point tests (a stale one only costs a projection).
  ElemNumbers copy_at = {}, raw_at = {};
  int raw_source(const PROF_ELEM* e) const { return raw_at.get(e); }
  // Two pieces coincide running opposite ways at the distance from the source: the source
  // is exactly twice the distance wide there.
  int exact_fit = 0;
  // The pieces crossed only where each meets the next (crossing_chain): the loop made of
  // them crosses nothing.
  int chain = 0;
};

// ofs_point_valid against the engine's source through its index: a point farther than the
// largest distance from every element is invalid either way.
// hint: a source element number likely nearer than the distance, or -1.
int point_valid(Engine& g, const PT2* pt, int hint = -1) {
  PROF_POS pos;
  PT2 foot, tan{};
  int has_tan = 0;
  // With one distance a point nearer to the source than that is invalid whatever its foot.
  double near = has_table(g.opts) ? -1 : g.d - 10 * g_geo_len_tol;
  int found = g.index.closest(pt, g.reach, &pos, &foot, near, &tan, &has_tan, hint);
  if (found < 0) return 0;
  if (!found) return prof_first(g.src) ? 0 : 1;
  return valid_at(pos, foot, ofs_dist_of(g.opts, pos.element, g.d), pt, &tan, has_tan);
}

double copy_dist(const Engine& g, const PROF_ELEM* e) { return ofs_dist_lookup(g.copy_tab, e, g.d); }

// Stage 1: element copies (profile link cleared), their distances, and caps at open ends.
int ofs_add_end_caps(DML_LIST* copies, double x) {
  double need = std::fabs(x) + g_geo_len_tol;
  PROF_ELEM* first = elem_of(copies->first);
  PROF_ELEM* last = elem_of(copies->last);
  PT2 p, t;
  if (prof_elem_length(first, nullptr, nullptr) >= need && prof_elem_start_point_tangent(first, &p, &t)) {
    PT2 back{-t.x, -t.y};
    CURVE2* c = cv2_new_corner(&p, &back, &t);
    PROF_ELEM* cap = c ? new_elem(c, 1, PELEM_CAP, nullptr, JOIN_SMOOTH) : nullptr;
    if (!cap || !dml_add(copies, cap, 1)) {
      prof_elem_free(cap);
      return 0;
    }
  }
  if (prof_elem_length(last, nullptr, nullptr) >= need && prof_elem_end_point_tangent(last, &p, &t)) {
    last->join_class = JOIN_SMOOTH;
    PT2 back{-t.x, -t.y};
    CURVE2* c = cv2_new_corner(&p, &t, &back);
    PROF_ELEM* cap = c ? new_elem(c, 1, PELEM_CAP, nullptr, JOIN_SMOOTH) : nullptr;
    if (!cap || !dml_append(copies, cap)) {
      prof_elem_free(cap);
      return 0;
    }
  }
  return 1;
}

DML_LIST* ofs_copy_source(Engine& g) {
  DML_LIST* copies = dml_create();
  if (!copies) return nullptr;
  // The copies, and a corner at most at each join.
  g.copy_at.reserve(2 * static_cast<size_t>(dml_count(g.src->elements)));
  int i = 0;
  for (DML_NODE* n = g.src->elements->first; n; n = n->next) {
    PROF_ELEM* e = elem_of(n);
    PROF_ELEM* c = prof_elem_copy(e);
    if (!c || !dml_append(copies, c)) {
      prof_elem_free(c);
      dml_free_with(copies, prof_elem_free_rec);
      return nullptr;
    }
    c->profile = nullptr;
    g.copy_at.put(c, i++);
    if (find_dist(table_of(g.opts), e) &&
        !ofs_dist_add(c, nullptr, ofs_dist_lookup(table_of(g.opts), e, g.d), g.copy_tab)) {
      dml_free_with(copies, prof_elem_free_rec);
      return nullptr;
    }
  }
  if (!g.closed && !ofs_add_end_caps(copies, g.d)) {
    dml_free_with(copies, prof_elem_free_rec);
    return nullptr;
  }
  return copies;
}

// Stage 2: pieces of consecutive copies, corners inserted at convex joins.
PROF_ELEM* ofs_new_corner_elem(const PROF_ELEM* a, const PROF_ELEM* e) {
  PT2 pa, pe, ta, te;
  if (!prof_elem_end_point_tangent(a, &pa, &ta) || !prof_elem_start_point_tangent(e, &pe, &te))
    return nullptr;
  PT2 mid{(pa.x + pe.x) / 2, (pa.y + pe.y) / 2};
  CURVE2* c = cv2_new_corner(&mid, &ta, &te);
  if (!c) return nullptr;
  int flags = ((a->flags & 1) && (e->flags & 1)) ? 1 : ((a->flags | e->flags) & 2) ? 2 : 0;
  return new_elem(c, 1, flags, nullptr, JOIN_SMOOTH);
}

// A corner's hint is the element before it: it turns about that element's end.
void corner_source(Engine& g, const PROF_ELEM* corner, const PROF_ELEM* before) {
  const int i = g.copy_at.get(before);
  if (i >= 0) g.copy_at.put(corner, i);
}

PROFILE* new_piece(const Engine& g) {
  PROFILE* p = prof_new(nullptr, nullptr);
  if (p) p->source = g.src->source ? g.src->source : g.src;
  return p;
}

// Appends e to a piece being built. Its box and closed flag are not kept up: stage 3 makes
// them when it replaces the piece's elements by their offsets.
int add_to_piece(PROFILE* piece, PROF_ELEM* e) {
  if (!piece->elements && !(piece->elements = dml_create())) return 0;
  if (!dml_append(piece->elements, e)) return 0;
  e->profile = piece;
  return 1;
}

DML_LIST* ofs_build_pieces(Engine& g, DML_LIST* copies) {
  DML_LIST* pieces = dml_create();
  PROFILE* cur = pieces ? new_piece(g) : nullptr;
  auto fail = [&]() {
    if (cur && (!pieces || !dml_find(pieces, cur))) prof_free(cur);
    free_list_of_profiles(pieces);
    dml_free_with(copies, prof_elem_free_rec);
    return nullptr;
  };
  if (!cur || !dml_append(pieces, cur)) return fail();
  PROF_ELEM* first = elem_of(copies->first);
  if (std::fabs(copy_dist(g, first) - g.d) > g_geo_len_tol &&
      !ofs_dist_add(cur, nullptr, copy_dist(g, first), g.piece_tab))
    return fail();
  PROF_ELEM* prev = nullptr;
  // Each copy's end tangents, taken once for its joins and kept by the index for its
  // source element.
  EndTangents tprev, tfirst;
  while (copies->first) {
    PROF_ELEM* e = elem_of(copies->first);
    dml_remove_first(copies);
    const EndTangents te = end_tangents(e);
    g.index.give_tangents(g.copy_at.get(e), te.has_start, te.start, te.has_end, te.end);
    if (!prev) tfirst = te;
    if (prev) {
      double da = copy_dist(g, prev), de = copy_dist(g, e);
      bool same = std::fabs(da - de) <= g_geo_len_tol;
      int cls = classify_join_with(prev, e, tprev, te, nullptr, nullptr);
      if (cls == JOIN_CONVEX && same) {
        PROF_ELEM* c = ofs_new_corner_elem(prev, e);
        if (!c || !add_to_piece(cur, c)) {
          prof_elem_free(c);
          prof_elem_free(e);
          return fail();
        }
        corner_source(g, c, prev);
        prev->join_class = JOIN_SMOOTH;
      } else if (!(cls == JOIN_SMOOTH && same)) {
        cur = new_piece(g);
        if (!cur || !dml_append(pieces, cur)) {
          prof_elem_free(e);
          return fail();
        }
        if (std::fabs(de - g.d) > g_geo_len_tol && !ofs_dist_add(cur, nullptr, de, g.piece_tab)) {
          prof_elem_free(e);
          return fail();
        }
      }
    }
    if (!add_to_piece(cur, e)) {
      prof_elem_free(e);
      return fail();
    }
    prev = e;
    tprev = te;
  }
  if (g.closed && prev && prev != first) {
    bool same = std::fabs(copy_dist(g, prev) - copy_dist(g, first)) <= g_geo_len_tol;
    int cls = classify_join_with(prev, first, tprev, tfirst, nullptr, nullptr);
    if (cls == JOIN_CONVEX && same) {
      PROF_ELEM* c = ofs_new_corner_elem(prev, first);
      if (!c || !add_to_piece(cur, c)) {
        prof_elem_free(c);
        return fail();
      }
      corner_source(g, c, prev);
      prev->join_class = JOIN_SMOOTH;
    }
  }
  dml_free(copies);
  return pieces;
}

// Stage 3: every element of every piece offset to the right of the profile.
int ofs_corner_mode(DML_LIST* curves, int mode) {
  if (mode != OFS_CORNER_POLY3 && mode != OFS_CORNER_POLY4) return 1;
  DML_NODE* n = curves->first;
  if (!n || static_cast<CURVE2*>(n->record)->type != CRV_ARC) return 1;
  CURVE2* arc = static_cast<CURVE2*>(n->record);
  DML_LIST* lines = dml_create();
  if (!lines) return 0;
  int made = control_polygon(arc, corner_points(arc, mode), lines);
  if (made <= 0) {  // a corner too small for lines keeps its arc
    dml_free_with(lines, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
    return made == 0;
  }
  dml_remove_first(curves);
  cv2_free(arc);
  dml_splice(lines, curves);
  dml_splice(curves, lines);
  dml_free(lines);
  return 1;
}

// Appends the offset elements of e to out; the number made (0: the element collapsed), -1 on
// memory failure.
int ofs_offset_elem(Engine& g, PROF_ELEM* e, double dist, DML_LIST* out) {
  DML_LIST* curves = dml_create();
  if (!curves) return -1;
  int n = ofs_cv2_list(e->curve, e->direction == -1 ? -dist : dist, curves);
  if (n > 0 && e->curve->type == CRV_CORNER && !ofs_corner_mode(curves, g.mode)) n = -1;
  int made = 0;
  PROF_ELEM* src = e->source ? e->source : (e->curve->type == CRV_CORNER ? nullptr : e);
  const int at = g.copy_at.get(e);
  while (n > 0 && curves->first) {
    CURVE2* c = static_cast<CURVE2*>(curves->first->record);
    dml_remove_first(curves);
    PROF_ELEM* ne = new_elem(c, e->direction, e->flags, src, JOIN_SMOOTH);
    if (!ne || !dml_append(out, ne)) {
      prof_elem_free(ne);
      n = -1;
      break;
    }
    if (at >= 0) g.raw_at.put(ne, at);
    ++made;
  }
  dml_free_with(curves, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
  if (n < 0) return -1;
  if (made) elem_of(out->last)->join_class = e->join_class;
  return made;
}

int ofs_offset_pieces(Engine& g, DML_LIST* pieces) {
  // Mostly one offset of each copy and corner.
  g.raw_at.reserve(2 * static_cast<size_t>(dml_count(g.src->elements)));
  bool any_failed = false;
  std::vector<DML_LIST*> chains;
  for (DML_NODE* pn = pieces->first; pn;) {
    PROFILE* piece = prof_of(pn);
    DML_NODE* next = pn->next;
    double a = ofs_dist_lookup(g.piece_tab, piece, g.d);
    chains.clear();
    DML_LIST* cur = dml_create();
    if (!cur) return 0;
    chains.push_back(cur);
    bool failed = false, oom = false;
    for (DML_NODE* en = piece->elements ? piece->elements->first : nullptr; en; en = en->next) {
      int made = ofs_offset_elem(g, elem_of(en), a, cur);
      if (made < 0) {
        oom = true;
        break;
      }
      if (made == 0) {
        failed = true;
        if (cur->last) elem_of(cur->last)->join_class = JOIN_NONE;
        if (cur->count) {
          cur = dml_create();
          if (!cur) {
            oom = true;
            break;
          }
          chains.push_back(cur);
        }
      }
    }
    if (oom) {
      for (DML_LIST* c : chains) dml_free_with(c, prof_elem_free_rec);
      return 0;
    }
    dml_free_with(piece->elements, prof_elem_free_rec);
    piece->elements = nullptr;
    piece->closed = 0;
    if (!failed && !any_failed) {
      // Into the emptied piece: prof_append makes its box and closed flag.
      if (!prof_append(piece, chains[0])) {
        for (DML_LIST* c : chains) dml_free_with(c, prof_elem_free_rec);
        return 0;
      }
      dml_free(chains[0]);
    } else {
      any_failed = true;
      while (!chains.empty() && chains.back()->count == 0) {
        dml_free(chains.back());
        chains.pop_back();
      }
      for (size_t i = 0; i < chains.size(); ++i) {
        PROFILE* target = piece;
        if (i + 1 < chains.size()) {
          target = prof_new(nullptr, nullptr);
          if (!target || !dml_insert_before(pieces, pn, target)) {
            prof_free(target);
            for (size_t j = i; j < chains.size(); ++j) dml_free_with(chains[j], prof_elem_free_rec);
            return 0;
          }
          target->source = piece;
        }
        if (!prof_append(target, chains[i])) {
          for (size_t j = i; j < chains.size(); ++j) dml_free_with(chains[j], prof_elem_free_rec);
          return 0;
        }
        dml_free(chains[i]);
        prof_update_box(target);
        prof_close_by_trim(target, 10 * g_geo_len_tol);
      }
    }
    if (!prof_first(piece)) {
      prof_free(piece);
      dml_remove_node(pieces, pn);
    }
    pn = next;
  }
  return 1;
}

// Joins consecutive pieces of different distances (a distance table and a positive distance).
int join_two(const Engine& g, PROFILE* pa, PROFILE* pb) {
  double a = ofs_dist_lookup(g.piece_tab, pa, g.d), b = ofs_dist_lookup(g.piece_tab, pb, g.d);
  if (std::fabs(a - b) <= g_geo_len_tol) return 1;
  PT2 P, Q, t1, t2;
  if (!prof_end_point_tangent(pa, &P, &t1) || !prof_start_point_tangent(pb, &Q, &t2)) return 1;
  if (pt2_coincide(&P, &Q)) return 1;
  if (!pt2_unit(&t1, &t1) || !pt2_unit(&t2, &t2)) return 1;
  double l = pt2_dot(&t1, &t2), m = pt2_cross(&t1, &t2), h = std::min(a, b);
  if (std::fabs(m) <= g_geo_tol) return 1;  // tangent-continuous junction: nothing to join
  double u = (b - h + l * (h - a)) / m, v = (h - a + l * (h - b)) / m;
  if (u < -g_geo_tol || v > g_geo_tol) return 1;
  PT2 P2{P.x + u * t1.x, P.y + u * t1.y}, Q2{Q.x + v * t2.x, Q.y + v * t2.y};
  DML_LIST* curves = dml_create();
  if (!curves) return 0;
  auto put = [&](CURVE2* c) { return c && dml_append(curves, c) ? 1 : (cv2_free(c), 0); };
  int ok = 1;
  if (u > g_geo_tol) ok = put(cv2_new_line(&P, &P2));
  if (ok && !pt2_coincide(&P2, &Q2)) {
    CURVE2* arc = std::fabs(b) > std::fabs(a) ? cv2_new_arc_tan(&P2, &t1, &Q2)
                                              : cv2_new_arc_end_tan(&P2, &Q2, &t2);
    int made = 0;
    if (arc && g.mode != OFS_CORNER_ARC && arc->type == CRV_ARC) {
      made = control_polygon(arc, corner_points(arc, g.mode), curves);
      ok = made >= 0;
    }
    if (made != 0) {
      cv2_free(arc);
    } else if (arc) {
      ok = put(arc);
    }
  }
  for (DML_NODE* n = curves->first; n && ok; n = n->next) {
    PROF_ELEM* e = prof_elem_new(nullptr, static_cast<CURVE2*>(n->record), 1);
    if (!e || !prof_add_elem(pa, e, 0)) {
      prof_elem_free(e);
      ok = 0;
    }
    n->record = e ? nullptr : n->record;
  }
  dml_free_with(curves, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
  if (ok && -v > g_geo_tol) {
    CURVE2* c = cv2_new_line(&Q2, &Q);
    PROF_ELEM* e = c ? new_elem(c, 1, 0, nullptr, JOIN_SMOOTH) : nullptr;
    if (!e || !prof_add_elem(pb, e, 1)) {
      prof_elem_free(e);
      ok = 0;
    }
  }
  return ok;
}

int ofs_join_pieces(Engine& g, DML_LIST* pieces) {
  for (DML_NODE* n = pieces->first; n && n->next; n = n->next)
    if (!join_two(g, prof_of(n), prof_of(n->next))) return 0;
  if (g.closed && pieces->count > 1 && !join_two(g, prof_of(pieces->last), prof_of(pieces->first)))
    return 0;
  for (DML_NODE* n = pieces->first; n && n->next;) {
    PT2 e, s;
    PROFILE* a = prof_of(n);
    PROFILE* b = prof_of(n->next);
    if (prof_end_point(a, &e) && prof_start_point(b, &s) && pt2_coincide(&e, &s)) {
      prof_join(a, b);
      prof_free(b);
      dml_remove_node(pieces, n->next);
    } else {
      n = n->next;
    }
  }
  return 1;
}

// --- pruning: the parts of pieces no result runs on ---------------------------------------------------
// A part of a piece every point of which lies nearer to the source than the distance (by more
// than a margin far above the point tests' tolerance) cannot be on the result, nor can any
// crossing there end a valid stretch: it goes before the pieces are intersected, so their
// pairwise work follows the result's size rather than the raw offsets'. A part goes when its
// middle lies nearer than the distance less the part's reach from it and the margin (the
// index stops at the first element that near); while its middle lies nearer than the
// distance, its halves are tried down to a small part. Pieces are cut where parts went.
// Only closed sources with one distance and many elements, offset by a large part of their
// box (the index's tree): offset by less, the raw pieces stay near their elements, and below
// about five hundred elements the pairwise work is cheaper than the queries that save it.

// A line, or an arc of at most half a turn within its base range: no point of a part of it
// lies farther from a point of the part than the part's ends do.
bool prunable(const PROF_ELEM* e) {
  const CURVE2* c = e->curve;
  if (c->type == CRV_LINE) return true;
  if (c->type != CRV_ARC) return false;
  const ARC2* a = static_cast<const ARC2*>(c->geometry);
  return !a->point_circle && std::fabs(a->bulge) <= 1 && std::min(c->start.t, c->end.t) >= 0 &&
         std::max(c->start.t, c->end.t) <= 1;
}

// The fractions [s0, s1] of e (profile direction) that stay, in order, appended to keep.
void kept_parts(Engine& g, PROF_ELEM* e, std::vector<std::pair<double, double>>* keep) {
  CURVE_PARM ts, te;
  prof_elem_start_parm(e, &ts);
  prof_elem_end_parm(e, &te);
  auto at = [&](double s, PT2* pt) {
    CURVE_PARM t = ts;
    t.t = ts.t + (te.t - ts.t) * s;
    return cv2_eval(e->curve, &t, pt);
  };
  const double margin = gap_tol();
  const double least = std::max(margin, 1e-3 * g.d);  // smallest reach split further
  // The radius of e's arc (0 for a line): a part of chord c lies within its sagitta of the
  // chord.
  const double radius = e->curve->type == CRV_ARC
                            ? std::max(0.0, arc2_radius(static_cast<const ARC2*>(e->curve->geometry)))
                            : 0;
  struct Part {
    double s0, s1;
    PT2 p0, p1;
  };
  std::vector<Part> todo;
  PT2 a, b;
  if (!at(0, &a) || !at(1, &b)) {
    keep->push_back({0, 1});
    return;
  }
  todo.push_back({0, 1, a, b});
  auto stay = [keep](double s0, double s1) {
    if (!keep->empty() && keep->back().second == s0)
      keep->back().second = s1;
    else
      keep->push_back({s0, s1});
  };
  while (!todo.empty()) {
    Part q = todo.back();
    todo.pop_back();
    const double sm = (q.s0 + q.s1) / 2;
    PT2 m;
    if (!at(sm, &m)) {
      stay(q.s0, q.s1);
      continue;
    }
    const double reach = std::max(pt2_dist(&m, &q.p0), pt2_dist(&m, &q.p1));
    PROF_POS pos;
    PT2 foot;
    // Only elements nearer than the distance less the margin are looked at.
    const int found = g.index.closest(&m, g.d - margin, &pos, &foot, g.d - reach - margin);
    if (found < 0) continue;  // the whole part lies nearer than the distance
    if (found == 1 && pt2_dist(&m, &foot) < g.d - margin) {
      // The points nearer than a distance to the foot (a point of the source) form a disc:
      // once it holds the part's ends, it holds the chord, and the part lies within its
      // sagitta of the chord. This finds parts the middle's distance less the reach cannot
      // (a part running along the circle about a corner it nears only slowly).
      const double c2 = pt2_dist(&q.p0, &q.p1) * pt2_dist(&q.p0, &q.p1) / 4;
      const double sag = radius > 0 ? radius - std::sqrt(std::max(0.0, radius * radius - c2)) : 0;
      const double within = g.d - margin - sag;
      if (pt2_dist(&q.p0, &foot) < within && pt2_dist(&q.p1, &foot) < within) continue;
    }
    if (found == 0 || !(pt2_dist(&m, &foot) < g.d - margin) || reach <= least) {
      stay(q.s0, q.s1);
      continue;
    }
    todo.push_back({sm, q.s1, m, q.p1});  // the first half is taken next
    todo.push_back({q.s0, sm, q.p0, m});
  }
}

// The piece's elements in chains of what stays (parts of elements as trimmed copies), a new
// chain after every cut; the last element of a chain that ends at a cut joins nothing. 0 when
// nothing goes, -1 on memory failure.
int prune_piece(Engine& g, PROFILE* piece, std::vector<std::vector<PROF_ELEM*>>* chains) {
  std::vector<std::pair<double, double>> keep;
  std::vector<PROF_ELEM*> made;
  chains->assign(1, {});
  bool cut = false;
  for (DML_NODE* n = piece->elements ? piece->elements->first : nullptr; n; n = n->next) {
    PROF_ELEM* e = elem_of(n);
    keep.clear();
    if (prunable(e))
      kept_parts(g, e, &keep);
    else
      keep.push_back({0, 1});
    if (keep.size() == 1 && keep[0].first == 0 && keep[0].second == 1) {
      chains->back().push_back(e);
      continue;
    }
    cut = true;
    CURVE_PARM ts, te;
    prof_elem_start_parm(e, &ts);
    prof_elem_end_parm(e, &te);
    auto cut_here = [chains] {
      if (chains->back().empty()) return;
      chains->back().back()->join_class = JOIN_NONE;
      chains->emplace_back();
    };
    for (const auto& [s0, s1] : keep) {
      if (s0 > 0) cut_here();
      CURVE_PARM from = ts, to = ts;
      from.t = ts.t + (te.t - ts.t) * s0;
      to.t = ts.t + (te.t - ts.t) * s1;
      PROF_ELEM* c = prof_elem_trim_copy(e, s0 > 0 ? &from : nullptr, s1 < 1 ? &to : nullptr);
      if (!c && std::fabs(to.t - from.t) > g_geo_tol) {
        for (PROF_ELEM* m : made) prof_elem_free(m);
        return -1;
      }
      if (!c) continue;  // too short to keep
      c->source = e->source;
      made.push_back(c);
      chains->back().push_back(c);
    }
    if (keep.empty() || keep.back().second < 1) cut_here();
  }
  if (!cut) return 0;
  while (!chains->empty() && chains->back().empty()) chains->pop_back();
  // A closed piece whose start and end stay runs on through its closing junction.
  PROF_ELEM* first = prof_first(piece);
  PROF_ELEM* last = prof_last(piece);
  if (chains->size() > 1 && piece->closed && chains->front().front() == first &&
      chains->back().back() == last) {
    chains->back().insert(chains->back().end(), chains->front().begin(), chains->front().end());
    chains->erase(chains->begin());
  }
  return 1;
}

constexpr int kPruneElements = 512;

int ofs_prune_covered(Engine& g, DML_LIST* pieces) {
  if (has_table(g.opts) || !g.closed || !g.index.wide() || g.index.size() < kPruneElements) return 1;
  std::vector<std::vector<PROF_ELEM*>> chains;
  for (DML_NODE* pn = pieces->first; pn;) {
    PROFILE* piece = prof_of(pn);
    DML_NODE* next = pn->next;
    prof_update_closed(piece);
    const int cut = prune_piece(g, piece, &chains);
    if (cut < 0) return 0;
    if (cut == 0) {
      pn = next;
      continue;
    }
    // Elements that stay whole move to the chains' pieces; the others are freed.
    std::vector<PROF_ELEM*> whole;
    for (const auto& c : chains) whole.insert(whole.end(), c.begin(), c.end());
    std::sort(whole.begin(), whole.end());
    DML_LIST* old = piece->elements;
    piece->elements = nullptr;
    for (DML_NODE* n = old ? old->first : nullptr; n; n = n->next)
      if (!std::binary_search(whole.begin(), whole.end(), elem_of(n))) prof_elem_free(elem_of(n));
    dml_free(old);
    int ok = 1;
    for (size_t i = 0; i < chains.size(); ++i) {
      PROFILE* target = i + 1 < chains.size() ? new_piece(g) : piece;
      if (target != piece && (!target || !dml_insert_before(pieces, pn, target))) {
        prof_free(target);
        target = nullptr;
      }
      DML_LIST* l = target ? dml_create() : nullptr;
      for (PROF_ELEM* e : chains[i])
        if (!l || !dml_append(l, e)) {
          prof_elem_free(e);
          ok = 0;
        }
      if (l && !prof_append(target, l)) {
        for (DML_NODE* n = l->first; n; n = n->next) prof_elem_free(elem_of(n));
        ok = 0;
      }
      if (l) {
        dml_free(l);
        prof_update_box(target);
        prof_update_closed(target);
      }
      ok = ok && target;
    }
    if (!prof_first(piece)) {
      prof_free(piece);
      dml_remove_node(pieces, pn);
    }
    if (!ok) return 0;
    pn = next;
  }
  return 1;
}

// --- stage 4: trimming invalid stretches ------------------------------------------------------------

// The elements of a profile by position.
struct ElemIndex {
  std::vector<PROF_ELEM*> elems;
  explicit ElemIndex(const PROFILE* p) {
    elems.reserve(static_cast<size_t>(dml_count(p->elements)));
    for (DML_NODE* n = p->elements ? p->elements->first : nullptr; n; n = n->next)
      elems.push_back(elem_of(n));
  }
  int n() const { return static_cast<int>(elems.size()); }
};

bool is_cap(const PROF_ELEM* e) { return e && (e->flags & PELEM_CAP); }

bool at_elem_start(const PROF_ELEM* e, const CURVE_PARM& t) {
  CURVE_PARM s;
  return prof_elem_start_parm(e, &s) && std::fabs(t.t - s.t) <= g_geo_tol;
}

bool at_elem_end(const PROF_ELEM* e, const CURVE_PARM& t) {
  CURVE_PARM s;
  return prof_elem_end_parm(e, &s) && std::fabs(t.t - s.t) <= g_geo_tol;
}

// The stretch before r belongs to a cap: it counts as valid without a test.
bool before_on_cap(const PXI_REC* r) {
  const PROF_ELEM* e = r->element;
  return is_cap(e) || (at_elem_start(e, r->parm) && is_cap(prof_prev(e))) ||
         (at_elem_end(e, r->parm) && is_cap(prof_next(e)));
}

void discard_pair(PXI_REC* r) {
  r->flags |= PXI_DISCARDED;
  if (r->partner) r->partner->flags |= PXI_DISCARDED;
}

// Validity of the stretch before or after r: 1 valid, 0 invalid, -1 undecided (no point).
// A stretch the intersection pass found left of the other piece lies in that piece's band:
// the other piece's source element there is the hint.
int stretch_valid(Engine& g, const PXI_REC* r, bool after) {
  PT2 pt;
  if (!(after ? pxi_point_after(r, &pt) : pxi_point_before(r, &pt))) return -1;
  const bool left = r->flags & (after ? PXI_AFTER_LEFT : PXI_BEFORE_LEFT);
  return point_valid(g, &pt, left && r->partner ? g.raw_source(r->partner->element) : -1);
}

// Side bits of a crossing as the intersection pass set them: one stretch left of the other
// piece, the other right of it (left lies nearer the other piece's source: invalid).
bool crossing_sides(int flags) {
  const int s = flags & (PXI_SIDE_BITS | PXI_TOUCH | PXI_SAME_BEGIN | PXI_SAME_END |
                         PXI_OPP_BEGIN | PXI_OPP_END);
  return s == (PXI_BEFORE_LEFT | PXI_AFTER_RIGHT) || s == (PXI_BEFORE_RIGHT | PXI_AFTER_LEFT);
}

// Where two pieces cross at a shallow angle, the stretches beside the crossing can lie
// within the length tolerance of the distance, so the point tests find both sides of a
// piece valid. An offset cannot stay valid through a crossing with another piece that is
// valid on a side of it: then the side it crosses to is taken from the crossing itself.
bool keep_shallow_crossing(Engine& g, const PXI_REC* r, int flags) {
  const PXI_REC* q = r->partner;
  if (!q || !crossing_sides(flags)) return false;
  return stretch_valid(g, q, false) == 1 || stretch_valid(g, q, true) == 1;
}

void ofs_classify_record(Engine& g, PXI_REC* r, bool only_record_of_closed) {
  if (r->flags & PXI_DISCARDED) return;
  if (only_record_of_closed) {
    discard_pair(r);
    return;
  }
  const int f = r->flags;
  if ((f & PXI_SAME_BEGIN) && r->partner) r->partner->flags = PXI_OPP_BEGIN;
  if ((f & PXI_SAME_END) && r->partner) r->partner->flags = PXI_OPP_END;
  int before = -1, after = -1;
  if (!(f & PXI_OPP_END)) before = before_on_cap(r) ? 1 : stretch_valid(g, r, false);
  if (!(f & PXI_OPP_BEGIN)) after = stretch_valid(g, r, true);
  if (before == 1 && after == 1 && keep_shallow_crossing(g, r, f)) return;
  r->flags &= ~PXI_SIDE_BITS;
  if (before >= 0) r->flags |= before ? PXI_BEFORE_VALID : PXI_BEFORE_INVALID;
  if (after >= 0) r->flags |= after ? PXI_AFTER_VALID : PXI_AFTER_INVALID;
  if (before >= 0 && after >= 0 && before == after) discard_pair(r);
}

// Records at the start of the first and the end of the last element outside the caps, unless
// one lies there: kind 16 or 8 as a valid or an invalid stretch begins, 4 or 2 as one ends.
int ofs_mark_end_records(Engine& g, PROFILE* piece) {
  ElemIndex ix(piece);
  int a = 0, b = ix.n() - 1;
  while (a <= b && is_cap(ix.elems[a])) ++a;
  while (b >= a && is_cap(ix.elems[b])) --b;
  if (a > b) return 1;
  PROF_ELEM* fe = ix.elems[a];
  PROF_ELEM* le = ix.elems[b];
  CURVE_PARM s, e;
  prof_elem_start_parm(fe, &s);
  prof_elem_end_parm(le, &e);
  bool have_start = false, have_end = false;
  for (DML_NODE* n = piece->intersections ? piece->intersections->first : nullptr; n; n = n->next) {
    const PXI_REC* r = rec_of(n);
    if (r->element == fe && std::fabs(r->parm.t - s.t) <= g_geo_tol) have_start = true;
    if (r->element == le && std::fabs(r->parm.t - e.t) <= g_geo_tol) have_end = true;
  }
  // A piece of a closed source mostly ends at a concave join, inside the offset of the
  // source element on the other side of it: that element is the hint.
  const int n = g.index.size();
  auto beside = [&](const PROF_ELEM* e, int step) {
    const int i = g.raw_source(e);
    return i < 0 || !g.closed ? -1 : (i + step + n) % n;
  };
  // The end of a piece no crossing is left on can lie exactly the distance from a source
  // vertex where the source turns back on itself (a cusp) and pass as valid there, however
  // deep inside the source the rest of the piece runs: a valid end of such a piece stands
  // only when the piece's middle is valid too (with round corners, which lie at the distance;
  // corner points lie beyond it).
  const bool bare = g.mode == 0 && (!piece->intersections || !piece->intersections->first);
  int mid_valid = -1;
  auto valid_end = [&](const PT2* pt, int hint) {
    if (!point_valid(g, pt, hint)) return 0;
    if (!bare) return 1;
    PT2 mid;
    if (mid_valid < 0) mid_valid = prof_elem_mid_point(ix.elems[(a + b) / 2], &mid) ? point_valid(g, &mid) : 1;
    return mid_valid;
  };
  PT2 pt;
  if (!have_start && prof_elem_start(fe, &pt)) {
    PXI_KIND k = valid_end(&pt, beside(fe, -1)) ? PXI_KIND_RIGHT_BEGIN : PXI_KIND_LEFT_BEGIN;
    if (!pxi_add(fe, &s, nullptr, nullptr, k, &pt)) return 0;
  }
  if (!have_end && prof_elem_end(le, &pt)) {
    PXI_KIND k = valid_end(&pt, beside(le, 1)) ? PXI_KIND_RIGHT_END : PXI_KIND_LEFT_END;
    if (!pxi_add(le, &e, nullptr, nullptr, k, &pt)) return 0;
  }
  return 1;
}

// The pieces of a closed source cross only where each meets the next (cyclically, the
// last and the first too unless they join without a crossing): each piece has a record
// with its partner on the piece before, then one with its partner on the piece after, and
// no other. Each crossing leaves the piece it ends right of the next piece (a valid
// stretch before it on the first, after it on the second; a proper crossing, nothing
// coincident or touching). Then no stretch can change validity between its records (that
// would take a crossing with some other piece), nor can a stretch on one side of a
// crossing be valid and on the other not: the stretches between the records are all valid
// or all invalid, and the sides the crossings found are what the point tests would find.
// The result's own point test decides which.
constexpr int kEndsRight = PXI_BEFORE_RIGHT | PXI_AFTER_LEFT;  // a valid stretch ends here
constexpr int kBeginsRight = PXI_BEFORE_LEFT | PXI_AFTER_RIGHT;  // a valid stretch begins here

// 0 when they do not; 1 when they do with the closing crossing, 2 without it.
int crossing_chain(DML_LIST* pieces) {
  const int m = dml_count(pieces);
  if (m < 3) return 0;
  std::vector<PROFILE*> ps;
  ps.reserve(static_cast<size_t>(m));
  for (DML_NODE* n = pieces->first; n; n = n->next) ps.push_back(prof_of(n));
  auto recs = [&](int i) { return ps[static_cast<size_t>(i)]->intersections; };
  // The closing crossing is there when the first piece's first record meets the last piece.
  const DML_LIST* first = recs(0);
  if (!first || !first->first) return 0;
  const PXI_REC* r0 = rec_of(first->first);
  const bool closing = r0->partner && r0->partner->element &&
                       r0->partner->element->profile == ps[static_cast<size_t>(m - 1)];
  for (int i = 0; i < m; ++i) {
    const bool at_start = i > 0 || closing, at_end = i < m - 1 || closing;
    const DML_LIST* rl = recs(i);
    if (dml_count(rl) != static_cast<int>(at_start) + static_cast<int>(at_end)) return 0;
    const PXI_REC* s = at_start ? rec_of(rl->first) : nullptr;
    const PXI_REC* e = at_end ? rec_of(rl->last) : nullptr;
    const PROFILE* prev = ps[static_cast<size_t>((i + m - 1) % m)];
    const PROFILE* next = ps[static_cast<size_t>((i + 1) % m)];
    if (s && (s->flags != kBeginsRight || !s->partner || s->partner->flags != kEndsRight ||
              !s->partner->element || s->partner->element->profile != prev))
      return 0;
    if (e && (e->flags != kEndsRight || !e->partner || e->partner->flags != kBeginsRight ||
              !e->partner->element || e->partner->element->profile != next))
      return 0;
    if (s && e && pxi_compare(s, e) != 1) return 0;
  }
  return closing ? 1 : 2;
}

int ofs_trim_invalid(Engine& g, DML_LIST* pieces) {
  if (pxi_profile_list(pieces, 1, g.closed) < 0) return 0;
  for (DML_NODE* n = pieces->first; n; n = n->next)
    while (pxi_drop_duplicates(prof_of(n)) == PXI_CLEAN_DROPPED) {
    }
  const int chain = g.closed && !has_table(g.opts) ? crossing_chain(pieces) : 0;
  if (chain) {
    // A stretch between a piece's end and a crossing lies on the invalid side of that
    // crossing: only where the first and the last piece meet without one do their ends
    // bound the stretches kept.
    g.chain = 1;
    if (chain == 2 && (!ofs_mark_end_records(g, prof_of(pieces->first)) ||
                       !ofs_mark_end_records(g, prof_of(pieces->last))))
      return 0;
    return 1;
  }
  std::vector<PXI_REC*> recs;
  for (DML_NODE* n = pieces->first; n; n = n->next) {
    PROFILE* p = prof_of(n);
    recs.clear();
    for (DML_NODE* r = p->intersections ? p->intersections->first : nullptr; r; r = r->next)
      recs.push_back(rec_of(r));
    bool only = prof_update_closed(p) && recs.size() == 1;
    for (PXI_REC* r : recs) ofs_classify_record(g, r, only);
  }
  if (!has_table(g.opts))
    for (DML_NODE* n = pieces->first; n && !g.exact_fit; n = n->next)
      for (DML_NODE* r = prof_of(n)->intersections ? prof_of(n)->intersections->first : nullptr;
           r && !g.exact_fit; r = r->next)
        if ((rec_of(r)->flags & PXI_OPP_BEGIN) && stretch_valid(g, rec_of(r), true) == 1) g.exact_fit = 1;
  for (DML_NODE* n = pieces->first; n; n = n->next) pxi_remove_discarded(prof_of(n), 1);
  for (DML_NODE* n = pieces->first; n; n = n->next)
    if (!ofs_mark_end_records(g, prof_of(n))) return 0;
  return 1;
}

// --- stage 5: linking the valid stretches into loops --------------------------------------------------

int ofs_merge_accept(const PXI_REC* a, const PXI_REC* b) {
  if (pxi_compare(a, b) == 0) return 0;
  const int fa = a->flags, fb = b->flags;
  return ((fa & 16) && (fb & 4)) || ((fa & 16) && (fb & 32)) || ((fa & 64) && (fb & 4)) ||
         ((fa & 16) && (fb & 128)) || ((fa & 256) && (fb & 4)) || ((fa & 32) && (fb & 64));
}

// Joins consecutive open loops after mark whose end and start meet running the same way.
void join_open_runs(DML_LIST* out, DML_NODE* mark) {
  const double tol = 10 * gap_tol();
  DML_NODE* n = mark ? mark->next : out->first;
  while (n && n->next) {
    PROFILE* a = prof_of(n);
    PROFILE* b = prof_of(n->next);
    PT2 pe, te, ps, ts, ue, us;
    bool join = !prof_update_closed(a) && !prof_update_closed(b) &&
                prof_end_point_tangent(a, &pe, &te) && prof_start_point_tangent(b, &ps, &ts) &&
                pt2_dist(&pe, &ps) <= tol && pt2_unit(&te, &ue) && pt2_unit(&ts, &us) &&
                std::fabs(pt2_cross(&ue, &us)) <= tol;
    if (!join) {
      n = n->next;
      continue;
    }
    prof_join(a, b);
    prof_free(b);
    dml_remove_node(out, n->next);
  }
}

int ofs_merge_pieces(DML_LIST* pieces, DML_LIST* out) {
  DML_LIST* lp = dml_create();
  if (!lp) return 0;
  int ok = 1;
  for (DML_NODE* n = pieces->first; n && ok; n = n->next)
    ok = loop_collect_pieces(prof_of(n), ofs_merge_accept, lp);
  DML_NODE* mark = out->last;
  if (ok) ok = loop_extract(lp, out) != nullptr;
  dml_free_with(lp, geo_free);
  if (ok) join_open_runs(out, mark);
  return ok;
}

// Closes the gaps of a linked loop where its stretches meet. Elements are joined only where
// their ends differ, and short elements stay: dropping a tiny corner arc and joining the arcs
// around it can move their junction to the far intersection of their circles.
void close_seams(PROFILE* p) {
  const bool closed = p->closed;  // as linked: the chain came back to its start
  DML_NODE* first = p->elements ? p->elements->first : nullptr;
  for (DML_NODE* n = first; n; n = n->next) {
    DML_NODE* m = n->next ? n->next : (closed && n != first ? first : nullptr);
    if (!m) continue;
    PT2 e, s;
    // Ends that already coincide stay as they are: joining them would rebuild the junction
    // from the curves alone, which for two tangent arcs can land far from the ends.
    if (prof_elem_end(elem_of(n), &e) && prof_elem_start(elem_of(m), &s) && !pt2_coincide(&e, &s) &&
        pt2_dist(&e, &s) <= gap_tol())
      prof_elem_join(elem_of(n), elem_of(m));
  }
  p->flags |= PROF_GAPS_CLOSED;
  prof_update_box(p);
  prof_update_closed(p);
}

// The stretch of a piece from record a to record b (a before b) as prof_extract copies it,
// the elements moved into out instead: each lies in no other stretch. An element left too
// short by its trim is freed, as its copy would be. 0 when memory runs out.
int take_stretch(PROFILE* piece, const PXI_REC* a, const PXI_REC* b, DML_LIST* out) {
  if (a->element == b->element && std::fabs(a->parm.t - b->parm.t) <= g_geo_tol &&
      !prof_elem_is_closed(a->element))
    return 1;
  DML_NODE* n = dml_find(piece->elements, a->element);
  for (bool first = true; n; first = false) {
    DML_NODE* next = n->next;
    PROF_ELEM* e = elem_of(n);
    const bool at_b = e == b->element;
    if (e->curve && e->curve->geometry) {
      dml_remove_node(piece->elements, n);
      if (first || at_b) prof_elem_set_range(e, first ? &a->parm : nullptr, at_b ? &b->parm : nullptr);
      if (std::fabs(e->curve->end.t - e->curve->start.t) <= g_geo_tol) {
        prof_elem_free(e);
      } else if (!dml_append(out, e)) {
        prof_elem_free(e);
        return 0;
      }
    }
    if (at_b) break;
    n = next;
  }
  return 1;
}

// The loop of a crossing chain, as loop_extract links it from the stretch each piece keeps
// between its two records, its elements taken from the pieces: 1 made (or no loop, as the
// linking would make none), 0 out of memory, -1 when the stretches are not each piece's one
// kept stretch linked in piece order (the generic linking decides then).
int chain_loop(DML_LIST* pieces, DML_LIST* loops) {
  const double gap = gap_tol();
  const PT2* chain_start = nullptr;
  for (DML_NODE* n = pieces->first; n; n = n->next) {
    const DML_LIST* rl = prof_of(n)->intersections;
    if (dml_count(rl) != 2) return -1;
    const PXI_REC* a = rec_of(rl->first);
    const PXI_REC* b = rec_of(rl->last);
    if (!ofs_merge_accept(a, b) || pxi_compare(a, b) != 1 || !a->element->curve ||
        !a->element->curve->geometry)
      return -1;
    if (!chain_start) chain_start = &a->point;
    // The chain closes at the last piece only, and each next piece starts where this ends.
    const bool closes = pt2_dist(&b->point, chain_start) <= gap;
    if (closes != !n->next) return -1;
    if (n->next && !(pt2_dist(&b->point, &rec_of(prof_of(n->next)->intersections->first)->point) <
                     0.1 * g_geo_len_tol))
      return -1;
  }
  DML_LIST* elements = dml_create();
  if (!elements) return 0;
  for (DML_NODE* n = pieces->first; n; n = n->next) {
    PROFILE* piece = prof_of(n);
    if (!take_stretch(piece, rec_of(piece->intersections->first),
                      rec_of(piece->intersections->last), elements)) {
      dml_free_with(elements, prof_elem_free_rec);
      return 0;
    }
  }
  PROFILE* p = elements->count ? prof_new(nullptr, elements) : nullptr;
  if (!p) {
    const int none = !elements->count;
    dml_free_with(elements, prof_elem_free_rec);
    return none;
  }
  loop_join_gaps(elements);
  prof_update_box(p);
  p->closed = 1;
  if (std::fabs(prof_area(p)) <= g_geo_len_tol) {
    prof_free(p);
    return 1;
  }
  if (!dml_append(loops, p)) {
    prof_free(p);
    return 0;
  }
  return 1;
}

int ofs_trim_and_merge(Engine& g, DML_LIST* pieces, DML_LIST* loops) {
  int ok = ofs_trim_invalid(g, pieces);
  const int made = ok && g.chain ? chain_loop(pieces, loops) : -1;
  if (made >= 0)
    ok = made;
  else if (ok)
    ok = ofs_merge_pieces(pieces, loops);
  for (DML_NODE* n = pieces->first; n; n = n->next) pxi_clear_profile(prof_of(n));
  for (DML_NODE* n = loops->first; n; n = n->next) close_seams(prof_of(n));
  return ok;
}

// --- result checks --------------------------------------------------------------------------------

// A crossing or overlap between two elements of the loop that are not neighbours, found by a
// sweep over x of the element boxes.
bool self_crossing(const PROFILE* loop) {
  ElemIndex ix(loop);
  int n = ix.n();
  std::vector<int> order(n);
  std::vector<BOX2> boxes(n);
  for (int i = 0; i < n; ++i) {
    order[i] = i;
    boxes[i] = ix.elems[i]->curve->box;
  }
  auto box = [&](int i) -> const BOX2& { return boxes[i]; };
  std::sort(order.begin(), order.end(), [&](int a, int b) { return box(a).xmin < box(b).xmin; });
  DML_LIST* hits = dml_create();
  if (!hits) return true;
  const double m = g_geo_len_tol;
  bool crossing = false;
  std::vector<int> active;
  for (int k = 0; k < n && !crossing; ++k) {
    int i = order[k];
    const BOX2& bi = box(i);
    size_t w = 0;
    for (size_t a = 0; a < active.size(); ++a)
      if (box(active[a]).xmax >= bi.xmin - m) active[w++] = active[a];
    active.resize(w);
    for (int j : active) {
      int d = std::abs(i - j);
      if (d <= 1 || (loop->closed && d == n - 1)) continue;
      const BOX2& bj = box(j);
      if (bj.ymin > bi.ymax + m || bi.ymin > bj.ymax + m) continue;
      isect_elem_curves(ix.elems[i]->curve, ix.elems[j]->curve, 0, hits);
      for (DML_NODE* h = hits->first; h; h = h->next) {
        const CURVE_ISECT* r = static_cast<const CURVE_ISECT*>(h->record);
        if ((r->kind == ISECT_CROSS && !r->near_tangent) || r->kind == ISECT_OVERLAP_END) crossing = true;
      }
      for (DML_NODE* h = hits->first; h; h = h->next) geo_free(h->record);
      dml_clear(hits);
      if (crossing) break;
    }
    active.push_back(i);
  }
  dml_free(hits);
  return crossing;
}

// The source lies left of the loop (working direction: the loop runs right of the source).
bool runs_right_way(Engine& g, const PROFILE* loop) {
  PT2 m, t, foot;
  PROF_POS pos;
  for (DML_NODE* n = loop->elements->first; n; n = n->next) {
    if (!prof_elem_mid_point_tangent(elem_of(n), &m, &t)) continue;
    if (g.index.closest(&m, g.reach, &pos, &foot) != 1 && !prof_closest(g.src, &m, 1, &pos, &foot))
      return true;
    PT2 v{foot.x - m.x, foot.y - m.y};
    if (pt2_length(&v) <= g_geo_len_tol) continue;
    return pt2_cross(&t, &v) > 0;
  }
  return true;
}

double loop_length(const PROFILE* p) {
  double s = 0;
  for (DML_NODE* n = p->elements ? p->elements->first : nullptr; n; n = n->next)
    s += prof_elem_length(elem_of(n), nullptr, nullptr);
  return s;
}

// 1 keep, 0 drop (a sliver or a loop off the offset distance), -1 a broken loop.
int ofs_result_valid(Engine& g, PROFILE* loop) {
  if (!prof_first(loop)) return 0;
  if (g.closed && !loop->closed) return loop_length(loop) <= 10 * gap_tol() ? 0 : -1;
  PT2 s;
  if (!prof_start_point(loop, &s) || !point_valid(g, &s)) return 0;
  if (!g.chain && self_crossing(loop)) return -1;
  if (!runs_right_way(g, loop)) return -1;
  return 1;
}

// Squared distance from p to the segment a b.
double seg_dist2(const PT2& p, const PT2& a, const PT2& b) {
  const double vx = b.x - a.x, vy = b.y - a.y, l2 = vx * vx + vy * vy;
  const double t = l2 > 0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / l2, 0.0, 1.0) : 0;
  const double dx = p.x - a.x - t * vx, dy = p.y - a.y - t * vy;
  return dx * dx + dy * dy;
}

constexpr int kConvexLines = 8;

// Unit directions of travel along the lines of a closed loop of 3 to kConvexLines lines
// turning clearly right at every join (well past ofs_classify_join's bound for a concave
// join); false for any other loop.
bool right_turning_lines(const Engine& g, PT2* dir) {
  const int n = dml_count(g.src->elements);
  if (!g.closed || has_table(g.opts) || n < 3 || n > kConvexLines) return false;
  int m = 0;
  for (DML_NODE* k = g.src->elements->first; k; k = k->next, ++m) {
    const PROF_ELEM* e = elem_of(k);
    if (!e->curve || e->curve->type != CRV_LINE || !e->curve->geometry) return false;
    const auto* l = static_cast<const LINE2*>(e->curve->geometry);
    const PT2 v{(l->p1.x - l->p0.x) * e->direction, (l->p1.y - l->p0.y) * e->direction};
    if (!pt2_unit(&v, &dir[m])) return false;
  }
  for (int i = 0; i < n; ++i)
    if (!(pt2_cross(&dir[i], &dir[(i + 1) % n]) < -10 * g_geo_tol)) return false;
  return true;
}

// Such a loop with every corner inside every side's line (a convex outline) clearly
// narrower across some side than twice the distance: no point lies that far inside every
// side, so there is no loop to make.
bool too_narrow(const Engine& g) {
  PT2 dir[kConvexLines], at[kConvexLines];
  if (!right_turning_lines(g, dir)) return false;
  const int n = dml_count(g.src->elements);
  int m = 0;
  for (DML_NODE* k = g.src->elements->first; k; k = k->next, ++m)
    if (!prof_elem_start(elem_of(k), &at[m])) return false;
  double least = HUGE_VAL;
  for (int i = 0; i < n; ++i) {
    const PT2 inward{dir[i].y, -dir[i].x};
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int j = 0; j < n; ++j) {
      const double h = (at[j].x - at[i].x) * inward.x + (at[j].y - at[i].y) * inward.y;
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
    if (!(lo > -g_geo_len_tol)) return false;
    least = std::min(least, hi);
  }
  return least < 2 * g.d - 10 * gap_tol();
}

// A closed loop of a few lines turning clearly right at every join (a convex outline offset
// inwards) where each offset line crosses its neighbours well inside its range, keeping a
// stretch between them, and comes near no other: the stages would keep exactly those
// stretches, so they are cut from the offset lines directly, made as stages 1 to 5 make
// them. The loop so made passes the result checks by construction: it lies at the distance
// from the source, runs right of it and crosses nothing. Ends or lines within ten gap
// tolerances of another line go through the stages, whose tolerances decide there. Null
// (nothing changed) for any other loop, or when memory runs out.
DML_LIST* convex_lines_loop(Engine& g) {
  constexpr int kMax = kConvexLines;
  const int n = dml_count(g.src->elements);
  PT2 dir[kMax];
  if (!right_turning_lines(g, dir)) return nullptr;
  const double apart = 10 * gap_tol();
  DML_LIST* hits = dml_create();
  if (!hits) return nullptr;
  PROF_ELEM* off[kMax] = {};
  int made = 0;
  DML_LIST* elements = dml_create();
  bool ok = elements != nullptr;
  auto drop = [&]() {
    for (int i = 0; i < made; ++i) prof_elem_free(off[i]);
    dml_free_with(hits, isect_rec_free);
    dml_free(elements);
    return nullptr;
  };
  for (DML_NODE* k = ok ? g.src->elements->first : nullptr; k && ok; k = k->next) {
    PROF_ELEM* e = elem_of(k);
    ok = ofs_cv2_list(e->curve, e->direction == -1 ? -g.d : g.d, hits) == 1 &&
         static_cast<CURVE2*>(hits->first->record)->type == CRV_LINE;
    if (!ok) {
      dml_free_with(hits, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
      hits = nullptr;
      break;
    }
    CURVE2* c = static_cast<CURVE2*>(hits->first->record);
    dml_remove_first(hits);
    off[made] = new_elem(c, e->direction, e->flags, e->source ? e->source : e, JOIN_CONCAVE);
    ok = off[made] != nullptr;
    made += ok;
  }
  if (!ok) return drop();
  // from[i], to[i]: where offset line i meets the previous and the next one, in the order
  // the intersection pass takes the pairs (the closing pair as 0 against n - 1).
  CURVE_PARM from[kMax], to[kMax];
  PT2 s[kMax], f[kMax];
  for (int i = 0; i < n && ok; ++i)
    ok = cv2_eval(off[i]->curve, &off[i]->curve->start, &s[i]) &&
         cv2_eval(off[i]->curve, &off[i]->curve->end, &f[i]);
  for (int i = 0; i < n && ok; ++i)
    for (int j = i + 1; j < n && ok; ++j) {
      const bool next = j == i + 1, closing = i == 0 && j == n - 1;
      ok = std::min({seg_dist2(s[i], s[j], f[j]), seg_dist2(f[i], s[j], f[j]),
                     seg_dist2(s[j], s[i], f[i]), seg_dist2(f[j], s[i], f[i])}) > apart * apart &&
           isect_elem_curves(off[i]->curve, off[j]->curve, next || closing, hits) >= 0 &&
           dml_count(hits) == (next || closing ? 1 : 0);
      if (!ok || !hits->first) continue;
      const auto* r = static_cast<const CURVE_ISECT*>(hits->first->record);
      auto inside = [](const CURVE2* c, const CURVE_PARM& t) {
        return t.t > c->start.t + g_geo_tol && t.t < c->end.t - g_geo_tol;
      };
      ok = r->kind == ISECT_CROSS && !r->near_tangent && inside(off[i]->curve, r->parm1) &&
           inside(off[j]->curve, r->parm2);
      if (next) {
        to[i] = r->parm1;
        from[j] = r->parm2;
      } else if (closing) {
        from[i] = r->parm1;
        to[j] = r->parm2;
      }
      for (DML_NODE* h = hits->first; h; h = h->next) isect_rec_free(h->record);
      dml_clear(hits);
    }
  // Each stretch runs forward along its element, longer than the tolerance.
  for (int i = 0; i < n && ok; ++i)
    ok = (to[i].t - from[i].t) * off[i]->direction > g_geo_tol &&
         prof_elem_set_range(off[i], &from[i], &to[i]);
  for (int i = 0; i < n && ok; ++i) {
    PT2 a, b, c;
    ok = prof_elem_start(off[i], &a) && prof_elem_end(off[i], &b) && pt2_dist(&a, &b) > apart &&
         prof_elem_start(off[(i + 1) % n], &c) && pt2_coincide(&b, &c);
  }
  for (int i = 0; i < n && ok; ++i) ok = dml_append(elements, off[i]) != nullptr;
  PROFILE* loop = ok ? prof_new(nullptr, elements) : nullptr;
  if (!loop) {
    dml_clear(elements);
    return drop();
  }
  made = 0;
  elements = nullptr;
  prof_update_box(loop);
  loop->closed = 1;
  DML_LIST* loops = std::fabs(prof_area(loop)) > g_geo_len_tol ? hits : nullptr;  // empty now
  if (!loops || !dml_append(loops, loop)) {
    prof_free(loop);
    return drop();
  }
  // close_seams with every seam already closed.
  loop->flags |= PROF_GAPS_CLOSED;
  prof_update_closed(loop);
  return loops;
}

// b lies on a within ten length tolerances: their boxes and areas agree, and so do points
// spread along b (each element's middle, at most 64 of them) with their closest points on a.
bool same_loop(const PROFILE* a, const PROFILE* b) {
  const double tol = 10 * g_geo_len_tol;
  const BOX2 &p = a->box, &q = b->box;
  if (!(std::fabs(p.xmin - q.xmin) <= tol && std::fabs(p.ymin - q.ymin) <= tol &&
        std::fabs(p.xmax - q.xmax) <= tol && std::fabs(p.ymax - q.ymax) <= tol))
    return false;
  if (!(std::fabs(prof_area(a) - prof_area(b)) <= tol * std::max(loop_length(a), loop_length(b))))
    return false;
  const int n = dml_count(b->elements), step = std::max(1, n / 64);
  int k = 0;
  for (DML_NODE* e = b->elements->first; e; e = e->next, ++k) {
    if (k % step) continue;
    PT2 m, t, foot;
    PROF_POS pos;
    if (!prof_elem_mid_point_tangent(elem_of(e), &m, &t)) continue;
    if (!prof_closest(a, &m, 1, &pos, &foot) || !(pt2_dist(&m, &foot) <= tol)) return false;
  }
  return true;
}

// Drops the loops of res after mark that lie on an earlier one of them. Where the offset is
// a ring of scallops below the tolerance, both ways round each junction pass the point
// tests, and the stages can link the same ring twice.
void drop_same_loops(DML_LIST* res, DML_NODE* mark) {
  for (DML_NODE* n = mark ? mark->next : res->first; n; n = n->next)
    for (DML_NODE* m = n->next; m;) {
      DML_NODE* next = m->next;
      if (same_loop(prof_of(n), prof_of(m))) {
        prof_free(prof_of(m));
        dml_remove_node(res, m);
      }
      m = next;
    }
}

// The engine on p in working direction; loops appended to res. 0 on failure.
int run_engine(Engine& g, DML_LIST* res) {
  int ok = 1;
  DML_NODE* const mark = res->last;
  // A loop too narrow has no direct cut either (that cut lies inside every side by the
  // distance), so the order of the two only costs: a box narrower than twice the distance
  // takes the width test first.
  const BOX2& box = g.src->box;
  const bool thin = std::min(box.xmax - box.xmin, box.ymax - box.ymin) < 2 * g.d;
  DML_LIST* loops = thin && too_narrow(g) ? dml_create() : nullptr;
  if (!loops) loops = convex_lines_loop(g);
  if (!loops && !thin && too_narrow(g)) loops = dml_create();
  const bool checked = loops != nullptr;
  if (!loops) {
    g.index.build(g.src, g.reach);
    DML_LIST* copies = ofs_copy_source(g);
    if (!copies) return 0;
    DML_LIST* pieces = ofs_build_pieces(g, copies);
    if (!pieces) return 0;
    ok = ofs_offset_pieces(g, pieces);
    g.copy_at.clear();  // the copies are gone
    if (ok && has_table(g.opts)) ok = ofs_join_pieces(g, pieces);
    if (ok) ok = ofs_prune_covered(g, pieces);
    loops = ok ? dml_create() : nullptr;
    if (loops) ok = ofs_trim_and_merge(g, pieces, loops);
    free_list_of_profiles(pieces);
    if (!loops) return 0;
  }
  while (ok && loops->first) {
    PROFILE* loop = prof_of(loops->first);
    dml_remove_first(loops);
    int v = checked ? 1 : ofs_result_valid(g, loop);
    if (v == 1 && dml_append(res, loop)) continue;
    prof_free(loop);
    if (v != 0) ok = 0;
  }
  free_list_of_profiles(loops);
  if (ok && !checked) drop_same_loops(res, mark);
  return ok;
}

// --- clean-up of the loops of a region ---------------------------------------------------------------
// The loops of a region come in groups, one per offset profile; each group bounds its valid
// side on the left of its loops: the inside of an outer boundary's loops (winding 1) or the
// outside of an island's grown loops (winding 0 when its largest loop runs clockwise). A
// stretch, or a loop that crosses nothing, is kept when its middle lies on the valid side of
// every other group, so loops that fall inside another group's material go too.

// A closed loop of a group with its orientation. A loop of many elements answers through
// its side index after a few tests (the loops stand still while their groups are in use).
struct GroupLoop {
  static constexpr int kTestsBeforeIndex = 4;
  static constexpr int kIndexedElements = 16;
  PROFILE* p;
  int ccw;
  mutable int tests = 0;
  mutable RegSideIndexPtr index;

  GroupLoop(PROFILE* loop, int is_ccw) : p(loop), ccw(is_ccw) {}
  int parity(const PT2* pt) const {
    if (!index && ++tests >= kTestsBeforeIndex && dml_count(p->elements) >= kIndexedElements)
      index.reset(prof_side_index_new(p));
    return index ? reg_side_index_parity(index.get(), pt) : prof_crossing_parity(p, pt);
  }
};

struct Groups {
  std::vector<std::vector<GroupLoop>> loops;  // closed loops of each group
  std::vector<int> valid;                     // winding number of each group's valid side
  std::unordered_map<const PROFILE*, int> of;
  // Groups whose valid side is inside them: every point is tested against them. A point
  // lies outside every other group unless a loop box of it holds the point, so only those
  // are tested (through the tree of all closed loops' boxes).
  std::vector<int> enclosing;
  std::vector<int> group_of;  // of each loop in the tree
  std::vector<int> loop_of;   // its place in its group
  BoxTree tree;
  mutable std::vector<int> seen;  // group stamps of a test
  mutable std::vector<int> wind;  // winding number of each group stamped
  mutable std::vector<int> touched;
  mutable int tick = 0;
};

bool in_box(const BOX2& b, const PT2* pt) {
  double m = g_geo_len_tol;
  return pt->x >= b.xmin - m && pt->x <= b.xmax + m && pt->y >= b.ymin - m && pt->y <= b.ymax + m;
}

// Whether pt lies on the valid side of every group but its own: each group's winding
// number about pt, from the ray parity of those of its loops whose boxes hold pt
// (counter-clockwise loops count 1 inside, clockwise ones -1), is its valid side's, and pt
// lies on none of them. A group none of whose loop boxes holds pt winds 0 about it.
bool on_valid_side(const Groups& gs, int own, const PT2* pt) {
  ++gs.tick;
  gs.touched.clear();
  bool ok = true;
  // A wider margin than in_box's, which makes the exact test.
  gs.tree.each_containing(pt, 2 * g_geo_len_tol, [&](int i) {
    const int k = gs.group_of[static_cast<size_t>(i)];
    if (!ok || k == own) return;
    const GroupLoop& l = gs.loops[static_cast<size_t>(k)][static_cast<size_t>(gs.loop_of[static_cast<size_t>(i)])];
    if (!in_box(l.p->box, pt)) return;
    if (gs.seen[static_cast<size_t>(k)] != gs.tick) {
      gs.seen[static_cast<size_t>(k)] = gs.tick;
      gs.wind[static_cast<size_t>(k)] = 0;
      gs.touched.push_back(k);
    }
    const int parity = l.parity(pt);
    if (parity == SIDE_ON || parity == SIDE_UNDECIDED) ok = false;
    if (parity == 1) gs.wind[static_cast<size_t>(k)] += l.ccw ? 1 : -1;
  });
  if (!ok) return false;
  for (int k : gs.touched)
    if (gs.wind[static_cast<size_t>(k)] != gs.valid[static_cast<size_t>(k)]) return false;
  for (int k : gs.enclosing)
    if (k != own && gs.seen[static_cast<size_t>(k)] != gs.tick) return false;
  return true;
}

Groups make_groups(DML_LIST* loops, const std::vector<int>& group) {
  Groups gs;
  int i = 0, n = 0;
  for (int g : group) n = std::max(n, g + 1);
  gs.loops.resize(n);
  gs.valid.assign(n, 0);
  std::vector<double> largest(n, 0);
  for (DML_NODE* node = loops->first; node; node = node->next, ++i) {
    PROFILE* p = prof_of(node);
    if (!prof_update_closed(p)) continue;
    int g = group[i];
    double a = prof_area(p);
    gs.loops[g].emplace_back(p, a > 0 ? 1 : 0);
    gs.of[p] = g;
    if (std::fabs(a) > std::fabs(largest[g])) largest[g] = a;
  }
  std::vector<BOX2> boxes;
  for (int g = 0; g < n; ++g) {
    gs.valid[g] = largest[g] > 0 ? 1 : 0;
    if (gs.valid[g] && !gs.loops[g].empty()) gs.enclosing.push_back(g);
    for (size_t j = 0; j < gs.loops[g].size(); ++j) {
      boxes.push_back(gs.loops[g][j].p->box);
      gs.group_of.push_back(g);
      gs.loop_of.push_back(static_cast<int>(j));
    }
  }
  gs.tree.build(boxes);
  gs.seen.assign(static_cast<size_t>(n), 0);
  gs.wind.assign(static_cast<size_t>(n), 0);
  return gs;
}

// Only stretches on the valid side of every other group: where two groups' loops coincide
// running opposite ways (an exact fit between an island and the wall) the band between them
// has no width, so neither loop keeps that stretch.
int ofs_clean_accept(const PXI_REC* a, const PXI_REC* b) {
  if (pxi_compare(a, b) == 0) return 0;
  const int fa = a->flags, fb = b->flags;
  return (fa & 8) && (fb & 2);
}

// Sides of the stretches around every record of a loop: "left" (2 before, 8 after) when the
// stretch lies on the valid side of every other group, then the end records.
int classify_loop_records(const Groups& gs, PROFILE* p) {
  int own = gs.of.at(p);
  for (DML_NODE* n = p->intersections->first; n; n = n->next) {
    PXI_REC* r = rec_of(n);
    PT2 pt;
    int before = pxi_point_before(r, &pt) ? on_valid_side(gs, own, &pt) : -1;
    int after = pxi_point_after(r, &pt) ? on_valid_side(gs, own, &pt) : -1;
    r->flags &= ~PXI_SIDE_BITS;
    if (before >= 0) r->flags |= before ? PXI_BEFORE_LEFT : PXI_BEFORE_RIGHT;
    if (after >= 0) r->flags |= after ? PXI_AFTER_LEFT : PXI_AFTER_RIGHT;
  }
  if (!pxi_mark_ends(p)) return 0;
  // A record re-used at an end keeps its own decision.
  PXI_REC* first = static_cast<PXI_REC*>(dml_first_record(p->intersections));
  PXI_REC* last = static_cast<PXI_REC*>(dml_last_record(p->intersections));
  if (first && (first->flags & PXI_AFTER_LEFT) && (first->flags & PXI_AFTER_RIGHT))
    first->flags &= ~PXI_AFTER_LEFT;
  if (last && (last->flags & PXI_BEFORE_LEFT) && (last->flags & PXI_BEFORE_RIGHT))
    last->flags &= ~PXI_BEFORE_LEFT;
  return 1;
}

// *exact_fit (when given) is set where loops of two groups coincide running opposite ways.
int ofs_clean_region(DML_LIST* loops, const std::vector<int>& group, int* exact_fit) {
  if (dml_count(loops) < 2) return 1;
  Groups gs = make_groups(loops, group);
  DML_LIST* tmp = dml_create();
  if (!tmp) return 0;
  int ok = 1;
  // Loops of different groups whose boxes meet, each pair in list order.
  std::vector<PROFILE*> ps;
  std::vector<int> grp;
  std::vector<BOX2> boxes;
  for (DML_NODE* a = loops->first; a; a = a->next) {
    auto it = gs.of.find(prof_of(a));
    ps.push_back(prof_of(a));
    grp.push_back(it == gs.of.end() ? -1 : it->second);
    boxes.push_back(prof_of(a)->box);
  }
  BoxTree tree;
  tree.build(boxes);
  const double m = 2 * (geo_gap_factor() + 1) * g_geo_len_tol;
  std::vector<int> near;
  std::vector<PXI_PAIR> pairs;
  for (size_t i = 0; i < ps.size(); ++i) {
    if (grp[i] < 0) continue;
    near.clear();
    tree.each_meeting(boxes[i], m, [&](int j) {
      if (static_cast<size_t>(j) > i && grp[static_cast<size_t>(j)] >= 0 && grp[static_cast<size_t>(j)] != grp[i])
        near.push_back(j);
    });
    std::sort(near.begin(), near.end());
    for (int j : near) pairs.push_back({static_cast<int>(i), j});
  }
  if (pxi_profile_pairs(loops, pairs.data(), static_cast<int>(pairs.size()), tmp) < 0) ok = 0;
  dml_free_with(tmp, geo_free);
  DML_LIST* lp = dml_create();
  if (!lp) ok = 0;
  std::vector<PROFILE*> drop;
  for (DML_NODE* n = loops->first; n && ok; n = n->next) {
    PROFILE* p = prof_of(n);
    if (!gs.of.count(p)) continue;
    pxi_profile_clean(p);
    for (DML_NODE* r = p->intersections ? p->intersections->first : nullptr; r && exact_fit; r = r->next)
      if (rec_of(r)->flags & PXI_OPP_BEGIN) *exact_fit = 1;
    if (dml_count(p->intersections)) {
      ok = classify_loop_records(gs, p) && loop_collect_pieces(p, ofs_clean_accept, lp);
      drop.push_back(p);
    } else {
      PT2 m;
      PROF_POS pos;
      if (prof_mid_point(p, &m, &pos) && !on_valid_side(gs, gs.of[p], &m)) drop.push_back(p);
    }
  }
  DML_LIST* linked = ok ? loop_extract(lp, nullptr) : nullptr;
  if (!linked) ok = 0;
  dml_free_with(lp, geo_free);
  for (DML_NODE* n = loops->first; n; n = n->next) pxi_clear_profile(prof_of(n));
  if (!ok) {
    dml_free_with(linked, prof_free_rec);
    return 0;
  }
  for (PROFILE* p : drop) {
    dml_remove_record(loops, p);
    prof_free(p);
  }
  for (DML_NODE* n = linked->first; n; n = n->next) {
    close_seams(prof_of(n));
    dml_append(loops, n->record);
  }
  dml_free(linked);
  return ok;
}

// ofs_recombine with the group of every loop given; exact_fit as for ofs_clean_region.
DML_LIST* recombine(DML_LIST* loops, const std::vector<int>& group, int closed_source,
                    DML_LIST* out, int* exact_fit = nullptr) {
  bool made_out = !out;
  if (!out && !(out = dml_create())) {
    free_list_of_profiles(loops);
    return nullptr;
  }
  if (!loops) return out;
  bool ok = ofs_clean_region(loops, group, exact_fit);
  // Loops of a closed source that the clean-up could not close again are a failure, not a
  // loop to drop; slivers are noise.
  for (DML_NODE* n = loops->first; n && ok && closed_source; n = n->next)
    if (!prof_update_closed(prof_of(n)) && loop_length(prof_of(n)) > 10 * gap_tol()) ok = false;
  if (!ok) {
    free_list_of_profiles(loops);
    if (made_out) dml_free(out);
    return nullptr;
  }
  for (DML_NODE* n = loops->first; n;) {
    DML_NODE* next = n->next;
    PROFILE* p = prof_of(n);
    if (!prof_update_closed(p)) {
      dml_remove_node(loops, n);
      REGION* r = closed_source ? nullptr : reg_from_profile(p);
      if (!r || !dml_append(out, r)) {
        if (r)
          reg_free(r);
        else
          prof_free(p);
      }
    }
    n = next;
  }
  ofs_chain_loops(loops, out);
  free_list_of_profiles(loops);
  return out;
}

}  // namespace

// --- distance table --------------------------------------------------------------------------------

double ofs_dist_lookup(const DML_LIST* table, const void* key, double x) {
  const OFFSET_DIST* r = find_dist(table, key);
  if (!r) return x;
  if (std::fabs(x) <= g_geo_len_tol) return r->dist;
  return x < 0 ? -std::fabs(r->dist) : std::fabs(r->dist);
}

double ofs_dist_of(const OFS_OPTIONS* opts, const void* key, double x) {
  return opts ? ofs_dist_lookup(opts->dists, key, x) : x;
}

double ofs_dist_max(double x, const DML_LIST* table) {
  double best = x;
  if (table)
    for (DML_NODE* n = table->first; n; n = n->next)
      if (std::fabs(dist_of(n)->dist) > std::fabs(best)) best = dist_of(n)->dist;
  if (x > g_geo_len_tol) return std::fabs(best);
  if (x < -g_geo_len_tol) return -std::fabs(best);
  return best;
}

int ofs_dist_add(const void* key, const PT2* point, double d, DML_LIST* table) {
  if (!table) return 0;
  auto* r = static_cast<OFFSET_DIST*>(geo_malloc(sizeof(OFFSET_DIST)));
  if (!r) return 0;
  r->key = key;
  r->point = (!key && point) ? *point : PT2{0, 0};
  r->dist = d;
  if (!dml_append(table, r)) {
    geo_free(r);
    return 0;
  }
  return 1;
}

void ofs_dist_free_table(DML_LIST* table) { dml_free_with(table, geo_free); }

// --- join classes and validity ----------------------------------------------------------------------

int ofs_classify_join(PROF_ELEM* a, const PROF_ELEM* b, PT2* ta, PT2* tb) {
  EndTangents ea, eb;
  ea.has_end = prof_elem_end_tangent(a, &ea.end);
  eb.has_start = prof_elem_start_tangent(b, &eb.start);
  return classify_join_with(a, b, ea, eb, ta, tb);
}

int ofs_point_valid(const PROFILE* source, double d, const OFS_OPTIONS* opts, const PT2* pt) {
  PROF_POS pos;
  PT2 foot;
  if (!prof_closest(source, pt, 1, &pos, &foot)) return 1;
  return valid_at(pos, foot, ofs_dist_of(opts, pos.element, d), pt);
}

namespace {

int valid_at(const PROF_POS& pos, const PT2& foot, double a, const PT2* pt, const PT2* tan,
             int has_tan) {
  PT2 t = tan ? *tan : PT2{0, 0};
  int ok = tan ? has_tan : prof_elem_tangent(pos.element, &pos.parm, &t);
  if (ok && pt2_unit(&t, &t)) {
    PT2 q{foot.x + a * t.y, foot.y - a * t.x};
    if (std::fabs(q.x - pt->x) <= g_geo_len_tol && std::fabs(q.y - pt->y) <= g_geo_len_tol) return 1;
  }
  CURVE_PARM s, e;
  prof_elem_start_parm(pos.element, &s);
  prof_elem_end_parm(pos.element, &e);
  bool at_end = std::fabs(pos.parm.t - s.t) <= g_geo_len_tol || std::fabs(pos.parm.t - e.t) <= g_geo_len_tol;
  // At an end the tangent decides nothing: the distance is held to the same tolerance as the
  // point above, or a point on the offset whose closest point falls on a corner (a tie within
  // the tolerance) would be refused.
  if (at_end && std::fabs(std::fabs(a) - pt2_dist(pt, &foot)) <= g_geo_len_tol) return 1;
  return 0;
}

}  // namespace

// --- profiles ---------------------------------------------------------------------------------------

namespace {

// run_engine on p, merged within tol first when tol > 0, in working direction (p's restored):
// 1, 0 on failure, -1 when a tol above source_merge_tol() merged nothing (the run skipped).
// *exact_fit is set when the run met an exact fit.
int offset_merged(PROFILE* p, double x, double b, const OFS_OPTIONS* opts, double tol,
                  DML_LIST* res, int* exact_fit) {
  PROFILE* src = p;
  if (tol > 0) {
    if (PROFILE* m = prof_merged_copy(p, tol))
      src = m;
    else if (tol > source_merge_tol())
      return -1;
  }
  if (b < 0) prof_reverse(src);
  Engine g{src, std::fabs(x), opts, dml_create(), dml_create(), src->closed, opts ? opts->corner_mode : 0,
           SourceIndex(), std::fabs(b) + 10 * gap_tol()};
  int ok = g.copy_tab && g.piece_tab && run_engine(g, res);
  *exact_fit |= g.exact_fit;
  ofs_dist_free_table(g.copy_tab);
  ofs_dist_free_table(g.piece_tab);
  if (src != p)
    prof_free(src);
  else if (b < 0)
    prof_reverse(p);
  return ok;
}

// Where the source is exactly twice the distance wide (a channel the tool just fits), the
// offsets of its two sides coincide running opposite ways: a band of no width, which the
// stages drop, so the channel would be lost or the loops around it broken. Such an offset is
// made again by a distance this much smaller, where the channel gives a sliver along its
// centre line: a loop within the margin of the exact offset, which the tool can follow.
double exact_fit_margin() { return 10 * g_geo_len_tol; }

// x by exact_fit_margin() nearer 0, or 0 when x is too small for that.
double narrower(double x) {
  const double m = exact_fit_margin();
  return std::fabs(x) > 2 * m ? x - std::copysign(m, x) : 0;
}

// prof_offset into out (not null); on failure nothing stays appended. With exact_fit, the
// flag is set when an exact fit was met (the result is then to be made again narrower).
int offset_profile(PROFILE* p, double x, const OFS_OPTIONS* opts, DML_LIST* out, int* exact_fit) {
  if (!p || !prof_first(p)) return 1;
  DML_NODE* mark = out->last;
  prof_close_gaps(p, gap_tol());
  prof_update_closed(p);
  double b = ofs_dist_max(x, table_of(opts));
  if (std::fabs(b) <= g_geo_len_tol) {
    PROFILE* c = prof_copy_range(p, nullptr, nullptr);
    if (c && dml_append(out, c)) return 1;
    prof_free(c);
    return 0;
  }
  // Scallops below the length tolerance (a fine outline's corner envelopes, kept by earlier
  // offsets) are merged away first, at every level: kept, they cost elements and time level
  // after level, and offset near the centre their elements grow into a tangle of
  // near-tangent crossings, all within the tolerance of the distance, whose trimming loses
  // the loop. The merged copy lies within source_merge_tol() of p; with a distance table the
  // elements stay as they are, being its keys. Where the offset fails, it is made again from
  // p merged within twice the length tolerance, when that merges anything.
  const bool merge = !has_table(opts) && !(opts && (opts->flags & OFS_SOURCES_MERGED)) &&
                     p->closed && dml_count(p->elements) > 8;
  DML_LIST* res = dml_create();
  int fit = 0;
  int ok = res && offset_merged(p, x, b, opts, merge ? source_merge_tol() : 0, res, &fit);
  DML_LIST* again = res && merge && !ok ? dml_create() : nullptr;
  if (again) {
    int made = offset_merged(p, x, b, opts, 2 * g_geo_len_tol, again, &fit);
    if (made >= 0) {
      std::swap(res, again);
      ok = made;
    }
    free_list_of_profiles(again);
  }
  while (ok && res && res->first) {
    PROFILE* loop = prof_of(res->first);
    dml_remove_first(res);
    loop->source = p->source ? p->source : p;
    loop->flags |= p->flags;
    if (b < 0) prof_reverse(loop);
    if (!dml_append(out, loop)) {
      prof_free(loop);
      ok = 0;
    }
  }
  free_list_of_profiles(res);
  if (exact_fit && fit && narrower(x) != 0) *exact_fit = 1;
  if (!ok) drop_appended(out, mark);
  return ok;
}

}  // namespace

DML_LIST* prof_offset(PROFILE* p, double x, const OFS_OPTIONS* opts, DML_LIST* out) {
  bool made_out = !out;
  if (!out && !(out = dml_create())) return nullptr;
  DML_NODE* mark = out->last;
  int fit = 0;
  int ok = offset_profile(p, x, opts, out, &fit);
  if (fit) {
    drop_appended(out, mark);
    ok = offset_profile(p, narrower(x), opts, out, nullptr);
  }
  if (ok) return out;
  if (made_out) dml_free(out);
  return nullptr;
}

DML_LIST* prof_list_offset(DML_LIST* profiles, double x, const OFS_OPTIONS* opts, DML_LIST* out) {
  bool made_out = !out;
  if (!out && !(out = dml_create())) return nullptr;
  DML_NODE* mark = out->last;
  for (DML_NODE* n = profiles ? profiles->first : nullptr; n; n = n->next) {
    if (!prof_offset(prof_of(n), x, opts, out)) {
      drop_appended(out, mark);
      if (made_out) dml_free(out);
      return nullptr;
    }
  }
  return out;
}

int prof_offset_levels(PROFILE* p, double x, int count, const OFS_OPTIONS* opts, DML_LIST** levels) {
  if (!p || !levels || count <= 0) return 0;
  if (!levels[0] && !(levels[0] = dml_create())) return 0;
  PROFILE* c = prof_copy_range(p, nullptr, nullptr);
  if (!c || !dml_append(levels[0], c)) {
    prof_free(c);
    return 0;
  }
  for (int i = 1; i < count; ++i) {
    DML_LIST* r = prof_list_offset(levels[i - 1], x, opts, levels[i]);
    if (!r) return i;
    levels[i] = r;
    if (!r->count) return i;
  }
  return count;
}

// --- regions ----------------------------------------------------------------------------------------

DML_LIST* ofs_recombine(DML_LIST* loops, int closed_source, DML_LIST* out) {
  std::vector<int> group;
  std::unordered_map<const void*, int> ids;
  for (DML_NODE* n = loops ? loops->first : nullptr; n; n = n->next) {
    const PROFILE* p = prof_of(n);
    const void* key = p->source ? static_cast<const void*>(p->source) : p;
    auto it = ids.emplace(key, static_cast<int>(ids.size())).first;
    group.push_back(it->second);
  }
  return recombine(loops, group, closed_source, out);
}

namespace {

// The region's offset appended to out (not null); on failure nothing stays appended.
// exact_fit as for offset_profile.
int offset_region_into(REGION* region, double x, const OFS_OPTIONS* opts, DML_LIST* out,
                       bool outer_only, int* exact_fit) {
  if (!region || !region->profiles || !region->profiles->first) return 1;
  DML_LIST* loops = dml_create();
  if (!loops) return 0;
  int ok = 1, k = 0;
  std::vector<int> group;
  for (DML_NODE* n = region->profiles->first; n && ok; n = n->next, ++k) {
    PROFILE* p = prof_of(n);
    if (outer_only && n != region->profiles->first) {
      PROFILE* c = prof_copy_range(p, nullptr, nullptr);
      ok = c && dml_append(loops, c);
      if (!ok) prof_free(c);
    } else {
      ok = offset_profile(p, ofs_dist_of(opts, p, x), opts, loops, exact_fit);
    }
    group.resize(dml_count(loops), k);
  }
  if (!ok) {
    free_list_of_profiles(loops);
    return 0;
  }
  int closed = prof_update_closed(prof_of(region->profiles->first));
  DML_NODE* mark = out->last;
  if (!recombine(loops, group, closed, out, exact_fit)) {
    drop_appended_regions(out, mark);
    return 0;
  }
  return 1;
}

// The region's offset, made again narrower where an exact fit was met in any of its loops or
// between them (without a distance table, whose distances are the caller's).
DML_LIST* offset_region(REGION* region, double x, const OFS_OPTIONS* opts, DML_LIST* out,
                        bool outer_only) {
  bool made_out = !out;
  if (!out && !(out = dml_create())) return nullptr;
  DML_NODE* mark = out->last;
  int fit = 0;
  int ok = offset_region_into(region, x, opts, out, outer_only, has_table(opts) ? nullptr : &fit);
  if (fit && narrower(x) != 0) {
    drop_appended_regions(out, mark);
    ok = offset_region_into(region, narrower(x), opts, out, outer_only, nullptr);
  }
  if (ok) return out;
  if (made_out) dml_free(out);
  return nullptr;
}

}  // namespace

DML_LIST* reg_offset(REGION* region, double x, const OFS_OPTIONS* opts, DML_LIST* out) {
  return offset_region(region, x, opts, out, false);
}

DML_LIST* reg_offset_outer(REGION* region, double x, const OFS_OPTIONS* opts, DML_LIST* out) {
  return offset_region(region, x, opts, out, true);
}

DML_LIST* reg_list_offset(DML_LIST* regions, double x, const OFS_OPTIONS* opts, DML_LIST* out) {
  bool made_out = !out;
  if (!out && !(out = dml_create())) return nullptr;
  DML_NODE* mark = out->last;
  for (DML_NODE* n = regions ? regions->first : nullptr; n; n = n->next) {
    if (!reg_offset(static_cast<REGION*>(n->record), x, opts, out)) {
      drop_appended_regions(out, mark);
      if (made_out) dml_free(out);
      return nullptr;
    }
  }
  return out;
}
