// Spiral pocketing: offset tree, linking and walk.
//
// pocket_spiral: copy the region -> otree_build -> start split -> clear loop flags ->
//   otree_link -> the root.
// otree_grow walks a chain of single-region steps in a loop (one offset per loop); only a
//   step that falls apart into several regions recurses, once per branch, so the depth is
//   bounded by the number of branches, not by the number of loops:
//   offset the outer boundary by -a (retry at b when nothing is left) -> drop open loops ->
//   nothing left: close in on the islands -> one region: corner links (or a tighter loop),
//   island clean-up, append the loop, go on with it -> several regions: branch clean-up and
//   one subtree per region.
// otree_link: start loop at the innermost loop of the deepest node -> outward from it every
//   loop starts at its point nearest the start of the loop inside -> every other node
//   outside-in, each loop starting nearest the end of the loop before it.
// pocket_walk_tree: the start chain (reversed loops, inside-out up to the boundary) -> the
//   node walk of the root (loops not yet cut, then children and clean-ups nearest first).
#include "machining/pocket_spiral.h"

#include <cmath>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_loop.h"
#include "geometry/prof_offset.h"
#include "geometry/prof_probe.h"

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
// previous boundary offset inward by b: the hit of the ray from the corner along the
// bisector of the turn. 0 when there is none within reach.
int corner_link_point(const PROF_ELEM* e, const PROF_ELEM* f, const PROFILE* bb, double a,
                      PT2* link) {
  PT2 p{}, t_in{}, t_out{};
  if (!prof_elem_end_point_tangent(e, &p, &t_in) || !prof_elem_start_tangent(f, &t_out))
    return 0;
  PT2 u{t_in.x - t_out.x, t_in.y - t_out.y};
  PT2 uu{};
  if (!pt2_unit(&u, &uu)) return 0;
  PT2 hit{};
  PROF_POS pos{};
  if (!prof_ray_hit(bb, &p, std::atan2(uu.y, uu.x), &hit, &pos)) return 0;
  const double d = pt2_dist(&p, &hit);
  // The corner of Bb lies at most (a - b) / sin(half turn) away; a far hit is another wall.
  if (d > 4 * a + g_geo_len_tol) return 0;
  *link = hit;
  return 1;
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
    if (!corner_link_point(e, f, bb, a, &link)) ok = 0;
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

// Pieces of R's island boundaries outside the next regions grown by b join N's clean-ups.
// An island of R that is still an island of a next region lies on that region's boundary,
// so the grown regions cover it: only islands met by the step (absorbed into a next outer
// boundary or gone) can leave pieces. Islands are copied unchanged by the step, so an equal
// box finds them.
int island_kept(const PROFILE* island, DML_LIST* next) {
  const double tol = g_geo_len_tol;
  const BOX2& a = island->box;
  for (DML_NODE* n = dml_first(next); n; n = dml_next(n))
    for (DML_NODE* k = dml_second(reg_of(n)->profiles); k; k = dml_next(k)) {
      const BOX2& b = prof_of(k)->box;
      if (std::fabs(a.xmin - b.xmin) <= tol && std::fabs(a.ymin - b.ymin) <= tol &&
          std::fabs(a.xmax - b.xmax) <= tol && std::fabs(a.ymax - b.ymax) <= tol &&
          dml_count(island->elements) == dml_count(prof_of(k)->elements))
        return 1;
    }
  return 0;
}

void island_cleanup(REGION* r, DML_LIST* next, double b, int cleanup, OTREE_NODE* node) {
  if (dml_count(r->profiles) < 2) return;
  DML_LIST* grown = nullptr;
  PROFILE* outer = outer_of(r);
  for (DML_NODE* n = dml_second(r->profiles); n; n = dml_next(n)) {
    if (island_kept(prof_of(n), next)) continue;
    if (!grown) {
      grown = dml_create();
      if (!grown) return;
      for (DML_NODE* k = dml_first(next); k; k = dml_next(k)) reg_offset(reg_of(k), b, nullptr, grown);
    }
    DML_LIST* pieces = loop_clip_regions(prof_of(n), grown, nullptr);
    if (!pieces) continue;
    while (PROFILE* piece = prof_of(dml_first(pieces))) {
      dml_remove_first(pieces);
      if (cleanup & OFSP_CLEANUP_TRIM) {
        DML_LIST* inside = loop_clip_profile(piece, outer, nullptr);
        prof_free(piece);
        for (DML_NODE* k = dml_first(inside); k; k = dml_next(k))
          if (!ensure(&node->cleanups) || !dml_append(node->cleanups, prof_of(k))) prof_free(prof_of(k));
        if (inside) dml_free(inside);
      } else if (!ensure(&node->cleanups) || !dml_append(node->cleanups, piece)) {
        prof_free(piece);
      }
    }
    dml_free(pieces);
  }
  free_regions(grown);
}

// The strip between branches: R's outer boundary shrunk by b less the next regions grown by
// b; each piece's outer boundary becomes a one-loop child of N.
void branch_cleanup(REGION* r, DML_LIST* next, double b, OTREE_NODE* node) {
  DML_LIST* grown = dml_create();
  DML_LIST* shrunk = grown ? reg_offset_outer(r, -b, nullptr, nullptr) : nullptr;
  if (shrunk) {
    for (DML_NODE* n = dml_first(next); n; n = dml_next(n)) reg_offset(reg_of(n), b, nullptr, grown);
    for (DML_NODE* n = dml_first(shrunk); n; n = dml_next(n)) {
      DML_LIST* rest = reg_subtract_islands(reg_of(n), grown, nullptr);
      for (DML_NODE* k = dml_first(rest); k; k = dml_next(k)) {
        PROFILE* loop = take_outer(reg_of(k));
        OTREE_NODE* child = loop && loop->closed ? otree_node_new() : nullptr;
        if (!child || !otree_add_loop(child, loop) || !otree_add_child(node, child)) {
          if (child && child->loops && dml_count(child->loops)) loop = nullptr;
          otree_node_free(child);
          prof_free(loop);
        }
      }
      if (rest) dml_free(rest);
    }
  }
  free_regions(shrunk);
  free_regions(grown);
}

// Drops regions whose outer loop is open.
void drop_open(DML_LIST* p) {
  for (DML_NODE* n = dml_first(p); n;) {
    DML_NODE* next = dml_next(n);
    PROFILE* o = outer_of(reg_of(n));
    if (!o || !o->closed) {
      reg_free(reg_of(n));
      dml_remove_node(p, n);
    }
    n = next;
  }
}

// Nothing is left after the step: the chain closes in on R's islands.
void close_on_islands(REGION* r, OTREE_NODE* node) {
  const int islands = dml_count(r->profiles) - 1;
  for (DML_NODE* n = dml_second(r->profiles); islands >= 1 && n; n = dml_next(n)) {
    PROFILE* c = prof_copy_range(prof_of(n), nullptr, nullptr);
    if (!c) continue;
    c->closed = prof_of(n)->closed;
    if (islands == 1) {
      if (!otree_add_loop(node, c)) prof_free(c);
      else c->source = nullptr;
      continue;
    }
    OTREE_NODE* child = otree_node_new();
    if (!child || !otree_add_loop(child, c)) {
      if (!child || !child->loops || !dml_count(child->loops)) prof_free(c);
      otree_node_free(child);
      continue;
    }
    c->source = nullptr;
    if (!ensure(&node->children) || !dml_append(node->children, child)) otree_node_free(child);
  }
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

// --- linking helpers ---------------------------------------------------------------------------

int start_nearest(PROFILE* loop, const PT2* pt, int with_ends) {
  PROF_POS pos{};
  PT2 foot{};
  if (!prof_closest(loop, pt, with_ends, &pos, &foot)) return 0;
  return prof_set_start(loop, &pos);
}

void link_node_outside_in(OTREE_NODE* node, const PT2* from, double a);

void link_children(OTREE_NODE* node, const PT2* from, double a) {
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n))
    link_node_outside_in(node_of(n), from, a);
}

// Starts the node's chain from its innermost loop not linked yet (otree_start_inner_loop
// toward target), each loop outside it at its point nearest the start of the loop inside,
// so that every step between loops is a feed of the stepover; then the children from the
// node's last loop.
void link_node_outside_in(OTREE_NODE* node, const PT2* target, double a) {
  PT2 pt = *target;
  DML_NODE* n = dml_last(node->loops);
  while (n && (prof_of(n)->flags & OTREE_LINKED)) n = dml_prev(n);
  if (n) {
    PROFILE* inner = prof_of(n);
    otree_start_inner_loop(inner, target, 1, a);
    inner->flags |= OTREE_LINKED;
    prof_start_point(inner, &pt);
    for (n = dml_prev(n); n; n = dml_prev(n)) {
      PROFILE* loop = prof_of(n);
      if (!(loop->flags & OTREE_LINKED)) start_nearest(loop, &pt, 0);
      loop->flags |= OTREE_LINKED;
      prof_start_point(loop, &pt);
    }
  }
  if (PROFILE* first = prof_of(dml_first(node->loops))) prof_start_point(first, &node->entry);
  else node->entry = pt;
  PT2 from = pt;
  if (PROFILE* last = otree_last_loop(node)) prof_start_point(last, &from);
  link_children(node, &from, a);
}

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

void emit_loop(MOT_LIST* out, PROFILE* loop, double a, double b, int side) {
  loop_link(out, loop, a, side);
  pocket_append_loop(out, loop, a, b);
  loop->flags |= OTREE_CUT;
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
  if (node->loops) dml_free_with(node->loops, prof_free_rec);
  if (node->cleanups) dml_free_with(node->cleanups, prof_free_rec);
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
  for (DML_NODE* n = dml_first(node->loops); n; n = dml_next(n)) {
    PROFILE* p = prof_of(n);
    p->flags = v ? (p->flags | v) : 0;
  }
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) otree_mark(node_of(n), v);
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
  return c;
}

int otree_node_count(const OTREE_NODE* node) {
  if (!node) return 0;
  int c = 1;
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) c += otree_node_count(node_of(n));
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
  reg_offset_outer(region, -d, nullptr, out);
  // Each try leaves nothing behind on failure; a try that gives regions ends the search.
  for (double k = 0.9 * d; std::fabs(r) > g_geo_len_tol && dml_count(out) == before && k > 0.5 * d;
       k *= 0.9)
    reg_offset_outer(region, -k, nullptr, out);
  if (dml_count(out) > before || into) return out;
  dml_free(out);
  return nullptr;
}

int otree_grow(REGION* region, double a, double b, int cleanup, OTREE_NODE* node) {
  REGION* r = region;  // the current step's region; owned here once it is not the caller's
  int result = 1;
  for (;;) {
    DML_LIST* p = reg_offset_outer(r, -a, nullptr, nullptr);
    if (p && dml_count(p) == 0 && std::fabs(b) > g_geo_len_tol && a > b)
      otree_shrink_retry(r, 0, b, p);
    if (!p) break;
    drop_open(p);
    int d = 0;
    if (cleanup)
      for (DML_NODE* n = dml_first(p); n && !d; n = dml_next(n)) d = loop_needs_cleanup(outer_of(reg_of(n)), a, b);
    if (dml_count(p) == 0) {
      close_on_islands(r, node);
      free_regions(p);
      break;
    }
    if (dml_count(p) == 1 && d && !otree_corner_links(outer_of(reg_of(dml_first(p))), outer_of(r), a, b)) {
      free_regions(p);
      p = otree_shrink_retry(r, a, b, nullptr);
      if (!p) break;
      drop_open(p);
      if (dml_count(p) == 0) {
        free_regions(p);
        break;
      }
    }
    if (dml_count(p) == 1) {
      REGION* s = reg_of(dml_first(p));
      dml_free(p);
      if (cleanup) {
        DML_LIST one{};
        dml_append(&one, s);
        island_cleanup(r, &one, b, cleanup, node);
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
      continue;
    }
    if (cleanup) {
      branch_cleanup(r, p, b, node);
      island_cleanup(r, p, b, cleanup, node);
    }
    for (DML_NODE* n = dml_first(p); n; n = dml_next(n)) {
      OTREE_NODE* child = result ? otree_build(reg_of(n), a, b, cleanup) : nullptr;
      if (!child || !otree_add_child(node, child)) {
        otree_node_free(child);
        result = 0;
      }
    }
    free_regions(p);
    break;
  }
  if (r != region) {
    dml_remove_first(r->profiles);
    reg_free(r);
  }
  return result;
}

OTREE_NODE* otree_build(REGION* region, double a, double b, int cleanup) {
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
  const int ok = otree_grow(work, a, b, cleanup, node);
  reg_free(work);
  if (!ok) {
    otree_node_free(node);
    return nullptr;
  }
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
  if (best && prof_elem_mid_position(best, &m, &pos)) prof_set_start(loop, &pos);
}

void otree_link(OTREE_NODE* tree, double a, int centre_out, const PT2* start) {
  if (!tree) return;
  PROFILE* p = tree->start_loop;
  if (p) {
    PT2 foot{};
    if (!start || !prof_start_at_point(p, start, 1, &foot))
      if (!prof_is_smooth_closed(p)) otree_start_at_flagged(p, start);
  } else if (centre_out) {
    p = otree_last_loop(otree_deepest(tree));
    if (p) otree_start_at_flagged(p, nullptr);
  }
  PT2 pt{};
  if (p && (centre_out || start)) {
    // Outward from the start loop: each loop starts nearest the start of the one inside it.
    p->flags |= OTREE_LINKED;
    PROFILE* l = p;
    prof_start_point(l, &pt);
    while (PROFILE* prev = l->source) {
      start_nearest(prev, &pt, 1);
      prev->flags |= OTREE_LINKED;
      auto* ln = static_cast<OTREE_NODE*>(l->owner);
      if (ln && ln != prev->owner) prof_start_point(prev, &ln->entry);
      prof_start_point(prev, &pt);
      l = prev;
    }
  } else if (!otree_start_point(tree, &pt)) {
    prof_start_point(otree_first_loop(tree), &pt);
  }
  link_node_outside_in(tree, &pt, a);
}

// --- walking -----------------------------------------------------------------------------------

// The loop as one profile motion, or cut at its corner links: each piece runs out to its
// link point and feeds back.
void pocket_append_loop(MOT_LIST* out, const PROFILE* loop, double a, double b) {
  PROFILE* copy = prof_copy_range(loop, nullptr, nullptr);
  if (!copy) return;
  int has_link = 0;
  for (DML_NODE* n = dml_first(copy->elements); n; n = dml_next(n))
    if (elem_of(n)->join_class == JOIN_LINK) has_link = 1;
  if (a - g_geo_len_tol <= b || !loop->source || !has_link) {
    mot_add_profile(out, 0, copy);
    return;
  }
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
    add_line_elem(piece, &end, &link);
    prof_update_box(piece);
    mot_add_profile(out, 0, piece);
    if (pt2_dist(&end, &link) > g_geo_len_tol) mot_add_feed(out, 0, &link, &end);
  }
  prof_free(copy);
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
      emit_loop(out, loop, a, b, 1);
    }
  }
  return 1;
}

// Children nearest first, then the clean-up profiles nearest first.
int pocket_walk_mixed(OTREE_NODE* node, double a, double b, MOT_LIST* out) {
  std::vector<OTREE_NODE*> kids;
  for (DML_NODE* n = dml_first(node->children); n; n = dml_next(n)) kids.push_back(node_of(n));
  while (!kids.empty()) {
    PT2 last{};
    size_t best = 0;
    if (mot_list_last_pt(out, &last)) {
      double bd = HUGE_VAL;
      for (size_t i = 0; i < kids.size(); ++i) {
        const double d = pt2_dist(&kids[i]->entry, &last);
        if (d < bd) {
          bd = d;
          best = i;
        }
      }
    }
    OTREE_NODE* k = kids[best];
    kids.erase(kids.begin() + static_cast<long>(best));
    pocket_walk_node(k, a, b, out);
  }
  std::vector<PROFILE*> ups;
  for (DML_NODE* n = dml_first(node->cleanups); n; n = dml_next(n)) ups.push_back(prof_of(n));
  while (!ups.empty()) {
    PT2 last{};
    size_t best = 0;
    if (mot_list_last_pt(out, &last)) {
      double bd = HUGE_VAL;
      for (size_t i = 0; i < ups.size(); ++i) {
        PT2 s{};
        if (prof_start_point(ups[i], &s) && pt2_dist(&s, &last) < bd) {
          bd = pt2_dist(&s, &last);
          best = i;
        }
      }
    }
    emit_cleanup(out, node, ups[best], b);
    ups.erase(ups.begin() + static_cast<long>(best));
  }
  return 1;
}

int pocket_walk_node(OTREE_NODE* node, double a, double b, MOT_LIST* out) {
  PROFILE* first = otree_first_loop(node);
  if (node->parent && first && first->owner == node && !(first->flags & OTREE_CUT))
    mot_link_to(out, &node->entry, nullptr, a, 0, 1);
  for (DML_NODE* n = dml_first(node->loops); n; n = dml_next(n)) {
    PROFILE* loop = prof_of(n);
    if (loop->flags & OTREE_CUT) break;
    emit_loop(out, loop, a, b, 0);
  }
  return pocket_walk_mixed(node, a, b, out);
}

int pocket_walk_tree(OTREE_NODE* tree, double a, double b, MOT_LIST* out) {
  if (!tree || !out) return 1;
  pocket_walk_start_chain(tree, a, b, out);
  return pocket_walk_node(tree, a, b, out);
}

int pocket_spiral_walk(OTREE_NODE* tree, const OFFSET_PARMS* parms, MOT_LIST* out) {
  if (!parms) return 1;
  const double b = (parms->corner_cleanup & OFSP_CLEANUP_TOOL_DIST) ? parms->tool_dist : parms->stepover;
  return pocket_walk_tree(tree, parms->stepover, b, out);
}
