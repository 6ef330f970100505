// Cell decomposition.
//
// cell_split_regions: pass toward +x on the region -> every cell turned by 180 degrees about
// the centre of the outer boundary's box and split by a second pass -> the new cells turned
// back, their cut edges marked upper or lower.
// cell_split_pass: split records (interior y extremes, junctions turning back vertically)
// -> sorted top to bottom, right to left -> a horizontal ray from each to the boundary (a
// cut of no length where another profile touches), accepted cuts stored as record pairs ->
// records at one place put in tracing order -> the cells traced along the boundary and
// across the cuts.
#include "machining/cell.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/arc2.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_isect.h"
#include "geometry/prof_loop.h"
#include "geometry/prof_probe.h"
#include "machining/hatch.h"

namespace {

PROFILE* prof_of(const DML_NODE* n) {
  return static_cast<PROFILE*>(n->record);
}
PROF_ELEM* elem_of(const DML_NODE* n) {
  return static_cast<PROF_ELEM*>(n->record);
}

bool near_pt(const PT2& a, const PT2& b) {
  return std::fabs(a.x - b.x) <= g_geo_len_tol && std::fabs(a.y - b.y) <= g_geo_len_tol;
}

bool has_mask(const PROF_ELEM* e, int mask) {
  return mask == 0 || (e->flags & mask);
}

// Records of split points of one profile, in element order.
void add_split(std::vector<CELL_SPLIT>* recs, PROF_ELEM* e, const CURVE_PARM& parm, const PT2& pt) {
  if (!recs->empty() && recs->back().elem == e && near_pt(recs->back().pt, pt)) return;
  recs->push_back({pt, pt, e, nullptr, parm});
}

bool collect_splits(const REGION* r, int mask, std::vector<CELL_SPLIT>* recs) {
  for (DML_NODE* pn = r->profiles->first; pn; pn = pn->next) {
    PROFILE* p = prof_of(pn);
    if (!p || !p->elements) continue;
    for (DML_NODE* en = p->elements->first; en; en = en->next) {
      PROF_ELEM* e = elem_of(en);
      if (!e->curve || !has_mask(e, mask)) continue;
      if (e->curve->type == CRV_ARC) {
        DML_LIST* ext = dml_create();
        if (!ext) return false;
        const ARC2* arc = static_cast<const ARC2*>(e->curve->geometry);
        int n = arc2_is_point_circle(arc)
                    ? 0
                    : arc2_axis_extremes(arc, e->curve->start.t, e->curve->end.t, 1, ext);
        for (DML_NODE* x = ext->first; n > 0 && x; x = x->next) {
          const EXTREME_REC* rec = static_cast<const EXTREME_REC*>(x->record);
          if (std::fabs(rec->t - e->curve->start.t) <= g_geo_tol ||
              std::fabs(rec->t - e->curve->end.t) <= g_geo_tol)
            continue;
          CURVE_PARM parm{rec->t, rec->piece};
          PT2 pt, tan;
          if (!prof_elem_point_tangent(e, &parm, &pt, &tan)) continue;
          if ((rec->side < 0 && tan.x < 0) || (rec->side > 0 && tan.x > 0))
            add_split(recs, e, parm, pt);
        }
        dml_free_with(ext, geo_free);
        if (n < 0) return false;
      }
      PROF_ELEM* next = prof_next(e);
      if (!next || !next->curve || !has_mask(next, mask)) continue;
      PT2 pt, tin, tout, a, b;
      CURVE_PARM parm;
      if (!prof_elem_end_point_tangent(e, &pt, &a) || !prof_elem_start_tangent(next, &b) ||
          !pt2_unit(&a, &tin) || !pt2_unit(&b, &tout) || !prof_elem_end_parm(e, &parm))
        continue;
      const double tol = g_geo_tol;
      bool turns = (tin.y >= -tol && tout.y <= tol) || (tout.y >= -tol && tin.y <= tol);
      if (turns && pt2_cross(&tin, &tout) <= tol) add_split(recs, e, parm, pt);
    }
  }
  return true;
}

// Nearest crossing of the boundary strictly to the right of pt on the horizontal through it.
bool ray_right(const REGION* r, const PT2& pt, PT2* hit, PROF_ELEM** elem, CURVE_PARM* parm) {
  HATCH_LINE line;
  for (DML_NODE* pn = r->profiles->first; pn; pn = pn->next) {
    PROFILE* p = prof_of(pn);
    if (!p || !p->elements) continue;
    for (DML_NODE* en = p->elements->first; en; en = en->next) {
      PROF_ELEM* e = elem_of(en);
      if (e->curve) hatch_curve(e->curve, &pt, 1.0, 1.0, 0.0, e, &line, 1);
    }
  }
  const HATCH_HIT* best = nullptr;
  for (const HATCH_HIT& h : line)
    if (h.pt.x > pt.x + g_geo_len_tol && (!best || h.pt.x < best->pt.x)) best = &h;
  if (!best) return false;
  *hit = {best->pt.x, pt.y};
  *elem = best->elem;
  *parm = best->parm;
  return true;
}

bool at_elem_end(const PROF_ELEM* e, const CURVE_PARM& parm) {
  return std::fabs(parm.t - e->curve->start.t) <= g_geo_tol ||
         std::fabs(parm.t - e->curve->end.t) <= g_geo_tol;
}

// Another profile of the region through the split point (an island touching the outer
// boundary or another island there): its element and parameter there. Profile boxes current.
bool touching(const REGION* r, const CELL_SPLIT& s, PROF_ELEM** elem, CURVE_PARM* parm) {
  for (DML_NODE* pn = r->profiles->first; pn; pn = pn->next) {
    PROFILE* p = prof_of(pn);
    if (!p || !p->elements || p == s.elem->profile) continue;
    const double m = g_geo_len_tol;
    if (s.pt.x < p->box.xmin - m || s.pt.x > p->box.xmax + m || s.pt.y < p->box.ymin - m ||
        s.pt.y > p->box.ymax + m)
      continue;
    PROF_POS pos;
    PT2 foot;
    if (prof_closest(p, &s.pt, 1, &pos, &foot) && near_pt(foot, s.pt)) {
      *elem = pos.element;
      *parm = pos.parm;
      return true;
    }
  }
  return false;
}

// Accepts the cuts of the sorted records as record pairs; false when memory runs out. A
// split point where two profiles touch gets a cut of no length there: the cells pass from
// one profile to the other at the touch rather than enclose the island beyond it.
bool make_cuts(REGION* r, std::vector<CELL_SPLIT>* recs, int* accepted) {
  for (DML_NODE* pn = r->profiles->first; pn; pn = pn->next)
    if (prof_of(pn) && prof_of(pn)->elements) prof_update_box(prof_of(pn));
  const CELL_SPLIT* prev = nullptr;
  for (CELL_SPLIT& s : *recs) {
    PROF_ELEM* he = nullptr;
    CURVE_PARM hp{0, 0};
    if (touching(r, s, &he, &hp)) {
      if (prev && near_pt(prev->hit, s.pt)) continue;
      s.hit = s.pt;
      s.pxi = pxi_new_pair(he, &hp, 8, &s.hit, s.elem, &s.parm, 8, &s.pt, 0, 0);
      if (!s.pxi) return false;
      prev = &s;
      ++*accepted;
      continue;
    }
    if (!ray_right(r, s.pt, &s.hit, &he, &hp)) {
      if (!prev || std::fabs(prev->pt.y - s.pt.y) > g_geo_len_tol) continue;
      s.hit = prev->pt;
      he = prev->elem;
      hp = prev->parm;
    }
    if (near_pt(s.hit, s.pt)) continue;
    if (at_elem_end(s.elem, s.parm)) {
      PT2 mid{(s.pt.x + s.hit.x) / 2, (s.pt.y + s.hit.y) / 2};
      if (reg_inside(r, &mid) != SIDE_LEFT) continue;
    }
    if (prev && near_pt(prev->hit, s.hit)) continue;
    s.pxi = pxi_new_pair(he, &hp, 8, &s.hit, s.elem, &s.parm, 8, &s.pt, 0, 0);
    if (!s.pxi) return false;
    prev = &s;
    ++*accepted;
  }
  return true;
}

PXI_REC* rec_of(const DML_NODE* n) {
  return static_cast<PXI_REC*>(n->record);
}

// Every island in some cell: the touches (cuts of no length) join profiles, and each island
// must be joined to the outer boundary or to a cut of some length. Touches that close a ring
// (an island touching the outer boundary twice, a chain of islands from wall to wall) may
// cut the region in two: refused as well, *ring set.
bool islands_in_cells(const REGION* r, const std::vector<CELL_SPLIT>& recs, bool* ring) {
  std::unordered_map<const PROFILE*, size_t> index;
  for (DML_NODE* pn = r->profiles->first; pn; pn = pn->next)
    index.emplace(prof_of(pn), index.size());
  std::vector<size_t> up(index.size());
  for (size_t i = 0; i < up.size(); ++i) up[i] = i;
  auto root = [&up](size_t i) {
    while (up[i] != i) i = up[i] = up[up[i]];
    return i;
  };
  std::vector<char> reached(up.size(), 0);
  std::vector<std::pair<size_t, size_t>> cuts;
  for (const CELL_SPLIT& s : recs) {
    if (!s.pxi) continue;
    auto a = index.find(s.pxi->element->profile), b = index.find(s.pxi->partner->element->profile);
    if (a == index.end() || b == index.end()) return false;
    if (!near_pt(s.hit, s.pt)) {
      cuts.push_back({a->second, b->second});
      continue;
    }
    size_t ra = root(a->second), rb = root(b->second);
    if (ra == rb) {
      if (ring) *ring = true;
      return false;
    }
    up[ra] = rb;
  }
  for (const auto& [a, b] : cuts) reached[root(a)] = reached[root(b)] = 1;
  reached[root(0)] = 1;
  for (size_t i = 1; i < up.size(); ++i)
    if (!reached[root(i)]) return false;
  return true;
}

// Two records at one place: the one whose cut meets the incoming boundary goes first.
void order_same_place(PROFILE* p) {
  if (!p->intersections) return;
  for (DML_NODE* n = p->intersections->first; n && n->next; n = n->next) {
    PXI_REC* a = rec_of(n);
    PXI_REC* b = rec_of(n->next);
    if (!near_pt(a->point, b->point) || !a->partner) continue;
    PT2 t;
    if (!prof_elem_tangent(a->element, &a->parm, &t)) continue;
    bool in_order = a->partner->point.x < a->point.x ? t.x > 0 : t.x <= 0;
    if (!in_order) std::swap(n->record, n->next->record);
  }
}

bool append_line(DML_LIST* out, const PT2& a, const PT2& b, int flags) {
  if (near_pt(a, b)) return true;
  CURVE2* c = cv2_new_line(&a, &b);
  PROF_ELEM* e = c ? prof_elem_new(nullptr, c, 1) : nullptr;
  if (!e) {
    if (c) cv2_free(c);
    return false;
  }
  e->flags = flags;
  if (dml_append(out, e)) return true;
  prof_elem_free(e);
  return false;
}

// The whole closed profile from (e, t) round to (e, t).
bool extract_loop(PROF_ELEM* e, const CURVE_PARM& t, DML_LIST* out) {
  if (dml_count(e->profile->elements) == 1) {
    PROF_ELEM* a = prof_elem_trim_copy(e, &t, nullptr);
    PROF_ELEM* b = prof_elem_trim_copy(e, nullptr, &t);
    bool ok = true;
    for (PROF_ELEM* x : {a, b})
      if (x && !dml_append(out, x)) {
        prof_elem_free(x);
        ok = false;
      }
    return ok;
  }
  return prof_extract(e, &t, prof_prev(e), nullptr, 0, out) &&
         prof_extract(e, nullptr, e, &t, 0, out);
}

// Traces every cell from the record pairs; false when memory runs out.
bool trace_cells(REGION* r, DML_LIST* out) {
  std::vector<PXI_REC*> all;
  for (DML_NODE* pn = r->profiles->first; pn; pn = pn->next)
    for (DML_NODE* x = prof_of(pn)->intersections ? prof_of(pn)->intersections->first : nullptr; x;
         x = x->next)
      all.push_back(rec_of(x));
  std::unordered_set<PXI_REC*> used;
  for (PXI_REC* r0 : all) {
    if (used.count(r0)) continue;
    DML_LIST* elems = dml_create();
    if (!elems) return false;
    bool ok = true, closed = false;
    PXI_REC* cur = r0;
    for (size_t guard = 0; guard <= all.size(); ++guard) {
      used.insert(cur);
      PXI_REC* next = pxi_next(cur);
      if (!next || !next->partner) break;  // an open trace
      if (next == cur)
        ok = extract_loop(cur->element, cur->parm, elems);
      else
        ok = prof_extract(cur->element, &cur->parm, next->element, &next->parm, 0, elems);
      ok = ok && append_line(elems, next->point, next->partner->point, CELL_CUT_BUILDING);
      if (!ok) break;
      cur = next->partner;
      if (cur == r0) {
        closed = true;
        break;
      }
      if (used.count(cur)) break;  // an inconsistent trace
    }
    if (!closed || dml_count(elems) == 0) {
      // A trace that does not close would lose its area without a word: the pass fails.
      dml_free_with(elems, prof_elem_free_rec);
      if (!ok || !closed) return false;
      continue;
    }
    PROFILE* cell = prof_new(nullptr, elems);
    if (!cell) {
      dml_free_with(elems, prof_elem_free_rec);
      return false;
    }
    prof_update_closed(cell);
    prof_update_box(cell);
    if (!dml_append(out, cell)) {
      prof_free(cell);
      return false;
    }
  }
  return true;
}

void rotate_cells_back(DML_LIST* cells, DML_NODE* from, const PT2& c) {
  for (DML_NODE* n = from ? from->next : cells->first; n; n = n->next) {
    PROFILE* p = prof_of(n);
    prof_rotate_cs(p, &c, -1, 0);
    for (DML_NODE* en = p->elements ? p->elements->first : nullptr; en; en = en->next) {
      PROF_ELEM* e = elem_of(en);
      if (!(e->flags & CELL_CUT_BUILDING)) continue;
      PT2 t{0, 0};
      prof_elem_start_tangent(e, &t);
      e->flags = (e->flags & ~CELL_CUT_BUILDING) | (t.x > 0 ? CELL_LOWER_EDGE : CELL_UPPER_EDGE);
    }
  }
}

}  // namespace

int cell_split_pass(REGION* region, int mask, int vertex_all, DML_LIST* out, bool* ring) {
  (void)vertex_all;  // every junction that turns back counts
  if (!region || !region->profiles || !region->profiles->first || !out) return 0;
  std::vector<CELL_SPLIT> recs;
  int accepted = 0;
  bool ok;
  try {
    ok = collect_splits(region, mask, &recs);
    std::stable_sort(recs.begin(), recs.end(), [](const CELL_SPLIT& a, const CELL_SPLIT& b) {
      if (std::fabs(a.pt.y - b.pt.y) > g_geo_len_tol) return a.pt.y > b.pt.y;
      return a.pt.x > b.pt.x + g_geo_len_tol;
    });
    ok = ok && make_cuts(region, &recs, &accepted);
    // An island in no cell would be lost: the pass fails instead.
    ok = ok && islands_in_cells(region, recs, ring);
    if (ok && accepted > 0) {
      for (DML_NODE* pn = region->profiles->first; pn; pn = pn->next) order_same_place(prof_of(pn));
      ok = trace_cells(region, out);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  pxi_clear_region(region);
  if (!ok) return 0;
  if (accepted > 0) return 1;
  PROFILE* copy = prof_copy_range(prof_of(region->profiles->first), nullptr, nullptr);
  if (!copy) return 0;
  prof_update_closed(copy);
  prof_update_box(copy);
  if (dml_append(out, copy)) return 1;
  prof_free(copy);
  return 0;
}

DML_LIST* cell_split_regions(REGION* region, int mask1, int mask2, DML_LIST* out, bool* ring) {
  if (ring) *ring = false;
  if (!region || !region->profiles || !region->profiles->first) return nullptr;
  DML_LIST* first = dml_create();
  if (!first) return nullptr;
  if (!cell_split_pass(region, mask1, 1, first, ring)) {
    dml_free_with(first, prof_free_rec);
    return nullptr;
  }
  bool own = out == nullptr;
  if (own && !(out = dml_create())) {
    dml_free_with(first, prof_free_rec);
    return nullptr;
  }
  PROFILE* outer = prof_of(region->profiles->first);
  prof_update_box(outer);
  PT2 c;
  box2_centre(&outer->box, &c);
  DML_NODE* before = out->last;
  bool ok = true;
  while (ok && first->first) {
    PROFILE* cell = prof_of(first->first);
    dml_remove_first(first);
    prof_rotate_cs(cell, &c, -1, 0);
    DML_LIST* one = dml_create();
    REGION* r = one && dml_append(one, cell) ? reg_new(one) : nullptr;
    if (!r) {
      if (one) dml_free(one);
      prof_free(cell);
      ok = false;
      break;
    }
    ok = cell_split_pass(r, mask2, 1, out) != 0;
    reg_free(r);
  }
  dml_free_with(first, prof_free_rec);
  if (!ok) {
    if (own) dml_free_with(out, prof_free_rec);
    return nullptr;
  }
  rotate_cells_back(out, before, c);
  return out;
}
