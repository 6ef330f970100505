// Loop crossings: a tree of the loop boxes -> every loop against itself and the later loops
// whose boxes meet its own -> element pairs through each loop's element boxes -> the curve
// intersections of a pair: inside both elements a simple crossing counts; at an element end
// the directions of both loops away from the point decide.
#include "geometry/loop_cross.h"

#include <algorithm>
#include <cmath>

#include "geometry/box_tree.h"
#include "geometry/isect.h"

namespace {

// Points this close are one place; element ends this close to a hit are a vertex there.
double near_tol() { return 10 * g_geo_len_tol; }

bool boxes_overlap(const BOX2& a, const BOX2& b) {
  const double t = near_tol();
  return a.xmin <= b.xmax + t && b.xmin <= a.xmax + t && a.ymin <= b.ymax + t && b.ymin <= a.ymax + t;
}

// A loop's elements with curves, in loop order (their positions kept), and a tree of their
// boxes for finding the pairs that can cross, made once some questions were answered by
// scanning every element (a tree costs more than a few scans); a few elements are always
// scanned, after a test of their union.
struct LoopIndex {
  static constexpr size_t kScanned = 8;
  static constexpr int kScansBeforeTree = 32;
  std::vector<const PROF_ELEM*> elems;
  std::vector<int> at;  // position of elems[k] in the loop
  mutable BoxTree tree;
  mutable int asked = 0;
  BOX2 all{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};  // of a few elements' boxes
  // fn(k) for every element whose box meets q grown by m, as BoxTree::each_meeting.
  template <class F>
  void each_meeting(const BOX2& q, double m, F&& fn) const {
    const bool many = elems.size() > kScanned;
    if (many && ++asked > kScansBeforeTree) {
      if (tree.empty()) {
        std::vector<BOX2> boxes;
        boxes.reserve(elems.size());
        for (const PROF_ELEM* e : elems) boxes.push_back(e->curve->box);
        tree.build(boxes);
      }
      return tree.each_meeting(q, m, fn);
    }
    auto meets = [&](const BOX2& b) {
      return q.xmin - m <= b.xmax && q.xmax + m >= b.xmin && q.ymin - m <= b.ymax && q.ymax + m >= b.ymin;
    };
    if (!many && !meets(all)) return;
    for (size_t k = 0; k < elems.size(); ++k)
      if (meets(elems[k]->curve->box)) fn(static_cast<int>(k));
  }
};

LoopIndex index_loop(const PROFILE* p) {
  LoopIndex ix;
  int k = 0;
  for (const DML_NODE* n = dml_first(p ? p->elements : nullptr); n; n = dml_next(n), ++k) {
    const auto* e = static_cast<const PROF_ELEM*>(dml_record(n));
    if (!e->curve) continue;
    ix.elems.push_back(e);
    ix.at.push_back(k);
  }
  if (ix.elems.size() <= LoopIndex::kScanned)
    for (const PROF_ELEM* e : ix.elems) box2_union(&ix.all, &e->curve->box);
  return ix;
}

bool unit(PT2* v) {
  const double l = std::hypot(v->x, v->y);
  if (!(l > 0) || !std::isfinite(l)) return false;
  v->x /= l;
  v->y /= l;
  return true;
}

// The directions in which the loop leaves p, where its element k (at raw parameter t on the
// curve) meets p: back along the loop and on along it. At an element end they come from
// the two elements meeting there.
bool ways_out(const LoopIndex& ix, size_t k, const PT2& p, const CURVE_PARM& t, PT2* back, PT2* on) {
  const size_t n = ix.elems.size();
  const PROF_ELEM* e = ix.elems[k];
  const PROF_ELEM *before = nullptr, *after = nullptr;
  PT2 q{};
  if (prof_elem_end(e, &q) && pt2_dist(&q, &p) <= near_tol()) {
    before = e;
    after = ix.elems[(k + 1) % n];
  } else if (prof_elem_start(e, &q) && pt2_dist(&q, &p) <= near_tol()) {
    before = ix.elems[(k + n - 1) % n];
    after = e;
  }
  PT2 in{}, out{};
  const bool ok = before ? prof_elem_end_tangent(before, &in) && prof_elem_start_tangent(after, &out)
                         : prof_elem_tangent(e, &t, &in) && prof_elem_tangent(e, &t, &out);
  if (!ok || !unit(&in) || !unit(&out)) return false;
  *back = {-in.x, -in.y};
  *on = out;
  return true;
}

// Whether directions c and d lie in different ones of the two angles that directions a and b
// cut the plane into; false when any two of them coincide.
bool separated(const PT2& a, const PT2& b, const PT2& c, const PT2& d) {
  const double tol = g_geo_tol, full = 2 * GEO_PI;
  const double from = std::atan2(a.y, a.x);
  auto turn = [&](const PT2& v) {  // counter-clockwise from a, in [0, 2 pi)
    const double t = std::fmod(std::atan2(v.y, v.x) - from + 2 * full, full);
    return t < full ? t : 0.0;
  };
  const double tb = turn(b), tc = turn(c), td = turn(d);
  auto apart = [&](double x, double y) {
    const double g = std::fabs(x - y);
    return std::min(g, full - g) > tol;
  };
  if (!apart(tb, 0) || !apart(tc, 0) || !apart(td, 0) || !apart(tc, tb) || !apart(td, tb) ||
      !apart(tc, td))
    return false;
  return (tc < tb) != (td < tb);
}

bool near_end(const PROF_ELEM* e, const PT2& p) {
  PT2 a{}, b{};
  const double t = near_tol();
  return (prof_elem_start(e, &a) && pt2_dist(&a, &p) <= t) || (prof_elem_end(e, &b) && pt2_dist(&b, &p) <= t);
}

// Whether element k of loop p and element m of loop q cross: at a simple crossing inside
// both, or at an end of either where the two loops' ways out separate one another.
bool elems_cross(const LoopIndex& ip, size_t k, const LoopIndex& iq, size_t m, DML_LIST* hits) {
  const PROF_ELEM* a = ip.elems[k];
  const PROF_ELEM* b = iq.elems[m];
  if (!boxes_overlap(a->curve->box, b->curve->box)) return false;
  isect_curves(a->curve, b->curve, hits);
  bool cross = false;
  for (DML_NODE* n = dml_first(hits); n && !cross; n = dml_next(n)) {
    const auto* h = static_cast<const CURVE_ISECT*>(dml_record(n));
    const PT2 p{h->x, h->y};
    if (!near_end(a, p) && !near_end(b, p)) {
      cross = h->kind == ISECT_CROSS;
      continue;
    }
    PT2 pb{}, po{}, qb{}, qo{};
    cross = ways_out(ip, k, p, h->parm1, &pb, &po) && ways_out(iq, m, p, h->parm2, &qb, &qo) &&
            separated(pb, po, qb, qo);
  }
  while (dml_first(hits)) {
    geo_free(dml_first_record(hits));
    dml_remove_first(hits);
  }
  return cross;
}

// Whether loops p and q cross (p == q: whether p crosses itself, neighbours not compared).
// Only pairs whose boxes meet are intersected (elems_cross is false for the others); q's
// index (index_q()) is asked for only when one of p's elements comes near q.
template <class IndexQ>
bool loops_cross(const PROFILE* p, const LoopIndex& ip, const PROFILE* q, IndexQ&& index_q,
                 DML_LIST* hits) {
  if (!p || !q || !dml_count(p->elements) || !dml_count(q->elements) ||
      !boxes_overlap(p->box, q->box))
    return false;
  const int last = dml_count(p->elements) - 1;
  const LoopIndex* iq = nullptr;
  bool cross = false;
  auto against_q = [&](size_t k) {
    if (!iq) iq = &index_q();
    const int i = ip.at[k];
    iq->each_meeting(ip.elems[k]->curve->box, near_tol(), [&](int m) {
      if (cross) return;
      const int j = iq->at[static_cast<size_t>(m)];
      if (p == q && (j <= i + 1 || (i == 0 && j == last))) return;
      cross = elems_cross(ip, k, *iq, static_cast<size_t>(m), hits);
    });
  };
  if (p == q) {
    for (size_t k = 0; k < ip.elems.size() && !cross; ++k) against_q(k);
  } else {
    // Only p's elements near q can meet one of q's.
    ip.each_meeting(q->box, near_tol(), [&](int k) {
      if (!cross) against_q(static_cast<size_t>(k));
    });
  }
  return cross;
}

}  // namespace

int loop_find_crossings(const std::vector<const PROFILE*>& loops, LOOP_CROSSINGS* out, bool self) {
  const int n = static_cast<int>(loops.size());
  out->self.assign(loops.size(), 0);
  out->pairs.clear();
  // Each loop's index, made when the loop is first compared.
  std::vector<LoopIndex> index(loops.size());
  std::vector<char> indexed(loops.size(), 0);
  auto index_of = [&](int k) -> const LoopIndex& {
    const size_t at = static_cast<size_t>(k);
    if (!indexed[at]) index[at] = index_loop(loops[at]);
    indexed[at] = 1;
    return index[at];
  };
  // Every loop against the loops after it whose boxes overlap its own, found through a tree
  // of the finite loop boxes: loops_cross is false for any other pair.
  std::vector<BOX2> boxes;
  std::vector<int> tree_loop, unboxed;
  for (int k = 0; k < n; ++k) {
    const PROFILE* p = loops[static_cast<size_t>(k)];
    if (!p || !dml_count(p->elements)) continue;  // crosses nothing
    const BOX2& b = p->box;
    if (std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax)) {
      boxes.push_back(b);
      tree_loop.push_back(k);
    } else {
      unboxed.push_back(k);
    }
  }
  BoxTree tree;  // no loop comes after a single one
  if (n > 1) tree.build(boxes);
  DML_LIST* hits = dml_create();
  if (!hits) return 0;
  std::vector<int> later;
  for (int k = 0; k < n; ++k) {
    const PROFILE* p = loops[static_cast<size_t>(k)];
    if (!p || !dml_count(p->elements)) continue;
    auto own = [&]() -> const LoopIndex& { return index_of(k); };
    if (self && loops_cross(p, index_of(k), p, own, hits)) out->self[static_cast<size_t>(k)] = 1;
    later.clear();
    for (int q : unboxed)
      if (q > k) later.push_back(q);
    if (std::find(unboxed.begin(), unboxed.end(), k) != unboxed.end()) {
      for (int q : tree_loop)
        if (q > k) later.push_back(q);
    } else {
      tree.each_meeting(p->box, near_tol(), [&](int t) {
        if (tree_loop[static_cast<size_t>(t)] > k) later.push_back(tree_loop[static_cast<size_t>(t)]);
      });
    }
    std::sort(later.begin(), later.end());
    for (int q : later) {
      auto other = [&]() -> const LoopIndex& { return index_of(q); };
      if (loops_cross(p, index_of(k), loops[static_cast<size_t>(q)], other, hits))
        out->pairs.emplace_back(k, q);
    }
  }
  dml_free(hits);
  return 1;
}

std::vector<int> loop_crossing_groups(int loops, const LOOP_CROSSINGS& crossings) {
  std::vector<int> up(static_cast<size_t>(std::max(loops, 0)));
  for (size_t k = 0; k < up.size(); ++k) up[k] = static_cast<int>(k);
  auto root = [&](int k) {
    while (up[static_cast<size_t>(k)] != k) k = up[static_cast<size_t>(k)] = up[static_cast<size_t>(up[static_cast<size_t>(k)])];
    return k;
  };
  for (const auto& [a, b] : crossings.pairs) {
    const int ra = root(a), rb = root(b);
    up[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
  }
  for (size_t k = 0; k < up.size(); ++k) up[k] = root(static_cast<int>(k));
  return up;
}
