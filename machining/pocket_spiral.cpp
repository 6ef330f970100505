// Spiral pocketing: offset tree, linking and walk.
//
// pocket_spiral: copy the region -> otree_build -> start split -> clear loop flags ->
//   otree_link -> the root.
// otree_grow walks a chain of single-region steps in a loop (one offset per loop); only a
//   step that falls apart into several regions recurses, once per branch, so the depth is
//   bounded by the number of branches, not by the number of loops:
//   offset the whole region (walls and islands) by -a (retry at b when nothing is left)
//   -> drop open loops -> carry each island's ring chain on (one that the step meets ends
//   in a ring node) -> nothing left of a region without islands: the regions 0.65 a in as
//   its last loop or closed centres -> where the step meets, paths down the bands it closes
//   (centres) -> nothing left: stop -> one region: corner links (or a tighter loop),
//   what a full step wider than the tool distance leaves (pieces), append the loop, go on
//   with it -> several regions: branch clean-up and one subtree per region.
// otree_link: the start loop (the root's, else the last loop of the first leaf with a flagged
//   element) -> outward from it, each loop linked to the one it was offset from (a step
//   longer than the stepover splits the chain) -> the whole tree, children before their
//   node, each chain from its innermost loop outward (again split where no short step
//   exists), the children ordered nearest first.
// pocket_walk_tree: the start chain (reversed loops, inside-out up to the boundary) when a
//   start point chose it -> every node inside-out (branches, its loops reversed from the
//   innermost, each running out to the tips of the loop outside it and along its centres,
//   its rings toward their islands, its pieces and clean-ups nearest first).
#include "machining/pocket_spiral.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/box_tree.h"
#include "geometry/curve2.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_loop.h"
#include "geometry/prof_offset.h"
#include "geometry/prof_probe.h"
#include "machining/gen_profile.h"
#include "machining/spiral_offsets.h"

namespace {

PROFILE* prof_of(DML_NODE* n) { return static_cast<PROFILE*>(dml_record(n)); }
OTREE_NODE* node_of(DML_NODE* n) { return static_cast<OTREE_NODE*>(dml_record(n)); }
PROF_ELEM* elem_of(DML_NODE* n) { return static_cast<PROF_ELEM*>(dml_record(n)); }
REGION* reg_of(DML_NODE* n) { return static_cast<REGION*>(dml_record(n)); }
PROFILE* outer_of(const REGION* r) { return r ? prof_of(dml_first(r->profiles)) : nullptr; }

void otree_node_free_rec(void* n) { otree_node_free(static_cast<OTREE_NODE*>(n)); }

int ensure(DML_LIST** l) {
  if (!*l) *l = dml_create();
  return *l != nullptr;
}

void free_regions(DML_LIST* l) {
  if (l) dml_free_with(l, reg_free_rec);
}

// Takes the outer boundary out of the region (the caller owns it) and frees the rest.
PROFILE* take_outer(REGION* r) {
  PROFILE* p = outer_of(r);
  if (p) dml_remove_first(r->profiles);
  reg_free(r);
  return p;
}

// --- corner links ------------------------------------------------------------------------------

// The link point of the corner at the end of e (successor f) of loop L against Bb, the
// previous boundary offset inward by b. The points a - b beside both edges, on the outer
// side, must lie on Bb; the link point is the vertex of Bb between them, or, when other
// elements of Bb lie between, the hit nearest the corner of the line from it outward along
// the bisector of the turn. 0 when the corner cannot be linked.
int corner_link_point(const PROF_ELEM* e, const PROF_ELEM* f, const PROFILE* bb, double a,
                      double b, PT2* link) {
  PT2 p{}, t_in{}, t_out{}, u_in{}, u_out{};
  if (!prof_elem_end_point_tangent(e, &p, &t_in) || !prof_elem_start_tangent(f, &t_out) ||
      !pt2_unit(&t_in, &u_in) || !pt2_unit(&t_out, &u_out))
    return 0;
  const double w = a - b;
  const PT2 s[2] = {{p.x + w * u_in.y, p.y - w * u_in.x}, {p.x + w * u_out.y, p.y - w * u_out.x}};
  PROF_ELEM* under[2] = {};
  for (int i = 0; i < 2; ++i) {
    PROF_POS pos{};
    PT2 c{};
    if (!prof_closest(bb, &s[i], 1, &pos, &c) || std::fabs(c.x - s[i].x) > g_geo_len_tol ||
        std::fabs(c.y - s[i].y) > g_geo_len_tol || !pos.element)
      return 0;
    under[i] = pos.element;
  }
  DML_NODE* n1 = dml_find(bb->elements, under[0]);
  auto cyclic_next = [bb](DML_NODE* n) { return dml_next(n) ? dml_next(n) : dml_first(bb->elements); };
  if (!n1 || under[0] == under[1]) return 0;
  if (dml_record(cyclic_next(n1)) == under[1]) return prof_elem_end(under[0], link);
  PT2 u{u_in.x - u_out.x, u_in.y - u_out.y};
  PT2 uu{};
  if (!pt2_unit(&u, &uu)) return 0;
  const double len = std::hypot(bb->box.xmax - bb->box.xmin, bb->box.ymax - bb->box.ymin) + a;
  const PT2 far{p.x + len * uu.x, p.y + len * uu.y};
  CURVE2* ray = cv2_new_line(&p, &far);
  DML_LIST* hits = ray ? dml_create() : nullptr;
  int found = 0;
  double best = HUGE_VAL;
  for (DML_NODE* n = cyclic_next(n1); hits && n && dml_record(n) != under[1] && n != n1; n = cyclic_next(n))
    prof_elem_probe(ray, elem_of(n), 0, 0, 0, hits);
  for (DML_NODE* h = dml_first(hits); h; h = dml_next(h)) {
    const CURVE_ISECT* x = static_cast<PROBE_HIT*>(dml_record(h))->isect;
    const PT2 hp{x->x, x->y};
    if (pt2_dist(&hp, &p) < best) {
      best = pt2_dist(&hp, &p);
      *link = hp;
      found = 1;
    }
  }
  if (hits) dml_free_with(hits, probe_hit_free_rec);
  cv2_free(ray);
  return found;
}

// Marks every junction of loop that needs clean-up with JOIN_LINK and its link point on
// the inward offset of prev by b. 0 when any such junction cannot be linked (the loop is
// then left unmarked).
int otree_corner_links(PROFILE* loop, PROFILE* prev, double a, double b) {
  DML_LIST* offs = prof_offset(prev, -b, nullptr, nullptr);
  const int one = offs && dml_count(offs) == 1;
  PROFILE* bb = one ? prof_of(dml_first(offs)) : nullptr;
  struct Mark {
    PROF_ELEM* e;
    PT2 link;
  };
  std::vector<Mark> marks;
  int ok = bb != nullptr;
  for (DML_NODE* n = dml_first(loop->elements); ok && n; n = dml_next(n)) {
    PROF_ELEM* e = elem_of(n);
    PROF_ELEM* f = elem_of(dml_next(n) ? dml_next(n) : dml_first(loop->elements));
    PT2 t_in{}, t_out{};
    if (!prof_elem_end_tangent(e, &t_in) || !prof_elem_start_tangent(f, &t_out)) continue;
    if (!otree_corner_needs_cleanup(a, b, &t_in, &t_out)) continue;
    PT2 link{};
    if (!corner_link_point(e, f, bb, a, b, &link)) ok = 0;
    else marks.push_back({e, link});
  }
  if (offs) dml_free_with(offs, prof_free_rec);
  if (!ok) return 0;
  for (const Mark& m : marks) {
    m.e->join_class = JOIN_LINK;
    m.e->link_point = m.link;
  }
  return 1;
}

int loop_needs_cleanup(const PROFILE* loop, double a, double b) {
  for (DML_NODE* n = dml_first(loop->elements); n; n = dml_next(n)) {
    const PROF_ELEM* e = elem_of(n);
    const PROF_ELEM* f = elem_of(dml_next(n) ? dml_next(n) : dml_first(loop->elements));
    PT2 t_in{}, t_out{};
    if (!prof_elem_end_tangent(e, &t_in) || !prof_elem_start_tangent(f, &t_out)) continue;
    if (otree_corner_needs_cleanup(a, b, &t_in, &t_out)) return 1;
  }
  return 0;
}

// --- clean-up profiles -------------------------------------------------------------------------

// --- island rings ------------------------------------------------------------------------------

// The rings of one island still to be cut: the island's boundary in each step's region,
// innermost (the island's own clearance) first, and the ring nodes of the islands merged
// into it. Owned until made into a ring node.
struct RingChain {
  std::vector<PROFILE*> loops;
  std::vector<OTREE_NODE*> merged;
};
// One chain per island of the current region, in the region's order.
using Rings = std::vector<RingChain>;

void rings_free(Rings* rings) {
  for (RingChain& c : *rings) {
    for (PROFILE* p : c.loops) prof_free(p);
    for (OTREE_NODE* n : c.merged) otree_node_free(n);
  }
  rings->clear();
}

PROFILE* ring_copy(const PROFILE* p) {
  PROFILE* c = prof_copy_range(p, nullptr, nullptr);
  if (c) c->closed = p->closed;
  return c;
}

// A ring node of the chain: its loops outermost first, each running the way an outer
// boundary runs (the material toward the island on the same side), the merged rings its
// children. Null (the chain freed) without memory.
OTREE_NODE* ring_node(RingChain* c, double outer_area) {
  OTREE_NODE* node = otree_node_new();
  for (size_t i = c->loops.size(); i-- > 0;) {
    PROFILE* loop = c->loops[i];
    c->loops[i] = nullptr;
    if ((prof_area(loop) > 0) != (outer_area > 0)) prof_reverse(loop);
    if (!node || !otree_add_loop(node, loop)) prof_free(loop);
  }
  for (OTREE_NODE*& m : c->merged) {
    if (!node || !otree_add_child(node, m)) otree_node_free(m);
    m = nullptr;
  }
  c->loops.clear();
  c->merged.clear();
  if (node && !dml_count(node->loops)) {
    otree_node_free(node);
    return nullptr;
  }
  return node;
}

void rings_attach(Rings* rings, double outer_area, OTREE_NODE* node) {
  for (RingChain& c : *rings)
    if (OTREE_NODE* ring = ring_node(&c, outer_area))
      if (!ensure(&node->rings) || !dml_append(node->rings, ring)) otree_node_free(ring);
  rings_free(rings);
}

// The chains of the region's islands, each starting at the island.
Rings rings_of(const REGION* r) {
  Rings rings;
  for (DML_NODE* n = dml_second(r->profiles); n; n = dml_next(n)) {
    rings.emplace_back();
    if (PROFILE* c = ring_copy(prof_of(n))) rings.back().loops.push_back(c);
  }
  return rings;
}

// The chains of each next region's islands after the step from r: an island of a next
// region that encloses exactly one island of r carries its chain on; one that encloses
// several starts a chain with theirs merged into it. The chains of r's islands that no next
// island encloses (met by the step) end in ring nodes of node.
std::vector<Rings> rings_step(const REGION* r, Rings* rings, const DML_LIST* next, OTREE_NODE* node) {
  std::vector<PT2> at;
  for (DML_NODE* n = dml_second(r->profiles); n; n = dml_next(n)) {
    PT2 s{};
    prof_start_point(prof_of(n), &s);
    at.push_back(s);
  }
  // The outer boundary's area orients the ring nodes made here; only then is it needed.
  double outer_area = 0;
  bool have_area = false;
  auto area = [&] {
    if (!have_area) outer_area = prof_area(outer_of(r));
    have_area = true;
    return outer_area;
  };
  std::vector<int> taken(rings->size(), 0);
  std::vector<Rings> out;
  for (DML_NODE* q = dml_first(next); q; q = dml_next(q)) {
    out.emplace_back();
    for (DML_NODE* k = dml_second(reg_of(q)->profiles); k; k = dml_next(k)) {
      std::vector<size_t> in;
      for (size_t i = 0; i < at.size() && i < rings->size(); ++i)
        if (!taken[i] && prof_crossing_parity(prof_of(k), &at[i]) == 1) in.push_back(i);
      RingChain c;
      if (in.size() == 1) {
        c = std::move((*rings)[in[0]]);
      } else {
        for (size_t i : in)
          if (OTREE_NODE* m = ring_node(&(*rings)[i], area())) c.merged.push_back(m);
      }
      for (size_t i : in) taken[i] = 1;
      if (PROFILE* copy = ring_copy(prof_of(k))) c.loops.push_back(copy);
      out.back().push_back(std::move(c));
    }
  }
  Rings ended;
  for (size_t i = 0; i < rings->size(); ++i)
    if (!taken[i]) ended.push_back(std::move((*rings)[i]));
  rings->clear();
  if (!ended.empty()) rings_attach(&ended, area(), node);
  return out;
}

// The area the tool of radius b sweeps along the straight move from p to q: a region (two
// lines, two half circles), or null for a move shorter than the length tolerance.
REGION* move_swept(const PT2* p, const PT2* q, double b) {
  PT2 d{q->x - p->x, q->y - p->y}, u{};
  if (pt2_dist(p, q) <= g_geo_len_tol || !pt2_unit(&d, &u)) return nullptr;
  const PT2 n{-u.y * b, u.x * b};
  const PT2 c[4] = {{p->x - n.x, p->y - n.y}, {q->x - n.x, q->y - n.y}, {q->x + n.x, q->y + n.y},
                    {p->x + n.x, p->y + n.y}};
  PROFILE* loop = prof_new(nullptr, nullptr);
  for (int i = 0; loop && i < 4; ++i) {
    CURVE2* cv = i % 2 ? cv2_new_arc_bulge(&c[i], &c[(i + 1) % 4], 1) : cv2_new_line(&c[i], &c[i + 1]);
    if (!cv || !prof_add_curve(loop, cv, 1, JOIN_NONE, 1)) {
      cv2_free(cv);
      prof_free(loop);
      return nullptr;
    }
  }
  if (!loop) return nullptr;
  prof_update_closed(loop);
  prof_update_box(loop);
  REGION* r = reg_from_profile(loop);
  if (!r) prof_free(loop);
  return r;
}

// The areas the corner links of the loop sweep (out to each link point and back), appended.
void links_swept(const PROFILE* loop, double b, DML_LIST* out) {
  for (DML_NODE* n = dml_first(loop ? loop->elements : nullptr); n; n = dml_next(n)) {
    const PROF_ELEM* e = elem_of(n);
    PT2 end{};
    if (e->join_class != JOIN_LINK || !prof_elem_end(e, &end)) continue;
    if (REGION* r = move_swept(&end, &e->link_point, b))
      if (!dml_append(out, r)) reg_free(r);
  }
}

// Each piece of the shrunk regions less the grown ones becomes a one-loop child of N (a
// piece): its outer boundary. Pieces below a micrometre across are rounding, not material.
void leftover_children(DML_LIST* shrunk, DML_LIST* grown, OTREE_NODE* node) {
  for (DML_NODE* n = dml_first(shrunk); n; n = dml_next(n)) {
    DML_LIST* rest = reg_subtract_islands(reg_of(n), grown, nullptr);
    for (DML_NODE* k = dml_first(rest); k; k = dml_next(k)) {
      const PROFILE* o = outer_of(reg_of(k));
      if (!o || std::hypot(o->box.xmax - o->box.xmin, o->box.ymax - o->box.ymin) < 1e-3) {
        reg_free(reg_of(k));
        continue;
      }
      PROFILE* loop = take_outer(reg_of(k));
      OTREE_NODE* child = loop && loop->closed ? otree_node_new() : nullptr;
      if (child) child->piece = 1;
      if (!child || !otree_add_loop(child, loop) || !otree_add_child(node, child)) {
        if (child && child->loops && dml_count(child->loops)) loop = nullptr;
        otree_node_free(child);
        prof_free(loop);
      }
    }
    if (rest) dml_free(rest);
  }
}

// The strip between branches: R's outer boundary shrunk by b less the next regions grown by
// b; each piece's outer boundary becomes a one-loop child of N.
void branch_cleanup(REGION* r, double b, OTREE_NODE* node, SPIRAL_GROWN* g) {
  DML_LIST* shrunk = reg_offset(r, -b, nullptr, nullptr);
  DML_LIST* grown = shrunk ? spiral_grown(g) : nullptr;
  if (grown) leftover_children(shrunk, grown, node);
  free_regions(shrunk);
}

// What a single step wider than b leaves of R: the points farther than b from R's boundary
// (R shrunk by b, its islands grown by b, beside which the island rings cut), from the
// next region S (S grown by b) and from the corner links of S's loop. Pieces are left where
// the corner test passes a junction whose previous loop is no corner of the same turn (a
// pinch between a wall and an island), and where the step leaves nothing of a part of R.
// Each piece becomes a one-loop child of N.
void step_cleanup(REGION* r, REGION* s, double b, OTREE_NODE* node, SPIRAL_GROWN* g) {
  DML_LIST* shrunk = reg_offset(r, -b, nullptr, nullptr);
  DML_LIST* grown = shrunk && dml_count(shrunk) ? spiral_grown(g) : nullptr;
  if (grown && g->ok) {
    const int shared = dml_count(grown);
    links_swept(outer_of(s), b, grown);
    leftover_children(shrunk, grown, node);
    for (; dml_count(grown) > shared; dml_remove_last(grown)) reg_free(reg_of(dml_last(grown)));
  }
  free_regions(shrunk);
}

// The islands of the regions of the list.
int island_count(const DML_LIST* l) {
  int c = 0;
  for (DML_NODE* n = dml_first(l); n; n = dml_next(n)) c += dml_count(reg_of(n)->profiles) - 1;
  return c;
}

// Points of a step's region R half a step apart along one of its boundaries, each with
// the point 0.75 a inward; good where the step to the next regions P leaves nothing a
// little beyond a inward (the fronts met there) and R goes on to 1.5 a inward but ends
// before 2.1 a (a band of R more than 1.5 a wide, not a corner). Every fourth point is
// tested, and the points between two of them only when one is good: a run of more than 4
// good points holds one.
struct BandSample {
  PT2 at, inward;
  int good;
};

struct BandTest {
  double a;
  const REGION* r;
  DML_LIST* p;
  REG_SIDE_INDEX* in_r = nullptr;       // made on first use
  std::vector<REG_SIDE_INDEX*> in_p;  // one for each region of p, each made on first use
  int failed = 0;                     // an index could not be made

  int good(const BandSample& b) {
    auto at = [&](double d) { return PT2{b.at.x + d * b.inward.x, b.at.y + d * b.inward.y}; };
    if (!in_r && !(in_r = reg_side_index_new(r))) failed = 1;
    const PT2 in = at(1.5 * a), out = at(2.1 * a), beyond = at(1.1 * a);
    if (failed || reg_side_index_side(in_r, &out) == 0 || reg_side_index_side(in_r, &in) != 0) return 0;
    in_p.resize(static_cast<size_t>(dml_count(p)), nullptr);
    size_t i = 0;
    for (DML_NODE* n = dml_first(p); n; n = dml_next(n), ++i) {
      const BOX2& box = outer_of(reg_of(n))->box;
      if (beyond.x < box.xmin || beyond.x > box.xmax || beyond.y < box.ymin || beyond.y > box.ymax) continue;
      if (!in_p[i] && !(in_p[i] = reg_side_index_new(reg_of(n)))) failed = 1;
      if (failed || reg_side_index_side(in_p[i], &beyond) == 0) return 0;
    }
    return 1;
  }
};

std::vector<BandSample> band_samples(const PROFILE* loop, int outer, BandTest* test) {
  std::vector<BandSample> out;
  const double a = test->a;
  const double left = (outer == (prof_area(loop) > 0)) ? 1 : -1;
  for (DML_NODE* n = dml_first(loop->elements); n; n = dml_next(n)) {
    const PROF_ELEM* e = elem_of(n);
    CURVE_PARM t0{}, t1{};
    if (!e->curve || !prof_elem_start_parm(e, &t0) || !prof_elem_end_parm(e, &t1)) continue;
    const int steps = 1 + static_cast<int>(cv2_length(e->curve) / (a / 2));
    for (int k = 0; k < steps; ++k) {
      CURVE_PARM m{t0.t + (k + 0.5) * (t1.t - t0.t) / steps, 0};
      cv2_parm_piece(e->curve, &m);
      PT2 x{}, t{}, u{};
      if (prof_elem_point_tangent(e, &m, &x, &t) && pt2_unit(&t, &u))
        out.push_back({x, {-u.y * left, u.x * left}, 0});
    }
  }
  const size_t count = out.size();
  for (size_t i = 0; i < count; i += 4) out[i].good = test->good(out[i]);
  for (size_t i = 0; i < count; i += 4) {
    const size_t next = i + 4 < count ? i + 4 : 0;
    if (!out[i].good && !out[next].good) continue;
    for (size_t k = i + 1; k < count && k < i + 4; ++k) out[k].good = test->good(out[k]);
  }
  return out;
}

// An open profile of lines through the points, leaving out each point within tol of the line
// on from the last one kept; null without two points.
PROFILE* polyline_of(const std::vector<PT2>& pts, double tol) {
  PROFILE* path = pts.size() >= 2 ? prof_new(nullptr, nullptr) : nullptr;
  size_t from = 0;
  for (size_t i = 1; path && i < pts.size(); ++i) {
    const PT2& p = pts[from];
    if (i + 1 < pts.size()) {
      const PT2& r = pts[i + 1];
      const double len = pt2_dist(&p, &r);
      int within = len > g_geo_len_tol;
      for (size_t k = from + 1; within && k <= i; ++k)
        within = std::fabs((pts[k].x - p.x) * (r.y - p.y) - (pts[k].y - p.y) * (r.x - p.x)) <= tol * len;
      if (within) continue;
    }
    CURVE2* c = cv2_new_line(&p, &pts[i]);
    if (!c || !prof_add_curve(path, c, 1, JOIN_NONE, 1)) {
      cv2_free(c);
      prof_free(path);
      return nullptr;
    }
    from = i;
  }
  if (path && !dml_count(path->elements)) {
    prof_free(path);
    return nullptr;
  }
  if (path) prof_update_box(path);
  return path;
}

// The length of all loops of a region.
double region_length(const REGION* r) {
  double len = 0;
  for (DML_NODE* n = dml_first(r->profiles); n; n = dml_next(n)) len += gen_profile_length(prof_of(n));
  return len;
}

// How much shorter the loops of S, the inward offset of R by a, are than that offset makes
// them where no band of R closes: each loop of R (the region on its left: an outer loop
// counter-clockwise, an island clockwise) loses a times its turning (2 pi, an island's
// -2 pi) and a (2 tan(t / 2) - t) at each left turn t of a corner (its sides shorten by
// a tan(t / 2), the turn is no longer rounded by an arc of it). lengths holds R's loops'
// length (below 0: not known yet) and is given S's.
double band_loss(const REGION* r, const REGION* s, double a, double* lengths) {
  const double before = *lengths < 0 ? region_length(r) : *lengths;
  *lengths = region_length(s);
  // The corners only add to the loss: without them the loss is an upper bound, which
  // decides most steps.
  double natural = a * 2 * M_PI * (2 - dml_count(r->profiles));
  if (before - *lengths - natural <= 2 * a) return before - *lengths - natural;
  for (DML_NODE* n = dml_first(r->profiles); n; n = dml_next(n)) {
    const PROFILE* loop = prof_of(n);
    for (DML_NODE* k = dml_first(loop->elements); k; k = dml_next(k)) {
      const PROF_ELEM* e = elem_of(k);
      const PROF_ELEM* f = elem_of(dml_next(k) ? dml_next(k) : dml_first(loop->elements));
      PT2 t_in{}, t_out{}, u{}, v{};
      if (!prof_elem_end_tangent(e, &t_in) || !prof_elem_start_tangent(f, &t_out) ||
          !pt2_unit(&t_in, &u) || !pt2_unit(&t_out, &v))
        continue;
      const double t = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
      if (t > g_geo_tol) {
        const double c = std::min(t, 170 * M_PI / 180);
        natural += a * (2 * std::tan(c / 2) - c);
      }
    }
  }
  return before - natural - *lengths;
}

// Whether a band of R longer than a closes in the step to S: its two sides leave S about
// twice its length shorter.
bool band_closed(const REGION* r, const REGION* s, double a, double* lengths) {
  return band_loss(r, s, a, lengths) > 2 * a;
}

// Where the step from R to the next regions P meets (P is not one region with all of R's
// islands, or is one whose loops are shorter than the step makes them: a band without an
// island closed), the fronts close bands of R that P leaves; where a band's sides lie more than
// 1.5 a apart, the pass along its second side would take the rest of it. A path 0.75 a
// inside one side of each such band longer than 2 a becomes a centre of the node, cut with
// its last loop. A side within half a step of a path already made is left. A region without
// islands that the step leaves nothing of is its innermost loop, cut first as a slot, its
// sides kept near by inner_step: it has no band to cut. lengths is band_loss's (-1 unless
// the step is to one region with the same islands).
void centre_passes(const REGION* r, DML_LIST* p, double a, OTREE_NODE* node, double* lengths,
                   int walls = 0) {
  // A step to one region with the same islands closes a band only where its loops come out
  // shorter than an offset by a would make them; then every loop of R is sampled.
  const int same = dml_count(p) == 1 && island_count(p) == dml_count(r->profiles) - 1;
  if (!same) *lengths = -1;
  if (dml_count(p) == 0 && dml_count(r->profiles) < 2) return;
  if (same && !band_closed(r, reg_of(dml_first(p)), a, lengths)) return;
  PROFILE* after = otree_last_loop(node);
  if (!after) return;
  BandTest test{a, r, p, nullptr, {}, 0};
  std::vector<PT2> made;
  auto near_made = [&](const PT2& q) {
    for (const PT2& m : made)
      if (pt2_dist(&m, &q) < 0.5 * a) return true;
    return false;
  };
  // A step to one region closes bands only beside the islands it meets (those not alone in
  // an island of the next region): their boundaries alone are sampled then. With walls set,
  // only bands beside the outer boundary are looked for: the outer boundary and the islands
  // no island of the next regions holds (those the step joins to the wall) are sampled.
  std::vector<int> skip;
  bool skip_outer = false;
  if ((dml_count(p) == 1 && !same) || walls) {
    std::vector<PT2> at;
    for (DML_NODE* n = dml_second(r->profiles); n; n = dml_next(n)) {
      at.emplace_back();
      prof_start_point(prof_of(n), &at.back());
    }
    skip.assign(at.size(), 0);
    skip_outer = !walls;
    for (DML_NODE* q = walls ? dml_first(p) : nullptr; q; q = dml_next(q))
      for (DML_NODE* k = dml_second(reg_of(q)->profiles); k; k = dml_next(k))
        for (size_t i = 0; i < at.size(); ++i)
          if (!skip[i] && prof_crossing_parity(prof_of(k), &at[i]) == 1) skip[i] = 1;
    for (DML_NODE* k = walls ? nullptr : dml_second(reg_of(dml_first(p))->profiles); k; k = dml_next(k)) {
      std::vector<size_t> in;
      for (size_t i = 0; i < at.size(); ++i)
        if (prof_crossing_parity(prof_of(k), &at[i]) == 1) in.push_back(i);
      if (in.size() == 1) skip[in[0]] = 1;
    }
  }
  size_t i = 0;
  for (DML_NODE* n = dml_first(r->profiles); n && !test.failed; n = dml_next(n)) {
    const int first = n == dml_first(r->profiles);
    if (first ? skip_outer : !skip.empty() && skip[i++]) continue;
    std::vector<BandSample> smp = band_samples(prof_of(n), first, &test);
    // Runs of good samples (the one through the loop's start joined across it), each less
    // its points near a path already made.
    size_t start = 0;
    while (start < smp.size() && smp[start].good) ++start;
    if (start == smp.size()) start = 0;
    std::vector<PT2> run;
    for (size_t i = 0; i <= smp.size(); ++i) {
      const BandSample* b = i < smp.size() ? &smp[(start + i) % smp.size()] : nullptr;
      const PT2 mid = b ? PT2{b->at.x + 0.75 * a * b->inward.x, b->at.y + 0.75 * a * b->inward.y} : PT2{};
      if (b && b->good && !near_made(mid)) {
        run.push_back(mid);
        continue;
      }
      if (run.size() > 4 && !test.failed)
        if (PROFILE* path = polyline_of(run, 0.02 * a)) {
          path->source = after;
          path->flags = 0;
          if (ensure(&node->centres) && dml_append(node->centres, path)) made.insert(made.end(), run.begin(), run.end());
          else prof_free(path);
        }
      run.clear();
    }
  }
  for (REG_SIDE_INDEX* ix : test.in_p) reg_side_index_free(ix);
  reg_side_index_free(test.in_r);
}

// 1 when the inward offset p of R by d failed, or left nothing although R is too large to
// vanish: a region that shrinks to nothing lies within d of its boundary, so its area is at
// most its perimeter times d.
int step_lost(const REGION* r, const DML_LIST* p, double d) {
  if (!p) return 1;
  if (dml_count(p)) return 0;
  double area = 0, perimeter = 0;
  for (DML_NODE* n = dml_first(r->profiles); n; n = dml_next(n)) {
    area += n == dml_first(r->profiles) ? std::fabs(prof_area(prof_of(n))) : -std::fabs(prof_area(prof_of(n)));
    perimeter += gen_profile_length(prof_of(n));
  }
  return area > 1.5 * perimeter * d;
}

// Drops regions whose outer loop is open.
// Each level after the first is merged within this many millimetres of the offset it came
// from: the envelope arcs of corners far behind it leave scallops below it, which would
// otherwise keep every element of the outline in every later level.
constexpr double kLevelMergeTol = 5e-4;

// The region's loops merged within tol; 1 when that removed nothing and no element has a
// partner (a merge within a smaller tolerance would remove nothing either).
int merge_region(REGION* r, double tol) {
  int none = 1;
  for (DML_NODE* n = dml_first(r->profiles); n; n = dml_next(n)) {
    if (prof_merge_within(prof_of(n), tol)) none = 0;
    for (DML_NODE* k = dml_first(prof_of(n)->elements); k && none; k = dml_next(k))
      if (elem_of(k)->partner) none = 0;
  }
  return none;
}

// Drops the regions without a closed outer boundary and merges the rest's scallops; 1 when
// that merge removed nothing from any region left (merge_region).
int drop_open(DML_LIST* p) {
  int none = 1;
  for (DML_NODE* n = dml_first(p); n;) {
    DML_NODE* next = dml_next(n);
    PROFILE* o = outer_of(reg_of(n));
    if (!o || !o->closed) {
      reg_free(reg_of(n));
      dml_remove_node(p, n);
    } else if (!merge_region(reg_of(n), kLevelMergeTol)) {
      none = 0;
    }
    n = next;
  }
  return none;
}

// A step that leaves nothing of R, a region without islands, leaves its loop innermost. Cut
// first, as a slot, the loop's second side takes the width between its sides, up to 2 a.
// Where R reaches farther than kInnerStep a from its boundary, the region that far in (put
// in p, which holds none) is cut first instead; several such regions become closed centres
// of the node, each cut from R's loop where it passes. No side then takes more than 1.3 a.
constexpr double kInnerStep = 0.65;

void inner_step(REGION* r, double a, DML_LIST** p, OTREE_NODE* node) {
  PROFILE* after = otree_last_loop(node);
  if (dml_count(r->profiles) != 1 || !after) return;
  DML_LIST* in = reg_offset(r, -kInnerStep * a, nullptr, nullptr);
  if (in) drop_open(in);
  if (in && dml_count(in) == 1) {
    free_regions(*p);
    *p = in;
    return;
  }
  for (DML_NODE* n = dml_first(in); n; n = dml_next(n)) {
    PROFILE* loop = take_outer(reg_of(n));
    if (!loop) continue;
    loop->source = after;
    loop->flags = 0;
    if (!ensure(&node->centres) || !dml_append(node->centres, loop)) prof_free(loop);
  }
  if (in) dml_free(in);
}

// --- start split -------------------------------------------------------------------------------

OTREE_NODE* find_start_node(OTREE_NODE* node, const PT2* pt) {
  PROFILE* first = otree_first_loop(node);
  if (first) {
    const int in = prof_inside(first, pt);
    if (in == 1) return nullptr;
    if (in == 2) return node;
  }
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n))
    if (OTREE_NODE* hit = find_start_node(node_of(n), pt)) return hit;
  return node;
}

void start_split(OTREE_NODE* root, const PT2* pt, double a) {
  OTREE_NODE* node = find_start_node(root, pt);
  if (!node || !node->loops) return;
  DML_NODE* split = nullptr;
  for (DML_NODE* n = dml_first(node->loops); n && !split; n = dml_next(n)) {
    const int in = prof_inside(prof_of(n), pt);
    if (in == 1) split = n;
    if (in == 2 && n != dml_first(node->loops) && dml_next(n)) {
      PT2 foot{};
      if (!prof_closest(prof_of(dml_next(n)), pt, 1, nullptr, &foot) ||
          pt2_dist(&foot, pt) > a + g_geo_len_tol)
        split = n;
    }
  }
  if (split && split != dml_first(node->loops)) {
    OTREE_NODE* child = otree_node_new();
    if (child && ensure(&child->loops) &&
        dml_move_range(node->loops, split, nullptr, child->loops)) {
      child->children = node->children;
      node->children = nullptr;
      otree_adopt(child);
      if (!ensure(&node->children) || !dml_append(node->children, child)) {
        otree_node_free(child);  // cannot happen without memory; the loops are lost
      } else {
        child->parent = node;
      }
    } else {
      otree_node_free(child);
    }
  }
  root->start_loop = otree_last_loop(node);
}

// Subdivision i of the sampling: 1 when the loop was started at a sample near its previous
// loop, -1 when starting it there failed, 0 when no sample qualified.
int start_near_prev_pass(PROFILE* loop, const PROFILE* prev, double a, int i) {
  for (DML_NODE* n = dml_first(loop->elements); n; n = dml_next(n)) {
    PROF_ELEM* e = elem_of(n);
    if (!e->curve) continue;
    const double t0 = e->curve->start.t, t1 = e->curve->end.t;
    for (int k = 1;; ++k) {
      CURVE_PARM m{t0 + k * (t1 - t0) / (i + 1), 0};
      if (!(m.t < t1 - g_geo_tol)) break;
      cv2_parm_piece(e->curve, &m);
      PT2 s{}, c{};
      if (!prof_elem_point(e, &m, &s) || !prof_closest(prev, &s, 0, nullptr, &c) ||
          pt2_dist(&c, &s) > a + g_geo_len_tol)
        continue;
      const PROF_POS pos{e, m};
      return prof_set_start(loop, &pos) ? 1 : -1;
    }
  }
  return 0;
}

// --- linking helpers ---------------------------------------------------------------------------

int start_nearest(PROFILE* loop, const PT2* pt, int with_ends) {
  PROF_POS pos{};
  PT2 foot{};
  if (!prof_closest(loop, pt, with_ends, &pos, &foot)) return 0;
  return prof_set_start(loop, &pos);
}

// The point of the loop nearest pt, preferring one inside an element; an end point only
// when every element's nearest point is one of its ends (pt beyond a convex vertex).
int closest_inner_first(const PROFILE* loop, const PT2* pt, PROF_POS* pos, PT2* foot) {
  return prof_closest(loop, pt, 0, pos, foot) || prof_closest(loop, pt, 1, pos, foot);
}

// Starts the loop at its point nearest pt (without end points where it can); 1 with that
// point in q.
int start_nearest_at(PROFILE* loop, const PT2* pt, PT2* q) {
  PROF_POS pos{};
  if (!closest_inner_first(loop, pt, &pos, q)) return 0;
  prof_set_start(loop, &pos);
  return 1;
}

// Starts both loops at a near pair (a point of inner within a of outer); q is its point on
// outer. 0 when there is none (both keep their starts).
int start_at_near_pair(PROFILE* inner, PROFILE* outer, double a, PT2* q) {
  PT2 p{}, foot{};
  PROF_POS pos{}, opos{};
  if (!prof_find_near_point(inner, outer, a, 0, &p, &foot, &pos, &opos)) return 0;
  prof_set_start(inner, &pos);
  prof_set_start(outer, &opos);
  *q = foot;
  return 1;
}

// A new node taking the loops of node from `from` on, its children and its clean-ups, with
// the given entry; it becomes the node's only child. Null when nothing moves or memory runs
// out (the node is then unchanged).
OTREE_NODE* split_off(OTREE_NODE* node, DML_NODE* from, int take_cleanups, const PT2* entry) {
  if (!from && !dml_count(node->children) && !(take_cleanups && dml_count(node->cleanups)))
    return nullptr;
  OTREE_NODE* k = otree_node_new();
  DML_LIST* kids = dml_create();
  if (!k || !kids || (from && (!ensure(&k->loops) || !dml_move_range(node->loops, from, nullptr, k->loops)))) {
    otree_node_free(k);
    if (kids) dml_free(kids);
    return nullptr;
  }
  k->children = node->children;
  if (take_cleanups) {
    k->cleanups = node->cleanups;
    node->cleanups = nullptr;
  }
  node->children = kids;
  dml_append(kids, k);
  k->parent = node;
  k->entry = *entry;
  otree_adopt(k);
  return k;
}

// The loop after loop on the way inward: the next loop of its node, else the first loop of
// the first child (descending through nodes without loops); entered notes a node entered.
PROFILE* inward_next(PROFILE* loop, OTREE_NODE** entered) {
  auto* node = static_cast<OTREE_NODE*>(loop->owner);
  *entered = nullptr;
  if (!node) return nullptr;
  DML_NODE* n = dml_find(node->loops, loop);
  if (n && dml_next(n)) return prof_of(dml_next(n));
  for (OTREE_NODE* k = node_of(dml_first(node->children)); k; k = node_of(dml_first(k->children)))
    if (PROFILE* f = prof_of(dml_first(k->loops))) {
      *entered = k;
      return f;
    }
  return nullptr;
}

// The loop l was offset from; for an island boundary the chain closed in on (which has
// none), the loop before it in its node.
PROFILE* previous_loop(const PROFILE* l) {
  if (l->source) return l->source;
  auto* node = static_cast<OTREE_NODE*>(l->owner);
  DML_NODE* n = node ? dml_find(node->loops, l) : nullptr;
  return n ? prof_of(dml_prev(n)) : nullptr;
}

}  // namespace

// --- linking: loop to loop ---------------------------------------------------------------------

int otree_find_link_pair(const PROFILE* inner, const PROFILE* prev, double a, const PT2* pt,
                         PT2* q, PROF_POS* pos) {
  const double reach = a + g_geo_len_tol;
  PT2 r{}, c{};
  PROF_POS cp{};
  if (prof_closest(inner, q, 1, nullptr, &r) && prof_closest(prev, &r, 1, &cp, &c) &&
      pt2_dist(&c, &r) <= reach) {
    *q = c;
    *pos = cp;
    return 1;
  }
  double best = HUGE_VAL;
  for (DML_NODE* n = dml_first(inner->elements); n; n = dml_next(n)) {
    PT2 m{};
    if (!prof_elem_mid_point(elem_of(n), &m) || pt2_dist(&m, pt) >= best) continue;
    if (prof_closest(prev, &m, 1, &cp, &c) && pt2_dist(&c, &m) <= reach) {
      best = pt2_dist(&m, pt);
      *q = c;
      *pos = cp;
    }
  }
  return best < HUGE_VAL;
}

int otree_restart_inner_chain(PROFILE* loop, const PT2* q, double a, PT2* pt) {
  const double reach = a + g_geo_len_tol;
  PT2 r{};
  if (!prof_closest(loop, q, 1, nullptr, &r) || pt2_dist(&r, q) > reach) return 0;
  // Check the whole way in before moving any start.
  PT2 prev = r;
  OTREE_NODE* entered = nullptr;
  for (PROFILE* l = inward_next(loop, &entered); l; l = inward_next(l, &entered)) {
    PT2 c{};
    if (!prof_closest(l, &prev, 1, nullptr, &c) || pt2_dist(&c, &prev) > reach) return 0;
    prev = c;
  }
  *pt = r;
  prev = r;
  for (PROFILE* l = inward_next(loop, &entered); l; l = inward_next(l, &entered)) {
    PT2 c{};
    PROF_POS pos{};
    if (!prof_closest(l, &prev, 1, &pos, &c)) break;
    prof_set_start(l, &pos);
    if (entered) entered->entry = c;
    prev = c;
  }
  return 1;
}

OTREE_NODE* otree_split_at_loop(OTREE_NODE* node, PROFILE* loop, const PT2* q, const PT2* pt) {
  DML_NODE* at = node ? dml_find(node->loops, loop) : nullptr;
  if (!at) return nullptr;
  DML_NODE* inner = dml_next(at);
  // The loops inside (with the former children) first, then the loop itself above them.
  OTREE_NODE* b1 = inner ? split_off(node, inner, 0, pt) : nullptr;
  if (inner && !b1) return nullptr;
  OTREE_NODE* a1 = split_off(node, at, 0, q);
  return a1;
}

PT2 otree_link_loop_to_prev(PROFILE* loop, PROFILE* prev, double a, int f, PT2* pt) {
  PT2 q = *pt;
  PROF_POS pos{};
  if (!prof_closest(prev, pt, 1, &pos, &q)) return q;
  if (pt2_dist(&q, pt) <= a + g_geo_len_tol) {
    prof_set_start(prev, &pos);
    return q;
  }
  if (f) otree_find_link_pair(loop, prev, a, pt, &q, &pos);
  else otree_restart_inner_chain(loop, &q, a, pt);
  if (loop->owner && loop->owner == prev->owner)
    otree_split_at_loop(static_cast<OTREE_NODE*>(loop->owner), loop, &q, pt);
  if (!f) start_nearest(loop, &q, 1);
  prof_set_start(prev, &pos);
  return q;
}

int otree_link_outward(PROFILE* p, double a, int f, PT2* pt) {
  if (!p || !prof_start_point(p, pt)) return 0;
  for (PROFILE* l = p; PROFILE* prev = previous_loop(l); l = prev) {
    prev->flags |= OTREE_LINKED;
    const PT2 q = otree_link_loop_to_prev(l, prev, a, f, pt);
    if (l->owner && l->owner != prev->owner) static_cast<OTREE_NODE*>(l->owner)->entry = q;
    *pt = q;
  }
  return 1;
}

PROFILE* otree_pick_start_leaf(OTREE_NODE* node) {
  if (!node) return nullptr;
  if (!dml_first(node->children)) {
    PROFILE* l = otree_last_loop(node);
    return l && otree_start_at_flagged(l, nullptr) ? l : nullptr;
  }
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n))
    if (PROFILE* p = otree_pick_start_leaf(node_of(n))) {
      dml_move_to_front(node->children, n);
      return p;
    }
  return nullptr;
}

// --- linking: chains and the tree --------------------------------------------------------------

void otree_link_chain(OTREE_NODE* node, double a, const PT2* target, int f) {
  DML_NODE* n = dml_last(node ? node->loops : nullptr);
  if (!n || (prof_of(n)->flags & OTREE_LINKED)) return;
  const double reach = a + g_geo_len_tol;
  PROFILE* inner = prof_of(n);
  PT2 pt{};
  otree_start_inner_loop(inner, target, f, a);
  inner->flags |= OTREE_LINKED;
  prof_start_point(inner, &pt);
  for (DML_NODE* k = dml_prev(n); k; n = k, k = dml_prev(k), inner = prof_of(n)) {
    PROFILE* prev = prof_of(k);
    prev->flags |= OTREE_LINKED;
    PT2 q = pt;
    start_nearest_at(prev, &pt, &q);
    if (pt2_dist(&q, &pt) > reach) {
      split_off(node, dml_next(n), 1, &pt);
      start_at_near_pair(inner, prev, a, &q);
    }
    pt = q;
  }
  PROFILE* first = prof_of(dml_first(node->loops));
  PROFILE* outer = first->source;
  if (!outer) {
    node->entry = pt;  // the root and island nodes: entered at their first loop's start
    return;
  }
  PT2 e{};
  if (!closest_inner_first(outer, &pt, nullptr, &e)) return;
  node->entry = e;
  if (pt2_dist(&e, &pt) > reach) {
    split_off(node, dml_second(node->loops), 1, &pt);
    if (start_at_near_pair(first, outer, a, &e)) node->entry = e;
  }
}

// Post-order without recursion: children before their node.
void otree_link_tree(OTREE_NODE* tree, double a, const PT2* target, int f) {
  std::vector<OTREE_NODE*> order;
  std::vector<OTREE_NODE*> stack{tree};
  while (!stack.empty()) {
    OTREE_NODE* node = stack.back();
    stack.pop_back();
    if (!node) continue;
    order.push_back(node);
    for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) stack.push_back(node_of(n));
  }
  for (size_t i = order.size(); i-- > 0;) {
    OTREE_NODE* node = order[i];
    const int kids = dml_count(node->children);
    if (!kids) {
      otree_link_chain(node, a, target, f);
      continue;
    }
    PT2 from = node->entry;
    if (PROFILE* last = otree_last_loop(node)) prof_start_point(last, &from);
    for (int pass = 0; pass < kids - 1; ++pass)
      for (DML_NODE* n = dml_first(node->children); dml_next(n); n = dml_next(n)) {
        DML_NODE* m = dml_next(n);
        if (!(pt2_dist(&node_of(n)->entry, &from) < pt2_dist(&node_of(m)->entry, &from)))
          dml_swap_records(n, m);
      }
    // Linking the chain may move the children under a new node; the list stays the same.
    DML_LIST* children = node->children;
    otree_link_chain(node, a, &node_of(dml_first(children))->entry, 1);
    // The rest greedily: each next child nearest the end of the one before.
    PT2 at = otree_deepest_last(node_of(dml_first(children)))->entry;
    for (DML_NODE* n = dml_second(children); n; n = dml_next(n)) {
      DML_NODE* best = n;
      for (DML_NODE* m = dml_next(n); m; m = dml_next(m))
        if (pt2_dist(&node_of(m)->entry, &at) < pt2_dist(&node_of(best)->entry, &at)) best = m;
      if (best != n) dml_swap_records(n, best);
      at = node_of(n)->entry;
    }
  }
}

namespace {

// --- walking helpers ---------------------------------------------------------------------------

// Feed when the list ends within a of the loop's start, else a side approach.
void loop_link(MOT_LIST* out, PROFILE* loop, double a, int side) {
  PT2 s{}, t{};
  if (!prof_start_point_tangent(loop, &s, &t)) return;
  mot_link_to(out, &s, &t, a, side, 0);
}

void add_line_elem(PROFILE* piece, const PT2* from, const PT2* to) {
  if (pt2_dist(from, to) <= g_geo_len_tol) return;
  CURVE2* c = cv2_new_line(from, to);
  if (c && !prof_add_curve(piece, c, 1, JOIN_NONE, 1)) cv2_free(c);
}

// The tips of a loop cut before the loop it was offset from: at each corner turning by more
// than a right angle toward the inside, the nearest crossing of the outward bisector with
// that loop when it lies between 1.7 a and 10 a away (farther is a wall beyond, not the
// tip; nearer, the outer loop takes less than a sqrt 2 there), from a on at a corner turning
// by more than about 114 degrees (where the fronts met along a side, the outer loop runs on
// past the corner to a tip of its own). There the outer loop's tip lies more than a step
// ahead; the tool runs out to it and back before going on.
struct Tip {
  const PROF_ELEM* e;  // the corner is at its end
  PT2 link;
};

std::vector<Tip> loop_tips(const PROFILE* loop, double a) {
  std::vector<Tip> tips;
  const PROFILE* outer = loop->source;
  if (!outer || !loop->closed) return tips;
  double turn_sign = 0;  // taken at the first corner turning back by more than a right angle
  const double len = 10 * a + g_geo_len_tol;
  for (DML_NODE* n = dml_first(loop->elements); n; n = dml_next(n)) {
    const PROF_ELEM* e = elem_of(n);
    const PROF_ELEM* f = elem_of(dml_next(n) ? dml_next(n) : dml_first(loop->elements));
    PT2 p{}, t_in{}, t_out{}, u_in{}, u_out{}, u{}, uu{};
    if (!prof_elem_end_point_tangent(e, &p, &t_in) || !prof_elem_start_tangent(f, &t_out) ||
        !pt2_unit(&t_in, &u_in) || !pt2_unit(&t_out, &u_out))
      continue;
    const double dot = u_in.x * u_out.x + u_in.y * u_out.y;
    if (dot >= 0) continue;
    if (!turn_sign) turn_sign = prof_area(loop) > 0 ? 1 : -1;
    const double cross = u_in.x * u_out.y - u_in.y * u_out.x;
    if (cross * turn_sign <= g_geo_tol) continue;
    u = PT2{u_in.x - u_out.x, u_in.y - u_out.y};
    if (!pt2_unit(&u, &uu)) continue;
    const PT2 far{p.x + len * uu.x, p.y + len * uu.y};
    CURVE2* ray = cv2_new_line(&p, &far);
    DML_LIST* hits = ray ? dml_create() : nullptr;
    BOX2 reach{};
    box2_from_pt(&reach, &p);
    box2_extend(&reach, &far);
    for (DML_NODE* k = dml_first(hits ? outer->elements : nullptr); k; k = dml_next(k))
      if (elem_of(k)->curve && box2_overlap_by(&elem_of(k)->curve->box, &reach, 100 * g_geo_len_tol))
        prof_elem_probe(ray, elem_of(k), 0, 0, 0, hits);
    double best = HUGE_VAL;
    PT2 link{};
    for (DML_NODE* h = dml_first(hits); h; h = dml_next(h)) {
      const CURVE_ISECT* x = static_cast<PROBE_HIT*>(dml_record(h))->isect;
      const PT2 hp{x->x, x->y};
      if (pt2_dist(&hp, &p) < best) {
        best = pt2_dist(&hp, &p);
        link = hp;
      }
    }
    if (hits) dml_free_with(hits, probe_hit_free_rec);
    cv2_free(ray);
    if (best > (dot < -0.4 ? a : 1.7 * a) && best <= len) tips.push_back({e, link});
  }
  return tips;
}

// A centre cut from the end of an element of the loop, there and back.
struct Detour {
  const PROF_ELEM* e;
  PROFILE* centre;
};

// When the list ends coming down at `at` (a plunge, after a rapid there or as the first
// motion), it comes down at q instead; 1 then.
int move_entry(MOT_LIST* out, const PT2* at, const PT2* q) {
  DML_NODE* down = dml_last(out->motions);
  auto* md = down ? static_cast<MOTION*>(dml_record(down)) : nullptr;
  if (!md || (md->type != MOT_PLUNGE && md->type != MOT_RAPID_PLUNGE)) return 0;
  auto* pt = static_cast<MOT_POINT*>(md->data);
  if (!pt->valid || pt2_dist(&pt->pt, at) > g_geo_len_tol) return 0;
  DML_NODE* over = dml_prev(down);
  auto* mo = over ? static_cast<MOTION*>(dml_record(over)) : nullptr;
  if (mo && mo->type != MOT_RAPID) return 0;
  if (mo) {
    auto* line = static_cast<MOT_LINE*>(mo->data);
    if (!line->has_to || pt2_dist(&line->to, at) > g_geo_len_tol) return 0;
    line->to = *q;
  }
  pt->pt = *q;
  return 1;
}

// Feeds from the tool to the centre's point nearest it, along the centre to each end and
// back; around a closed centre once, from its point nearest the tool; then back to the tool.
// Where the tool has just come down at `at`, it comes down on the centre instead, so that
// the centre's slot runs through the hole the plunge made.
void append_detour(MOT_LIST* out, const PT2* at, PROFILE* centre) {
  std::vector<PROFILE*> parts;  // each cut out from the entry and back
  PT2 q{};
  if (centre->closed) {
    PROFILE* there = prof_copy_range(centre, nullptr, nullptr);
    if (there) {
      there->closed = 1;
      start_nearest(there, at, 1);
      parts.push_back(there);
    }
    if (!there || !prof_start_point(there, &q)) {
      for (PROFILE* p : parts) prof_free(p);
      return;
    }
  } else {
    // An open centre is a polyline: split it at the point nearest the tool.
    std::vector<PT2> pts;
    for (DML_NODE* n = dml_first(centre->elements); n; n = dml_next(n)) {
      PT2 s{}, e{};
      if (!prof_elem_start(elem_of(n), &s) || !prof_elem_end(elem_of(n), &e)) return;
      if (pts.empty()) pts.push_back(s);
      pts.push_back(e);
    }
    if (pts.size() < 2) return;
    size_t seg = 0;
    double best = HUGE_VAL;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const PT2 d{pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y};
      const double l2 = d.x * d.x + d.y * d.y;
      const double t = l2 > 0 ? std::clamp(((at->x - pts[i].x) * d.x + (at->y - pts[i].y) * d.y) / l2, 0.0, 1.0) : 0;
      const PT2 c{pts[i].x + t * d.x, pts[i].y + t * d.y};
      if (pt2_dist(&c, at) < best) {
        best = pt2_dist(&c, at);
        seg = i;
        q = c;
      }
    }
    std::vector<PT2> back{q}, on{q};
    auto add = [](std::vector<PT2>* v, const PT2& p) {
      if (pt2_dist(&v->back(), &p) > g_geo_len_tol) v->push_back(p);
    };
    for (size_t i = seg + 1; i-- > 0;) add(&back, pts[i]);
    for (size_t i = seg + 1; i < pts.size(); ++i) add(&on, pts[i]);
    for (const std::vector<PT2>* side : {&back, &on})
      if (PROFILE* part = polyline_of(*side, 0)) parts.push_back(part);
  }
  const bool far = pt2_dist(at, &q) > g_geo_len_tol;
  if (far && !move_entry(out, at, &q)) mot_add_feed(out, 0, at, &q);
  for (PROFILE* part : parts) {
    PROFILE* home = part->closed ? nullptr : prof_copy_range(part, nullptr, nullptr);
    mot_add_profile(out, 0, part);
    if (home) {
      prof_reverse(home);
      mot_add_profile(out, 0, home);
    }
  }
  if (far) mot_add_feed(out, 0, &q, at);
}

// The copy of a loop as motions, cut at its JOIN_LINK elements: each piece runs out to its
// link point and feeds back (a tip's run out as a feed), then along the centres met there.
// Takes the copy.
void append_split(MOT_LIST* out, PROFILE* copy, const std::vector<const PROF_ELEM*>& tips,
                  const std::vector<Detour>& detours = {}) {
  while (dml_first(copy->elements)) {
    DML_NODE* stop = nullptr;
    for (DML_NODE* n = dml_first(copy->elements); n && !stop; n = dml_next(n))
      if (elem_of(n)->join_class == JOIN_LINK) stop = n;
    PROFILE* piece = prof_new(nullptr, nullptr);
    if (!piece || !ensure(&piece->elements)) {
      prof_free(piece);
      break;
    }
    dml_move_range(copy->elements, dml_first(copy->elements), stop ? dml_next(stop) : nullptr,
                   piece->elements);
    for (DML_NODE* n = dml_first(piece->elements); n; n = dml_next(n)) elem_of(n)->profile = piece;
    prof_update_box(piece);
    if (!stop) {
      mot_add_profile(out, 0, piece);
      break;
    }
    PROF_ELEM* e = elem_of(dml_last(piece->elements));
    PT2 end{};
    prof_elem_end(e, &end);
    const PT2 link = e->link_point;
    e->join_class = JOIN_NONE;
    // A tip's run out is a feed of its own, which the walk's caller keeps inside the area.
    const int tip = std::find(tips.begin(), tips.end(), e) != tips.end();
    if (!tip) add_line_elem(piece, &end, &link);
    prof_update_box(piece);
    mot_add_profile(out, 0, piece);
    if (tip && pt2_dist(&end, &link) > g_geo_len_tol) mot_add_feed(out, 0, &end, &link);
    if (pt2_dist(&end, &link) > g_geo_len_tol) mot_add_feed(out, 0, &link, &end);
    for (const Detour& d : detours)
      if (d.e == e) append_detour(out, &end, d.centre);
  }
  prof_free(copy);
}

// pocket_append_loop's cut of the loop, on its elements in copy (taken over).
void append_body(MOT_LIST* out, const PROFILE* loop, PROFILE* copy, double a, double b) {
  int has_link = 0;
  for (DML_NODE* n = dml_first(copy->elements); n; n = dml_next(n))
    if (elem_of(n)->join_class == JOIN_LINK) has_link = 1;
  if (a - g_geo_len_tol <= b || !loop->source || !has_link) {
    mot_add_profile(out, 0, copy);
    return;
  }
  append_split(out, copy, {});
}

// The loop's elements handed to a profile of their own, set up as prof_copy_range sets up a
// copy; null (the loop kept whole) when an element has no curve, which that copy refuses.
PROFILE* take_elements(PROFILE* loop) {
  for (DML_NODE* n = dml_first(loop->elements); n; n = dml_next(n))
    if (!elem_of(n)->curve) return nullptr;
  PROFILE* p = prof_new(nullptr, nullptr);
  if (!p) return nullptr;
  p->flags = loop->flags;
  p->source = loop->source ? loop->source : loop;
  p->elements = loop->elements;
  loop->elements = nullptr;
  for (DML_NODE* n = dml_first(p->elements); n; n = dml_next(n)) {
    PROF_ELEM* e = elem_of(n);
    e->profile = p;
    e->partner = nullptr;
  }
  prof_update_box(p);
  prof_update_closed(p);
  return p;
}

// Whether the walk may read the loop (at, in its node's loops) after cutting it: the
// clean-ups of its node look for the nearest loop, and the tips of a loop offset from it
// (the next loop of its node, or the first loop of a node below) that is cut later probe it.
bool read_after_cut(const PROFILE* loop, DML_NODE* at) {
  const auto* node = static_cast<const OTREE_NODE*>(loop->owner);
  if (!node || !at || prof_of(at) != loop || dml_count(node->cleanups)) return true;
  const auto waits = [loop](const PROFILE* p) {
    return p && p->source == loop && !(p->flags & OTREE_CUT);
  };
  if (dml_next(at) && waits(prof_of(dml_next(at)))) return true;
  for (const DML_LIST* below : {node->children, node->rings})
    for (DML_NODE* n = dml_first(below); n; n = dml_next(n))
      if (waits(prof_of(dml_first(node_of(n)->loops)))) return true;
  return false;
}

// The loop as pocket_append_loop cuts it; its elements handed on when take is set.
void append_loop(MOT_LIST* out, PROFILE* loop, double a, double b, bool take) {
  PROFILE* body = take ? take_elements(loop) : nullptr;
  if (body)
    append_body(out, loop, body, a, b);
  else
    pocket_append_loop(out, loop, a, b);
}

// The centres cut with loop (kept by its node or one above it), not yet cut.
std::vector<PROFILE*> loop_centres(const PROFILE* loop) {
  std::vector<PROFILE*> out;
  for (auto* node = static_cast<const OTREE_NODE*>(loop->owner); node; node = node->parent)
    for (DML_NODE* n = dml_first(node->centres); n; n = dml_next(n))
      if (prof_of(n)->source == loop && !(prof_of(n)->flags & OTREE_CUT)) out.push_back(prof_of(n));
  return out;
}

// The first point of the loop (from its start, a quarter of reach apart) within reach of the
// centre: 1 with the loop split there (*at the element ending at it, null for the loop's
// start), 0 when there is none.
int split_near(PROFILE* loop, const PROFILE* centre, double reach, PROF_ELEM** at) {
  BOX2 near = centre->box;
  near.xmin -= reach;
  near.ymin -= reach;
  near.xmax += reach;
  near.ymax += reach;
  for (DML_NODE* n = dml_first(loop->elements); n; n = dml_next(n)) {
    PROF_ELEM* e = elem_of(n);
    if (!e->curve || !box2_overlap_by(&e->curve->box, &near, g_geo_len_tol)) continue;
    CURVE_PARM t0{}, t1{};
    prof_elem_start_parm(e, &t0);
    prof_elem_end_parm(e, &t1);
    const int steps = 1 + static_cast<int>(cv2_length(e->curve) / (reach / 4));
    for (int k = 0; k <= steps; ++k) {
      CURVE_PARM m{t0.t + k * (t1.t - t0.t) / steps, 0};
      cv2_parm_piece(e->curve, &m);
      PT2 pt{}, foot{};
      if (!prof_elem_point(e, &m, &pt) || !prof_closest(centre, &pt, 1, nullptr, &foot) ||
          pt2_dist(&pt, &foot) > reach + g_geo_len_tol)
        continue;
      const PROF_POS pos{e, m};
      *at = k == steps ? e : k == 0 ? (dml_prev(n) ? elem_of(dml_prev(n)) : nullptr) : prof_split_at(loop, &pos);
      return k == 0 || k == steps || *at;
    }
  }
  return 0;
}

// The loop as pocket_append_loop cuts it, out to each of its tips and back, and, at its first
// point near each centre of it, along that centre and back (a centre met at the start is cut
// before the loop).
void append_loop_with_tips(MOT_LIST* out, PROFILE* loop, double a, double b, bool take) {
  const std::vector<Tip> tips = loop_tips(loop, a);
  const std::vector<PROFILE*> centres = loop_centres(loop);
  PROFILE* copy = tips.empty() && centres.empty() ? nullptr : prof_copy_range(loop, nullptr, nullptr);
  if (!copy) {
    append_loop(out, loop, a, b, take);
    return;
  }
  copy->closed = loop->closed;
  size_t t = 0;
  std::vector<const PROF_ELEM*> marked;
  const int keep_links = a - g_geo_len_tol > b && loop->source;
  for (DML_NODE* n = dml_first(loop->elements), *k = dml_first(copy->elements); n && k;
       n = dml_next(n), k = dml_next(k)) {
    PROF_ELEM* c = elem_of(k);
    if (!keep_links && c->join_class == JOIN_LINK) c->join_class = JOIN_NONE;
    if (t < tips.size() && tips[t].e == elem_of(n)) {
      if (c->join_class != JOIN_LINK) {
        c->join_class = JOIN_LINK;
        c->link_point = tips[t].link;
        marked.push_back(c);
      }
      ++t;
    }
  }
  std::vector<Detour> detours;
  for (PROFILE* c : centres) {
    c->flags |= OTREE_CUT;
    PROF_ELEM* e = nullptr;
    const int found = split_near(copy, c, 1.3 * a, &e);
    PT2 at{}, s{};
    if (e) {
      if (e->join_class != JOIN_LINK && prof_elem_end(e, &e->link_point)) e->join_class = JOIN_LINK;
      detours.push_back({e, c});
    } else if (prof_start_point(copy, &at) && (found || prof_start_point(c, &s))) {
      // Met at the start, or (never within reach) entered from above and left the same way.
      if (!found) {
        mot_add_retract(out, 0, &at);
        mot_add_rapid(out, 0, &at, &s);
        mot_add_plunge(out, 0, &s);
      }
      append_detour(out, found ? &at : &s, c);
      if (!found) {
        mot_add_retract(out, 0, &s);
        mot_add_rapid(out, 0, &s, &at);
        mot_add_rapid_plunge(out, 0, &at);
      }
    }
  }
  append_split(out, copy, marked, detours);
}

// The loop at (its place in its node's loops) cut; a loop the walk reads no more gives its
// elements to the motion list instead of a copy of them.
void emit_loop(MOT_LIST* out, DML_NODE* at, double a, double b, int side) {
  PROFILE* loop = prof_of(at);
  loop->flags |= OTREE_CUT;
  if (!dml_first(loop->elements)) return;  // nothing to cut, nowhere to go
  loop_link(out, loop, a, side);
  const bool take = !read_after_cut(loop, at);
  if (side) append_loop_with_tips(out, loop, a, b, take);
  else append_loop(out, loop, a, b, take);
}

// Where a walk of nearest first measures from: a node's entry, a profile's start.
int start_of(const OTREE_NODE* node, PT2* s) {
  *s = node->entry;
  return 1;
}
int start_of(const PROFILE* p, PT2* s) { return prof_start_point(p, s); }

// Nodes (or profiles) nearest the end of the list first, each walked by f.
template <class T, class F>
void walk_nearest(std::vector<T*> items, MOT_LIST* out, F f) {
  while (!items.empty()) {
    PT2 last{};
    size_t best = 0;
    if (mot_list_last_pt(out, &last)) {
      double bd = HUGE_VAL;
      for (size_t i = 0; i < items.size(); ++i) {
        PT2 s{};
        if (start_of(items[i], &s) && pt2_dist(&s, &last) < bd) {
          bd = pt2_dist(&s, &last);
          best = i;
        }
      }
    }
    T* item = items[best];
    items.erase(items.begin() + static_cast<long>(best));
    f(item);
  }
}

// The point of the node's loops nearest pt.
int nearest_on_loops(const OTREE_NODE* node, const PT2* pt, PT2* out) {
  double best = HUGE_VAL;
  for (DML_NODE* n = dml_first(node->loops); n; n = dml_next(n)) {
    PT2 foot{};
    if (prof_closest(prof_of(n), pt, 1, nullptr, &foot) && pt2_dist(&foot, pt) < best) {
      best = pt2_dist(&foot, pt);
      *out = foot;
    }
  }
  return best < HUGE_VAL;
}

void emit_cleanup(MOT_LIST* out, const OTREE_NODE* node, const PROFILE* k, double b) {
  PT2 last{}, s{}, e{};
  if (!prof_start_point(k, &s)) return;
  const int has_last = mot_list_last_pt(out, &last);
  if (has_last) mot_add_retract(out, 0, &last);
  if (!nearest_on_loops(node, &s, &e) || pt2_dist(&e, &s) > b)
    if (!prof_start_offset_point(k, -b, &e)) e = s;
  mot_add_rapid(out, 0, has_last ? &last : nullptr, &e);
  mot_add_rapid_plunge(out, 0, &e);
  if (std::fabs(e.x - s.x) > g_geo_len_tol || std::fabs(e.y - s.y) > g_geo_len_tol)
    mot_add_feed(out, 0, &e, &s);
  PROFILE* c = prof_copy_range(k, nullptr, nullptr);
  if (c) mot_add_profile(out, 0, c);
}

}  // namespace

// --- tree record and operations ----------------------------------------------------------------

OTREE_NODE* otree_node_new() {
  auto* n = static_cast<OTREE_NODE*>(geo_malloc(sizeof(OTREE_NODE)));
  if (n) *n = OTREE_NODE{};
  return n;
}

void otree_node_free(OTREE_NODE* node) {
  if (!node) return;
  if (node->children) dml_free_with(node->children, otree_node_free_rec);
  if (node->rings) dml_free_with(node->rings, otree_node_free_rec);
  if (node->loops) dml_free_with(node->loops, prof_free_rec);
  if (node->cleanups) dml_free_with(node->cleanups, prof_free_rec);
  if (node->centres) dml_free_with(node->centres, prof_free_rec);
  geo_free(node);
}

int otree_add_loop(OTREE_NODE* node, PROFILE* loop) {
  if (!node || !loop || !ensure(&node->loops)) return 0;
  PROFILE* prev = otree_last_loop(node);
  if (!dml_append(node->loops, loop)) return 0;
  loop->owner = node;
  loop->source = prev;
  return 1;
}

int otree_add_child(OTREE_NODE* node, OTREE_NODE* child) {
  if (!node || !child || !ensure(&node->children)) return 0;
  if (!dml_append(node->children, child)) return 0;
  child->parent = node;
  if (PROFILE* f = prof_of(dml_first(child->loops))) f->source = otree_last_loop(node);
  return 1;
}

void otree_adopt(OTREE_NODE* node) {
  if (!node) return;
  for (DML_NODE* n = dml_first(node->loops); n; n = dml_next(n)) prof_of(n)->owner = node;
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) node_of(n)->parent = node;
}

PROFILE* otree_first_loop(const OTREE_NODE* node) {
  if (!node) return nullptr;
  if (PROFILE* p = prof_of(dml_first(node->loops))) return p;
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n))
    if (PROFILE* p = otree_first_loop(node_of(n))) return p;
  return nullptr;
}

PROFILE* otree_last_loop(const OTREE_NODE* node) {
  return node ? prof_of(dml_last(node->loops)) : nullptr;
}

OTREE_NODE* otree_deepest(OTREE_NODE* node) {
  while (node && dml_first(node->children)) node = node_of(dml_first(node->children));
  return node;
}

OTREE_NODE* otree_deepest_last(OTREE_NODE* node) {
  while (node && dml_last(node->children)) node = node_of(dml_last(node->children));
  return node;
}

void otree_mark(OTREE_NODE* node, int v) {
  if (!node) return;
  for (DML_LIST* l : {node->loops, node->centres})
    for (DML_NODE* n = dml_first(l); n; n = dml_next(n)) {
      PROFILE* p = prof_of(n);
      p->flags = v ? (p->flags | v) : 0;
    }
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) otree_mark(node_of(n), v);
  for (DML_NODE* n = dml_first(node->rings); n; n = dml_next(n)) otree_mark(node_of(n), v);
}

int otree_start_point(OTREE_NODE* node, PT2* out) {
  if (!node) return 0;
  PROFILE* p = node->start_loop ? node->start_loop : otree_last_loop(otree_deepest(node));
  return p && prof_start_point(p, out);
}

int otree_end_point(const OTREE_NODE* node, PT2* out) {
  PROFILE* p = node ? prof_of(dml_first(node->loops)) : nullptr;
  return p && prof_start_point(p, out);
}

int otree_loop_count(const OTREE_NODE* node) {
  if (!node) return 0;
  int c = dml_count(node->loops);
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) c += otree_loop_count(node_of(n));
  for (DML_NODE* n = dml_first(node->rings); n; n = dml_next(n)) c += otree_loop_count(node_of(n));
  return c;
}

int otree_node_count(const OTREE_NODE* node) {
  if (!node) return 0;
  int c = 1;
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) c += otree_node_count(node_of(n));
  for (DML_NODE* n = dml_first(node->rings); n; n = dml_next(n)) c += otree_node_count(node_of(n));
  return c;
}

// --- building ----------------------------------------------------------------------------------

int otree_corner_needs_cleanup(double a, double b, PT2* t_in, PT2* t_out) {
  PT2 u{}, v{};
  if (!pt2_unit(t_in, &u) || !pt2_unit(t_out, &v)) return 0;
  *t_in = u;
  *t_out = v;
  const double cross = u.x * v.y - u.y * v.x;
  const double dot = u.x * v.x + u.y * v.y;
  if (cross <= -g_geo_tol) return 0;
  if (std::fabs(cross) < g_geo_tol && dot > 0) return 0;
  const double half_cos = std::sqrt(std::fmax(0.0, (1 + dot) / 2));
  return a / (1 + half_cos) > b;
}

DML_LIST* otree_shrink_retry(REGION* region, double r, double d, DML_LIST* into) {
  DML_LIST* out = into ? into : dml_create();
  if (!out) return nullptr;
  const int before = dml_count(out);
  reg_offset(region, -d, nullptr, out);
  // Each try leaves nothing behind on failure; a try that gives regions ends the search.
  for (double k = 0.9 * d; std::fabs(r) > g_geo_len_tol && dml_count(out) == before && k > 0.5 * d;
       k *= 0.9)
    reg_offset(region, -k, nullptr, out);
  if (dml_count(out) > before || into) return out;
  dml_free(out);
  return nullptr;
}

namespace {

OTREE_NODE* build(REGION* region, double a, double b, int cleanup, Rings* rings);

// otree_grow with the chains of the region's islands, which end in ring nodes of the node
// or go on in its children.
int grow(REGION* region, double a, double b, int cleanup, OTREE_NODE* node, Rings* rings) {
  REGION* r = region;  // the current step's region; owned here once it is not the caller's
  const double outer_area = prof_area(outer_of(region));
  int result = 1;
  double lengths = -1;  // of the step's region's loops, once known
  // A step's region whose level merge removed nothing is not merged again by its offset.
  static const OFS_OPTIONS kMerged{nullptr, OFS_CORNER_ARC, OFS_SOURCES_MERGED};
  int merged = 0;
  for (;;) {
    const OFS_OPTIONS* opts = merged ? &kMerged : nullptr;
    DML_LIST* p = reg_offset(r, -a, opts, nullptr);
    // A step the offset could not make is tried shorter; when none is made the tree fails
    // rather than leave the rest of the region uncut.
    for (double k = 0.9 * a; step_lost(r, p, k / 0.9) && k > 0.5 * a; k *= 0.9) {
      free_regions(p);
      p = reg_offset(r, -k, opts, nullptr);
    }
    if (step_lost(r, p, a)) {
      free_regions(p);
      result = 0;
      break;
    }
    const int retry = p && dml_count(p) == 0 && std::fabs(b) > g_geo_len_tol && a > b;
    if (retry) otree_shrink_retry(r, 0, b, p);
    if (!p) break;
    int p_merged = drop_open(p);
    // A single step of the full a wider than b can leave material (step_cleanup).
    int full_step = !retry && dml_count(p) == 1 && a > b + g_geo_len_tol;
    int d = 0;
    // No corner needs clean-up when a step is no wider than b (otree_corner_needs_cleanup).
    if (cleanup && a > b)
      for (DML_NODE* n = dml_first(p); n && !d; n = dml_next(n)) d = loop_needs_cleanup(outer_of(reg_of(n)), a, b);
    if (dml_count(p) == 0 && a <= b + g_geo_len_tol) inner_step(r, a, &p, node);
    if (dml_count(p) == 0) {
      centre_passes(r, p, a, node, &lengths);
      free_regions(p);
      break;
    }
    if (dml_count(p) == 1 && d && !otree_corner_links(outer_of(reg_of(dml_first(p))), outer_of(r), a, b)) {
      full_step = 0;
      free_regions(p);
      p = otree_shrink_retry(r, a, b, nullptr);
      if (!p) break;
      p_merged = drop_open(p);
      if (dml_count(p) == 0) {
        free_regions(p);
        break;
      }
    }
    centre_passes(r, p, a, node, &lengths);
    std::vector<Rings> next = rings_step(r, rings, p, node);
    if (dml_count(p) == 1) {
      REGION* s = reg_of(dml_first(p));
      dml_free(p);
      *rings = std::move(next[0]);
      if (cleanup && full_step) {
        DML_LIST one{};
        dml_append(&one, s);
        SPIRAL_GROWN g{};
        spiral_grown_init(&g, &one, b);
        step_cleanup(r, s, b, node, &g);
        spiral_grown_free(&g);
        dml_clear(&one);
      }
      if (!otree_add_loop(node, outer_of(s))) {
        reg_free(s);
        result = 0;
        break;
      }
      if (r != region) {
        dml_remove_first(r->profiles);  // its outer loop belongs to the node
        reg_free(r);
      }
      r = s;
      merged = p_merged;
      continue;
    }
    if (cleanup) {
      SPIRAL_GROWN g{};
      spiral_grown_init(&g, p, b);
      branch_cleanup(r, b, node, &g);
      spiral_grown_free(&g);
    }
    size_t i = 0;
    for (DML_NODE* n = dml_first(p); n; n = dml_next(n), ++i) {
      OTREE_NODE* child = result ? build(reg_of(n), a, b, cleanup, &next[i]) : nullptr;
      rings_free(&next[i]);
      if (!child || !otree_add_child(node, child)) {
        otree_node_free(child);
        result = 0;
      }
    }
    free_regions(p);
    break;
  }
  rings_attach(rings, outer_area, node);
  if (r != region) {
    dml_remove_first(r->profiles);
    reg_free(r);
  }
  return result;
}

OTREE_NODE* build(REGION* region, double a, double b, int cleanup, Rings* rings) {
  PROFILE* outer = outer_of(region);
  if (!outer) return nullptr;
  OTREE_NODE* node = otree_node_new();
  PROFILE* c = node ? prof_copy_range(outer, nullptr, nullptr) : nullptr;
  if (c) c->closed = outer->closed;
  if (!c || !otree_add_loop(node, c)) {
    prof_free(c);
    otree_node_free(node);
    return nullptr;
  }
  // The node's first loop stands for the region's outer boundary while growing.
  REGION* work = reg_copy(region);
  if (!work) {
    otree_node_free(node);
    return nullptr;
  }
  const int ok = grow(work, a, b, cleanup, node, rings);
  reg_free(work);
  if (!ok) {
    otree_node_free(node);
    return nullptr;
  }
  return node;
}

}  // namespace

int otree_grow(REGION* region, double a, double b, int cleanup, OTREE_NODE* node) {
  if (!region) return 0;
  Rings rings = rings_of(region);
  return grow(region, a, b, cleanup, node, &rings);
}

OTREE_NODE* otree_build(REGION* region, double a, double b, int cleanup) {
  if (!region) return nullptr;
  Rings rings = rings_of(region);
  OTREE_NODE* node = build(region, a, b, cleanup, &rings);
  rings_free(&rings);
  return node;
}

OTREE_NODE* pocket_spiral(const REGION* region, double a, double b, const PT2* start,
                          int centre_out, int cleanup) {
  if (!region || !(a >= 0.0001) || !std::isfinite(a) || !(b > 0) || !std::isfinite(b))
    return nullptr;
  REGION* copy = reg_copy(region);
  if (!copy) return nullptr;
  OTREE_NODE* root = otree_build(copy, a, b, cleanup);
  reg_free(copy);
  if (!root) return nullptr;
  if (start) start_split(root, start, a);
  otree_mark(root, 0);
  otree_link(root, a, centre_out, start);
  return root;
}

// --- linking -----------------------------------------------------------------------------------

int otree_start_at_flagged(PROFILE* loop, const PT2* pt) {
  PROF_ELEM* best = nullptr;
  double bd = HUGE_VAL;
  for (DML_NODE* n = dml_first(loop ? loop->elements : nullptr); n; n = dml_next(n)) {
    PROF_ELEM* e = elem_of(n);
    if (!(e->flags & PELEM_SIDE_B)) continue;
    if (!pt) {
      best = e;
      break;
    }
    PT2 m{};
    if (prof_elem_mid_point(e, &m) && pt2_dist(&m, pt) < bd) {
      bd = pt2_dist(&m, pt);
      best = e;
    }
  }
  if (!best) return 0;
  PROF_POS pos{};
  PT2 m{};
  if (!prof_elem_mid_position(best, &m, &pos)) return 0;
  return prof_set_start(loop, &pos);
}

void otree_start_inner_loop(PROFILE* loop, const PT2* target, int f, double a) {
  if (!loop) return;
  PROF_POS smooth{};
  PT2 smooth_pt{};
  double smooth_d = HUGE_VAL;
  if (f && target && prof_closest_flagged(loop, target, PELEM_SIDE_B, 1, &smooth, &smooth_pt) &&
      prof_is_smooth_at(&smooth)) {
    smooth_d = pt2_dist(&smooth_pt, target);
    if (smooth_d <= a && prof_set_start(loop, &smooth)) return;
  }
  PROF_ELEM* best = nullptr;
  double best_d = HUGE_VAL;
  for (DML_NODE* n = dml_first(loop->elements); n; n = dml_next(n)) {
    PROF_ELEM* e = elem_of(n);
    if (!(e->flags & PELEM_SIDE_B)) continue;
    if (!f || !target) {
      best = e;  // the last such element
      continue;
    }
    PT2 m{};
    if (prof_elem_mid_point(e, &m) && pt2_dist(&m, target) < best_d) {
      best_d = pt2_dist(&m, target);
      best = e;
    }
  }
  if (smooth_d < best_d && prof_set_start(loop, &smooth)) return;
  PROF_POS pos{};
  PT2 m{};
  if (best) {
    if (prof_elem_mid_position(best, &m, &pos)) prof_set_start(loop, &pos);
    return;
  }
  otree_start_near_prev(loop, a);
}

int otree_start_near_prev(PROFILE* loop, double a) {
  const PROFILE* prev = loop ? loop->source : nullptr;
  for (int i = 1; prev && i <= 9; ++i)
    if (start_near_prev_pass(loop, prev, a, i) == 1) return 1;
  return 0;
}

namespace {

// Links every ring tree of the node and its descendants.
void link_rings(OTREE_NODE* node, double a) {
  for (DML_NODE* n = dml_first(node->rings); n; n = dml_next(n)) {
    PT2 at{};
    if (prof_start_point(otree_first_loop(node_of(n)), &at)) otree_link_tree(node_of(n), a, &at, 1);
  }
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) link_rings(node_of(n), a);
}

}  // namespace

void otree_link(OTREE_NODE* tree, double a, int centre_out, const PT2* start) {
  if (!tree) return;
  PROFILE* p = tree->start_loop;
  if (p) {
    PT2 foot{};
    if (!start || !prof_start_at_point(p, start, 1, &foot))
      if (!prof_is_smooth_closed(p)) otree_start_at_flagged(p, start);
  } else {
    p = otree_pick_start_leaf(tree);
  }
  if (p) p->flags |= OTREE_LINKED;
  const int f = start || centre_out;
  PT2 pt{};
  const int reached = otree_link_outward(p, a, f, &pt);
  otree_link_tree(tree, a, &pt, reached);
  link_rings(tree, a);
}

// --- walking -----------------------------------------------------------------------------------

// The loop as one profile motion, or cut at its corner links: each piece runs out to its
// link point and feeds back.
void pocket_append_loop(MOT_LIST* out, const PROFILE* loop, double a, double b) {
  PROFILE* copy = prof_copy_range(loop, nullptr, nullptr);
  if (copy) append_body(out, loop, copy, a, b);
}

int pocket_walk_start_chain(OTREE_NODE* tree, double a, double b, MOT_LIST* out) {
  if (!tree || !tree->start_loop) return 1;
  for (auto* node = static_cast<OTREE_NODE*>(tree->start_loop->owner); node; node = node->parent) {
    DML_NODE* n = dml_last(node->loops);
    if (node == tree->start_loop->owner)
      while (n && prof_of(n) != tree->start_loop) n = dml_prev(n);
    for (; n; n = dml_prev(n)) {
      PROFILE* loop = prof_of(n);
      if (loop->flags & OTREE_CUT) continue;
      prof_reverse(loop);
      emit_loop(out, n, a, b, 1);
    }
  }
  return 1;
}

// Children nearest first, then the clean-up profiles nearest first.
int pocket_walk_mixed(OTREE_NODE* node, double a, double b, MOT_LIST* out) {
  std::vector<OTREE_NODE*> kids;
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) kids.push_back(node_of(n));
  walk_nearest(kids, out, [&](OTREE_NODE* k) { pocket_walk_node(k, a, b, out); });
  std::vector<PROFILE*> ups;
  for (DML_NODE* n = dml_first(node->cleanups); n; n = dml_next(n)) ups.push_back(prof_of(n));
  walk_nearest(ups, out, [&](PROFILE* k) { emit_cleanup(out, node, k, b); });
  return 1;
}

int pocket_walk_node(OTREE_NODE* node, double a, double b, MOT_LIST* out) {
  PROFILE* first = otree_first_loop(node);
  PT2 s{};
  // Down at the entry when it lies beside the first loop's start, else at that start.
  if (node->parent && first && first->owner == node && !(first->flags & OTREE_CUT) &&
      prof_start_point(first, &s))
    mot_link_to(out, pt2_dist(&node->entry, &s) <= a + g_geo_len_tol ? &node->entry : &s, nullptr, a, 0, 1);
  for (DML_NODE* n = dml_first(node->loops); n; n = dml_next(n)) {
    PROFILE* loop = prof_of(n);
    if (loop->flags & OTREE_CUT) break;
    emit_loop(out, n, a, b, 0);
  }
  if (dml_count(node->cleanups)) return pocket_walk_mixed(node, a, b, out);
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n))
    if (pocket_walk_node(node_of(n), a, b, out) <= 0) return 0;
  return 1;
}

namespace {

// Inside-out (see pocket_walk_tree). A leaf is entered with a plunge at its innermost
// loop; a node's loops after its branches with a lift to the start of its last loop (beside
// its first branch, cut), or a feed where that is within a.
void walk_inside_out(OTREE_NODE* node, double a, double b, MOT_LIST* out) {
  std::vector<OTREE_NODE*> pieces, rings;
  int branches = 0;
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) {
    if (node_of(n)->piece) {
      pieces.push_back(node_of(n));
    } else {
      walk_inside_out(node_of(n), a, b, out);
      ++branches;
    }
  }
  for (DML_NODE* n = dml_last(node->loops); n; n = dml_prev(n)) {
    PROFILE* loop = prof_of(n);
    if (loop->flags & OTREE_CUT) continue;
    prof_reverse(loop);
    PT2 s{}, last{};
    if (prof_start_point(loop, &s) && mot_list_last_pt(out, &last) && pt2_dist(&s, &last) > a + g_geo_len_tol &&
        (!branches || n == dml_last(node->loops))) {
      mot_add_retract(out, 0, &last);
      mot_add_rapid(out, 0, &last, &s);
      if (branches) mot_add_rapid_plunge(out, 0, &s);
      else mot_add_plunge(out, 0, &s);
    }
    emit_loop(out, n, a, b, 1);
    branches = 1;
  }
  for (DML_NODE* n = dml_first(node->rings); n; n = dml_next(n)) rings.push_back(node_of(n));
  walk_nearest(rings, out, [&](OTREE_NODE* k) { pocket_walk_node(k, a, b, out); });
  walk_nearest(pieces, out, [&](OTREE_NODE* k) { pocket_walk_node(k, a, b, out); });
  std::vector<PROFILE*> ups;
  for (DML_NODE* n = dml_first(node->cleanups); n; n = dml_next(n)) ups.push_back(prof_of(n));
  walk_nearest(ups, out, [&](PROFILE* k) { emit_cleanup(out, node, k, b); });
}

}  // namespace

int pocket_walk_tree(OTREE_NODE* tree, double a, double b, MOT_LIST* out) {
  if (!tree || !out) return 1;
  PROFILE* first = otree_last_loop(otree_deepest(tree));
  if (!tree->start_loop) tree->start_loop = first;
  if (tree->start_loop != first) pocket_walk_start_chain(tree, a, b, out);
  walk_inside_out(tree, a, b, out);
  return 1;
}

namespace {

// pocket_segment_inside with the elements whose boxes may meet the segment's box (by the
// margin) enumerated by each_near(box, margin, fn), and reg_inside answered by side(pt).
template <class Near, class Side>
int segment_inside(const REGION* area, const PT2* p, const PT2* q, Near&& each_near, Side&& side) {
  if (!area || !p || !q) return 0;
  const double len = pt2_dist(p, q);
  if (len <= g_geo_len_tol) return side(p) != 1;
  CURVE2* line = cv2_new_line(p, q);
  DML_LIST* hits = dml_create();
  if (!line || !hits) {
    cv2_free(line);
    dml_free_with(hits, probe_hit_free_rec);
    return 0;
  }
  // Only elements whose box meets the segment's can cross it.
  BOX2 seg{};
  box2_from_pt(&seg, p);
  box2_extend(&seg, q);
  each_near(seg, 100 * g_geo_len_tol, [&](PROF_ELEM* e) {
    if (box2_overlap_by(&e->curve->box, &seg, 100 * g_geo_len_tol)) prof_elem_probe(line, e, 1, 1, 1, hits);
  });
  // Cut at every crossing; each piece between is inside when its middle is.
  std::vector<double> t{0, 1};
  const PT2 d{(q->x - p->x) / len, (q->y - p->y) / len};
  for (DML_NODE* n = dml_first(hits); n; n = dml_next(n)) {
    const auto* h = static_cast<const PROBE_HIT*>(dml_record(n));
    if (!h || !h->isect) continue;
    const double u = ((h->isect->x - p->x) * d.x + (h->isect->y - p->y) * d.y) / len;
    if (u > 0 && u < 1) t.push_back(u);
  }
  dml_free_with(hits, probe_hit_free_rec);
  cv2_free(line);
  std::sort(t.begin(), t.end());
  for (size_t i = 1; i < t.size(); ++i) {
    if ((t[i] - t[i - 1]) * len <= g_geo_len_tol) continue;
    const double m = (t[i] + t[i - 1]) / 2;
    const PT2 c{p->x + (q->x - p->x) * m, p->y + (q->y - p->y) * m};
    if (side(&c) == 1) return 0;
  }
  return 1;
}

// The elements of an area with curves and a tree of their boxes, for many segment tests, and
// for an area of many elements a side index (the ray parity reg_inside takes, through bands
// of the elements; an outer boundary running clockwise turns the index's answer over).
struct AreaIndex {
  static constexpr int kIndexedElements = 64;
  const REGION* area;
  std::vector<PROF_ELEM*> elems;
  BoxTree tree;
  RegSideIndexPtr sides;
  bool clockwise = false;

  explicit AreaIndex(const REGION* r) : area(r) {
    std::vector<BOX2> boxes;
    for (DML_NODE* k = dml_first(area->profiles); k; k = dml_next(k))
      for (DML_NODE* n = dml_first(prof_of(k)->elements); n; n = dml_next(n))
        if (elem_of(n)->curve) {
          elems.push_back(elem_of(n));
          boxes.push_back(elem_of(n)->curve->box);
        }
    tree.build(boxes);
    if (elems.size() >= kIndexedElements && outer_of(area)) {
      sides.reset(reg_side_index_new(area));
      clockwise = prof_area(outer_of(area)) < 0;
    }
  }
  // As reg_inside: 0 inside, 1 outside, 2 on, 3 undecided.
  int inside(const PT2* pt) const {
    if (!sides) return reg_inside(area, pt);
    const int s = reg_side_index_side(sides.get(), pt);
    return clockwise && s <= 1 ? 1 - s : s;
  }
  int holds_segment(const PT2* p, const PT2* q) const {
    return segment_inside(
        area, p, q,
        [this](const BOX2& b, double m, auto&& fn) {
          // The tree's margin a little wider than the test's, which decides.
          tree.each_meeting(b, 2 * m + g_geo_len_tol, [&](int i) { fn(elems[static_cast<size_t>(i)]); });
        },
        [this](const PT2* pt) { return inside(pt); });
  }
};

}  // namespace

int pocket_segment_inside(const REGION* area, const PT2* p, const PT2* q) {
  return segment_inside(
      area, p, q,
      [area](const BOX2&, double, auto&& fn) {
        for (DML_NODE* k = dml_first(area->profiles); k; k = dml_next(k))
          for (DML_NODE* n = dml_first(prof_of(k)->elements); n; n = dml_next(n))
            if (elem_of(n)->curve) fn(elem_of(n));
      },
      [area](const PT2* pt) { return reg_inside(area, pt); });
}

namespace {

// The start tangent of the motion, when it is a profile.
int motion_start_tangent(const MOTION* m, PT2* t) {
  PT2 s{};
  return m && m->type == MOT_PROFILE &&
         prof_start_point_tangent(static_cast<const PROFILE*>(m->data), &s, t);
}

int insert_motion(MOT_LIST* out, DML_NODE* before, MOTION* m) {
  if (m && dml_insert_before(out->motions, before, m)) return 1;
  mot_free(m);
  return 0;
}

// The rapid plunge before the feed at n when it comes down at p outside area straight
// from a rapid to p; null otherwise.
DML_NODE* approach_outside(MOT_LIST* out, DML_NODE* n, const AreaIndex& area, const PT2* p) {
  DML_NODE* down = dml_prev(n);
  DML_NODE* over = dml_prev(down);
  if (!down || !over || down == dml_first(out->motions)) return nullptr;
  const auto* md = static_cast<const MOTION*>(dml_record(down));
  const auto* mo = static_cast<const MOTION*>(dml_record(over));
  if (md->type != MOT_RAPID_PLUNGE || mo->type != MOT_RAPID) return nullptr;
  const auto* at = static_cast<const MOT_POINT*>(md->data);
  const auto* line = static_cast<const MOT_LINE*>(mo->data);
  if (!at->valid || !line->has_to || pt2_dist(&at->pt, p) > g_geo_len_tol || pt2_dist(&line->to, p) > g_geo_len_tol)
    return nullptr;
  return area.inside(p) == 1 ? down : nullptr;
}

}  // namespace

void pocket_guard_feeds(MOT_LIST* out, DML_NODE* after, const REGION* area, double a) {
  if (!out || !out->motions || !area) return;
  const AreaIndex index(area);
  DML_NODE* next = nullptr;
  for (DML_NODE* n = after ? dml_next(after) : dml_first(out->motions); n; n = next) {
    next = dml_next(n);
    auto* m = static_cast<MOTION*>(dml_record(n));
    if (!m || m->type != MOT_FEED) continue;
    auto* line = static_cast<MOT_LINE*>(m->data);
    if (!line->has_from || !line->has_to) continue;
    const PT2 p = line->from, q = line->to;
    if (index.holds_segment(&p, &q)) continue;
    PT2 t{}, u{}, beside = q;
    int side_ok = 0;
    if (motion_start_tangent(next ? static_cast<MOTION*>(dml_record(next)) : nullptr, &t) &&
        pt2_unit(&t, &u))
      for (double c : {a, -a}) {
        beside = PT2{q.x + c * u.y, q.y - c * u.x};
        if (index.inside(&beside) != 1 && index.holds_segment(&beside, &q)) {
          side_ok = 1;
          break;
        }
      }
    if (!side_ok) beside = q;
    // A side approach that came down outside the area goes down beside the target instead.
    if (DML_NODE* down = approach_outside(out, n, index, &p)) {
      static_cast<MOT_POINT*>(static_cast<MOTION*>(dml_record(down))->data)->pt = beside;
      static_cast<MOT_LINE*>(static_cast<MOTION*>(dml_record(dml_prev(down)))->data)->to = beside;
    } else if (!insert_motion(out, n, mot_new_retract(&p)) ||
               !insert_motion(out, n, mot_new_rapid(&p, &beside)) ||
               !insert_motion(out, n, mot_new_rapid_plunge(&beside))) {
      return;
    }
    if (side_ok) {
      line->from = beside;
    } else {
      dml_remove_node(out->motions, n);
      mot_free(m);
    }
  }
}

void pocket_band_centres(const REGION* r, DML_LIST* p, double d, MOT_LIST* out) {
  if (!r || !p || !out || !(d > 0) || !outer_of(r)) return;
  // The bands as centre_passes finds them, on a node whose one loop stands for R's.
  OTREE_NODE* node = otree_node_new();
  PROFILE* stand_in = node ? prof_new(nullptr, nullptr) : nullptr;
  if (!stand_in || !otree_add_loop(node, stand_in)) {
    prof_free(stand_in);
    otree_node_free(node);
    return;
  }
  double lengths = -1;
  centre_passes(r, p, d, node, &lengths, 1);
  while (DML_NODE* n = dml_first(node->centres)) {
    PROFILE* path = prof_of(n);
    dml_remove_first(node->centres);
    PT2 s{}, last{};
    if (!prof_start_point(path, &s)) {
      prof_free(path);
      continue;
    }
    if (mot_list_last_pt(out, &last)) {
      mot_add_retract(out, 0, &last);
      mot_add_rapid(out, 0, &last, &s);
    }
    mot_add_plunge(out, 0, &s);
    path->source = nullptr;
    mot_add_profile(out, 0, path);
  }
  otree_node_free(node);
}

int pocket_spiral_walk(OTREE_NODE* tree, const OFFSET_PARMS* parms, MOT_LIST* out) {
  if (!parms) return 1;
  const double b = (parms->corner_cleanup & OFSP_CLEANUP_TOOL_DIST) ? parms->tool_dist : parms->stepover;
  return pocket_walk_tree(tree, parms->stepover, b, out);
}
