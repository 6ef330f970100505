// Zigzag and transverse pocketing.
//
// pocket_zigzag / pocket_transverse: check the stepover -> copy the region turned by -angle
// about the centre of its outer box -> cells (cell_split_regions; of its parts where touches
// part it, part_cells) -> pair the cut edges -> one spacing for all cells (a stepover within
// the tool distance) -> walk the cells in order (first cell by the start point, then cells
// whose bottom is not open (open_ends), neighbours across cut edges first, then the
// nearest), each cell hatched (pocket_cell_hits) and cut by its strategy's passes, legs and
// spurs from the element that starts at its entry pass end (a sliver cell whose pass is lost
// there: its boundary) -> (a walk that failed in a region touches part: again on the parts'
// cells) -> zigzag with a stepover above the tool distance, or a cell side between two
// passes beyond it (sides_beyond): the region's boundary loops -> paths turned back ->
// zigzag joins paths whose ends meet (pocket_join_pieces).
// pocket_zigzag_walk / pocket_transverse_walk: the start set up in the cells (scan_walk) ->
// each cell cut by the choices its marks give (pocket_zigzag_cell, pocket_transverse_cell)
// -> the next cell by the edge reached, the nearest marked element, or any cell not done.
#include "machining/scan_pocket.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "geometry/prof_analysis.h"
#include "geometry/prof_loop.h"
#include "geometry/prof_offset.h"
#include "geometry/prof_probe.h"
#include "machining/cell.h"
#include "machining/scan_walk.h"

namespace {

constexpr int kCutEdge = CELL_UPPER_EDGE | CELL_LOWER_EDGE | 0x200;
constexpr int kCellBits = CELL_UPPER_EDGE | CELL_LOWER_EDGE | CELL_CUT_BUILDING;
// Passes spaced to land on both a cell's entry and its exit are no closer than the stepover
// divided by this.
constexpr double kMinExactFraction = 4;

PROF_ELEM* elem_of(const DML_NODE* n) {
  return static_cast<PROF_ELEM*>(n->record);
}
PROFILE* prof_of(const DML_NODE* n) {
  return static_cast<PROFILE*>(n->record);
}

bool near_pt(const PT2& a, const PT2& b) {
  return std::fabs(a.x - b.x) <= g_geo_len_tol && std::fabs(a.y - b.y) <= g_geo_len_tol;
}

int cut_pass(const HATCH_HITS* h, int from, int to, DML_LIST* paths);
int leg(PROF_ELEM* a, const CURVE_PARM* ta, PROF_ELEM* b, const CURVE_PARM* tb, int forward,
        DML_LIST* paths);
int hit_leg(const HATCH_HITS* h, int i, int j, int forward, DML_LIST* paths);
void end_with_link(DML_LIST* paths);
bool stretch_beyond(const HATCH_HITS* h, int k, int a, int b, double d);

// One pass of a cell: its left (a) and right (b) hit.
struct Pass {
  PROF_ELEM* e[2];
  CURVE_PARM t[2];
  PT2 p[2];
};

bool passes_of(const HATCH_HITS* h, std::vector<Pass>* out) {
  for (int k = 0; k + 1 < h->n; k += 2) {
    Pass ps;
    for (int i = 0; i < 2; ++i) {
      ps.e[i] = h->elems[k + i];
      ps.t[i] = h->parms[k + i];
      if (!prof_elem_point(ps.e[i], &ps.t[i], &ps.p[i])) return false;
    }
    if (ps.p[0].x > ps.p[1].x) {
      std::swap(ps.e[0], ps.e[1]);
      std::swap(ps.t[0], ps.t[1]);
      std::swap(ps.p[0], ps.p[1]);
    }
    out->push_back(ps);
  }
  return true;
}

// A line from a to b with the given element flags (none when a and b coincide).
int add_segment(DML_LIST* paths, const PT2& a, const PT2& b, int flags) {
  if (near_pt(a, b)) return 1;
  CURVE2* c = cv2_new_line(&a, &b);
  PROF_ELEM* e = c ? prof_elem_new(nullptr, c, 1) : nullptr;
  if (!e) {
    if (c) cv2_free(c);
    return 0;
  }
  e->flags = flags;
  return pocket_path_add(paths, e);
}

// A pass from a to b.
int add_line(DML_LIST* paths, const PT2& a, const PT2& b) { return add_segment(paths, a, b, SCAN_PASS); }

// The whole boundary of a cell from its point nearest to pt round to it.
int move_round(PROFILE* cell, const PT2* pt, DML_LIST* paths) {
  PROF_POS pos{prof_first(cell), {0, 0}};
  PT2 foot;
  if (!pos.element) return 1;
  if (!pt || !prof_closest(cell, pt, 1, &pos, &foot)) prof_elem_start_parm(pos.element, &pos.parm);
  PROF_ELEM* prev = prof_prev(pos.element);
  return pocket_boundary_move(pos.element, &pos.parm, prev ? prev : pos.element, nullptr, 1, 0,
                              paths) &&
         pocket_boundary_move(pos.element, nullptr, pos.element, &pos.parm, 1, 0, paths);
}

int path_end(const DML_LIST* paths, PT2* out) {
  return paths->last && prof_end_point(prof_of(paths->last), out);
}

// Both stretches of the boundary between two positions into way (forward from the first to
// the second, and from the second to the first); the index of the shorter, or -1 when memory
// runs out. The caller frees the lists.
int shorter_way(PROF_ELEM* e1, const CURVE_PARM* t1, PROF_ELEM* e2, const CURVE_PARM* t2,
                DML_LIST* way[2]) {
  double len[2] = {0, 0};
  if (!way[0] || !way[1] || !prof_extract(e1, t1, e2, t2, 0, way[0]) ||
      !prof_extract(e2, t2, e1, t1, 0, way[1]))
    return -1;
  for (int i = 0; i < 2; ++i)
    for (DML_NODE* n = way[i]->first; n; n = n->next)
      len[i] += prof_elem_length(elem_of(n), nullptr, nullptr);
  return len[1] < len[0] ? 1 : 0;
}

// Appends the shorter of the two stretches of the boundary between two positions.
int link_along(PROF_ELEM* e1, const CURVE_PARM* t1, PROF_ELEM* e2, const CURVE_PARM* t2,
               DML_LIST* paths) {
  DML_LIST* way[2] = {dml_create(), dml_create()};
  const int pick = shorter_way(e1, t1, e2, t2, way);
  int ok = pick >= 0;
  if (ok) {
    if (pick == 1) prof_elem_list_reverse(way[1]);
    while (ok && way[pick]->first) {
      PROF_ELEM* e = elem_of(way[pick]->first);
      dml_remove_first(way[pick]);
      e->profile = nullptr;
      e->partner = nullptr;
      e->flags &= ~(SCAN_LINK | SCAN_PASS);
      ok = pocket_path_add(paths, e);
    }
  }
  for (DML_LIST* w : way)
    if (w) dml_free_with(w, prof_elem_free_rec);
  return ok;
}

// Nearest crossing of the cell's boundary to the left of pt on the horizontal through it.
bool ray_left(PROFILE* cell, const PT2& pt, HATCH_HIT* out) {
  HATCH_LINE line;
  for (DML_NODE* n = cell->elements ? cell->elements->first : nullptr; n; n = n->next)
    if (elem_of(n)->curve) hatch_curve(elem_of(n)->curve, &pt, 1.0, 1.0, 0.0, elem_of(n), &line, 1);
  const HATCH_HIT* best = nullptr;
  for (const HATCH_HIT& h : line)
    if (h.pt.x < pt.x - g_geo_len_tol && (!best || h.pt.x > best->pt.x)) best = &h;
  if (best) *out = *best;
  return best != nullptr;
}

// Begins the cut at a start point inside the cell (or on its boundary): across to the left
// wall on the horizontal through it, then along the boundary to the bottom pass's left end.
int enter_at(PROFILE* cell, const PT2& start, const Pass& first, DML_LIST* paths) {
  PROF_POS pos;
  PT2 foot;
  if (prof_inside(cell, &start) == SIDE_ON && prof_closest(cell, &start, 1, &pos, &foot))
    return link_along(pos.element, &pos.parm, first.e[0], &first.t[0], paths);
  HATCH_HIT hit;
  if (!ray_left(cell, start, &hit)) return 1;
  PT2 on;
  if (!prof_elem_point(hit.elem, &hit.parm, &on)) return 1;
  CURVE2* c = near_pt(start, on) ? nullptr : cv2_new_line(&start, &on);
  if (c) {
    PROF_ELEM* e = prof_elem_new(nullptr, c, 1);
    if (!e) {
      cv2_free(c);
      return 0;
    }
    if (!pocket_path_add(paths, e)) return 0;
  }
  return link_along(hit.elem, &hit.parm, first.e[0], &first.t[0], paths);
}

// From cur, when it lies on the cell's boundary within a stepover s of the pass's height,
// along the boundary to a pass end: the cell is entered from its neighbour without a lift.
// Farther away that way runs along the cell's side beside its uncut passes, a slot: the
// next path then begins at the pass end, reached with a lift.
int link_in(PROFILE* cell, const PT2* cur, const Pass& to, int side, double s, DML_LIST* paths) {
  PROF_POS pos;
  PT2 foot;
  if (!cur || std::fabs(cur->y - to.p[side].y) > s + g_geo_len_tol ||
      !prof_closest(cell, cur, 1, &pos, &foot) || pt2_dist(cur, &foot) > g_geo_len_tol)
    return 1;
  return link_along(pos.element, &pos.parm, to.e[side], &to.t[side], paths);
}

// The hatch passes of one cell at spacing s through ref (null: the middle of its box); false
// when the cell could not be hatched.
bool cell_passes(PROFILE* cell, double s, const PT2* ref, std::vector<Pass>* ps) {
  int dir = 1, exact = 0;
  HATCH_HITS* h = pocket_cell_hits(cell, nullptr, nullptr, s, -1, &dir, &exact, ref);
  if (!h) return false;
  bool good = passes_of(h, ps);
  hatch_hits_free(h);
  return good;
}

// The element of the cell that starts at pt (on its boundary), splitting one there. A foot
// within the parameter tolerance of a vertex is not split off, and on a long element that
// can be farther from the vertex than the length tolerance: the element that starts nearest
// to the foot is the one.
PROF_ELEM* element_from(PROFILE* cell, const PT2& pt) {
  PT2 foot, s;
  if (!prof_split_at_point(cell, &pt, &foot)) return nullptr;
  PROF_ELEM* best = nullptr;
  double best_d = std::numeric_limits<double>::infinity();
  for (DML_NODE* n = cell->elements ? cell->elements->first : nullptr; n; n = n->next)
    if (prof_elem_start(elem_of(n), &s) && pt2_dist(&s, &foot) < best_d)
      best_d = pt2_dist(&s, &foot), best = elem_of(n);
  return best;
}

// A copy of the cell whose entry element starts at a pass end, with its hits (the lines do
// not move: the box is the same); dir 1 passes from the bottom up, 0 from the top down. The
// cell itself stays whole for the moves that leave it. Null when memory runs out.
struct EntryCell {
  PROFILE* copy = nullptr;
  PROF_ELEM* entry = nullptr;
  HATCH_HITS* hits = nullptr;
  ~EntryCell() {
    hatch_hits_free(hits);
    if (copy) prof_free(copy);
  }
};

bool entry_cell(const PROFILE* cell, double s, const PT2* ref, int dir, const PT2& at, int passes,
                EntryCell* ec) {
  ec->copy = prof_copy_range(cell, nullptr, nullptr);
  if (!ec->copy) return false;
  prof_update_closed(ec->copy);
  prof_update_box(ec->copy);
  ec->entry = element_from(ec->copy, at);
  int exact = 0;
  if (ec->entry) ec->hits = pocket_cell_hits(ec->copy, nullptr, nullptr, s, -1, &dir, &exact, ref);
  return ec->hits && ec->hits->n == 2 * passes;
}

// A cell whose passes are lost when it is split at the entry: a sliver no higher than the
// stepover (left beside an extreme by the decomposition) is cleared by its boundary, run
// from where the path stands; any other cell fails (*ok 0).
int thin_cell(PROFILE* cell, double s, DML_LIST* paths, int* ok) {
  prof_update_box(cell);
  if (!(cell->box.ymax - cell->box.ymin <= s)) return *ok = 0, 1;
  PT2 at;
  const bool have = path_end(paths, &at);
  return move_round(cell, have ? &at : nullptr, paths);
}

// Which ends of the cell lie against a cell not yet cut (a cut edge whose partner is in one):
// the bottom (bit 1), the top (bit 2); against a cell cut: bit 4, bit 8. An open end is not
// closed along the boundary, which would take the neighbour's side in full: the neighbour's
// passes, of the same spacing, clear it. A cell's passes begin at an end that is not open,
// beside cut material rather than at a wall, whose move along it would go first.
int open_ends(const SCAN_WALK& w, const PROFILE* cell) {
  int open = 0;
  if (!w.open_ends) return 0;
  for (DML_NODE* n = cell->elements ? cell->elements->first : nullptr; n; n = n->next) {
    const PROF_ELEM* e = elem_of(n);
    if (!e->partner || !e->partner->profile) continue;
    const int done = (e->partner->profile->flags & WALK_DONE) ? 4 : 1;
    if (e->flags & CELL_LOWER_EDGE) open |= done;
    if (e->flags & CELL_UPPER_EDGE) open |= 2 * done;
  }
  return open;
}

// Where the pass of hit to ends farther out than the pass of hit from beside it (one side,
// neighbouring passes), by more than the stepover along the passes, the wall between them
// out and back: ahead of a pass that would take what lies beyond the other's end at once,
// or after one that leaves it for the next. forward: the way from from to to. back: after
// both passes, when the wall between them (a corner) also lies beyond half the stepover from
// both.
int spur(const HATCH_HITS* h, int from, int to, int forward, const SCAN_WALK& w, bool back,
         DML_LIST* paths) {
  if (!w.open_ends) return 1;
  const double s = w.s;
  const int other = to % 2 ? to - 1 : to + 1;
  const double out = h->pts[to].x > h->pts[other].x ? 1 : -1;
  if (!((h->pts[to].x - h->pts[from].x) * out > s) &&
      !(back && stretch_beyond(h, std::min(from, to) / 2, from, to, s / 2)))
    return 1;
  return hit_leg(h, from, to, forward, paths) && hit_leg(h, to, from, !forward, paths);
}

// Whether the cell's bottom (its top when not up) is a cut edge shared with another cell.
bool cut_edge_end(const PROFILE* cell, bool up) {
  for (DML_NODE* n = cell->elements ? cell->elements->first : nullptr; n; n = n->next)
    if (elem_of(n)->partner && (elem_of(n)->flags & (up ? CELL_LOWER_EDGE : CELL_UPPER_EDGE)))
      return true;
  return false;
}

// Whether the boundary between the first pass's end x (0 left, 1 right) and the cell's end
// beyond it (its bottom, or its top when not up) reaches back past that end, as an island's
// side running down to where it touches the wall does: the wall's move from there would
// begin under the cut made at the entry and take a strip beside it, not a slot.
bool end_reaches_back(PROFILE* cell, const Pass& first, int x, bool up, double s) {
  prof_update_box(cell);
  const double y = first.p[0].y, dy = up ? y - cell->box.ymin : cell->box.ymax - y;
  if (!(dy > g_geo_len_tol)) return false;
  const double step = std::min(dy / 2, s / 4);
  const PT2 at{first.p[0].x, up ? y - step : y + step};
  HATCH_LINE line;
  for (DML_NODE* n = cell->elements ? cell->elements->first : nullptr; n; n = n->next)
    if (elem_of(n)->curve) hatch_curve(elem_of(n)->curve, &at, 1.0, 1.0, 0.0, elem_of(n), &line, 1);
  if (line.size() < 2) return false;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const HATCH_HIT& h : line) lo = std::min(lo, h.pt.x), hi = std::max(hi, h.pt.x);
  return (x == 0 ? first.p[0].x - lo : hi - first.p[1].x) > g_geo_len_tol;
}

// Where the boundary reaches back under both ends of the first pass (the cell between two
// islands side by side on the wall), every move from a pass end round that end would begin
// under the cut there. The end's move is cut from its point beyond the pass's middle instead:
// out to the end of hit a and back, then on to the end of hit b (a and b the first pass's
// hits, the end running forward from hit 0 to hit 1). The move begins a new path there.
int end_from_middle(PROFILE* copy, const HATCH_HITS* h, int a, int b, bool up, DML_LIST* paths) {
  prof_update_box(copy);
  const PT2 probe{(h->pts[0].x + h->pts[1].x) / 2, up ? copy->box.ymin : copy->box.ymax};
  PROF_POS pos;
  PT2 foot;
  if (!prof_closest(copy, &probe, 1, &pos, &foot)) return 0;
  const int fwd = a < b;
  return leg(pos.element, &pos.parm, h->elems[a], &h->parms[a], !fwd, paths) &&
         leg(h->elems[a], &h->parms[a], pos.element, &pos.parm, fwd, paths) &&
         leg(pos.element, &pos.parm, h->elems[b], &h->parms[b], fwd, paths);
}

// Zigzag through one cell, entered at the pass end nearest to cur: the first end closed along
// the boundary, the passes back and forth, the last end closed; an open end (open_ends) is
// not closed, its pass begins or ends the cell.
int zigzag_cell(PROFILE* cell, const SCAN_WALK& w, const PT2* cur, const PT2* enter,
                DML_LIST* paths, int* ok) {
  const double s = w.s;
  const PT2* ref = w.ref;
  std::vector<Pass> ps;
  if (!cell_passes(cell, s, ref, &ps)) return *ok = 0, 1;
  if (ps.empty()) return move_round(cell, cur, paths);
  const int m = static_cast<int>(ps.size());
  // Start: at the bottom unless it is open, at the top unless that is open too, else (or
  // with no end left open) at the end nearest to cur; on the side nearest to cur (bottom
  // left without one).
  const int ends = open_ends(w, cell), open = ends & 3;
  // A wall below and cut material above: from the top down, the wall's move last.
  bool up = open != 1 && !(open == 0 && (ends & 8) && !(ends & 4));
  int x = 0;
  if (enter) {
    up = true;
    if (!enter_at(cell, *enter, ps[0], paths)) return 0;
  } else if (cur) {
    double best = std::numeric_limits<double>::infinity();
    for (int end = 0; end < 2; ++end)
      for (int side = 0; side < 2; ++side) {
        if (w.open_ends && open != 3 && (end ? up : !up)) continue;
        double d = pt2_dist(cur, &ps[end ? m - 1 : 0].p[side]);
        if (d < best) best = d, up = end == 0, x = side;
      }
  }
  const Pass& first = ps[up ? 0 : m - 1];
  const bool open_first = open & (up ? 1 : 2), open_last = open & (up ? 2 : 1);
  // Where the boundary beyond the entry end reaches back past it and beyond the other end
  // does not, the cell is entered at the other end: the first pass goes first and the end's
  // move comes round to the entry after it, beginning beside the pass's cut.
  // Where both reach back the end's move is cut from its middle (end_from_middle).
  const bool wall_first = !enter && !open_first && m > 1 && !cut_edge_end(cell, up) &&
                          end_reaches_back(cell, first, x, up, s);
  const bool middle = wall_first && end_reaches_back(cell, first, 1 - x, up, s);
  bool pass_first = wall_first && !middle;
  if (pass_first) x = 1 - x;
  if (!enter && !middle && !link_in(cell, cur, first, x, s, paths)) return 0;
  EntryCell ec;
  if (!entry_cell(cell, s, ref, up ? 1 : 0, first.p[x], m, &ec))
    return thin_cell(cell, s, paths, ok);
  // Pass side: the entry end is hit 0 (c 0) or hit 1 (c 1) of the first pass.
  const int c = up ? x : 1 - x;
  const HATCH_HITS* h = ec.hits;
  // Without the first end's move the first pass leaves from the entry end.
  int flag = open_first ? 1 - c : c;
  pass_first = pass_first && !pocket_is_cut_edge(ec.entry);
  int good;
  if (pass_first) {
    flag = 1 - c;
    good = cut_pass(h, c, 1 - c, paths) && spur(h, 1 - c, 3 - c, (1 - c) % 2, w, false, paths) &&
           hit_leg(h, 1 - c, c, c, paths) && hit_leg(h, c, c + 2, c % 2, paths);
  } else if (middle) {
    good = end_from_middle(ec.copy, h, c, 1 - c, up, paths);
  } else {
    good = open_first || pocket_zigzag_first(ec.entry, c, h, paths);
  }
  // Pass k from hit 2k + flag to the other; the sides run only between every other pair of
  // passes, so the wall beside the pass's start and beside its end may need a spur. On the
  // side of hit a (even), a move toward the next pass runs backward along the cell.
  for (int k = pass_first ? 1 : 0; good && k < m; ++k) {
    flag = k + 1 < m ? 1 - flag : flag;
    const int from = k + 1 < m ? 2 * k + flag : 2 * k + 1 - flag, to = from ^ 1;
    good = (k + 1 >= m || spur(h, from, from + 2, from % 2, w, false, paths)) &&
           cut_pass(h, from, to, paths) &&
           (k == 0 || spur(h, to, to - 2, 1 - to % 2, w, true, paths));
    if (good && k + 1 < m) good = hit_leg(h, to, to + 2, to % 2, paths);
  }
  if (good && !open_last) {
    // The end beyond the last pass, from where it ended round to its other end.
    const int to = 2 * m - 2 + flag;
    good = hit_leg(h, to, to ^ 1, to % 2, paths);
    end_with_link(paths);
  }
  return good;
}

// Transverse through one cell: every pass toward -x, from the bottom up, each strip a loop of
// its own; an open end (open_ends) is not closed: the bottom pass is then reached at its
// right end.
int transverse_cell(PROFILE* cell, const SCAN_WALK& w, const PT2* cur, const PT2* enter,
                    DML_LIST* paths, int* ok) {
  const double s = w.s;
  const PT2* ref = w.ref;
  std::vector<Pass> ps;
  if (!cell_passes(cell, s, ref, &ps)) return *ok = 0, 1;
  if (ps.empty()) return move_round(cell, cur, paths);
  const int m = static_cast<int>(ps.size());
  const int open = open_ends(w, cell) & 3;
  // Where the boundary under the bottom pass's left end reaches back past it, the pass is
  // entered at its right end and the bottom's move comes round to it after the pass.
  // Where it reaches back under both, the bottom's move is cut from its middle.
  const bool wall_first = !enter && !cut_edge_end(cell, true) &&
                          end_reaches_back(cell, ps[0], 0, true, s);
  const bool middle = wall_first && end_reaches_back(cell, ps[0], 1, true, s);
  const bool pass_first = wall_first && !middle;
  const int side = (open & 1) || pass_first ? 1 : 0;
  if (enter ? !enter_at(cell, *enter, ps[0], paths)
            : !middle && !link_in(cell, cur, ps[0], side, s, paths))
    return 0;
  EntryCell ec;
  if (!entry_cell(cell, s, ref, 1, ps[0].p[0], m, &ec)) return thin_cell(cell, s, paths, ok);
  const HATCH_HITS* h = ec.hits;
  int good = middle ? end_from_middle(ec.copy, h, 0, 1, true, paths) && cut_pass(h, 1, 0, paths)
             : side ? cut_pass(h, 1, 0, paths)
                    : pocket_transverse_first(ec.entry, h, paths);
  if (good && m > 1) good = spur(h, 0, 2, 0, w, false, paths);
  if (good && pass_first) good = hit_leg(h, 0, 1, 1, paths);
  // Strip k with the wall beyond pass k's left end cut before pass k + 1 reaches it.
  for (int k = 1; good && k < m; ++k)
    good = hit_leg(h, 2 * k - 1, 2 * k + 1, 1, paths) && cut_pass(h, 2 * k + 1, 2 * k, paths) &&
           (k + 1 >= m || spur(h, 2 * k, 2 * k + 2, 0, w, false, paths)) &&
           hit_leg(h, 2 * k, 2 * k - 2, 1, paths);
  return good && ((open & 2) || pocket_transverse_last(ec.entry, nullptr, 0, h, paths));
}

bool shares_edge(const PROFILE* a, const PROFILE* b) {
  for (DML_NODE* n = a->elements ? a->elements->first : nullptr; n; n = n->next)
    if (elem_of(n)->partner && elem_of(n)->partner->profile == b) return true;
  return false;
}

// Whether the horizontal through pt crosses the cell exactly twice, on either side of pt:
// a test that also holds in cells with thin slivers, where a parity test can fail.
bool cell_holds(PROFILE* cell, const PT2& pt) {
  HATCH_LINE line;
  for (DML_NODE* n = cell->elements ? cell->elements->first : nullptr; n; n = n->next)
    if (elem_of(n)->curve) hatch_curve(elem_of(n)->curve, &pt, 1.0, 1.0, 0.0, elem_of(n), &line, 1);
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  std::vector<double> xs;
  for (const HATCH_HIT& h : line) {
    bool dup = false;
    for (double x : xs) dup |= std::fabs(x - h.pt.x) <= g_geo_len_tol;
    if (!dup) xs.push_back(h.pt.x);
  }
  if (xs.size() != 2) return false;
  lo = std::min(xs[0], xs[1]);
  hi = std::max(xs[0], xs[1]);
  return lo - g_geo_len_tol <= pt.x && pt.x <= hi + g_geo_len_tol;
}

// 0 for a cell holding pt, else the distance from pt to its boundary.
double cell_dist(PROFILE* cell, const PT2& pt) {
  if (cell_holds(cell, pt)) return 0;
  PROF_POS pos;
  PT2 foot;
  if (!prof_closest(cell, &pt, 1, &pos, &foot)) return std::numeric_limits<double>::infinity();
  double d = pt2_dist(&pt, &foot);
  return d <= g_geo_len_tol ? 0 : d;
}

// From cur on the cell just cut, along its boundary to the nearer end of an edge it shares
// with next; with ends left open only when that end lies within a stepover s of cur's height
// (farther the way runs beside the cell's open end, not yet cut). cur becomes that point.
int link_out(PROFILE* done_cell, const PROFILE* next, double s, PT2* cur, DML_LIST* paths) {
  PROF_POS pos;
  PT2 foot;
  if (!prof_closest(done_cell, cur, 1, &pos, &foot) || pt2_dist(cur, &foot) > g_geo_len_tol)
    return 1;
  PROF_ELEM* best = nullptr;
  CURVE_PARM bt{0, 0};
  PT2 bp{0, 0};
  double bd = std::numeric_limits<double>::infinity();
  for (DML_NODE* n = done_cell->elements ? done_cell->elements->first : nullptr; n; n = n->next) {
    PROF_ELEM* e = elem_of(n);
    if (!e->partner || e->partner->profile != next) continue;
    for (int end = 0; end < 2; ++end) {
      CURVE_PARM t;
      PT2 p;
      if (!(end ? prof_elem_end_parm(e, &t) : prof_elem_start_parm(e, &t)) ||
          !prof_elem_point(e, &t, &p))
        continue;
      double d = pt2_dist(cur, &p);
      if (d < bd) bd = d, best = e, bt = t, bp = p;
    }
  }
  if (!best || std::fabs(bp.y - cur->y) > s + g_geo_len_tol) return 1;
  if (!link_along(pos.element, &pos.parm, best, &bt, paths)) return 0;
  *cur = bp;
  return 1;
}

using CellFn = int (*)(PROFILE*, const SCAN_WALK&, const PT2*, const PT2*, DML_LIST*, int*);

// Clears the cell of e by fn and finds the element the next cell is entered by: the partner
// of a shared cut edge into the nearest neighbour not yet done (reached along the cell's
// boundary), else the element nearest to the current point among the cells not done.
PROF_ELEM* walk_cell(SCAN_WALK* w, PROF_ELEM* e, CellFn fn) {
  if (!w || !e || !e->profile || !w->ok) return nullptr;
  PROFILE* cell = e->profile;
  cell->flags |= WALK_DONE;
  const PT2* cur = w->have_cur ? &w->cur : nullptr;
  const PT2* enter = w->have_enter ? &w->enter : nullptr;
  w->have_enter = 0;
  int ok = 1;
  if (!fn(cell, *w, cur, enter, w->paths, &ok)) return w->ok = 0, nullptr;
  if (!ok) return w->status = SCAN_FAILED, nullptr;
  w->have_cur = path_end(w->paths, &w->cur);
  // Next: a cell whose bottom is not open (its passes begin beside cut material or a wall),
  // a neighbour first, the nearest of its kind.
  PROFILE* next = nullptr;
  double best = std::numeric_limits<double>::infinity();
  int rank = 4;
  for (DML_NODE* n = w->cells->first; n; n = n->next) {
    PROFILE* c = prof_of(n);
    if (c->flags & WALK_DONE) continue;
    const int open = open_ends(*w, c);
    const bool ready = !(open & 1);
    const int r = (ready ? 0 : 2) + (shares_edge(cell, c) ? 0 : 1);
    if (r > rank) continue;
    double d = w->have_cur ? cell_dist(c, w->cur) : 0;
    if (!next || r < rank || d < best) next = c, best = d, rank = r;
  }
  if (!next) return nullptr;
  if (w->have_cur && shares_edge(cell, next) &&
      !link_out(cell, next, w->open_ends ? w->s : HUGE_VAL, &w->cur, w->paths))
    return w->ok = 0, nullptr;
  // The element of next nearest to the current point (a shared edge's partner when reached).
  PROF_ELEM* pick = nullptr;
  double pd = std::numeric_limits<double>::infinity();
  for (DML_NODE* n = next->elements ? next->elements->first : nullptr; n; n = n->next) {
    PT2 a, b;
    PROF_ELEM* q = elem_of(n);
    if (!pick) pick = q;
    if (!w->have_cur || !prof_elem_start(q, &a) || !prof_elem_end(q, &b)) continue;
    double d = std::min(pt2_dist(&w->cur, &a), pt2_dist(&w->cur, &b));
    if (d < pd) pd = d, pick = q;
  }
  return pick;
}

// The first start edge of a cell not done, else the first element of the first cell not done.
PROF_ELEM* first_start_edge(const DML_LIST* cells) {
  PROF_ELEM* any = nullptr;
  for (DML_NODE* cn = cells->first; cn; cn = cn->next) {
    if (prof_of(cn)->flags & WALK_DONE) continue;
    for (DML_NODE* n = prof_of(cn)->elements ? prof_of(cn)->elements->first : nullptr; n;
         n = n->next) {
      if (elem_of(n)->flags & WALK_START) return elem_of(n);
      if (!any) any = elem_of(n);
    }
  }
  return any;
}

DML_LIST* finish_walk(SCAN_WALK* w, int* status) {
  if (!w->ok) {
    pocket_paths_free(w->paths);
    return nullptr;
  }
  if (status) *status = w->status;
  return w->paths;
}

int add_move(DML_LIST* paths, const PT2& a, const PT2& b) { return add_segment(paths, a, b, 0); }

// The first element without a split start: of the cell holding start, else of the cell
// nearest to it (without a start point, the first cell); start is where the cut begins when
// a cell holds it.
PROF_ELEM* first_nearest(SCAN_WALK* w, const PT2* start) {
  PROFILE* pick = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (DML_NODE* n = w->cells->first; n; n = n->next) {
    double d = start ? cell_dist(prof_of(n), *start) : 0;
    // Without a start point, ends left open: a cell with no cut edge below, from the bottom.
    if (!start && w->open_ends && (open_ends(*w, prof_of(n)) & 1)) d = 1;
    if (!pick || d < best) pick = prof_of(n), best = d;
  }
  if (start) {
    w->cur = *start;
    w->have_cur = 1;
    if (best == 0) w->enter = *start, w->have_enter = 1;
  }
  return pick ? prof_first(pick) : nullptr;
}

// Sets up the start and clears every cell from the first start edge; null when memory runs
// out or no start can be set up and begin is null (split 1; split 2 gives no paths then).
// split 0: the start only chooses the first cell (first_nearest), no cell is split at it.
using StepFn = PROF_ELEM* (*)(SCAN_WALK*, PROF_ELEM*);

PROF_ELEM* engine_zigzag_step(SCAN_WALK* w, PROF_ELEM* e) { return walk_cell(w, e, zigzag_cell); }
PROF_ELEM* engine_transverse_step(SCAN_WALK* w, PROF_ELEM* e) {
  return walk_cell(w, e, transverse_cell);
}

// The element a walk begins with: the first start edge of a cell not done; else, with
// highest, the element of the first cell not done whose start is highest (the cell split at
// its y extremes first), or else that cell's first element.
PROF_ELEM* first_element(const DML_LIST* cells, bool highest) {
  PROF_ELEM* e = first_start_edge(cells);
  if (!e || (e->flags & WALK_START) || !highest) return e;
  PROFILE* cell = e->profile;
  if (!prof_split_at_extremes(cell, 1)) return e;
  PROF_ELEM* best = prof_first(cell);
  double top = -std::numeric_limits<double>::infinity();
  for (DML_NODE* n = cell->elements->first; n; n = n->next) {
    PT2 a;
    if (prof_elem_start(elem_of(n), &a) && a.y > top + g_geo_len_tol) top = a.y, best = elem_of(n);
  }
  return best;
}

DML_LIST* run_walk(DML_LIST* cells, double s, const PT2* start, const PT2* begin, StepFn step,
                   int split, int* status, const PT2* ref = nullptr, int open_ends = 0) {
  if (status) *status = SCAN_FAILED;
  if (!cells) return nullptr;
  SCAN_WALK w{cells, dml_create(), s, {0, 0}, 0, {0, 0}, 0, 1, SCAN_OK};
  w.ref = ref;
  w.open_ends = open_ends;
  if (!w.paths) return nullptr;
  pocket_prepare_cells(cells);
  PROF_ELEM* e = nullptr;
  if (!split && !begin) {
    for (e = first_nearest(&w, start); e; e = step(&w, e)) {
    }
    return finish_walk(&w, status);
  }
  PT2 at;
  int found = begin ? WALK_START_NONE : pocket_find_start(cells, start, &at);
  if (!begin && found == WALK_START_NONE) {
    if (split == 2) return finish_walk(&w, status);  // no paths
    pocket_paths_free(w.paths);
    return nullptr;
  }
  if (begin) {
    // From the start point straight up or down to the entry's height, then along to it.
    if (start) {
      PT2 corner{start->x, begin->y};
      if (!add_move(w.paths, *start, corner) || !add_move(w.paths, corner, *begin)) {
        pocket_paths_free(w.paths);
        return nullptr;
      }
    }
    at = *begin;
  } else if (found == WALK_START_OUTSIDE && start && !add_move(w.paths, *start, at)) {
    pocket_paths_free(w.paths);
    return nullptr;
  }
  w.cur = w.enter = at;
  w.have_cur = w.have_enter = 1;
  pocket_prepare_cells(cells);
  for (e = first_element(cells, split == 1); e; e = step(&w, e)) {
  }
  return finish_walk(&w, status);
}

// Runs every boundary loop of the region once, each from its point nearest to where the
// last path ended, nearest loop first: a loop that starts there continues that path.
int run_walls(REGION* r, DML_LIST* paths) {
  std::vector<PROFILE*> left;
  for (DML_NODE* n = r->profiles->first; n; n = n->next) left.push_back(prof_of(n));
  while (!left.empty()) {
    PT2 cur;
    const bool have = path_end(paths, &cur) != 0;
    size_t pick = 0;
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; have && i < left.size(); ++i) {
      PROF_POS pos;
      PT2 foot;
      if (!prof_closest(left[i], &cur, 1, &pos, &foot)) continue;
      double d = pt2_dist(&cur, &foot);
      if (d < best) best = d, pick = i;
    }
    if (!move_round(left[pick], have ? &cur : nullptr, paths)) return 0;
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  return 1;
}

void turn_region(REGION* r, const PT2& c, double cs, double sn) {
  for (DML_NODE* n = r->profiles->first; n; n = n->next) prof_rotate_cs(prof_of(n), &c, cs, sn);
}

// Zigzag: fewer, longer boundary moves. Marks the caller's elements may carry would read as
// cut edges of the cells: cleared.
void prepare_for_cells(REGION* r, bool join) {
  if (join) reg_merge_collinear(r);
  for (DML_NODE* pn = r->profiles->first; pn; pn = pn->next)
    for (DML_NODE* n = prof_of(pn)->elements ? prof_of(pn)->elements->first : nullptr; n;
         n = n->next)
      elem_of(n)->flags &= ~kCellBits;
}

// Touches that close a ring (an island touching the wall on two sides, islands touching each
// other from wall to wall) part the region at points: the cells of its parts, drawn this many
// length tolerances inward so that no touch remains. Null when there are fewer than
// min_parts parts, a part cannot be cut into cells (the touches still close a ring) or
// memory runs out.
constexpr double kPartingTols = 4;

DML_LIST* part_cells(REGION* r, bool join, int min_parts) {
  DML_LIST* parts = reg_offset(r, -kPartingTols * g_geo_len_tol, nullptr, nullptr);
  DML_LIST* cells = parts && dml_count(parts) >= min_parts ? dml_create() : nullptr;
  for (DML_NODE* n = cells ? parts->first : nullptr; n && cells; n = n->next) {
    auto* part = static_cast<REGION*>(n->record);
    prepare_for_cells(part, join);
    if (!cell_split_regions(part, 0, 0, cells)) {
      dml_free_with(cells, prof_free_rec);
      cells = nullptr;
    }
  }
  if (parts) dml_free_with(parts, reg_free_rec);
  return cells;
}

// Distance from q to the horizontal segment between a and b (at one height).
double dist_to_pass(const PT2& q, const PT2& a, const PT2& b) {
  const double x = std::clamp(q.x, std::min(a.x, b.x), std::max(a.x, b.x));
  return std::hypot(q.x - x, q.y - a.y);
}

// Whether the boundary stretch between hits a and b (the shorter way round) of two
// neighbouring passes k and k + 1 reaches farther than d from both passes, at points sampled
// along each piece (its ends included).
bool stretch_beyond(const HATCH_HITS* h, int k, int a, int b, double d) {
  DML_LIST* way[2] = {dml_create(), dml_create()};
  const int pick = shorter_way(h->elems[a], &h->parms[a], h->elems[b], &h->parms[b], way);
  bool far = false;
  const PT2 *p0 = &h->pts[2 * k], *p1 = &h->pts[2 * k + 1], *q0 = &h->pts[2 * k + 2],
            *q1 = &h->pts[2 * k + 3];
  for (DML_NODE* n = pick >= 0 ? way[pick]->first : nullptr; n && !far; n = n->next) {
    const CURVE2* c = elem_of(n)->curve;
    const int samples = c->type == CRV_ARC ? 32 : 8;
    for (int i = 0; i <= samples && !far; ++i) {
      CURVE_PARM t{c->start.t + (c->end.t - c->start.t) * i / samples, 0};
      PT2 q;
      if (cv2_eval(c, &t, &q))
        far = std::min(dist_to_pass(q, *p0, *p1), dist_to_pass(q, *q0, *q1)) > d + g_geo_len_tol;
    }
  }
  for (DML_LIST* w : way)
    if (w) dml_free_with(w, prof_elem_free_rec);
  return far;
}

// Whether a side of a cell between two neighbouring passes reaches farther than d from both
// passes (a sharp corner between them): zigzag runs only one side of each pair, and the
// tool at the pass ends of the other misses such a corner.
bool sides_beyond(DML_LIST* cells, double s, const PT2* ref, double d) {
  for (DML_NODE* n = cells->first; n; n = n->next) {
    int dir = 1, exact = 0;
    HATCH_HITS* h = pocket_cell_hits(prof_of(n), nullptr, nullptr, s, -1, &dir, &exact, ref);
    bool far = false;
    for (int k = 0; h && !far && 2 * k + 3 < h->n; ++k)
      far = stretch_beyond(h, k, 2 * k, 2 * k + 2, d) ||
            stretch_beyond(h, k, 2 * k + 1, 2 * k + 3, d);
    hatch_hits_free(h);
    if (far) return true;
  }
  return false;
}

// Moves the passes' point across the passes when a pass would run along a cut edge: such a
// pass lies on the boundary of both cells it parts. The passes then go midway between the
// nearest cut edges of the largest gap of the spacing's period.
void clear_cut_edges(DML_LIST* cells, double s, PT2* ref) {
  std::vector<double> phase;
  const double tol = std::max(s * 1e-3, 10 * g_geo_len_tol);
  bool on_pass = false;
  for (DML_NODE* cn = cells->first; cn; cn = cn->next)
    for (DML_NODE* n = prof_of(cn)->elements ? prof_of(cn)->elements->first : nullptr; n;
         n = n->next) {
      PT2 a;
      if (!(elem_of(n)->flags & (CELL_UPPER_EDGE | CELL_LOWER_EDGE)) ||
          !prof_elem_start(elem_of(n), &a))
        continue;
      double p = std::fmod(a.y - ref->y, s);
      if (p < 0) p += s;
      on_pass |= p < tol || s - p < tol;
      phase.push_back(p);
    }
  if (!on_pass) return;
  std::sort(phase.begin(), phase.end());
  double gap = phase.front() + s - phase.back(), mid = phase.back() + gap / 2;
  for (size_t i = 1; i < phase.size(); ++i)
    if (phase[i] - phase[i - 1] > gap) gap = phase[i] - phase[i - 1], mid = phase[i - 1] + gap / 2;
  ref->y += mid;
}

// walls: after the cells, every boundary loop of the region is run once more; also, with a
// reach above 0, when a cell side between two passes lies beyond that reach from both. A
// stepover within open_within leaves the ends of cells beside cells not yet cut open.
DML_LIST* scan_run(const REGION* region, double stepover, double angle, const PT2* start,
                   StepFn step, bool join, bool walls, double reach, double open_within,
                   int* status) {
  if (status) *status = SCAN_FAILED;
  if (!region || !region->profiles || !region->profiles->first || !std::isfinite(stepover) ||
      stepover < SCAN_MIN_STEP || !std::isfinite(angle) ||
      (start && !(std::isfinite(start->x) && std::isfinite(start->y))))
    return nullptr;
  REGION* r = reg_copy(region);
  if (!r) return nullptr;
  prepare_for_cells(r, join);
  PROFILE* outer = prof_of(r->profiles->first);
  prof_update_box(outer);
  PT2 c;
  box2_centre(&outer->box, &c);
  bool turn = std::fabs(angle) > g_geo_len_tol;
  PT2 st{0, 0};
  if (start) st = *start;
  if (turn) {
    turn_region(r, c, std::cos(-angle), std::sin(-angle));
    if (start) pt2_rotate_about_cs(start, &c, std::cos(-angle), std::sin(-angle), &st);
  }
  // With a stepover within open_within, one spacing for every cell, through the middle of
  // the turned outer box: the passes of neighbouring cells continue each other.
  const bool open = stepover <= open_within + g_geo_len_tol;
  prof_update_box(outer);
  PT2 ref;
  box2_centre(&outer->box, &ref);
  // The cells beside an island end under its top, their last passes reaching toward it: a
  // pass just under the top of the first island keeps what the move beyond them takes small.
  if (open && r->profiles->first->next) {
    PROFILE* island = prof_of(r->profiles->first->next);
    prof_update_box(island);
    ref.y = island->box.ymax - stepover / 20;
  }
  const PT2* pref = open ? &ref : nullptr;
  const bool walls_given = walls;
  // Walks the cells (freed) into paths; *ok when every cell was cut, *run_loops whether the
  // boundary loops follow.
  auto walk = [&](DML_LIST* cells, bool* ok, bool* run_loops) {
    if (open) clear_cut_edges(cells, stepover, &ref);
    int walk_status = SCAN_FAILED;
    DML_LIST* p = run_walk(cells, stepover, start ? &st : nullptr, nullptr, step, 0, &walk_status,
                           pref, open);
    *ok = p && walk_status == SCAN_OK;
    *run_loops = walls_given || (*ok && reach > 0 && sides_beyond(cells, stepover, pref, reach));
    dml_free_with(cells, prof_free_rec);
    return p;
  };
  bool ring = false;
  DML_LIST* cell_list = cell_split_regions(r, 0, 0, nullptr, &ring);
  // The parts' cells are walked as the region's: one spacing, the start among them all.
  const bool parted = !cell_list && ring;
  if (parted) cell_list = part_cells(r, join, 1);
  bool ok = false;
  DML_LIST* paths = cell_list ? walk(cell_list, &ok, &walls) : nullptr;
  // Touches elsewhere than at the cells' split points (along the passes) are passed through
  // by the cells; where that fails and the touches part the region, its parts are walked.
  if (!ok && !parted)
    if (DML_LIST* part = part_cells(r, join, 2)) {
      bool part_ok = false, part_walls = false;
      DML_LIST* p = walk(part, &part_ok, &part_walls);
      if (part_ok) std::swap(p, paths), ok = true, walls = part_walls;
      if (p) pocket_paths_free(p);
    }
  if (paths && ok && walls && !run_walls(r, paths)) {
    pocket_paths_free(paths);
    paths = nullptr;
  }
  reg_free(r);
  if (!paths) return nullptr;
  if (turn)
    for (DML_NODE* n = paths->first; n; n = n->next)
      prof_rotate_cs(prof_of(n), &c, std::cos(angle), std::sin(angle));
  if (join) pocket_join_pieces(paths);
  if (status) *status = ok ? SCAN_OK : SCAN_FAILED;
  return paths;
}

// Joins the first later path whose start (or, reversed, whose end) meets a path's end;
// false when no pair joins.
// The ends of the paths being joined, found by position: paths keep their list position
// (from 0) while they grow; joined-away paths are dropped. Points are kept in cells of the
// point tolerance, so that a point's near neighbours lie in the 3 x 3 cells about it.
class EndIndex {
 public:
  explicit EndIndex(DML_LIST* paths) {
    for (DML_NODE* n = paths->first; n; n = n->next) nodes_.push_back(n);
    alive_.assign(nodes_.size(), 1);
    for (int i = 0; i < static_cast<int>(nodes_.size()); ++i) {
      PT2 p;
      if (prof_start_point(prof_of(nodes_[i]), &p)) add(starts_, p, i);
      if (prof_end_point(prof_of(nodes_[i]), &p)) add(ends_, p, i);
    }
  }
  DML_NODE* node(int i) const { return nodes_[i]; }
  int size() const { return static_cast<int>(nodes_.size()); }
  bool alive(int i) const { return alive_[i] != 0; }
  void drop(int i) { alive_[i] = 0; }
  void moved_end(int i) {
    PT2 p;
    if (prof_end_point(prof_of(nodes_[i]), &p)) add(ends_, p, i);
  }
  // Living paths after position `after` whose start (or end) is near p, in list order.
  std::vector<int> near(bool by_end, PT2 p, int after) const {
    std::vector<int> out;
    const auto& map = by_end ? ends_ : starts_;
    const long long cx = cell(p.x), cy = cell(p.y);
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = map.find(key(cx + dx, cy + dy));
        if (it == map.end()) continue;
        for (int i : it->second) {
          if (i <= after || !alive_[i]) continue;  // the node of a dropped path is freed
          PT2 q;
          PROFILE* pr = prof_of(nodes_[i]);
          if ((by_end ? prof_end_point(pr, &q) : prof_start_point(pr, &q)) && near_pt(p, q))
            out.push_back(i);
        }
      }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  static long long cell(double v) {
    const double c = std::floor(v / (2 * g_geo_len_tol));
    return static_cast<long long>(std::clamp(c, -1e15, 1e15));
  }
  static unsigned long long key(long long x, long long y) {
    return static_cast<unsigned long long>(x) * 0x9E3779B97F4A7C15ULL ^ static_cast<unsigned long long>(y);
  }
  void add(std::unordered_map<unsigned long long, std::vector<int>>& map, PT2 p, int i) {
    map[key(cell(p.x), cell(p.y))].push_back(i);
  }
  std::vector<DML_NODE*> nodes_;
  std::vector<char> alive_;
  std::unordered_map<unsigned long long, std::vector<int>> starts_, ends_;
};

// Joins path a to the first later path that starts at a's end, else to the first later one
// that ends there (reversed); true when one was joined.
bool join_next(DML_LIST* paths, EndIndex* index, int a) {
  PROFILE* pa = prof_of(index->node(a));
  PT2 ae;
  if (!prof_end_point(pa, &ae)) return false;
  for (int by_end = 0; by_end < 2; ++by_end)
    for (int b : index->near(by_end != 0, ae, a)) {
      PROFILE* pb = prof_of(index->node(b));
      if (by_end) prof_reverse(pb);
      if (!prof_join(pa, pb)) {
        if (by_end) prof_reverse(pb);
        continue;
      }
      index->drop(b);
      dml_remove_node(paths, index->node(b));
      prof_free(pb);
      index->moved_end(a);
      return true;
    }
  return false;
}

PROF_ELEM* next_of(const PROF_ELEM* e) {
  PROF_ELEM* n = prof_next(e);
  return n ? n : prof_first(e->profile);
}
PROF_ELEM* prev_of(const PROF_ELEM* e) {
  PROF_ELEM* n = prof_prev(e);
  return n ? n : prof_last(e->profile);
}

// The point of a boundary position; a null parameter is a's start (at_end 0) or end (1).
bool pos_point(const PROF_ELEM* a, const CURVE_PARM* t, int at_end, PT2* out) {
  if (t) return prof_elem_point(a, t, out) != 0;
  return (at_end ? prof_elem_end(a, out) : prof_elem_start(a, out)) != 0;
}

// The boundary from (a, ta) to (b, tb) (null parameters: a's start, b's end), nothing when
// the two positions are one point.
int leg(PROF_ELEM* a, const CURVE_PARM* ta, PROF_ELEM* b, const CURVE_PARM* tb, int forward,
        DML_LIST* paths) {
  PT2 p, q;
  // Moving backward, a null ta is a's end and a null tb b's start.
  if (!pos_point(a, ta, forward ? 0 : 1, &p) || !pos_point(b, tb, forward ? 1 : 0, &q)) return 0;
  if (near_pt(p, q)) return 1;
  return pocket_boundary_move(a, ta, b, tb, forward, 0, paths);
}

int hit_leg(const HATCH_HITS* h, int i, int j, int forward, DML_LIST* paths) {
  return leg(h->elems[i], &h->parms[i], h->elems[j], &h->parms[j], forward, paths);
}

int cut_pass(const HATCH_HITS* h, int from, int to, DML_LIST* paths) {
  return add_line(paths, h->pts[from], h->pts[to]);
}

// A copy of the element itself as a move, reversed when asked.
int cut_whole(const PROF_ELEM* e, bool reversed, DML_LIST* paths) {
  PROF_ELEM* c = prof_elem_copy(e);
  if (!c) return 0;
  c->profile = nullptr;
  c->partner = nullptr;
  c->flags &= ~(SCAN_LINK | SCAN_PASS);
  if (reversed) c->direction = -c->direction;
  return pocket_path_add(paths, c);
}

// The last move's last element links two cuts unless it is a cut edge.
void end_with_link(DML_LIST* paths) {
  PROF_ELEM* t = paths->last ? prof_last(prof_of(paths->last)) : nullptr;
  if (t && !(t->flags & kCutEdge)) t->flags |= SCAN_LINK;
}

void mark_neighbours(PROF_ELEM* e) {
  if (!e->profile) return;
  PROF_ELEM* a = next_of(e);
  PROF_ELEM* b = prev_of(e);
  if (a != e && (a->flags & kCutEdge)) a->flags |= WALK_ENTRY;
  if (b != e && (b->flags & kCutEdge)) b->flags |= WALK_EXIT;
}

// --- the walk by the cell marks ------------------------------------------------------------

// Exit side read from an exit edge's preferred marks: 0x80 0, 0x100 1; used, both or none 2.
int preferred_side(const PROF_ELEM* x) {
  if (!x || (x->flags & WALK_DONE)) return 2;
  const int p = x->flags & (WALK_PREF_B | WALK_PREF_F);
  return p == WALK_PREF_B ? 0 : p == WALK_PREF_F ? 1 : 2;
}

// Pass direction of a cell without cut edges: up when it starts rising and ends falling,
// down for the reverse, else by the x of its start tangent (of its end tangent when the
// start tangent is not horizontal).
int plain_cell_dir(const PROFILE* cell) {
  PT2 ts{0, 0}, te{0, 0};
  const PROF_ELEM* f = prof_first(cell);
  const PROF_ELEM* l = prof_last(cell);
  CURVE_PARM t;
  if (f && prof_elem_start_parm(f, &t)) prof_elem_tangent(f, &t, &ts);
  if (l && prof_elem_end_parm(l, &t)) prof_elem_tangent(l, &t, &te);
  if (ts.y > g_geo_tol && te.y < -g_geo_tol) return 1;
  if (ts.y < -g_geo_tol && te.y > g_geo_tol) return 0;
  const PT2& by = std::fabs(ts.y) <= g_geo_tol ? ts : te;
  return by.x > 0 ? 1 : 0;
}

bool touches(const PROF_ELEM* e, const PT2& p) {
  PT2 a, b;
  return (prof_elem_start(e, &a) && near_pt(a, p)) || (prof_elem_end(e, &b) && near_pt(b, p));
}

double end_dist(const PROF_ELEM* e, const PT2& p, int at_end) {
  PT2 q;
  if (!(at_end ? prof_elem_end(e, &q) : prof_elem_start(e, &q)))
    return std::numeric_limits<double>::infinity();
  return pt2_dist(&p, &q);
}

// The element the next cell is entered by, after a cell whose move out reached r.
PROF_ELEM* continue_after(SCAN_WALK* w, PROFILE* cell, PROF_ELEM* r) {
  // Cut edges of the cell that are cut mark their neighbours.
  for (DML_NODE* n = cell->elements ? cell->elements->first : nullptr; n; n = n->next)
    if ((elem_of(n)->flags & kCutEdge) && (elem_of(n)->flags & WALK_DONE)) {
      mark_neighbours(elem_of(n));
      if (elem_of(n)->partner) mark_neighbours(elem_of(n)->partner);
    }
  PT2 cur{0, 0};
  const bool have = path_end(w->paths, &cur) != 0;
  PROF_ELEM* at = nullptr;
  if (r && r->profile == cell && have && touches(r, cur)) {
    at = r;
  } else if (r && have && (r->flags & (WALK_UPPER | WALK_LOWER))) {
    const int kind = r->flags & (WALK_UPPER | WALK_LOWER);
    double best = std::numeric_limits<double>::infinity();
    for (DML_NODE* n = cell->elements->first; n; n = n->next) {
      PROF_ELEM* q = elem_of(n);
      if (!(q->flags & kind) || !(q->flags & WALK_DONE)) continue;
      double d = std::min(end_dist(q, cur, 0), end_dist(q, cur, 1));
      if (d < best) best = d, at = q;
    }
  }
  if (at && at->partner && at->partner->profile && !(at->partner->profile->flags & WALK_DONE))
    return at->partner;
  w->exit_state = 2;
  // The nearest cut or marked element of a cell not done.
  PROF_ELEM* pick = nullptr;
  int by_end = 0;
  double best = std::numeric_limits<double>::infinity();
  for (DML_NODE* cn = w->cells->first; have && cn; cn = cn->next) {
    if (prof_of(cn)->flags & WALK_DONE) continue;
    for (DML_NODE* n = prof_of(cn)->elements->first; n; n = n->next) {
      PROF_ELEM* q = elem_of(n);
      for (int end = 0; end < 2; ++end) {
        const bool counts = (q->flags & WALK_DONE) ||
                            (end == 0 ? (q->flags & WALK_ENTRY) : (q->flags & WALK_EXIT));
        if (!counts) continue;
        double d = end_dist(q, cur, end);
        if (d < best) best = d, pick = q, by_end = end;
      }
    }
  }
  if (pick) {
    pick->flags |= by_end ? WALK_PREF_F : WALK_PREF_B;
    return pick;
  }
  // An element whose partner lies in a done cell, with the partner's mark mirrored.
  PROF_ELEM* any = nullptr;
  for (DML_NODE* cn = w->cells->first; cn; cn = cn->next) {
    if (prof_of(cn)->flags & WALK_DONE) continue;
    for (DML_NODE* n = prof_of(cn)->elements->first; n; n = n->next) {
      PROF_ELEM* q = elem_of(n);
      if (!any) any = q;
      if (!q->partner || !q->partner->profile || !(q->partner->profile->flags & WALK_DONE))
        continue;
      if (q->partner->flags & WALK_ENTRY) q->flags |= WALK_EXIT;
      if (q->partner->flags & WALK_EXIT) q->flags |= WALK_ENTRY;
      return q;
    }
  }
  return any;  // a cell no mark leads to is still cut
}

PROF_ELEM* marked_cell(SCAN_WALK* w, PROF_ELEM* e, bool zig) {
  if (!w || !e || !e->profile || !w->ok) return nullptr;
  PROFILE* cell = e->profile;
  cell->flags |= WALK_DONE;
  const int kinds = cell->flags & (WALK_UPPER | WALK_LOWER);
  const bool both = kinds == (WALK_UPPER | WALK_LOWER);
  const int other = (e->flags & WALK_LOWER) ? WALK_UPPER : WALK_LOWER;
  int c = zig ? pocket_pass_side(e, w->exit_state, w->dir_state) : 0;
  int side = 2, parity = -1, dir = 1, exact = 0;
  PROF_ELEM* x = nullptr;
  if (both) {
    x = pocket_find_edge(e, other, zig ? c : 2);
    side = w->dir_state != 2 && x && (x->flags & WALK_START) ? 1 - w->dir_state
                                                              : preferred_side(x);
    if (zig && c != 2 && side != 2) parity = c == side ? 1 : 0;
  } else if (kinds) {
    dir = (kinds & WALK_UPPER) ? 1 : 0;
  } else {
    dir = plain_cell_dir(cell);
    x = pocket_find_edge(e, WALK_CUT_EDGE, 2);
    PROF_ELEM* b = prev_of(e);
    if (zig && c == 1 && (b->flags & WALK_START) && !(b->flags & WALK_DONE)) e = b;
  }
  if (!both && c == 2) c = 0;
  HATCH_HITS* h = pocket_cell_hits(cell, e, both ? x : nullptr, w->s, zig ? parity : -1, &dir,
                                   &exact);
  if (!h) {
    w->status = SCAN_FAILED;
    return nullptr;
  }
  if (!zig && dir == 0) {
    // Passes from the top down would run toward +x: every transverse pass runs one way.
    hatch_hits_reverse(h);
    exact = 0;
  }
  const int np = h->n / 2;
  if (kinds && !both) x = pocket_find_edge(e, other, c);
  if (c == 2) c = side == 1 ? 1 - np % 2 : np % 2;
  if (zig && w->dir_state == 2 && (cell->flags & WALK_START)) w->dir_state = c;
  if (zig && (e->flags & WALK_START)) {
    PROF_ELEM* nb = c == 1 ? prev_of(e) : next_of(e);
    if ((nb->flags & WALK_START) && !(nb->flags & WALK_DONE)) e = nb;
  }
  int good = 1;
  PROF_ELEM* reached = nullptr;
  if (zig) {
    // The last pass keeps the alternation; its side follows from it.
    const int last_flag = c ^ (np & 1);
    side = exact ? last_flag : 1 - last_flag;
    int flag = c;
    good = pocket_zigzag_first(e, c, h, w->paths);
    for (int k = 0; good && k + 1 < np; ++k) good = pocket_zigzag_step(h, k, flag = 1 - flag, w->paths);
    if (good) reached = pocket_zigzag_last(e, x, side, exact, h, w->paths, &good);
    w->exit_state = exact ? side : 2;
  } else {
    good = pocket_transverse_first(e, h, w->paths);
    for (int k = 1; good && k < np; ++k) good = pocket_transverse_strip(h, k, w->paths);
    good = good && pocket_transverse_last(e, x, exact, h, w->paths);
    reached = x ? x : e;
  }
  hatch_hits_free(h);
  if (!good) return w->ok = 0, nullptr;
  return continue_after(w, cell, reached);
}

}  // namespace

void pocket_mark_used(PROF_ELEM* e) {
  if (!e) return;
  e->flags |= WALK_DONE;
  mark_neighbours(e);
  if (e->partner) {
    e->partner->flags |= WALK_DONE;
    mark_neighbours(e->partner);
  }
}

int pocket_zigzag_first(PROF_ELEM* e, int c, const HATCH_HITS* h, DML_LIST* paths) {
  if (!paths) return 0;
  const bool hits = h && h->n >= 2;
  if (!e) {
    if (!hits) return 1;
    const int before = dml_count(paths);
    if (!hit_leg(h, 1, 0, 0, paths)) return 0;
    // A new path begins at its first horizontal boundary line.
    PROFILE* last = paths->last ? prof_of(paths->last) : nullptr;
    if (last && dml_count(paths) > before) {
      DML_NODE* n = last->elements->first;
      while (n && !(elem_of(n)->flags & WALK_HORIZ)) n = n->next;
      while (n && last->elements->first != n) {
        PROF_ELEM* d = elem_of(last->elements->first);
        dml_remove_first(last->elements);
        prof_elem_free(d);
      }
    }
    return 1;
  }
  if (pocket_is_cut_edge(e)) {
    if (!(e->flags & WALK_DONE)) {
      if (!cut_whole(e, c == 1, paths)) return 0;
      pocket_mark_used(e);
    }
    if (!hits) return 1;
    return c == 1 ? leg(prev_of(e), nullptr, h->elems[0], &h->parms[0], 0, paths)
                  : leg(next_of(e), nullptr, h->elems[1], &h->parms[1], 1, paths);
  }
  if (!hits) {
    if (!cut_whole(e, c == 1, paths)) return 0;
    e->flags |= WALK_DONE;
    return 1;
  }
  return c == 1 ? leg(prev_of(e), nullptr, h->elems[0], &h->parms[0], 0, paths)
                : leg(e, nullptr, h->elems[1], &h->parms[1], 1, paths);
}

int pocket_zigzag_step(const HATCH_HITS* h, int k, int flag, DML_LIST* paths) {
  if (!h || !paths || k < 0 || 2 * k + 3 >= h->n) return 0;
  const int a = 2 * k, b = 2 * k + 1;
  if (!(flag ? cut_pass(h, b, a, paths) : cut_pass(h, a, b, paths))) return 0;
  return flag ? hit_leg(h, a, a + 2, 0, paths) : hit_leg(h, b, b + 2, 1, paths);
}

PROF_ELEM* pocket_zigzag_last(PROF_ELEM* e, PROF_ELEM* exit, int side, int exact,
                              const HATCH_HITS* h, DML_LIST* paths, int* ok) {
  int good = 1;
  if (ok) *ok = 1;
  if (!paths || (!e && !(h && h->n >= 2))) {
    if (ok) *ok = paths != nullptr;
    return nullptr;
  }
  const int n = h ? h->n : 0;
  if (n >= 2) {
    const bool back = (side != 0) == (exact != 0);
    good = back ? cut_pass(h, n - 1, n - 2, paths) : cut_pass(h, n - 2, n - 1, paths);
    const int b = side == 0 ? n - 1 : n - 2;
    if (good && exact && exit) {
      good = side == 0 ? leg(h->elems[b], &h->parms[b], prev_of(exit), nullptr, 1, paths)
                       : leg(h->elems[b], &h->parms[b], next_of(exit), nullptr, 0, paths);
      // The hatching leaves the exit's line itself out: it is cut on the way out.
      if (good && !(exit->flags & WALK_DONE)) {
        good = cut_whole(exit, side == 1, paths);
        pocket_mark_used(exit);
      }
    } else if (good) {
      good = side == 1 ? hit_leg(h, b + 1, b, 1, paths) : hit_leg(h, b - 1, b, 0, paths);
    }
  } else if (!exit) {
    good = side == 1 ? pocket_boundary_move(prev_of(e), nullptr, next_of(e), nullptr, 0, 0, paths)
                     : pocket_boundary_move(next_of(e), nullptr, prev_of(e), nullptr, 1, 0, paths);
  } else if (side == 1) {
    good = prev_of(e) == exit || leg(prev_of(e), nullptr, next_of(exit), nullptr, 0, paths);
  } else {
    good = next_of(e) == exit || leg(next_of(e), nullptr, prev_of(exit), nullptr, 1, paths);
  }
  if (!good) {
    if (ok) *ok = 0;
    return nullptr;
  }
  end_with_link(paths);
  return exit ? exit : e;
}

int pocket_transverse_first(PROF_ELEM* e, const HATCH_HITS* h, DML_LIST* paths) {
  if (!paths) return 0;
  const bool edge = e && pocket_is_cut_edge(e);
  if (edge && !(e->flags & WALK_DONE)) {
    PT2 a, b;
    if (!prof_elem_start(e, &a) || !prof_elem_end(e, &b) || !cut_whole(e, b.x < a.x, paths))
      return 0;
    pocket_mark_used(e);
  }
  if (!h || h->n < 2) return 1;
  if (e && !(edge ? leg(next_of(e), nullptr, h->elems[1], &h->parms[1], 1, paths)
                  : leg(e, nullptr, h->elems[1], &h->parms[1], 1, paths)))
    return 0;
  if (!cut_pass(h, 1, 0, paths)) return 0;
  return !e || leg(h->elems[0], &h->parms[0], prev_of(e), nullptr, 1, paths);
}

int pocket_transverse_strip(const HATCH_HITS* h, int k, DML_LIST* paths) {
  if (!h || !paths || k < 1 || 2 * k + 1 >= h->n) return 0;
  return hit_leg(h, 2 * k - 1, 2 * k + 1, 1, paths) && cut_pass(h, 2 * k + 1, 2 * k, paths) &&
         hit_leg(h, 2 * k, 2 * k - 2, 1, paths);
}

int pocket_transverse_last(PROF_ELEM* e, PROF_ELEM* exit, int exact, const HATCH_HITS* h,
                           DML_LIST* paths) {
  if (!paths) return 0;
  if (h && h->n >= 2) {
    const int n = h->n;
    if (exact && exit && (exit->flags & WALK_DONE))
      return leg(h->elems[n - 1], &h->parms[n - 1], prev_of(exit), nullptr, 1, paths);
    return hit_leg(h, n - 1, n - 2, 1, paths);
  }
  if (!e) return 1;
  if (exit && !(exit->flags & WALK_DONE) && !(e->flags & WALK_DONE))
    return next_of(e) == exit || leg(next_of(e), nullptr, exit, nullptr, 1, paths);
  return pocket_boundary_move(next_of(e), nullptr, prev_of(e), nullptr, 1, 0, paths);
}

void pocket_paths_free(DML_LIST* paths) {
  if (paths) dml_free_with(paths, prof_free_rec);
}

void pocket_pair_cut_edges(DML_LIST* cells) {
  if (!cells) return;
  std::vector<PROF_ELEM*> cuts;
  for (DML_NODE* cn = cells->first; cn; cn = cn->next) {
    PROFILE* c = prof_of(cn);
    for (DML_NODE* n = c->elements ? c->elements->first : nullptr; n; n = n->next)
      if (elem_of(n)->flags & (CELL_UPPER_EDGE | CELL_LOWER_EDGE)) cuts.push_back(elem_of(n));
  }
  for (size_t i = 0; i < cuts.size(); ++i) {
    PT2 s1, e1;
    if (cuts[i]->partner || !prof_elem_start(cuts[i], &s1) || !prof_elem_end(cuts[i], &e1))
      continue;
    for (size_t j = i + 1; j < cuts.size(); ++j) {
      PT2 s2, e2;
      if (cuts[j]->partner || cuts[j]->profile == cuts[i]->profile ||
          !prof_elem_start(cuts[j], &s2) || !prof_elem_end(cuts[j], &e2))
        continue;
      if (near_pt(s1, e2) && near_pt(e1, s2)) {
        cuts[i]->partner = cuts[j];
        cuts[j]->partner = cuts[i];
        break;
      }
    }
  }
}

HATCH_HITS* pocket_cell_hits(PROFILE* cell, const PROF_ELEM* entry, const PROF_ELEM* exit, double s,
                             int parity, int* dir, int* exact, const PT2* ref_pt) {
  if (!cell || !dir || !exact || !std::isfinite(s) || s < SCAN_MIN_STEP) return nullptr;
  HATCH_HITS* h = nullptr;
  *exact = 0;
  PT2 es{0, 0}, xs{0, 0};
  bool entry_cut = entry && (entry->flags & kCutEdge) && prof_elem_start(entry, &es);
  bool exit_cut = exit && (exit->flags & kCutEdge) && prof_elem_start(exit, &xs);
  if (entry_cut && exit_cut && std::fabs(xs.y - es.y) > g_geo_len_tol) {
    double hgt = std::fabs(xs.y - es.y);
    double nr = std::floor(hgt / s + 1 - 1e-6);
    if (nr < 1) nr = 1;
    int n = static_cast<int>(std::min(nr, 1e7));
    if ((parity == 1 && n % 2 == 0) || (parity == 0 && n % 2 == 1)) ++n;
    // The spacing holds over the whole cell: entry and exit at nearly one height would
    // give lines far closer than the stepover (work without bound), so they take the
    // stepover instead.
    if (nr < 1e7 && hgt / n >= s / kMinExactFraction) {
      h = hatch_region(cell, &es, hgt / n, 0);
      if (h) {
        *dir = xs.y > es.y ? 1 : 0;
        *exact = 1;
      }
    }
  }
  if (!h) {
    PT2 ref;
    const PT2* pref = ref_pt;
    if (entry_cut) {
      ref = es;
      pref = &ref;
      PT2 t{0, 0};
      prof_elem_start_tangent(entry, &t);
      *dir = (entry->flags & CELL_LOWER_EDGE) ? 1 : (entry->flags & CELL_UPPER_EDGE) ? 0 : t.x > 0;
    } else if (exit && (exit->flags & kCutEdge) && prof_elem_end(exit, &ref)) {
      pref = &ref;
      *dir = (exit->flags & CELL_UPPER_EDGE) ? 1 : 0;
    }
    h = hatch_region(cell, pref, s, 0);
  }
  if (!h) return nullptr;
  // Every line must cross the cell exactly twice.
  bool bad = h->n % 2 != 0;
  for (int k = 0; !bad && k + 1 < h->n; k += 2)
    bad = std::fabs(h->pts[k].y - h->pts[k + 1].y) > 1e-9 * (1 + std::fabs(h->pts[k].y)) ||
          (k + 2 < h->n &&
           std::fabs(h->pts[k + 2].y - h->pts[k].y) < 1e-9 * (1 + std::fabs(h->pts[k].y)));
  if (bad) {
    hatch_hits_free(h);
    return nullptr;
  }
  if (*dir == 0) hatch_hits_reverse(h);
  return h;
}

int pocket_boundary_move(PROF_ELEM* e1, const CURVE_PARM* pos1, PROF_ELEM* e2,
                         const CURVE_PARM* pos2, int forward, int mark, DML_LIST* paths) {
  if (!e1 || !e2 || !paths) return 0;
  DML_LIST* tmp = dml_create();
  if (!tmp) return 0;
  int ok = forward ? prof_extract(e1, pos1, e2, pos2, mark, tmp)
                   : prof_extract(e2, pos2, e1, pos1, mark, tmp);
  if (ok && !forward) prof_elem_list_reverse(tmp);
  while (ok && tmp->first) {
    PROF_ELEM* e = elem_of(tmp->first);
    dml_remove_first(tmp);
    e->profile = nullptr;
    e->partner = nullptr;
    e->flags &= ~(SCAN_LINK | SCAN_PASS);
    ok = pocket_path_add(paths, e);
  }
  dml_free_with(tmp, prof_elem_free_rec);
  return ok;
}

int pocket_path_add(DML_LIST* paths, PROF_ELEM* move) {
  PT2 s;
  if (!paths || !move || !prof_elem_start(move, &s)) {
    prof_elem_free(move);
    return 0;
  }
  PROFILE* last = paths->last ? prof_of(paths->last) : nullptr;
  if (last) {
    PROF_ELEM* tail = prof_last(last);
    PT2 ts;
    if (tail && (tail->flags & SCAN_LINK) && prof_elem_start(tail, &ts) && near_pt(ts, s)) {
      dml_remove_last(last->elements);
      prof_elem_free(tail);
      if (dml_count(last->elements) == 0) {
        dml_remove_last(paths);
        prof_free(last);
        last = paths->last ? prof_of(paths->last) : nullptr;
      }
    }
  }
  PT2 e;
  if (last && prof_end_point(last, &e) && near_pt(e, s)) {
    if (prof_add_elem(last, move, 0)) return 1;
    prof_elem_free(move);
    return 0;
  }
  PROFILE* p = prof_new(nullptr, nullptr);
  if (!p || !prof_add_elem(p, move, 0)) {
    prof_elem_free(move);
    if (p) prof_free(p);
    return 0;
  }
  if (dml_append(paths, p)) return 1;
  prof_free(p);
  return 0;
}

// As joining the first joinable pair again and again: after a join at a, the first path
// that can join next is a itself or an earlier one whose end meets a's new end (only a's
// end has changed), so the scan resumes there. Each lookup is by the ends' cells.
DML_LIST* pocket_join_pieces(DML_LIST* paths) {
  if (!paths) return paths;
  EndIndex index(paths);
  int a = 0;
  while (a < index.size()) {
    if (!index.alive(a) || !join_next(paths, &index, a)) {
      ++a;
      continue;
    }
    PT2 ae;
    if (!prof_end_point(prof_of(index.node(a)), &ae)) continue;
    const std::vector<int> earlier = index.near(true, ae, -1);
    if (!earlier.empty() && earlier.front() < a) a = earlier.front();
  }
  return paths;
}

const char* scan_status_text(int status) {
  switch (status) {
    case SCAN_OK:
      return nullptr;
    case SCAN_FAILED:
      return "the stepover was refused, the region could not be cut into cells or a cell could not "
             "be hatched";
    default:
      return "the scan-line engine failed";
  }
}

DML_LIST* pocket_zigzag(const REGION* region, double stepover, double tool_dist, double angle,
                        const PT2* start, int* status) {
  // A side of a cell is run only between every other pair of passes. With passes more than
  // the tool distance apart the tool misses material between two unlinked pass ends on a
  // slanted or curved side, which nothing else reaches: the region's boundary is run too.
  const bool walls = !(stepover <= tool_dist + g_geo_len_tol);
  return scan_run(region, stepover, angle, start, engine_zigzag_step, true, walls, tool_dist,
                  tool_dist, status);
}

DML_LIST* pocket_transverse(const REGION* region, double stepover, double angle, const PT2* start,
                            int* status, double tool_dist) {
  return scan_run(region, stepover, angle, start, engine_transverse_step, false, false, 0,
                  tool_dist, status);
}

DML_LIST* pocket_zigzag_walk(double s, double tool_dist, int start_found, const PT2* entry_pt,
                             const PT2* start, DML_LIST* cells, int* status) {
  (void)tool_dist;
  return run_walk(cells, s, start, start_found && entry_pt ? entry_pt : nullptr,
                  pocket_zigzag_cell, 2, status);
}

DML_LIST* pocket_transverse_walk(DML_LIST* cells, double s, const PT2* start, int* status) {
  return run_walk(cells, s, start, nullptr, pocket_transverse_cell, 1, status);
}

PROF_ELEM* pocket_zigzag_cell(SCAN_WALK* walk, PROF_ELEM* element) {
  return marked_cell(walk, element, true);
}

PROF_ELEM* pocket_transverse_cell(SCAN_WALK* walk, PROF_ELEM* element) {
  return marked_cell(walk, element, false);
}
