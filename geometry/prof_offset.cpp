// Profile offsetting: distance table, the five stages of the engine, result checks, and the
// region operations that offset profile by profile and clean and nest the loops again.
#include "geometry/prof_offset.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/elem.h"
#include "geometry/offset.h"
#include "geometry/pc2.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_chain.h"
#include "geometry/prof_isect.h"

namespace {

PROF_ELEM* elem_of(const DML_NODE* n) { return static_cast<PROF_ELEM*>(n->record); }
PROFILE* prof_of(const DML_NODE* n) { return static_cast<PROFILE*>(n->record); }
OFFSET_DIST* dist_of(const DML_NODE* n) { return static_cast<OFFSET_DIST*>(n->record); }
PXI_REC* rec_of(const DML_NODE* n) { return static_cast<PXI_REC*>(n->record); }

double gap_tol() { return geo_gap_factor() * g_geo_len_tol; }

const OFFSET_DIST* find_dist(const DML_LIST* table, const void* key) {
  if (!table) return nullptr;
  for (DML_NODE* n = table->first; n; n = n->next)
    if (dist_of(n)->key == key) return dist_of(n);
  return nullptr;
}

const DML_LIST* table_of(const OFS_OPTIONS* opts) { return opts ? opts->dists : nullptr; }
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

// Raw parameter at fraction f of the element's range in profile direction.
CURVE_PARM parm_at(const PROF_ELEM* e, double f) {
  CURVE_PARM s, t;
  prof_elem_start_parm(e, &s);
  prof_elem_end_parm(e, &t);
  if (f <= 0) return s;
  if (f >= 1) return t;
  CURVE_PARM p{s.t + f * (t.t - s.t), 0};
  cv2_parm_piece(e->curve, &p);
  return p;
}

double fraction_of(const PROF_ELEM* e, const CURVE_PARM* parm) {
  CURVE_PARM s, t;
  prof_elem_start_parm(e, &s);
  prof_elem_end_parm(e, &t);
  double span = t.t - s.t;
  if (std::fabs(span) <= 0) return 0;
  return std::clamp((parm->t - s.t) / span, 0.0, 1.0);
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

// Lines of the control polygon of an arc curve (n points), appended to out; 0 on failure.
int control_polygon(const CURVE2* arc, int n, DML_LIST* out) {
  PT2 pts[4];
  if (!cv2_arc_control_points(arc, n, pts)) return 0;
  for (int i = 0; i + 1 < n; ++i) {
    CURVE2* l = cv2_new_line(&pts[i], &pts[i + 1]);
    if (!l) return 0;
    if (!dml_append(out, l)) {
      cv2_free(l);
      return 0;
    }
  }
  return 1;
}

int corner_points(const CURVE2* arc, int mode) {
  if (mode == OFS_CORNER_POLY4) return 4;
  double b = std::fabs(static_cast<const ARC2*>(arc->geometry)->bulge);
  return b >= 1 - g_geo_tol ? 4 : 3;
}

// --- the engine ---------------------------------------------------------------------------------------

struct Engine {
  PROFILE* src;          // in working direction
  double d;              // positive working distance
  const OFS_OPTIONS* opts;
  DML_LIST* copy_tab;    // distances of element copies
  DML_LIST* piece_tab;   // distances of pieces
  int closed;
  int mode;
};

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
  for (DML_NODE* n = g.src->elements->first; n; n = n->next) {
    PROF_ELEM* e = elem_of(n);
    PROF_ELEM* c = prof_elem_copy(e);
    if (!c || !dml_append(copies, c)) {
      prof_elem_free(c);
      dml_free_with(copies, prof_elem_free_rec);
      return nullptr;
    }
    c->profile = nullptr;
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

PROFILE* new_piece(const Engine& g) {
  PROFILE* p = prof_new(nullptr, nullptr);
  if (p) p->source = g.src->source ? g.src->source : g.src;
  return p;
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
  while (copies->first) {
    PROF_ELEM* e = elem_of(copies->first);
    dml_remove_first(copies);
    if (prev) {
      double da = copy_dist(g, prev), de = copy_dist(g, e);
      bool same = std::fabs(da - de) <= g_geo_len_tol;
      int cls = ofs_classify_join(prev, e, nullptr, nullptr);
      if (cls == JOIN_CONVEX && same) {
        PROF_ELEM* c = ofs_new_corner_elem(prev, e);
        if (!c || !prof_add_elem(cur, c, 0)) {
          prof_elem_free(c);
          prof_elem_free(e);
          return fail();
        }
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
    if (!prof_add_elem(cur, e, 0)) {
      prof_elem_free(e);
      return fail();
    }
    prev = e;
  }
  if (g.closed && prev && prev != first) {
    bool same = std::fabs(copy_dist(g, prev) - copy_dist(g, first)) <= g_geo_len_tol;
    int cls = ofs_classify_join(prev, first, nullptr, nullptr);
    if (cls == JOIN_CONVEX && same) {
      PROF_ELEM* c = ofs_new_corner_elem(prev, first);
      if (!c || !prof_add_elem(cur, c, 0)) {
        prof_elem_free(c);
        return fail();
      }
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
  if (!control_polygon(arc, corner_points(arc, mode), lines)) {
    dml_free_with(lines, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
    return 0;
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
int ofs_offset_elem(const Engine& g, PROF_ELEM* e, double dist, DML_LIST* out) {
  DML_LIST* curves = dml_create();
  if (!curves) return -1;
  int n = ofs_cv2_list(e->curve, e->direction == -1 ? -dist : dist, curves);
  if (n > 0 && e->curve->type == CRV_CORNER && !ofs_corner_mode(curves, g.mode)) n = -1;
  int made = 0;
  PROF_ELEM* src = e->source ? e->source : (e->curve->type == CRV_CORNER ? nullptr : e);
  while (n > 0 && curves->first) {
    CURVE2* c = static_cast<CURVE2*>(curves->first->record);
    dml_remove_first(curves);
    PROF_ELEM* ne = new_elem(c, e->direction, e->flags, src, JOIN_SMOOTH);
    if (!ne || !dml_append(out, ne)) {
      prof_elem_free(ne);
      n = -1;
      break;
    }
    ++made;
  }
  dml_free_with(curves, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
  if (n < 0) return -1;
  if (made) elem_of(out->last)->join_class = e->join_class;
  return made;
}

int ofs_offset_pieces(Engine& g, DML_LIST* pieces) {
  bool any_failed = false;
  for (DML_NODE* pn = pieces->first; pn;) {
    PROFILE* piece = prof_of(pn);
    DML_NODE* next = pn->next;
    double a = ofs_dist_lookup(g.piece_tab, piece, g.d);
    std::vector<DML_LIST*> chains;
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
      prof_append(piece, chains[0]) ;
      dml_free(chains[0]);
      prof_update_box(piece);
      prof_update_closed(piece);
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
        prof_append(target, chains[i]);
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
    if (arc && g.mode != OFS_CORNER_ARC && arc->type == CRV_ARC) {
      ok = control_polygon(arc, corner_points(arc, g.mode), curves);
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

// --- stretches and their linking ------------------------------------------------------------------
// A stretch is a run of a profile between two stations (element index + fraction along it);
// the stations of a closed profile wrap around.

struct Stretch {
  DML_LIST* elems;        // owned trimmed copies
  PT2 start, end;
  const PXI_REC* r0;      // record at the start, or null
  const PXI_REC* r1;      // record at the end, or null
  bool used;
};

struct ElemIndex {
  std::vector<PROF_ELEM*> elems;
  std::unordered_map<const PROF_ELEM*, int> index;
  explicit ElemIndex(const PROFILE* p) {
    for (DML_NODE* n = p->elements ? p->elements->first : nullptr; n; n = n->next) {
      index[elem_of(n)] = static_cast<int>(elems.size());
      elems.push_back(elem_of(n));
    }
  }
  double station(const PXI_REC* r) const {
    auto it = index.find(r->element);
    if (it == index.end()) return -1;
    return it->second + fraction_of(r->element, &r->parm);
  }
  int n() const { return static_cast<int>(elems.size()); }
  PROF_ELEM* at(int i) const { return elems[((i % n()) + n()) % n()]; }
  int point(double s, PT2* out) const {
    int i = static_cast<int>(std::floor(s));
    double f = s - i;
    if (i >= n() && n() > 0) {  // the end of the last element, or a wrapped station
      if (s <= n() + 1e-12 && i == n()) {
        i = n() - 1;
        f = 1;
      }
    }
    PROF_ELEM* e = at(i);
    CURVE_PARM p = parm_at(e, f);
    return prof_elem_point(e, &p, out);
  }
};

// Copies of the run [s0, s1] (s1 may pass n on a closed profile); null when memory runs out.
DML_LIST* copy_run(const ElemIndex& ix, double s0, double s1) {
  DML_LIST* out = dml_create();
  if (!out) return nullptr;
  int i0 = static_cast<int>(std::floor(s0));
  int i1 = static_cast<int>(std::ceil(s1)) - 1;
  if (i1 < i0) i1 = i0;
  for (int i = i0; i <= i1; ++i) {
    double f0 = std::max(0.0, s0 - i), f1 = std::min(1.0, s1 - i);
    if (f1 - f0 <= 0) continue;
    PROF_ELEM* e = ix.at(i);
    PROF_ELEM* c;
    if (f0 <= 0 && f1 >= 1) {
      c = prof_elem_copy(e);
    } else {
      CURVE_PARM a = parm_at(e, f0), b = parm_at(e, f1);
      c = prof_elem_trim_copy(e, &a, &b);
      if (!c) continue;  // nothing left of it
    }
    if (!c || !dml_append(out, c)) {
      prof_elem_free(c);
      dml_free_with(out, prof_elem_free_rec);
      return nullptr;
    }
    c->profile = nullptr;
    c->partner = nullptr;
  }
  return out;
}

void free_stretches(std::vector<Stretch>& v) {
  for (Stretch& s : v) dml_free_with(s.elems, prof_elem_free_rec);
  v.clear();
}

// Stretch predicate: 1 keep, 0 drop.
using StretchTest = int (*)(void* ctx, const PROFILE* p, const PT2* mid, const PXI_REC* r0,
                            const PXI_REC* r1);

// Cuts p at its records (and at lo, hi for an open profile) and appends the stretches the test
// keeps; 0 when memory runs out.
int collect_stretches(const PROFILE* p, double lo, double hi, StretchTest test, void* ctx,
                      std::vector<Stretch>* out) {
  ElemIndex ix(p);
  if (ix.n() == 0) return 1;
  struct Cut {
    double s;
    const PXI_REC* r;
  };
  std::vector<Cut> cuts;
  for (DML_NODE* n = p->intersections ? p->intersections->first : nullptr; n; n = n->next) {
    double s = ix.station(rec_of(n));
    if (s < 0) continue;
    if (!p->closed) {
      if (s < lo || s > hi) continue;
    }
    cuts.push_back({s, rec_of(n)});
  }
  std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.s < b.s; });
  std::vector<std::pair<Cut, Cut>> runs;
  if (p->closed) {
    if (cuts.empty()) {
      runs.push_back({{0, nullptr}, {static_cast<double>(ix.n()), nullptr}});
    } else {
      for (size_t i = 0; i + 1 < cuts.size(); ++i) runs.push_back({cuts[i], cuts[i + 1]});
      Cut wrap = cuts.front();
      wrap.s += ix.n();
      runs.push_back({cuts.back(), wrap});
    }
  } else {
    Cut prev{lo, nullptr};
    for (const Cut& c : cuts) {
      runs.push_back({prev, c});
      prev = c;
    }
    runs.push_back({prev, {hi, nullptr}});
  }
  for (const auto& [a, b] : runs) {
    if (b.s - a.s <= 1e-12) continue;
    PT2 s, e, mid;
    if (!ix.point(a.s, &s) || !ix.point(b.s, &e)) continue;
    if (std::floor(a.s) == std::floor(b.s - 1e-12) && pt2_coincide(&s, &e)) continue;  // no length
    if (!ix.point((a.s + b.s) / 2, &mid)) continue;
    if (!test(ctx, p, &mid, a.r, b.r)) continue;
    DML_LIST* elems = copy_run(ix, a.s, b.s);
    if (!elems) return 0;
    if (!elems->count) {
      dml_free(elems);
      continue;
    }
    prof_elem_start(elem_of(elems->first), &s);
    prof_elem_end(elem_of(elems->last), &e);
    out->push_back({elems, s, e, a.r, b.r, false});
  }
  return 1;
}

// Links stretches end to start (the partner record's stretch first, else the nearest start
// within gap_tol) into profiles appended to loops; 0 when memory runs out.
int link_stretches(std::vector<Stretch>& st, DML_LIST* loops) {
  const double tol = gap_tol();
  std::vector<int> by_x(st.size());
  for (size_t i = 0; i < st.size(); ++i) by_x[i] = static_cast<int>(i);
  std::sort(by_x.begin(), by_x.end(), [&](int a, int b) { return st[a].start.x < st[b].start.x; });
  std::unordered_map<const PXI_REC*, int> starts_at;
  for (size_t i = 0; i < st.size(); ++i)
    if (st[i].r0) starts_at[st[i].r0] = static_cast<int>(i);
  auto nearest = [&](const PT2& p, int first) {
    auto lo = std::lower_bound(by_x.begin(), by_x.end(), p.x - tol,
                               [&](int i, double x) { return st[i].start.x < x; });
    int best = -1;
    double bd = tol;
    for (auto it = lo; it != by_x.end() && st[*it].start.x <= p.x + tol; ++it) {
      if (st[*it].used && *it != first) continue;
      double dd = pt2_dist(&st[*it].start, &p);
      if (dd < bd || (dd == bd && *it == first)) {
        bd = dd;
        best = *it;
      }
    }
    return best;
  };
  for (size_t k = 0; k < st.size(); ++k) {
    if (st[k].used) continue;
    int first = static_cast<int>(k);
    PROFILE* loop = prof_new(nullptr, nullptr);
    if (!loop || !dml_append(loops, loop)) {
      prof_free(loop);
      return 0;
    }
    int cur = first;
    for (;;) {
      st[cur].used = true;
      prof_append(loop, st[cur].elems);
      int next = -1;
      if (st[cur].r1 && st[cur].r1->partner) {
        auto it = starts_at.find(st[cur].r1->partner);
        if (it != starts_at.end() && (!st[it->second].used || it->second == first) &&
            pt2_dist(&st[it->second].start, &st[cur].end) <= tol)
          next = it->second;
      }
      if (next < 0) next = nearest(st[cur].end, first);
      if (next < 0 || next == first) break;
      cur = next;
    }
    prof_update_box(loop);
    prof_close_gaps(loop, tol);
    prof_update_closed(loop);
  }
  return 1;
}

// --- stage 4 and 5: trimming invalid stretches and merging the rest into loops -----------------------

struct TrimCtx {
  const Engine* g;
};

int valid_stretch(void* ctx, const PROFILE*, const PT2* mid, const PXI_REC*, const PXI_REC*) {
  const Engine* g = static_cast<TrimCtx*>(ctx)->g;
  return ofs_point_valid(g->src, g->d, g->opts, mid);
}

// Range of stations of a piece outside its caps.
void cap_range(const PROFILE* piece, double* lo, double* hi) {
  ElemIndex ix(piece);
  int a = 0, b = ix.n();
  while (a < b && (ix.elems[a]->flags & PELEM_CAP)) ++a;
  while (b > a && (ix.elems[b - 1]->flags & PELEM_CAP)) --b;
  *lo = a;
  *hi = b;
}

int ofs_trim_and_merge(Engine& g, DML_LIST* pieces, DML_LIST* loops) {
  if (pxi_profile_list(pieces, 1, g.closed) < 0) return 0;
  for (DML_NODE* n = pieces->first; n; n = n->next)
    while (pxi_drop_duplicates(prof_of(n)) == PXI_CLEAN_DROPPED) {
    }
  std::vector<Stretch> st;
  TrimCtx ctx{&g};
  int ok = 1;
  for (DML_NODE* n = pieces->first; n && ok; n = n->next) {
    PROFILE* piece = prof_of(n);
    double lo, hi;
    cap_range(piece, &lo, &hi);
    if (hi <= lo) continue;
    if (lo > 0 || hi < dml_count(piece->elements)) piece->closed = 0;
    ok = collect_stretches(piece, lo, hi, valid_stretch, &ctx, &st);
  }
  if (ok) ok = link_stretches(st, loops);
  free_stretches(st);
  for (DML_NODE* n = pieces->first; n; n = n->next) pxi_clear_profile(prof_of(n));
  return ok;
}

// --- result checks --------------------------------------------------------------------------------

// Any crossing or overlap of the loop with itself.
bool self_crossing(PROFILE* loop) {
  bool crossing = false;
  if (pxi_profiles(loop, loop, 0, 0, nullptr) < 0) crossing = true;
  for (DML_NODE* n = loop->intersections ? loop->intersections->first : nullptr; n; n = n->next)
    if (rec_of(n)->flags & ~(PXI_TOUCH | PXI_DISCARDED)) crossing = true;
  pxi_clear_profile(loop);
  return crossing;
}

// The source lies left of the loop (working direction: the loop runs right of the source).
bool runs_right_way(const PROFILE* src, const PROFILE* loop) {
  PT2 m, t, foot;
  PROF_POS pos;
  for (DML_NODE* n = loop->elements->first; n; n = n->next) {
    if (!prof_elem_mid_point_tangent(elem_of(n), &m, &t)) continue;
    if (!prof_closest(src, &m, 1, &pos, &foot)) return true;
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
int ofs_result_valid(const Engine& g, PROFILE* loop) {
  if (!prof_first(loop)) return 0;
  if (g.closed && !loop->closed) return loop_length(loop) <= 10 * gap_tol() ? 0 : -1;
  PT2 s;
  if (!prof_start_point(loop, &s) || !ofs_point_valid(g.src, g.d, g.opts, &s)) return 0;
  if (g.closed && std::fabs(prof_area(loop)) <= g_geo_len_tol * g_geo_len_tol) return 0;
  if (self_crossing(loop)) return -1;
  if (!runs_right_way(g.src, loop)) return -1;
  return 1;
}

// The engine on p in working direction; loops appended to res. 0 on failure.
int run_engine(Engine& g, DML_LIST* res) {
  DML_LIST* copies = ofs_copy_source(g);
  if (!copies) return 0;
  DML_LIST* pieces = ofs_build_pieces(g, copies);
  if (!pieces) return 0;
  int ok = ofs_offset_pieces(g, pieces);
  if (ok && has_table(g.opts)) ok = ofs_join_pieces(g, pieces);
  DML_LIST* loops = ok ? dml_create() : nullptr;
  if (loops) ok = ofs_trim_and_merge(g, pieces, loops);
  free_list_of_profiles(pieces);
  if (!loops) return 0;
  while (ok && loops->first) {
    PROFILE* loop = prof_of(loops->first);
    dml_remove_first(loops);
    int v = ofs_result_valid(g, loop);
    if (v == 1 && dml_append(res, loop)) continue;
    prof_free(loop);
    if (v != 0) ok = 0;
  }
  free_list_of_profiles(loops);
  return ok;
}

// --- clean-up of the loops of a region ---------------------------------------------------------------

int inside_partners(void*, const PROFILE*, const PT2* mid, const PXI_REC* r0, const PXI_REC* r1) {
  const PXI_REC* rs[2] = {r0, r1};
  for (int i = 0; i < 2; ++i) {
    if (!rs[i] || !rs[i]->partner || !rs[i]->partner->element) continue;
    if (i == 1 && r0 && r0->partner && r1->partner->element->profile == r0->partner->element->profile)
      continue;
    if (prof_point_side(rs[i]->partner->element->profile, mid) != SIDE_LEFT) return 0;
  }
  return 1;
}

int ofs_clean_region(DML_LIST* loops) {
  if (dml_count(loops) < 2) return 1;
  DML_LIST* tmp = dml_create();
  if (!tmp) return 0;
  int ok = 1;
  for (DML_NODE* a = loops->first; a && ok; a = a->next)
    for (DML_NODE* b = a->next; b && ok; b = b->next)
      if (pxi_profiles(prof_of(a), prof_of(b), 0, 0, tmp) < 0) ok = 0;
  dml_free_with(tmp, geo_free);
  std::vector<Stretch> st;
  std::vector<PROFILE*> whole, cut;
  for (DML_NODE* n = loops->first; n; n = n->next) {
    PROFILE* p = prof_of(n);
    pxi_profile_clean(p);
    (dml_count(p->intersections) ? cut : whole).push_back(p);
  }
  for (PROFILE* p : cut) {
    if (!ok) break;
    ok = collect_stretches(p, 0, dml_count(p->elements), inside_partners, nullptr, &st);
  }
  DML_LIST* linked = ok ? dml_create() : nullptr;
  if (linked) ok = link_stretches(st, linked);
  free_stretches(st);
  for (PROFILE* p : cut) pxi_clear_profile(p);
  if (!linked) return 0;
  for (PROFILE* p : cut) {
    dml_remove_record(loops, p);
    prof_free(p);
  }
  for (DML_NODE* n = linked->first; n; n = n->next) dml_append(loops, n->record);
  dml_free(linked);
  return ok;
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
  PT2 u{0, 0}, v{0, 0};
  PT2 raw;
  if (prof_elem_end_tangent(a, &raw)) pt2_unit(&raw, &u);
  if (prof_elem_start_tangent(b, &raw)) pt2_unit(&raw, &v);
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

int ofs_point_valid(const PROFILE* source, double d, const OFS_OPTIONS* opts, const PT2* pt) {
  PROF_POS pos;
  PT2 foot, t;
  if (!prof_closest(source, pt, 1, &pos, &foot)) return 1;
  double a = ofs_dist_of(opts, pos.element, d);
  if (prof_elem_tangent(pos.element, &pos.parm, &t) && pt2_unit(&t, &t)) {
    PT2 q{foot.x + a * t.y, foot.y - a * t.x};
    if (std::fabs(q.x - pt->x) <= g_geo_len_tol && std::fabs(q.y - pt->y) <= g_geo_len_tol) return 1;
  }
  CURVE_PARM s, e;
  prof_elem_start_parm(pos.element, &s);
  prof_elem_end_parm(pos.element, &e);
  bool at_end = std::fabs(pos.parm.t - s.t) <= g_geo_len_tol || std::fabs(pos.parm.t - e.t) <= g_geo_len_tol;
  if (at_end && std::fabs(std::fabs(a) - pt2_dist(pt, &foot)) <= g_geo_tol) return 1;
  return 0;
}

// --- profiles ---------------------------------------------------------------------------------------

DML_LIST* prof_offset(PROFILE* p, double x, const OFS_OPTIONS* opts, DML_LIST* out) {
  bool made_out = !out;
  if (!out && !(out = dml_create())) return nullptr;
  if (!p || !prof_first(p)) return out;
  DML_NODE* mark = out->last;
  prof_close_gaps(p, gap_tol());
  prof_update_closed(p);
  double b = ofs_dist_max(x, table_of(opts));
  if (std::fabs(b) <= g_geo_len_tol) {
    PROFILE* c = prof_copy_range(p, nullptr, nullptr);
    if (c && dml_append(out, c)) return out;
    prof_free(c);
    if (made_out) dml_free(out);
    return nullptr;
  }
  if (b < 0) prof_reverse(p);
  Engine g{p, std::fabs(x), opts, dml_create(), dml_create(), p->closed, opts ? opts->corner_mode : 0};
  DML_LIST* res = dml_create();
  int ok = g.copy_tab && g.piece_tab && res && run_engine(g, res);
  ofs_dist_free_table(g.copy_tab);
  ofs_dist_free_table(g.piece_tab);
  if (b < 0) prof_reverse(p);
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
  if (ok) return out;
  drop_appended(out, mark);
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
  bool made_out = !out;
  if (!out && !(out = dml_create())) {
    free_list_of_profiles(loops);
    return nullptr;
  }
  if (!loops) return out;
  if (!ofs_clean_region(loops)) {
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

namespace {

DML_LIST* offset_region(REGION* region, double x, const OFS_OPTIONS* opts, DML_LIST* out,
                        bool outer_only) {
  bool made_out = !out;
  if (!out && !(out = dml_create())) return nullptr;
  if (!region || !region->profiles || !region->profiles->first) return out;
  DML_LIST* loops = dml_create();
  if (!loops) {
    if (made_out) dml_free(out);
    return nullptr;
  }
  int ok = 1;
  for (DML_NODE* n = region->profiles->first; n && ok; n = n->next) {
    PROFILE* p = prof_of(n);
    if (outer_only && n != region->profiles->first) {
      PROFILE* c = prof_copy_range(p, nullptr, nullptr);
      ok = c && dml_append(loops, c);
      if (!ok) prof_free(c);
      continue;
    }
    ok = prof_offset(p, ofs_dist_of(opts, p, x), opts, loops) != nullptr;
  }
  if (!ok) {
    free_list_of_profiles(loops);
    if (made_out) dml_free(out);
    return nullptr;
  }
  int closed = prof_update_closed(prof_of(region->profiles->first));
  DML_NODE* mark = out->last;
  if (!ofs_recombine(loops, closed, out)) {
    drop_appended_regions(out, mark);
    if (made_out) dml_free(out);
    return nullptr;
  }
  return out;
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
