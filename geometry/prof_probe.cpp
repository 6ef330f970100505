// Probes, ray hits, curves clipped by profiles and the extraction of profile stretches.
#include "geometry/prof_probe.h"

#include <cmath>

namespace {

PROF_ELEM* elem_of(const DML_NODE* n) {
  return static_cast<PROF_ELEM*>(n->record);
}

// The list keeps plain record pointers, so the cast is valid only on lists filled by the
// intersection routines; lists of PROBE_HIT need one more step, through the hit's isect.
CURVE_ISECT* isect_of(const DML_NODE* n) {
  return static_cast<CURVE_ISECT*>(n->record);
}

bool has_curve(const PROF_ELEM* e) {
  return e && e->curve && e->curve->geometry;
}

// The element range test of probes: half-open in profile direction.
bool in_probe_range(const PROF_ELEM* e, double t2) {
  // With a curve range of 0 to 1, a forward element accepts a hit at 0 and refuses one at 1, while
  // a reversed one accepts 1 and refuses 0. A probe through the joint of two consecutive elements
  // is therefore counted once, by the element that starts there.
  double s = e->curve->start.t, f = e->curve->end.t;
  // A closed curve's raw start and end are one point, reported at either: [s, f) holds
  // every point once, in both directions.
  if (e->direction == -1 && !cv2_is_closed(e->curve))
    return s + g_geo_tol <= t2 && t2 <= f + g_geo_tol;
  return s - g_geo_tol <= t2 && t2 <= f - g_geo_tol;
}

int intersect(const CURVE2* c1, const CURVE2* c2, int by_type, DML_LIST* out) {
  return by_type ? isect_curves_by_type(c1, c2, out) : isect_curves(c1, c2, out);
}

// Appends a hit for a record, or frees the record; 0 when memory runs out.
int add_hit(DML_LIST* hits, PROF_ELEM* e1, PROF_ELEM* e2, CURVE_ISECT* rec) {
  PROBE_HIT* h = probe_hit_new(e1, e2, rec);
  if (!h || !dml_append(hits, h)) {
    // Once the hit exists it owns rec, and freeing the hit frees both; without a hit the record
    // has to be freed on its own.
    if (h)
      probe_hit_free(h);
    else
      geo_free(rec);
    return 0;
  }
  return 1;
}

// Overlap-end hit at one end of an element that runs along the probe.
int overlap_end_hit(const CURVE2* probe, PROF_ELEM* e, const CURVE_PARM& end, int allow_behind,
                    DML_LIST* hits) {
  PT2 pt;
  CURVE_PARM tp;
  if (!prof_elem_point(e, &end, &pt)) return 0;
  cv2_project(probe, &pt, &tp, nullptr);
  // The projection onto the probe gives the distance along it. An end at the probe's own start
  // passes only with allow_behind, and an end farther back is dropped in both modes.
  if (tp.t < (allow_behind ? -g_geo_tol : g_geo_tol)) return 0;
  CURVE_ISECT* rec = static_cast<CURVE_ISECT*>(geo_malloc(sizeof(CURVE_ISECT)));
  if (!rec) return 0;
  *rec = CURVE_ISECT{pt.x, pt.y, 0, tp, end, ISECT_OVERLAP_END, 0};
  return add_hit(hits, nullptr, e, rec);
}

}  // namespace

// --- records -------------------------------------------------------------------------------------

PROBE_HIT* probe_hit_new(PROF_ELEM* elem1, PROF_ELEM* elem2, CURVE_ISECT* isect) {
  // The hit takes over isect only on success; after a null return the record still belongs to the
  // caller, which add_hit relies on.
  PROBE_HIT* h = static_cast<PROBE_HIT*>(geo_malloc(sizeof(PROBE_HIT)));
  if (!h) return nullptr;
  *h = PROBE_HIT{elem1, elem2, isect};
  return h;
}

void probe_hit_free(PROBE_HIT* hit) {
  if (!hit) return;
  geo_free(hit->isect);
  geo_free(hit);
}

void probe_hit_free_rec(void* hit) {
  probe_hit_free(static_cast<PROBE_HIT*>(hit));
}

// --- probes --------------------------------------------------------------------------------------

int prof_elem_probe(const CURVE2* probe, PROF_ELEM* e, int any_kind, int allow_behind, int by_type,
                    DML_LIST* hits) {
  if (!probe || !has_curve(e) || !hits) return 0;
  DML_LIST* found = dml_create();
  if (!found) return 0;
  int n = intersect(probe, e->curve, by_type, found);
  int kept = 0;
  // A negative count is handled as an element running along the probe: there is no single
  // crossing, so its two ends stand in as hits. They skip the half-open range test, so a joint
  // between two such elements can be reported by both.
  if (n < 0) {
    CURVE_PARM s, f;
    prof_elem_start_parm(e, &s);
    prof_elem_end_parm(e, &f);
    kept += overlap_end_hit(probe, e, s, allow_behind, hits);
    kept += overlap_end_hit(probe, e, f, allow_behind, hits);
  } else {
    // allow_behind only moves the bound from plus to minus one tolerance. A crossing at t1 = 0 is
    // kept with it and dropped without it, while one clearly behind the start is dropped either
    // way.
    double ahead = allow_behind ? -g_geo_tol : g_geo_tol;
    for (DML_NODE* d = found->first; d; d = d->next) {
      CURVE_ISECT* rec = isect_of(d);
      double t1 = rec->parm1.t;
      // The range test applies to every record. After it, overlap ends count from the probe's
      // start onwards even without allow_behind or any_kind; other kinds must lie beyond the bound
      // and, unless any_kind is set, be true crossings.
      bool ok = in_probe_range(e, rec->parm2.t) &&
                ((t1 > ahead && (any_kind || rec->kind == ISECT_CROSS)) ||
                 (t1 >= -g_geo_tol && rec->kind == ISECT_OVERLAP_END));
      // Detaching the record hands it over to the hit list or to the free below; otherwise freeing
      // found at the end would release it a second time.
      d->record = nullptr;
      if (!ok) {
        geo_free(rec);
        continue;
      }
      kept += add_hit(hits, nullptr, e, rec);
    }
  }
  dml_free_with(found, geo_free);
  return kept;
}

int prof_probe_elems(const CURVE2* probe, const DML_LIST* elements, int any_kind, int allow_behind,
                     int by_type, DML_LIST* hits) {
  int n = 0;
  if (!elements) return 0;
  // Hits arrive in element order, not sorted along the probe, so a caller that wants the nearest
  // one has to search for it, as ray_hit does.
  for (DML_NODE* d = elements->first; d; d = d->next)
    n += prof_elem_probe(probe, elem_of(d), any_kind, allow_behind, by_type, hits);
  return n;
}

int prof_probe(const CURVE2* probe, const PROFILE* p, int any_kind, int allow_behind, int by_type,
               DML_LIST* hits) {
  return p ? prof_probe_elems(probe, p->elements, any_kind, allow_behind, by_type, hits) : 0;
}

int reg_probe(const CURVE2* probe, const REGION* r, int any_kind, int allow_behind,
              DML_LIST* hits) {
  int n = 0;
  if (!r || !r->profiles) return 0;
  for (DML_NODE* d = r->profiles->first; d; d = d->next)
    n += prof_probe(probe, static_cast<PROFILE*>(d->record), any_kind, allow_behind, 1, hits);
  return n;
}

// --- ray hits ------------------------------------------------------------------------------------

namespace {

// Nearest usable hit of the ray over the profiles of a list (or one profile).
int ray_hit(const DML_LIST* profiles, const PROFILE* single, const PT2* pt, double angle,
            PT2* hit_pt, PROF_POS* pos) {
  CURVE2* probe = cv2_new_line_angle(pt, angle);
  DML_LIST* hits = dml_create();
  int found = 0;
  if (probe && hits) {
    if (single) prof_probe(probe, single, 1, 0, 1, hits);
    for (DML_NODE* d = profiles ? profiles->first : nullptr; d; d = d->next)
      prof_probe(probe, static_cast<PROFILE*>(d->record), 1, 0, 1, hits);
    const PROBE_HIT* best = nullptr;
    for (DML_NODE* d = hits->first; d; d = d->next) {
      const PROBE_HIT* h = static_cast<PROBE_HIT*>(d->record);
      const CURVE_ISECT* r = h->isect;
      // A ray that starts at the raw end of a curve it runs along would otherwise report its own
      // origin as the nearest hit. The test uses the curve's raw end, whatever the element's
      // direction.
      if (r->kind == ISECT_OVERLAP_END && r->parm1.t <= g_geo_tol &&
          r->parm2.t >= h->elem2->curve->end.t - g_geo_tol)
        continue;
      // The strict comparison keeps the earlier hit on equal distances, so list order decides
      // ties.
      if (!best || r->parm1.t < best->isect->parm1.t) best = h;
    }
    // best points into hits, so the results are copied out before the list is freed. Without a
    // hit, hit_pt and pos keep their old contents.
    if (best) {
      found = 1;
      if (hit_pt) *hit_pt = {best->isect->x, best->isect->y};
      if (pos) {
        pos->element = best->elem2;
        pos->parm = best->isect->parm2;
        prof_elem_param_piece(best->elem2, &pos->parm);
      }
    }
  }
  if (hits) dml_free_with(hits, probe_hit_free_rec);
  if (probe) cv2_free(probe);
  return found;
}

}  // namespace

int reg_ray_hit(const REGION* r, const PT2* pt, double angle, PT2* hit_pt, PROF_POS* pos) {
  if (!r || !pt) return 0;
  return ray_hit(r->profiles, nullptr, pt, angle, hit_pt, pos);
}

int prof_ray_hit(const PROFILE* p, const PT2* pt, double angle, PT2* hit_pt, PROF_POS* pos) {
  if (!p || !pt) return 0;
  return ray_hit(nullptr, p, pt, angle, hit_pt, pos);
}

// --- curves against profiles ---------------------------------------------------------------------

int prof_elem_isect_curve(PROF_ELEM* e, const CURVE2* curve, int by_type, DML_LIST* hits) {
  if (!has_curve(e) || !curve || !hits) return 0;
  DML_LIST* found = dml_create();
  if (!found) return 0;
  // The element comes first here, the reverse of the probes: parm1 and elem1 belong to the
  // element, parm2 to the curve. clip_parm depends on this order when it reads parm2.
  int n = intersect(e->curve, curve, by_type, found);
  int kept = 0;
  // An overlap (negative count) yields no hits here, unlike in prof_elem_probe.
  if (n > 0) {
    double s = e->curve->start.t, f = e->curve->end.t;
    for (DML_NODE* d = found->first; d; d = d->next) {
      CURVE_ISECT* rec = isect_of(d);
      d->record = nullptr;
      // Both ends are included within tolerance, so a crossing at a joint may be reported by both
      // neighbouring elements. That does no harm in clip_parm, which only looks for an extreme
      // parameter.
      if (s - g_geo_tol <= rec->parm1.t && rec->parm1.t < f + g_geo_tol)
        kept += add_hit(hits, e, nullptr, rec);
      else
        geo_free(rec);
    }
  }
  dml_free_with(found, geo_free);
  return kept;
}

int prof_isect_curve(const PROFILE* p, const CURVE2* curve, int by_type, DML_LIST* hits) {
  int n = 0;
  if (!p || !p->elements) return 0;
  for (DML_NODE* d = p->elements->first; d; d = d->next)
    n += prof_elem_isect_curve(elem_of(d), curve, by_type, hits);
  return n;
}

namespace {

// Parameter on curve of its last (last = 1) or first crossing with p strictly inside its
// range; 0 when there is none.
int clip_parm(const CURVE2* curve, const PROFILE* p, int last, CURVE_PARM* out) {
  DML_LIST* hits = dml_create();
  if (!hits) return 0;
  prof_isect_curve(p, curve, 0, hits);
  int found = 0;
  for (DML_NODE* d = hits->first; d; d = d->next) {
    const CURVE_ISECT* r = static_cast<PROBE_HIT*>(d->record)->isect;
    double t = r->parm2.t;
    // Touches and overlap ends do not clip, nor does a crossing at either end of the curve, which
    // would leave it unchanged or without length.
    if (r->kind != ISECT_CROSS || t <= curve->start.t + g_geo_tol || t >= curve->end.t - g_geo_tol)
      continue;
    if (!found || (last ? t > out->t : t < out->t)) *out = r->parm2;
    found = 1;
  }
  dml_free_with(hits, probe_hit_free_rec);
  return found;
}

}  // namespace

void prof_clip_curve_start(CURVE2* curve, const PROFILE* p) {
  CURVE_PARM t;
  // Cutting at the last crossing leaves a remainder that p no longer crosses. For a curve from 0
  // to 10 crossed at 3 and 7, this keeps 7 to 10, and prof_clip_curve_end keeps 0 to 3.
  if (curve && clip_parm(curve, p, 1, &t)) {
    cv2_parm_piece(curve, &t);
    cv2_set_start_parm(curve, &t);
  }
}

void prof_clip_curve_end(CURVE2* curve, const PROFILE* p) {
  CURVE_PARM t;
  if (curve && clip_parm(curve, p, 0, &t)) {
    cv2_parm_piece(curve, &t);
    cv2_set_end_parm(curve, &t);
  }
}

// --- extraction ----------------------------------------------------------------------------------

namespace {

// tb lies before ta in the element's profile direction.
bool before(const PROF_ELEM* e, const CURVE_PARM* ta, const CURVE_PARM* tb) {
  return e->direction == -1 ? tb->t > ta->t : tb->t < ta->t;
}

bool whole_copy(const PROF_ELEM* e, const PROF_ELEM* copy) {
  // Compares ranges rather than asking whether bounds were given, so a trim that falls on the
  // element's own ends still counts as using all of it.
  return std::fabs(copy->curve->start.t - e->curve->start.t) <= g_geo_tol &&
         std::fabs(copy->curve->end.t - e->curve->end.t) <= g_geo_tol;
}

void mark_elem(PROF_ELEM* e, int mark) {
  e->flags |= mark;
  if (e->partner) e->partner->flags |= mark;
}

// Appends a trimmed copy; 1 copied, 0 empty, -1 out of memory.
int append_copy(PROF_ELEM* e, const CURVE_PARM* from, const CURVE_PARM* to, DML_LIST* out,
                PROF_ELEM** copy) {
  PROF_ELEM* c = prof_elem_copy(e);
  if (!c) return -1;
  if (from || to) prof_elem_set_range(c, from, to);  // a whole copy keeps the curve's box
  // A cut at an element's very end leaves nothing; reporting 0 instead of an error lets the walk
  // in prof_extract go on to the next element.
  if (std::fabs(c->curve->end.t - c->curve->start.t) <= g_geo_tol) {
    prof_elem_free(c);
    return 0;
  }
  if (!dml_append(out, c)) {
    prof_elem_free(c);
    return -1;
  }
  if (copy) *copy = c;
  return 1;
}

}  // namespace

int prof_extract(PROF_ELEM* a, const CURVE_PARM* ta, PROF_ELEM* b, const CURVE_PARM* tb, int mark,
                 DML_LIST* out) {
  if (!b || !b->profile || !b->profile->elements || !out) return 0;
  PROFILE* p = b->profile;
  if (!a) a = prof_first(p);
  DML_NODE* start = dml_find(p->elements, a);
  if (!start || !has_curve(a)) return 0;
  // When tb lies before ta on the same element, the stretch must leave that element, go round the
  // profile and come back to it from its start.
  bool back = a == b && ta && tb && before(a, ta, tb);
  if (a == b && ta && tb && std::fabs(ta->t - tb->t) <= g_geo_tol && !prof_elem_is_closed(a))
    return 1;
  // With a single element there is nothing to go round, so the stretch is its two outer parts. On
  // a forward element from 0 to 10 with ta = 8 and tb = 3, these are 8 to 10 and then 0 to 3.
  if (p->elements->count == 1 && back) {
    if (append_copy(a, ta, nullptr, out, nullptr) < 0 ||
        append_copy(a, nullptr, tb, out, nullptr) < 0)
      return 0;
    mark_elem(a, mark);
    return 1;
  }
  int result = 1;
  bool first = true, wrapped = false;
  for (DML_NODE* n = start; n;) {
    PROF_ELEM* e = elem_of(n);
    // Coming back to the start ends the walk, except when going round, where this second visit
    // supplies the part up to tb.
    if (!first && n == start && !back) break;
    bool at_a = first;
    // On the first visit of a round trip the element acts only as a, so it is copied from ta to
    // its end instead of being cut at tb.
    bool at_b = e == b && !(back && first);
    // An element already marked in between is left out and turns the result to 0, but the walk
    // continues, so out still receives the rest. The two end elements are exempt, since different
    // stretches may share them.
    if (!at_a && !at_b && (e->flags & mark)) {
      result = 0;
    } else if (has_curve(e)) {
      PROF_ELEM* copy = nullptr;
      int r = append_copy(e, at_a ? ta : nullptr, at_b ? tb : nullptr, out, &copy);
      if (r < 0) return 0;
      // Elements in between are used up and marked; an end element is marked only if its copy
      // covers it all, which leaves the remainder free for a later extraction.
      if (r > 0 && (!(at_a || at_b) || whole_copy(e, copy))) mark_elem(e, mark);
      if (r == 0 && at_b) break;
    }
    if (at_b) break;
    first = false;
    n = n->next;
    // The list is continued once from its first element, so a stretch may run across the place
    // where the element list begins.
    if (!n && !wrapped) {
      n = p->elements->first;
      wrapped = true;
    }
  }
  return result;
}
