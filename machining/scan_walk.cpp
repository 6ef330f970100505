// Scan-line pocketing walk pieces.
//
// pocket_prepare_cells: partners (pocket_pair_cut_edges) -> cell and preferred marks.
// pocket_find_start: the cell holding the start -> split by the horizontal through it
// (inside, or on a rising or falling wall), restarted with its neighbour (on a cut edge) or
// restarted at it (on a horizontal stretch).
// pocket_zigzag_start: the flagged boundary split at its y extremes, x extremes, element
// middles in turn -> the candidate nearest the target on a cell -> that cell restarted.
#include "machining/scan_walk.h"

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/prof_analysis.h"
#include "geometry/prof_probe.h"
#include "machining/scan_pocket.h"

namespace {

PROFILE* prof_of(const DML_NODE* n) {
  return static_cast<PROFILE*>(n->record);
}

std::vector<PROF_ELEM*> elems_of(const PROFILE* p) {
  std::vector<PROF_ELEM*> v;
  for (DML_NODE* n = p && p->elements ? p->elements->first : nullptr; n; n = n->next)
    v.push_back(static_cast<PROF_ELEM*>(n->record));
  return v;
}

bool near_pt(const PT2& a, const PT2& b) {
  return std::fabs(a.x - b.x) <= g_geo_len_tol && std::fabs(a.y - b.y) <= g_geo_len_tol;
}

bool horizontal_line(const PROF_ELEM* e) {
  PT2 a, b;
  return e->curve && e->curve->type == CRV_LINE && prof_elem_start(e, &a) && prof_elem_end(e, &b) &&
         std::fabs(a.y - b.y) <= g_geo_len_tol && std::fabs(a.x - b.x) > g_geo_len_tol;
}

void mark(PROF_ELEM* e, int bits, int partner_bits) {
  e->flags |= bits;
  if (e->partner) e->partner->flags |= partner_bits;
}

// Elements of other cells lose their partners in cell (about to be freed or rebuilt).
void unlink_cell(DML_LIST* cells, const PROFILE* cell) {
  for (DML_NODE* cn = cells->first; cn; cn = cn->next)
    for (PROF_ELEM* e : elems_of(prof_of(cn)))
      if (e->partner && e->partner->profile == cell) e->partner = nullptr;
}

PROF_ELEM* add_line(PROFILE* p, const PT2& a, const PT2& b, int flags) {
  CURVE2* c = cv2_new_line(&a, &b);
  PROF_ELEM* e = c ? prof_elem_new(nullptr, c, 1) : nullptr;
  if (!e) {
    if (c) cv2_free(c);
    return nullptr;
  }
  e->flags = flags;
  if (!prof_add_elem(p, e, 0)) {
    prof_elem_free(e);
    return nullptr;
  }
  return e;
}

// Appends the boundary from (a, ta) forward to (b, tb) to p.
bool add_stretch(PROFILE* p, const PROF_POS* a, const PROF_POS* b) {
  DML_LIST* tmp = dml_create();
  bool ok = tmp && prof_extract(a->element, &a->parm, b->element, &b->parm, 0, tmp);
  while (ok && tmp->first) {
    PROF_ELEM* e = static_cast<PROF_ELEM*>(tmp->first->record);
    dml_remove_first(tmp);
    e->profile = nullptr;
    e->partner = nullptr;
    if (!prof_add_elem(p, e, 0)) {
      prof_elem_free(e);
      ok = false;
    }
  }
  if (tmp) dml_free_with(tmp, prof_elem_free_rec);
  return ok;
}

// Builds one half: from pt along the line to (to), the boundary forward to (from), the line
// back to pt. The two lines (either null when degenerate) go to l1 and l2.
PROFILE* half(const PT2& pt, const PROF_POS* to, const PROF_POS* from, int flags, PROF_ELEM** l1,
              PROF_ELEM** l2) {
  PT2 pto, pfrom;
  PROFILE* p = prof_new(nullptr, nullptr);
  bool ok = p && prof_elem_point(to->element, &to->parm, &pto) &&
            prof_elem_point(from->element, &from->parm, &pfrom);
  *l1 = *l2 = nullptr;
  if (ok && !near_pt(pt, pto)) ok = (*l1 = add_line(p, pt, pto, flags)) != nullptr;
  if (ok) ok = add_stretch(p, to, from);
  if (ok && !near_pt(pfrom, pt)) ok = (*l2 = add_line(p, pfrom, pt, flags)) != nullptr;
  if (ok && near_pt(pt, pto) && near_pt(pt, pfrom)) ok = false;  // no line at all
  if (ok) {
    prof_update_closed(p);
    prof_update_box(p);
    return p;
  }
  if (p) prof_free(p);
  return nullptr;
}

// Nearest boundary position of the cell on the horizontal from pt toward -x (angle pi) or +x.
bool ray(const PROFILE* cell, const PT2& pt, double angle, PROF_POS* pos) {
  PT2 hit;
  return prof_ray_hit(cell, &pt, angle, &hit, pos) != 0;
}

// A boundary position as the point itself.
bool split_on_boundary(DML_LIST* cells, PROFILE* cell, const PT2& pt, const PROF_POS& at,
                       bool rising) {
  PROF_POS other;
  if (!ray(cell, pt, rising ? M_PI : 0, &other)) return false;
  PT2 q;
  if (!prof_elem_point(other.element, &other.parm, &q) || near_pt(q, pt)) return false;
  return rising ? pocket_split_cell_at(cells, cell, &pt, &other, &at) != 0
                : pocket_split_cell_at(cells, cell, &pt, &at, &other) != 0;
}

// Restarts a closed profile at a point of its boundary (an element split there); its new
// first element, or null.
PROF_ELEM* restart_at(PROFILE* p, const PT2& at) {
  PT2 foot, s;
  if (!prof_split_at_point(p, &at, &foot)) return nullptr;
  for (PROF_ELEM* e : elems_of(p)) {
    PROF_POS q{e, {0, 0}};
    if (!prof_elem_start(e, &s) || !near_pt(s, foot) || !prof_elem_start_parm(e, &q.parm)) continue;
    return prof_set_start(p, &q) ? prof_first(p) : nullptr;
  }
  return nullptr;
}

// The cell whose boundary carries pt, with the position there.
PROFILE* cell_carrying(DML_LIST* cells, const PT2& pt, PROF_POS* pos) {
  for (DML_NODE* cn = cells->first; cn; cn = cn->next) {
    PT2 foot;
    if (prof_closest(prof_of(cn), &pt, 1, pos, &foot) && near_pt(foot, pt)) return prof_of(cn);
  }
  return nullptr;
}

// The start of the flag-2 element of p nearest to target (without one, the lowest).
bool flagged_start(const PROFILE* p, const PT2* target, PT2* out) {
  bool have = false;
  double bd = std::numeric_limits<double>::infinity();
  for (PROF_ELEM* e : elems_of(p)) {
    PT2 s;
    if (!(e->flags & 2) || !prof_elem_start(e, &s)) continue;
    double d = target ? pt2_dist(target, &s) : s.y;
    if (d < bd) bd = d, *out = s, have = true;
  }
  return have;
}

// Splits every flag-2 element of p at its middle; 0 when memory runs out.
int split_flagged_middles(PROFILE* p) {
  for (PROF_ELEM* e : elems_of(p)) {
    CURVE_PARM a, b;
    if (!(e->flags & 2) || !prof_elem_start_parm(e, &a) || !prof_elem_end_parm(e, &b)) continue;
    if (a.piece != b.piece) continue;  // an arc over its complement keeps its ends
    PROF_POS mid{e, {0.5 * (a.t + b.t), a.piece}};
    if (!prof_split_at(p, &mid)) return 0;
  }
  return 1;
}

}  // namespace

int pocket_is_cut_edge(const PROF_ELEM* e) {
  return e && (e->flags & WALK_CUT_EDGE) ? 1 : 0;
}

void pocket_cell_flags(DML_LIST* cells) {
  if (!cells) return;
  for (DML_NODE* cn = cells->first; cn; cn = cn->next) {
    PROFILE* cell = prof_of(cn);
    std::vector<PROF_ELEM*> es = elems_of(cell);
    const size_t m = es.size();
    for (PROF_ELEM* e : es) {
      if (!(e->flags & (WALK_UPPER | WALK_LOWER)) && horizontal_line(e)) e->flags |= WALK_HORIZ;
      cell->flags |= e->flags & WALK_CUT_EDGE;
    }
    for (size_t i = 0; m > 1 && i < m; ++i) {
      PROF_ELEM* q = es[i];
      PROF_ELEM* b = es[(i + m - 1) % m];
      PROF_ELEM* a = es[(i + 1) % m];
      // A horizontal line marks its cut-edge neighbours; a cut edge those of its kind.
      int kind = (q->flags & WALK_HORIZ) ? WALK_CUT_EDGE : q->flags & (WALK_UPPER | WALK_LOWER);
      if (!kind) continue;
      if (b->flags & kind) mark(b, WALK_PREF_F, WALK_PREF_B);
      if (a->flags & kind) mark(a, WALK_PREF_B, WALK_PREF_F);
    }
  }
}

void pocket_prepare_cells(DML_LIST* cells) {
  pocket_pair_cut_edges(cells);
  pocket_cell_flags(cells);
}

int pocket_split_cell_at(DML_LIST* cells, PROFILE* cell, const PT2* pt, const PROF_POS* left,
                         const PROF_POS* right) {
  DML_NODE* node = cells && cell && pt && left && right ? dml_find(cells, cell) : nullptr;
  if (!node) return 0;
  const int keep = cell->flags;
  PROF_ELEM *u1, *u2, *d1, *d2;
  PROFILE* up = half(*pt, right, left, WALK_START | WALK_LOWER, &u1, &u2);
  PROFILE* down = up ? half(*pt, left, right, WALK_START | WALK_UPPER, &d1, &d2) : nullptr;
  if (!down || !dml_insert_before(cells, cells->first, up)) {
    if (up) prof_free(up);
    if (down) prof_free(down);
    return 0;
  }
  if (!dml_append(cells, down)) {
    dml_remove_first(cells);
    prof_free(up);
    prof_free(down);
    return 0;
  }
  // u1 (pt -> right) covers d2 (right -> pt); u2 (left -> pt) covers d1 (pt -> left).
  if (u1 && d2) u1->partner = d2, d2->partner = u1;
  if (u2 && d1) u2->partner = d1, d1->partner = u2;
  if (u1) mark(u1, WALK_ENTRY, WALK_EXIT);
  if (u2) mark(u2, WALK_EXIT, WALK_ENTRY);
  up->flags = keep | WALK_START | WALK_LOWER;
  down->flags = keep | WALK_START | WALK_UPPER;
  unlink_cell(cells, cell);
  dml_remove_node(cells, node);
  prof_free(cell);
  pocket_pair_cut_edges(cells);
  return 1;
}

int pocket_start_on_boundary(DML_LIST* cells, PROFILE* cell, const PROF_POS* pos) {
  DML_NODE* node = cells && cell && pos ? dml_find(cells, cell) : nullptr;
  if (!node || !prof_split_at(cell, pos)) return 0;
  // After the split the start lies at the start of an element next to pos.
  PT2 at, foot;
  PROF_POS p2;
  if (!prof_elem_point(pos->element, &pos->parm, &at) || !prof_closest(cell, &at, 1, &p2, &foot) ||
      !prof_set_start(cell, &p2))
    return 0;
  // The start may still fall at the end of the first element: begin with the next one.
  PT2 s;
  if (prof_start_point(cell, &s) && !near_pt(s, at)) {
    PROF_ELEM* first = prof_first(cell);
    PT2 e;
    if (first && prof_elem_end(first, &e) && near_pt(e, at)) {
      PROF_POS nx{prof_next(first), {0, 0}};
      if (nx.element && prof_elem_start_parm(nx.element, &nx.parm)) prof_set_start(cell, &nx);
    }
  }
  if (PROF_ELEM* f = prof_first(cell)) f->flags |= WALK_START | WALK_ENTRY;
  if (PROF_ELEM* l = prof_last(cell)) l->flags |= WALK_START | WALK_EXIT;
  cell->flags |= WALK_START;
  dml_move_to_front(cells, node);
  return 1;
}

int pocket_start_on_edge(DML_LIST* cells, PROFILE* cell, const PROF_POS* pos) {
  DML_NODE* node = cells && cell && pos && pos->element ? dml_find(cells, cell) : nullptr;
  if (!node || pos->element->profile != cell) return 0;
  PROF_ELEM* partner = pos->element->partner;
  if (!partner || !partner->profile || partner->profile == cell)
    return pocket_start_on_boundary(cells, cell, pos);
  PROFILE* other = partner->profile;
  PT2 at;
  if (!prof_elem_point(pos->element, &pos->parm, &at)) return 0;
  pos->element->partner = nullptr;
  partner->partner = nullptr;
  PROF_ELEM* mine = restart_at(cell, at);
  PROF_ELEM* theirs = mine ? restart_at(other, at) : nullptr;
  if (!theirs) return 0;
  pocket_pair_cut_edges(cells);
  for (PROFILE* p : {cell, other}) {
    p->flags |= WALK_START;
    PROF_ELEM* f = prof_first(p);
    PROF_ELEM* l = prof_last(p);
    if (pocket_is_cut_edge(f)) f->flags |= WALK_START | WALK_ENTRY;
    if (pocket_is_cut_edge(l)) l->flags |= WALK_START | WALK_EXIT;
  }
  dml_move_to_front(cells, node);
  return 1;
}

int pocket_find_start(DML_LIST* cells, const PT2* start, PT2* out) {
  if (!cells || !cells->first) return WALK_START_NONE;
  PROFILE* cell = nullptr;
  PT2 pt{0, 0};
  int side = 0;
  if (start) {
    pt = *start;
    for (DML_NODE* cn = cells->first; cn && !cell; cn = cn->next) {
      side = prof_inside(prof_of(cn), start);
      if (side == 0 || side == SIDE_ON) cell = prof_of(cn);
    }
  } else {
    cell = prof_of(cells->first);
    if (!prof_interior_point(cell, &pt)) return WALK_START_NONE;
  }
  if (!cell) return WALK_START_NONE;  // outside every cell
  if (out) *out = pt;
  if (side == 0) {
    PROF_POS l, r;
    if (!ray(cell, pt, M_PI, &l) || !ray(cell, pt, 0, &r)) return WALK_START_NONE;
    return pocket_split_cell_at(cells, cell, &pt, &l, &r) ? WALK_START_INSIDE : WALK_START_NONE;
  }
  PROF_POS pos;
  PT2 foot;
  if (!prof_closest(cell, &pt, 1, &pos, &foot)) return WALK_START_NONE;
  return pocket_start_at_pos(cells, cell, &pos, &foot);
}

int pocket_start_at_pos(DML_LIST* cells, PROFILE* cell, const PROF_POS* at, const PT2* foot_pt) {
  if (!cells || !cell || !at || !at->element || !foot_pt) return WALK_START_NONE;
  PROF_POS pos = *at;
  const PT2 foot = *foot_pt;
  // At an element end, the flatter of the two elements there (a cut edge first).
  CURVE_PARM t0, t1;
  prof_elem_start_parm(pos.element, &t0);
  prof_elem_end_parm(pos.element, &t1);
  bool at_start = std::fabs(pos.parm.t - t0.t) <= g_geo_tol && pos.parm.piece == t0.piece;
  bool at_end = std::fabs(pos.parm.t - t1.t) <= g_geo_tol && pos.parm.piece == t1.piece;
  if (at_start || at_end) {
    PROF_ELEM* nb = at_end ? prof_next(pos.element) : prof_prev(pos.element);
    if (!nb) nb = at_end ? prof_first(cell) : prof_last(cell);
    PT2 tn, te;
    CURVE_PARM nt;
    bool have = nb && nb != pos.element &&
                (at_end ? prof_elem_start_parm(nb, &nt) : prof_elem_end_parm(nb, &nt)) &&
                prof_elem_tangent(nb, &nt, &tn) && prof_elem_tangent(pos.element, &pos.parm, &te);
    if (have && (pocket_is_cut_edge(nb) || std::fabs(tn.y) < std::fabs(te.y))) pos = {nb, nt};
  }
  if (pos.element->partner && (pos.element->flags & (WALK_UPPER | WALK_LOWER)))
    return pocket_start_on_edge(cells, cell, &pos) ? WALK_START_ON : WALK_START_NONE;
  PT2 tan{0, 0};
  prof_elem_tangent(pos.element, &pos.parm, &tan);
  if (!pocket_is_cut_edge(pos.element) && std::fabs(tan.y) > g_geo_tol &&
      split_on_boundary(cells, cell, foot, pos, tan.y > 0))
    return WALK_START_ON;
  return pocket_start_on_boundary(cells, cell, &pos) ? WALK_START_ON : WALK_START_NONE;
}

int pocket_zigzag_start(const REGION* region, DML_LIST* cells, const PT2* start, PT2* entry) {
  if (!region || !region->profiles || !region->profiles->first || !cells) return 0;
  const PROFILE* outer = prof_of(region->profiles->first);
  // Along y, then along x, then at the middles of the flagged elements.
  for (int attempt = 0; attempt < 3; ++attempt) {
    PROFILE* b = prof_copy_range(outer, nullptr, nullptr);
    if (!b) return 0;
    int split = attempt < 2 ? prof_split_at_extremes_flagged(b, attempt == 0 ? 1 : 0, 2)
                            : split_flagged_middles(b);
    PT2 best;
    bool have = split && flagged_start(b, start, &best);
    prof_free(b);
    if (!split) return 0;
    if (!have) continue;
    PROF_POS pos;
    PROFILE* cell = cell_carrying(cells, best, &pos);
    if (!cell) continue;
    if (!pocket_start_on_boundary(cells, cell, &pos)) return 0;
    if (entry) *entry = best;
    return 1;
  }
  return 0;
}

int pocket_pass_side(const PROF_ELEM* e, int exit_state, int dir_state) {
  if (!e) return 2;
  if (!(e->flags & WALK_DONE)) {
    int m = e->flags & (WALK_ENTRY | WALK_EXIT);
    if (m == WALK_ENTRY) return 0;
    if (m == WALK_EXIT) return 1;
  }
  if (dir_state != 2 && (e->flags & WALK_START)) return dir_state;
  if (exit_state == 0) return 1;
  if (exit_state == 1) return 0;
  int p = e->flags & (WALK_PREF_B | WALK_PREF_F);
  return p == WALK_PREF_B ? 1 : p == WALK_PREF_F ? 0 : 2;
}

PROF_ELEM* pocket_find_edge(PROF_ELEM* from, int kind, int side) {
  if (!from || !from->profile) return nullptr;
  std::vector<PROF_ELEM*> es = elems_of(from->profile);
  const int m = static_cast<int>(es.size());
  int at = 0;
  while (at < m && es[at] != from) ++at;
  if (at == m) return nullptr;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 1; k < m; ++k) {
      PROF_ELEM* e = es[(side == 1 ? at - k + m : at + k) % m];
      if (pass == 0 ? (e->flags & kind) != 0 : pocket_is_cut_edge(e) != 0) return e;
    }
  return nullptr;
}
