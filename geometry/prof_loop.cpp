// Loop building, region subtraction, loop clipping and region utilities. See prof_loop.h.
#include "geometry/prof_loop.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/elem.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_chain.h"
#include "geometry/prof_probe.h"

namespace {

PXI_REC* rec_of(const DML_NODE* n) {
  return static_cast<PXI_REC*>(n->record);
}
PROF_ELEM* elem_of(const DML_NODE* n) {
  return static_cast<PROF_ELEM*>(n->record);
}
PROFILE* prof_of(const DML_NODE* n) {
  return static_cast<PROFILE*>(n->record);
}
LOOP_PIECE* piece_of(const DML_NODE* n) {
  return static_cast<LOOP_PIECE*>(n->record);
}

bool apart(const PXI_REC* a, const PXI_REC* b) {
  return pxi_compare(a, b) != 0;
}

void free_pieces(DML_LIST* pieces) {
  if (!pieces) return;
  for (DML_NODE* n = pieces->first; n; n = n->next) geo_block_free(n->record, sizeof(LOOP_PIECE));
  dml_clear(pieces);
}

// Runs body(out) on out, or on a new list when out is null; a new list is freed again, with
// what it holds, when the body fails.
template <class Body>
DML_LIST* into_list(DML_LIST* out, DML_DTOR dtor, Body body) {
  bool made = !out;
  if (!out && !(out = dml_create())) return nullptr;
  if (body(out)) return out;
  if (made) dml_free_with(out, dtor);
  return nullptr;
}

// Pieces from `collect`, linked into loops appended to out.
template <class Collect>
DML_LIST* collect_and_link(Collect collect, DML_LIST* out) {
  DML_LIST* pieces = dml_create();
  if (!pieces) return nullptr;
  if (!collect(pieces)) {
    free_pieces(pieces);
    dml_free(pieces);
    return nullptr;
  }
  out = loop_extract(pieces, out);
  dml_free(pieces);
  return out;
}

template <class F>
int each_profile(const REGION* r, F f) {
  if (!r || !r->profiles) return 1;
  for (DML_NODE* n = r->profiles->first; n; n = n->next)
    if (!f(prof_of(n))) return 0;
  return 1;
}

}  // namespace

// --- pair predicates -----------------------------------------------------------------------------

int loop_accept_pair(const PXI_REC* a, const PXI_REC* b) {
  if (!apart(a, b)) return 0;
  return ((a->flags & PXI_AFTER_LEFT) && (b->flags & PXI_BEFORE_LEFT)) ||
         ((a->flags & PXI_SAME_BEGIN) && (b->flags & PXI_SAME_END));
}

int loop_accept_left(const PXI_REC* a, const PXI_REC* b) {
  return apart(a, b) && (a->flags & PXI_AFTER_LEFT) && (b->flags & PXI_BEFORE_LEFT);
}

int loop_accept_outside(const PXI_REC* a, const PXI_REC* b) {
  return apart(a, b) && (a->flags & PXI_AFTER_RIGHT) && (b->flags & PXI_BEFORE_RIGHT);
}

// --- pieces and linking --------------------------------------------------------------------------

int loop_collect_pieces(PROFILE* p, LOOP_ACCEPT accept, DML_LIST* pieces) {
  if (!p || !pieces) return 0;
  pxi_remove_discarded(p, 0);
  if (!p->intersections) return 1;
  pxi_reindex(p);
  for (DML_NODE* n = p->intersections->first; n && n->next; n = n->next) {
    PXI_REC* a = rec_of(n);
    PXI_REC* b = rec_of(n->next);
    if (!accept(a, b)) continue;
    LOOP_PIECE* piece = static_cast<LOOP_PIECE*>(geo_block_alloc(sizeof(LOOP_PIECE)));
    if (!piece) return 0;
    *piece = LOOP_PIECE{{a->element, a->parm}, {b->element, b->parm}, a->point, b->point};
    if (!dml_append(pieces, piece)) {
      geo_block_free(piece, sizeof(LOOP_PIECE));
      return 0;
    }
  }
  return 1;
}

int loop_collect_region_pieces(REGION* region, LOOP_ACCEPT accept, DML_LIST* pieces) {
  return each_profile(region, [&](PROFILE* p) { return loop_collect_pieces(p, accept, pieces); });
}

DML_NODE* loop_nearest_piece(const DML_LIST* pieces, const PT2* pt) {
  DML_NODE* best = nullptr;
  double best_d = geo_gap_factor() * g_geo_len_tol;
  for (DML_NODE* n = pieces ? pieces->first : nullptr; n; n = n->next) {
    double d = pt2_dist(&piece_of(n)->start_pt, pt);
    if (d < 0.1 * g_geo_len_tol) return n;
    if (d <= best_d && (!best || d < pt2_dist(&piece_of(best)->start_pt, pt))) {
      best = n;
      best_d = d;
    }
  }
  return best;
}

// Pieces are linked where their records meet, but a crossing that one profile's record puts
// on its element's vertex splits the other element at the crossing itself, up to the gap
// tolerance away: the ends of the linked loop that do not coincide are joined.
void loop_join_gaps(DML_LIST* elements) {
  for (DML_NODE* n = elements->first; n; n = n->next) {
    PROF_ELEM* a = static_cast<PROF_ELEM*>(n->record);
    PROF_ELEM* b = static_cast<PROF_ELEM*>((n->next ? n->next : elements->first)->record);
    PT2 e, s;
    if (a != b && prof_elem_end(a, &e) && prof_elem_start(b, &s) && !pt2_coincide(&e, &s))
      prof_elem_join(a, b);
  }
}

// Call flow: copy the first piece's stretch -> closed when back at the chain start -> else
// the nearest piece starting at the chain's end -> open when there is none.
namespace {

// The pieces' start points in square cells twice the gap tolerance wide, for
// loop_nearest_piece's choice without a walk of the whole list: a start within the gap of
// a point lies in the point's cell or a neighbouring one. Made on first need from the
// pieces left; linked pieces are taken off.
class PieceGrid {
 public:
  // The piece loop_nearest_piece chooses: the first few pieces of the list are asked first
  // (pieces mostly come in chain order), then the grid, or the whole list when the grid
  // cannot be made (a start too far out for its cell to be named, or no memory).
  DML_NODE* next(const DML_LIST* pieces, const PT2* pt) {
    int k = 0;
    for (DML_NODE* n = pieces->first; n && k < kHead; n = n->next, ++k)
      if (pt2_dist(&piece_of(n)->start_pt, pt) < 0.1 * g_geo_len_tol) return n;
    if (!n_ && !failed_) {
      try {
        failed_ = !build(pieces);
      } catch (const std::bad_alloc&) {
        failed_ = true;
      }
    }
    return failed_ ? loop_nearest_piece(pieces, pt) : nearest(pt);
  }
  void take(const DML_NODE* n) {
    auto it = std::lower_bound(at_.begin(), at_.end(), std::make_pair(n, 0));
    if (it != at_.end() && it->first == n) nodes_[static_cast<size_t>(it->second)] = nullptr;
  }

 private:
  static constexpr int kHead = 8;

  bool build(const DML_LIST* pieces) {
    cell_ = 2 * geo_gap_factor() * g_geo_len_tol;
    if (!(cell_ > 0)) return false;
    int seq = 0;
    for (DML_NODE* n = pieces->first; n; n = n->next, ++seq) {
      nodes_.push_back(n);
      at_.emplace_back(n, seq);
      const PT2& p = piece_of(n)->start_pt;
      long long x, y;
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;  // never within the gap
      if (!cell_of(p, &x, &y)) return false;
      cells_.emplace_back(key(x, y), seq);
    }
    std::sort(at_.begin(), at_.end());
    std::sort(cells_.begin(), cells_.end());
    n_ = seq;
    return true;
  }
  // Over the pieces not taken: the first (in list order) closer than 0.1 * g_geo_len_tol,
  // else the nearest within the gap, the first on ties.
  DML_NODE* nearest(const PT2* pt) const {
    long long cx, cy;
    if (!std::isfinite(pt->x) || !std::isfinite(pt->y) || !cell_of(*pt, &cx, &cy)) return nullptr;
    const double gap = geo_gap_factor() * g_geo_len_tol;
    int close = -1, best = -1;
    double best_d = 0;
    for (long long x = cx - 1; x <= cx + 1; ++x)
      for (long long y = cy - 1; y <= cy + 1; ++y) {
        const unsigned long long k = key(x, y);
        for (auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(k, 0));
             it != cells_.end() && it->first == k; ++it) {
          const int i = it->second;
          const DML_NODE* n = nodes_[static_cast<size_t>(i)];
          if (!n) continue;
          const double d = pt2_dist(&piece_of(n)->start_pt, pt);
          if (d < 0.1 * g_geo_len_tol) {
            if (close < 0 || i < close) close = i;
          } else if (d <= gap && (best < 0 || d < best_d || (d == best_d && i < best))) {
            best = i;
            best_d = d;
          }
        }
      }
    const int i = close >= 0 ? close : best;
    return i >= 0 ? nodes_[static_cast<size_t>(i)] : nullptr;
  }
  bool cell_of(const PT2& p, long long* x, long long* y) const {
    const double fx = std::floor(p.x / cell_), fy = std::floor(p.y / cell_);
    if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9)) return false;
    *x = static_cast<long long>(fx);
    *y = static_cast<long long>(fy);
    return true;
  }
  static unsigned long long key(long long x, long long y) {
    return (static_cast<unsigned long long>(x) << 32) ^ static_cast<unsigned long long>(y & 0xffffffffLL);
  }

  double cell_ = 0;
  int n_ = 0;  // pieces filed; none before the first need
  bool failed_ = false;
  std::vector<DML_NODE*> nodes_;  // in list order; null once taken
  std::vector<std::pair<const DML_NODE*, int>> at_;         // sorted by node
  std::vector<std::pair<unsigned long long, int>> cells_;  // sorted by cell
};

// loop_link, choosing each next piece through grid when there is one; *failed is set when
// memory ran out (the chain is then dropped whole).
PROFILE* link_pieces(DML_LIST* pieces, PieceGrid* grid, bool* failed) {
  if (!pieces || !pieces->first) return nullptr;
  DML_LIST* elements = dml_create();
  if (!elements) {
    *failed = true;
    return nullptr;
  }
  PT2 chain_start = piece_of(pieces->first)->start_pt;
  DML_NODE* cur = pieces->first;
  bool closed = false;
  while (cur) {
    LOOP_PIECE* piece = piece_of(cur);
    // Without mark bits the extraction fails only when memory runs out or the piece is
    // malformed; either way the chain would lose a stretch.
    if (!prof_extract(piece->start.element, &piece->start.parm, piece->end.element,
                      &piece->end.parm, 0, elements))
      *failed = true;
    PT2 chain_end = piece->end_pt;
    geo_block_free(piece, sizeof(LOOP_PIECE));
    if (grid) grid->take(cur);
    dml_remove_node(pieces, cur);
    if (elements->count > 0 &&
        pt2_dist(&chain_end, &chain_start) <= geo_gap_factor() * g_geo_len_tol) {
      closed = true;
      break;
    }
    cur = grid ? grid->next(pieces, &chain_end) : loop_nearest_piece(pieces, &chain_end);
  }
  PROFILE* p = nullptr;
  if (!*failed && elements->count > 0) {
    p = prof_new(nullptr, elements);
    if (!p) *failed = true;
  }
  if (!p) {
    dml_free_with(elements, prof_elem_free_rec);
    return nullptr;
  }
  if (closed) {
    loop_join_gaps(elements);
    prof_update_box(p);
    p->closed = 1;
  }
  return p;
}

// Pieces from which loop_extract links through a grid rather than walking the list.
constexpr int GRID_PIECES = 32;

}  // namespace

PROFILE* loop_link(DML_LIST* pieces) {
  bool failed = false;
  return link_pieces(pieces, nullptr, &failed);
}

DML_LIST* loop_extract(DML_LIST* pieces, DML_LIST* out) {
  DML_LIST* r = into_list(out, prof_free_rec, [pieces](DML_LIST* loops) {
    PieceGrid grid;
    PieceGrid* g = pieces && dml_count(pieces) >= GRID_PIECES ? &grid : nullptr;
    while (pieces && pieces->first) {
      bool failed = false;
      PROFILE* p = link_pieces(pieces, g, &failed);
      if (failed) return false;
      if (!p) continue;  // that chain yielded nothing; the next ones still count
      if (p->closed && std::fabs(prof_area(p)) <= g_geo_len_tol) {
        prof_free(p);
        continue;
      }
      if (!dml_append(loops, p)) {
        prof_free(p);
        return false;
      }
    }
    return true;
  });
  free_pieces(pieces);
  return r;
}

DML_LIST* loop_build(REGION* a, REGION* b, DML_LIST* out) {
  return collect_and_link(
      [a, b](DML_LIST* pieces) {
        return loop_collect_region_pieces(a, loop_accept_pair, pieces) &&
               loop_collect_region_pieces(b, loop_accept_left, pieces);
      },
      out);
}

// --- subtraction ---------------------------------------------------------------------------------

namespace {

// Loops whose boxes do not meet the subtrahend's outer box: it can neither cut them nor hold
// them, so they stay whole and skip the classification.
bool apart_from(const PROFILE* p, const PROFILE* b_outer) {
  return !b_outer || !box2_overlap_by(&p->box, &b_outer->box, 2 * geo_gap_factor() * g_geo_len_tol);
}

// Regions of ca minus b appended to result; ca (a copy the call owns) is used up. The loops
// of ca apart from b are nested with the loops built from the others.
bool subtract_owned(REGION* ca, const REGION* b, DML_LIST* result) {
  const PROFILE* b_outer = b ? static_cast<const PROFILE*>(dml_first_record(b->profiles)) : nullptr;
  DML_LIST* apart = dml_create();
  REGION* cb = b ? reg_copy(b) : reg_new(nullptr);
  DML_LIST* loops = nullptr;
  bool ok = ca && cb && apart;
  if (ok && b_outer && ca->profiles) {
    for (DML_NODE* n = ca->profiles->first; n && ok;) {
      DML_NODE* next = n->next;
      PROFILE* p = static_cast<PROFILE*>(n->record);
      if (n != ca->profiles->first && apart_from(p, b_outer)) {
        ok = dml_append(apart, p) != nullptr;
        if (ok) {
          pxi_clear_profile(p);
          p->owner = nullptr;
          dml_remove_node(ca->profiles, n);
        }
      }
      n = next;
    }
  }
  if (ok) {
    reg_reverse(cb);
    ok = reg_classify(ca, cb) && (loops = loop_build(ca, cb, nullptr)) != nullptr;
  }
  if (ok) {
    dml_splice(loops, apart);
    ok = ofs_chain_loops(loops, result) != nullptr;
  }
  dml_free_with(loops, prof_free_rec);  // the loops that found no region
  dml_free_with(apart, prof_free_rec);
  reg_free(ca);
  reg_free(cb);
  return ok;
}

// r minus b appended to result, r used up: when r's outer boundary does not meet b, r itself.
bool subtract_taking(REGION* r, const REGION* b, DML_LIST* result) {
  const PROFILE* b_outer = b ? static_cast<const PROFILE*>(dml_first_record(b->profiles)) : nullptr;
  const PROFILE* outer = static_cast<const PROFILE*>(dml_first_record(r->profiles));
  if (b_outer && outer && apart_from(outer, b_outer)) {
    if (dml_append(result, r)) return true;
    reg_free(r);
    return false;
  }
  return subtract_owned(r, b, result);
}

}  // namespace

DML_LIST* reg_subtract_pair(const REGION* a, const REGION* b, DML_LIST* out) {
  return into_list(out, reg_free_rec, [a, b](DML_LIST* result) {
    if (!a) return true;
    return subtract_owned(reg_copy(a), b, result);
  });
}

int reg_list_subtract(DML_LIST* regions, const REGION* b) {
  if (!regions) return 0;
  DML_LIST* result = dml_create();
  if (!result) return 0;
  int ok = 1;
  DML_NODE* n = regions->first;
  while (n) {
    DML_NODE* next = n->next;
    REGION* r = static_cast<REGION*>(n->record);
    dml_remove_node(regions, n);
    if (!subtract_taking(r, b, result)) {
      ok = 0;
      break;
    }
    n = next;
  }
  // Done regions go in front of those not reached.
  for (DML_NODE* m = result->last; m; m = m->prev) {
    if (!dml_add(regions, m->record, 1)) {
      reg_free(static_cast<REGION*>(m->record));
      ok = 0;
    }
  }
  dml_free(result);
  return ok;
}

DML_LIST* reg_subtract_islands(const REGION* r, const DML_LIST* subtrahends, DML_LIST* out) {
  return into_list(out, reg_free_rec, [r, subtrahends](DML_LIST* result) {
    if (!r) return true;
    DML_LIST* list = dml_create();
    REGION* copy = reg_copy(r);
    if (!list || !copy || !dml_append(list, copy)) {
      reg_free(copy);
      dml_free(list);
      return false;
    }
    int ok = 1;
    for (DML_NODE* n = subtrahends ? subtrahends->first : nullptr; n && ok && list->count;
         n = n->next)
      ok = reg_list_subtract(list, static_cast<const REGION*>(n->record));
    if (!ok) {
      dml_free_with(list, reg_free_rec);
      return false;
    }
    dml_splice(result, list);
    dml_free(list);
    return true;
  });
}

// --- clipping ------------------------------------------------------------------------------------
//
// Both clippers: old records freed -> records at the loop's ends with the side of its end
// points -> intersection with the clipping boundaries and clean-up -> every other record
// classified -> wanted stretches collected and linked.

namespace {

struct EndRecords {
  PXI_REC* start = nullptr;
  PXI_REC* end = nullptr;
};

// Side codes of the loop's end points: SIDE_RIGHT outside, SIDE_LEFT inside; on a boundary
// (or undecided) the record gets no side yet.
PXI_KIND start_kind(int side) {
  return side == SIDE_RIGHT  ? PXI_KIND_RIGHT_BEGIN
         : side == SIDE_LEFT ? PXI_KIND_LEFT_BEGIN
                             : PXI_KIND_NONE;
}

PXI_KIND end_kind(int side) {
  return side == SIDE_RIGHT  ? PXI_KIND_RIGHT_END
         : side == SIDE_LEFT ? PXI_KIND_LEFT_END
                             : PXI_KIND_NONE;
}

template <class Side>
int put_end_records(PROFILE* loop, Side side_at, EndRecords* ends) {
  PROF_ELEM* first = prof_first(loop);
  PROF_ELEM* last = prof_last(loop);
  CURVE_PARM s, f;
  PT2 ps, pf;
  if (!prof_elem_start_parm(first, &s) || !prof_elem_end_parm(last, &f) ||
      !prof_start_point(loop, &ps) || !prof_end_point(loop, &pf))
    return 0;
  int start_side = side_at(ps);
  int end_side = prof_update_closed(loop) ? start_side : side_at(pf);
  ends->start = pxi_add(first, &s, nullptr, nullptr, start_kind(start_side), nullptr);
  if (!ends->start) return 0;
  ends->end = pxi_add(last, &f, nullptr, nullptr, end_kind(end_side), nullptr);
  return ends->end != nullptr;
}

void set_side(PXI_REC* r, int side, int left_bit, int right_bit) {
  if (side == SIDE_LEFT) r->flags |= left_bit;
  if (side == SIDE_RIGHT) r->flags |= right_bit;
}

// An end point on a clipping boundary: the side of the loop's first (last) stretch decides.
template <class Side>
void settle_end_records(const EndRecords& ends, Side side_at) {
  PT2 pt;
  if (!(ends.start->flags & (PXI_AFTER_LEFT | PXI_AFTER_RIGHT)) && pxi_point_after(ends.start, &pt))
    set_side(ends.start, side_at(pt), PXI_AFTER_LEFT, PXI_AFTER_RIGHT);
  if (!(ends.end->flags & (PXI_BEFORE_LEFT | PXI_BEFORE_RIGHT)) && pxi_point_before(ends.end, &pt))
    set_side(ends.end, side_at(pt), PXI_BEFORE_LEFT, PXI_BEFORE_RIGHT);
}

int side_in_regions(const DML_LIST* regions, const PT2& pt) {
  int s = reg_list_inside(regions, &pt);
  return s == 1 ? SIDE_RIGHT : s == 2 ? SIDE_ON : SIDE_LEFT;
}

void classify_against_regions(PROFILE* loop, const DML_LIST* regions, const EndRecords& ends) {
  int count = dml_count(loop->intersections);
  for (DML_NODE* n = loop->intersections->first; n; n = n->next) {
    PXI_REC* r = rec_of(n);
    if (r == ends.start || r == ends.end || (r->flags & PXI_DISCARDED)) continue;
    // The pass gave sides against one boundary; what counts is the side of all regions.
    r->flags &= ~PXI_SIDE_BITS;
    PT2 pb, pa;
    int before = pxi_point_before(r, &pb) ? side_in_regions(regions, pb) : SIDE_UNDECIDED;
    int after = pxi_point_after(r, &pa) ? side_in_regions(regions, pa) : SIDE_UNDECIDED;
    set_side(r, before, PXI_BEFORE_LEFT, PXI_BEFORE_RIGHT);
    set_side(r, after, PXI_AFTER_LEFT, PXI_AFTER_RIGHT);
    if ((before == after && before != SIDE_UNDECIDED) || count == 1) {
      r->flags |= PXI_DISCARDED;
      if (r->partner) r->partner->flags |= PXI_DISCARDED;
    }
  }
}

}  // namespace

DML_LIST* loop_clip_regions(PROFILE* loop, DML_LIST* regions, DML_LIST* out) {
  return into_list(out, prof_free_rec, [loop, regions](DML_LIST* result) {
    if (!loop || !prof_first(loop)) return true;
    pxi_clear_profile(loop);
    auto side_at = [regions](const PT2& pt) { return side_in_regions(regions, pt); };
    EndRecords ends;
    if (!put_end_records(loop, side_at, &ends)) return false;
    DML_LIST* tmp = dml_create();
    if (!tmp) return false;
    int ok = 1;
    for (DML_NODE* n = regions ? regions->first : nullptr; n && ok; n = n->next)
      ok = pxi_profile_region(loop, static_cast<REGION*>(n->record), tmp) >= 0;
    dml_free_with(tmp, isect_rec_free);
    if (!ok) return false;
    pxi_profile_clean(loop);
    classify_against_regions(loop, regions, ends);
    settle_end_records(ends, side_at);
    auto collect = [loop](DML_LIST* pieces) {
      return loop_collect_pieces(loop, loop_accept_outside, pieces);
    };
    if (!collect_and_link(collect, result)) return false;
    while (loop_join_chains(result) == LOOP_CHAINS_JOINED) {
    }
    return true;
  });
}

DML_LIST* loop_clip_profile(PROFILE* loop, PROFILE* p, DML_LIST* out) {
  return into_list(out, prof_free_rec, [loop, p](DML_LIST* result) {
    if (!loop || !prof_first(loop)) return true;
    pxi_clear_profile(loop);
    auto side_at = [p](const PT2& pt) { return prof_inside(p, &pt); };
    EndRecords ends;
    if (!put_end_records(loop, side_at, &ends)) return false;
    if (pxi_profiles(loop, p, 0, 0, nullptr) < 0) return false;
    pxi_profile_clean(loop);
    for (DML_NODE* n = loop->intersections->first; n; n = n->next)
      if (rec_of(n) != ends.start && rec_of(n) != ends.end) pxi_classify_record(rec_of(n), nullptr);
    settle_end_records(ends, side_at);
    auto collect = [loop](DML_LIST* pieces) {
      return loop_collect_pieces(loop, loop_accept_left, pieces);
    };
    return collect_and_link(collect, result) != nullptr;
  });
}

int loop_join_chains(DML_LIST* profiles) {
  if (!profiles) return LOOP_CHAINS_APART;
  for (DML_NODE* i = profiles->first; i; i = i->next) {
    PT2 end;
    if (!prof_end_point(prof_of(i), &end)) continue;
    for (DML_NODE* j = profiles->first; j; j = j->next) {
      PT2 start;
      if (j == i || !prof_start_point(prof_of(j), &start) || !pt2_coincide(&start, &end)) continue;
      PROFILE* later = prof_of(j);
      if (!prof_join(prof_of(i), later)) return LOOP_CHAINS_APART;
      prof_free(later);
      dml_remove_node(profiles, j);
      return LOOP_CHAINS_JOINED;
    }
  }
  return LOOP_CHAINS_APART;
}

// --- utilities -----------------------------------------------------------------------------------

void prof_rotate_cs(PROFILE* p, const PT2* centre, double c, double s) {
  if (!p || !p->elements) return;
  for (DML_NODE* n = p->elements->first; n; n = n->next)
    if (elem_of(n)->curve) cv2_rotate(elem_of(n)->curve, centre, c, s);
  prof_update_box(p);
}

void prof_rotate(PROFILE* p, const PT2* centre, double angle) {
  prof_rotate_cs(p, centre, std::cos(angle), std::sin(angle));
}

REGION* reg_rotate(REGION* r, const PT2* centre, double angle) {
  if (!r || !r->profiles) return nullptr;
  double c = std::cos(angle), s = std::sin(angle);
  for (DML_NODE* n = r->profiles->first; n; n = n->next) prof_rotate_cs(prof_of(n), centre, c, s);
  return r;
}

int prof_elem_set_end_point(PROF_ELEM* e, const PT2* pt) {
  if (!e || !e->curve || (e->curve->type != CRV_LINE && e->curve->type != CRV_ARC)) return 0;
  if (e->direction == -1)
    cv2_set_start_pt(e->curve, pt);
  else
    cv2_set_end_pt(e->curve, pt);
  cv2_update_box(e->curve);
  return 1;
}

namespace {

// Whether b continues line a: both lines, side marks that agree, and a's end on the line
// from a's start to b's end.
bool continues(const PROF_ELEM* a, const PROF_ELEM* b) {
  if (!a->curve || !b->curve || a->curve->type != CRV_LINE || b->curve->type != CRV_LINE)
    return false;
  if (((a->flags & PELEM_SIDE_A) && (b->flags & PELEM_SIDE_B)) ||
      ((a->flags & PELEM_SIDE_B) && (b->flags & PELEM_SIDE_A)))
    return false;
  PT2 as, ae, be, foot;
  if (!prof_elem_start(a, &as) || !prof_elem_end(a, &ae) || !prof_elem_end(b, &be)) return false;
  if (pt2_coincide(&as, &be)) return false;
  pt2_project_param(&as, &be, &ae, &foot);
  return pt2_coincide(&ae, &foot);
}

// a takes over b's end and the junction after it; b is freed.
void absorb(PROFILE* p, PROF_ELEM* a, DML_NODE* bn) {
  PROF_ELEM* b = elem_of(bn);
  PT2 be;
  prof_elem_end(b, &be);
  prof_elem_set_end_point(a, &be);
  a->flags &= b->flags;
  a->join_class = b->join_class;
  a->link_point = b->link_point;
  dml_remove_node(p->elements, bn);
  prof_elem_free(b);
}

}  // namespace

int prof_merge_collinear(PROFILE* p) {
  if (!p || !p->elements) return 0;
  int total = 0;
  for (;;) {
    int merged = 0;
    DML_NODE* n = p->elements->first;
    while (n && n->next) {
      if (!continues(elem_of(n), elem_of(n->next))) {
        n = n->next;
        continue;
      }
      absorb(p, elem_of(n), n->next);
      ++merged;
      n = n->next;  // the walk goes on after the removed element
    }
    if (p->elements->count > 1 && prof_update_closed(p) &&
        continues(elem_of(p->elements->last), elem_of(p->elements->first))) {
      absorb(p, elem_of(p->elements->last), p->elements->first);
      ++merged;
    }
    total += merged;
    if (!merged) break;
  }
  prof_update_box(p);
  prof_update_closed(p);
  return total;
}

void reg_merge_collinear(REGION* r) {
  each_profile(r, [](PROFILE* p) {
    prof_merge_collinear(p);
    return 1;
  });
}

// --- merging runs within a tolerance ---------------------------------------------------------------

namespace {

bool mergeable(const PROF_ELEM* e) {
  return e->curve && e->curve->geometry && (e->curve->type == CRV_LINE || e->curve->type == CRV_ARC);
}

// What the fitting tests read of each element, evaluated once when first needed: runs are
// tried at many lengths from every element, and most tries fail at their first point.
struct ElemFacts {
  ElemFacts() {}  // the values are set when their flags are
  PROF_ELEM* e = nullptr;
  int has_ends = 0, has_length = 0, has_sharp = 0;
  bool start_ok, end_ok, sharp;
  PT2 start, end;
  double length;
  unsigned has_sample = 0, sample_ok = 0;  // bit s: sample s evaluated, and it could be
  PT2 sample[5];
};

bool sharp_corner(PROF_ELEM* a, PROF_ELEM* b, double tol);

class Facts {
 public:
  // The records are kept between calls, so a small profile's merge allocates nothing more.
  Facts(const std::vector<PROF_ELEM*>& es, double tol) : tol_(tol), f_(store()) {
    f_.resize(es.size());
    for (size_t k = 0; k < es.size(); ++k) {
      f_[k].e = es[k];
      f_[k].has_ends = f_[k].has_length = f_[k].has_sharp = 0;
      f_[k].has_sample = f_[k].sample_ok = 0;
    }
  }
  PROF_ELEM* elem(int k) const { return f_[static_cast<size_t>(k)].e; }
  bool start(int k, PT2* p) { return ends(k).start_ok && (*p = f_[static_cast<size_t>(k)].start, true); }
  bool end(int k, PT2* p) { return ends(k).end_ok && (*p = f_[static_cast<size_t>(k)].end, true); }
  // Point s of 0..4 at even steps of the curve parameter over the element's range.
  bool sample(int k, int s, PT2* x) {
    ElemFacts& f = f_[static_cast<size_t>(k)];
    const unsigned bit = 1u << s;
    if (!(f.has_sample & bit)) {
      const CURVE2* ec = f.e->curve;
      CURVE_PARM t = ec->start;
      t.t = ec->start.t + (ec->end.t - ec->start.t) * s / 4;
      if (cv2_eval(ec, &t, &f.sample[s])) f.sample_ok |= bit;
      f.has_sample |= bit;
    }
    *x = f.sample[s];
    return (f.sample_ok & bit) != 0;
  }
  double length(int k) {
    ElemFacts& f = f_[static_cast<size_t>(k)];
    if (!f.has_length) {
      f.length = prof_elem_length(f.e, nullptr, nullptr);
      f.has_length = 1;
    }
    return f.length;
  }
  // sharp_corner of element k and the next.
  bool sharp_after(int k) {
    ElemFacts& f = f_[static_cast<size_t>(k)];
    if (!f.has_sharp) {
      f.sharp = sharp_corner(f.e, f_[static_cast<size_t>(k) + 1].e, tol_);
      f.has_sharp = 1;
    }
    return f.sharp;
  }

 private:
  const ElemFacts& ends(int k) {
    ElemFacts& f = f_[static_cast<size_t>(k)];
    if (!f.has_ends) {
      f.start_ok = prof_elem_start(f.e, &f.start);
      f.end_ok = prof_elem_end(f.e, &f.end);
      f.has_ends = 1;
    }
    return f;
  }
  static std::vector<ElemFacts>& store() {
    static thread_local std::vector<ElemFacts> records;
    return records;
  }
  double tol_;
  std::vector<ElemFacts>& f_;
};

// The line or arc from the start of run[0] to the end of run[n - 1] through the end of the
// run's middle element, of at most half a turn: its ends, bulge, and (an arc) centre and
// radius.
struct RunCurve {
  PT2 p, q, centre;
  double bulge = 0, radius = 0;
  bool straight = true;

  // The run is elements i .. i + n - 1.
  bool make(Facts& fs, int i, int n) {
    PT2 m;
    if (!fs.start(i, &p) || !fs.end(i + (n - 1) / 2, &m) || !fs.end(i + n - 1, &q) ||
        pt2_coincide(&p, &q))
      return false;
    const PT2 u{p.x - m.x, p.y - m.y}, v{q.x - m.x, q.y - m.y};
    const double c = pt2_cross(&u, &v), d = pt2_dot(&u, &v);
    // The angle at m is the inscribed angle: the arc turns through 2 (pi - angle).
    bulge = -std::copysign(std::tan((GEO_PI - std::atan2(std::fabs(c), d)) / 2), c);
    if (!std::isfinite(bulge) || std::fabs(bulge) > 1) return false;
    straight = std::fabs(bulge) <= g_geo_tol;
    if (straight) return true;
    // Centre on the chord's bisector, at (1 - b^2) / (4 b) chords to the left of it.
    const double k = (1 - bulge * bulge) / (4 * bulge);
    centre = {(p.x + q.x) / 2 - k * (q.y - p.y), (p.y + q.y) / 2 + k * (q.x - p.x)};
    radius = pt2_dist(&p, &centre);
    return std::isfinite(radius);
  }
  double off(const PT2& x) const {
    if (!straight) return std::fabs(pt2_dist(&x, &centre) - radius);
    const PT2 d{q.x - p.x, q.y - p.y}, w{x.x - p.x, x.y - p.y};
    return std::fabs(pt2_cross(&d, &w)) / std::hypot(d.x, d.y);
  }
  double length() const {
    return straight ? pt2_dist(&p, &q) : radius * 4 * std::atan(std::fabs(bulge));
  }
};

// A corner no run within tol can hold: a turn of more than half a radian between elements
// both over a thousand times tol long (a kink that sharp sits far more than tol off any line
// or arc through the run). Saves building a curve at every corner of a polygon.
bool sharp_corner(PROF_ELEM* a, PROF_ELEM* b, double tol) {
  PT2 ta, tb, ua, ub;
  if (!prof_elem_end_tangent(a, &ta) || !prof_elem_start_tangent(b, &tb)) return false;
  // A turn of a right angle or more needs no unit vectors (pt2_unit's own test kept).
  const auto unit_ok = [](const PT2& t) { return std::fabs(t.x) + std::fabs(t.y) > g_geo_tol; };
  if (pt2_dot(&ta, &tb) <= 0) {
    if (!unit_ok(ta) || !unit_ok(tb)) return false;
  } else if (!pt2_unit(&ta, &ua) || !pt2_unit(&tb, &ub) || pt2_dot(&ua, &ub) >= std::cos(0.5)) {
    return false;
  }
  return std::min(prof_elem_length(a, nullptr, nullptr), prof_elem_length(b, nullptr, nullptr)) > 1000 * tol;
}

// Whether the run of n elements from i lies within tol of one curve (made into *out, the
// caller's). Every test must pass: the cheap ones first, then the middle points of the
// elements, where a run that does not fit mostly shows it.
bool run_fits(Facts& fs, int i, int n, double tol, bool partners, CURVE2** out) {
  *out = nullptr;
  // A corner between two lines is tested first (cheap, and a polygon has one at every
  // junction); one beside an arc only once the run's points have passed, as those fail far
  // more often and cost less than its tangents.
  auto lines = [&fs](int k) {
    return fs.elem(k)->curve->type == CRV_LINE && fs.elem(k + 1)->curve->type == CRV_LINE;
  };
  const PROF_ELEM* e0 = fs.elem(i);
  for (int k = i; k < i + n; ++k) {
    const PROF_ELEM* e = fs.elem(k);
    if (!mergeable(e) || e->flags != e0->flags || (partners && e->partner != e0->partner))
      return false;
    if (k + 1 < i + n && e->join_class == JOIN_LINK) return false;
  }
  for (int k = i; k + 1 < i + n; ++k)
    if (lines(k) && fs.sharp_after(k)) return false;
  RunCurve rc;
  if (!rc.make(fs, i, n)) return false;
  for (int s : {2, 1, 3, 0, 4})
    for (int k = i; k < i + n; ++k) {
      PT2 x;
      if (!fs.sample(k, s, &x) || !(rc.off(x) <= tol)) return false;
    }
  double length = 0;
  for (int k = i; k < i + n; ++k) length += fs.length(k);
  // Points near the curve could still double back along it: the lengths must agree.
  if (!(std::fabs(rc.length() - length) <= 4 * tol)) return false;
  for (int k = i; k + 1 < i + n; ++k)
    if (!lines(k) && fs.sharp_after(k)) return false;
  *out = rc.straight ? cv2_new_line(&rc.p, &rc.q) : cv2_new_arc_bulge(&rc.p, &rc.q, rc.bulge);
  return *out != nullptr;
}

struct MergeRun {
  int first, count;
  CURVE2* curve;  // null for a single element
};

// The longest fitting run from each element of es in turn (doubling, then bisecting);
// partners: elements of a run agree in partner too.
std::vector<MergeRun> merge_runs(const std::vector<PROF_ELEM*>& es, double tol, bool partners) {
  const int total = static_cast<int>(es.size());
  Facts facts(es, tol);
  std::vector<MergeRun> runs;
  runs.reserve(es.size());
  for (int i = 0; i < total;) {
    CURVE2* best = nullptr;
    int good = 1;
    auto fits = [&](int n) {
      CURVE2* c;
      if (!run_fits(facts, i, n, tol, partners, &c)) return false;
      cv2_free(best);
      best = c;
      good = n;
      return true;
    };
    int bad = total - i + 1;
    for (int n = 2; n <= total - i; n *= 2)
      if (!fits(n)) {
        bad = n;
        break;
      }
    while (bad - good > 1) {
      const int mid = (good + bad) / 2;
      if (!fits(mid)) bad = mid;
    }
    runs.push_back({i, good, best});
    i += good;
  }
  return runs;
}

void free_runs(const std::vector<MergeRun>& runs) {
  for (const MergeRun& r : runs) cv2_free(r.curve);
}

std::vector<PROF_ELEM*> elems_of(const PROFILE* p) {
  std::vector<PROF_ELEM*> es;
  es.reserve(static_cast<size_t>(p->elements->count));
  for (DML_NODE* n = p->elements->first; n; n = n->next) es.push_back(elem_of(n));
  return es;
}

// Replaces the runs (of fewer than es.size()) in p, whose elements are es, taking their
// curves; the number of elements that went, 0 (nothing changed, the curves freed) without
// memory.
int apply_runs(PROFILE* p, const std::vector<PROF_ELEM*>& es, const std::vector<MergeRun>& runs) {
  DML_LIST* kept = dml_create();
  bool ok = kept != nullptr;
  for (size_t k = 0; k < runs.size() && ok; ++k)
    ok = dml_append(kept, es[static_cast<size_t>(runs[k].first)]) != nullptr;
  if (!ok) {
    free_runs(runs);
    dml_free(kept);
    return 0;
  }
  pxi_clear_profile(p);
  for (const MergeRun& r : runs) {
    if (!r.curve) continue;
    PROF_ELEM* first = es[static_cast<size_t>(r.first)];
    const PROF_ELEM* last = es[static_cast<size_t>(r.first + r.count - 1)];
    cv2_free(first->curve);
    first->curve = r.curve;
    first->direction = 1;
    first->join_class = last->join_class;
    first->link_point = last->link_point;
    for (int k = 1; k < r.count; ++k) prof_elem_free(es[static_cast<size_t>(r.first + k)]);
  }
  dml_free(p->elements);
  p->elements = kept;
  prof_update_box(p);
  prof_update_closed(p);
  return static_cast<int>(es.size() - runs.size());
}

}  // namespace

// Call flow: the runs found -> the kept elements listed -> only then the runs replaced, so
// running out of memory changes nothing.
int prof_merge_within(PROFILE* p, double tol) {
  if (!p || !p->elements || p->elements->count < 2 || !(tol > 0)) return 0;
  const std::vector<PROF_ELEM*> es = elems_of(p);
  const std::vector<MergeRun> runs = merge_runs(es, tol, true);
  return runs.size() < es.size() ? apply_runs(p, es, runs) : 0;
}

PROFILE* prof_merged_copy(const PROFILE* p, double tol) {
  if (!p || !p->elements || p->elements->count < 2 || !(tol > 0)) return nullptr;
  const std::vector<PROF_ELEM*> es = elems_of(p);
  for (const PROF_ELEM* e : es)
    if (!e->curve) return nullptr;
  const std::vector<MergeRun> runs = merge_runs(es, tol, false);
  if (runs.size() == es.size()) return nullptr;
  PROFILE* m = prof_copy_range(p, nullptr, nullptr);
  if (!m || dml_count(m->elements) != static_cast<int>(es.size())) {
    free_runs(runs);
    prof_free(m);
    return nullptr;
  }
  m->closed = p->closed;
  if (apply_runs(m, elems_of(m), runs)) return m;
  prof_free(m);
  return nullptr;
}

void reg_merge_within(REGION* r, double tol) {
  each_profile(r, [tol](PROFILE* p) {
    prof_merge_within(p, tol);
    return 1;
  });
}

