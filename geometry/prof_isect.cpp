// Profile intersection records, intersection passes and clean-up. See prof_isect.h.
#include "geometry/prof_isect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/elem_isect.h"
#include "geometry/prof_analysis.h"

// Finds where the elements of profiles meet and keeps each meeting as records in the profiles'
// ordered intersection lists, linked as partners when two elements are involved. A pass goes from
// profile boxes to a sweep over element boxes, then to curve intersections and records, and takes
// back its own records when memory runs out. Clean-up then drops duplicate and continuing records,
// and classification marks the stretches between neighbouring records as left of, right of or
// along the other region. Ordering relies on element indices stored in the records, so they are
// refreshed after elements change and before records are compared.
PXI_STATS g_pxi_stats = {0, 0};

namespace {

// Set on every record a pass makes until the pass has succeeded, so that a failing pass
// can take its records back. Never seen outside this module.
constexpr int PXI_PASS_NEW = 0x40000000;

PXI_REC* rec_of(const DML_NODE* n) {
  return static_cast<PXI_REC*>(n->record);
}
PROF_ELEM* elem_of(const DML_NODE* n) {
  return static_cast<PROF_ELEM*>(n->record);
}

// Parameter value along the profile direction: larger is later.
double along(const PROF_ELEM* e, double t) {
  // On a reversed element the sign flips: t = 2 and t = 5 become -2 and -5, so t = 2 is the later
  // one.
  return e->direction == -1 ? -t : t;
}

int elem_count(const PROFILE* p) {
  return p && p->elements ? p->elements->count : 0;
}

// Gives -1 for an element that has no profile or is not in its profile's list.
int index_of(const PROF_ELEM* e) {
  if (!e || !e->profile || !e->profile->elements) return -1;
  int i = 0;
  for (DML_NODE* n = e->profile->elements->first; n; n = n->next, ++i)
    if (n->record == e) return i;
  return -1;
}

// Compares parameters, not distances, and answers false when the start parameter cannot be read.
// The start is the one in profile direction as prof_elem_start_parm gives it.
int at_start_within(const PROF_ELEM* e, const CURVE_PARM* t, double tol) {
  CURVE_PARM s;
  return prof_elem_start_parm(e, &s) && std::fabs(t->t - s.t) <= tol;
}

int at_end_within(const PROF_ELEM* e, const CURVE_PARM* t, double tol) {
  CURVE_PARM f;
  return prof_elem_end_parm(e, &f) && std::fabs(t->t - f.t) <= tol;
}

// The record gets its own copy of the parameter and point. Without a given point it is evaluated
// on e, and stays (0, 0) when that fails. The record belongs to no list and has no partner yet;
// the caller must insert or free it.
PXI_REC* new_rec(PROF_ELEM* e, int index, const CURVE_PARM* parm, int flags, const PT2* point) {
  PXI_REC* r = static_cast<PXI_REC*>(geo_block_alloc(sizeof(PXI_REC)));
  if (!r) return nullptr;
  PT2 pt{0, 0};
  if (point)
    pt = *point;
  else
    prof_elem_point(e, parm, &pt);
  *r = PXI_REC{pt, nullptr, e, *parm, flags, index};
  return r;
}

// Where a new record goes: before `x` when `before(r, x)`. Lists are ordered, so the scan
// runs from the tail (passes mostly arrive in order).
template <class Before>
int insert_ordered(PROFILE* p, PXI_REC* r, Before before) {
  // The list is made with the first record, so a profile without intersections may have a null
  // list. Readers of the list have to allow for that.
  if (!p->intersections && !(p->intersections = dml_create())) return 0;
  DML_NODE* n = p->intersections->last;
  while (n && before(r, rec_of(n))) n = n->prev;
  // When the scan runs off the front, or the list is empty, the record becomes the first one.
  // Otherwise it goes right behind the last record it need not precede, so equal records keep
  // their order of arrival.
  DML_NODE* made = n ? dml_insert_after(p->intersections, n, r) : dml_add(p->intersections, r, 1);
  return made != nullptr;
}

// Only a result of 1, strictly earlier, moves the new record forward. A tie leaves it behind the
// records already at that place.
int insert_after_same_place(PROFILE* p, PXI_REC* r) {
  return insert_ordered(p, r,
                        [](const PXI_REC* a, const PXI_REC* b) { return pxi_compare(a, b) == 1; });
}

// Takes the record out of its list before freeing it, so the list never holds a freed record. The
// partner's link is not changed here; callers deal with the partner themselves.
void remove_rec(PXI_REC* r) {
  PROFILE* p = r->element ? r->element->profile : nullptr;
  if (p && p->intersections) dml_remove_record(p->intersections, r);
  pxi_rec_free(r);
}

// Each row holds a kind, the flags of the first record and those of its partner. The sides are
// mirrored: where the first profile passes from left to right of the second, the second passes
// from right to left of the first. Opposed stretches swap begin and end for the partner, because
// it runs through them the other way.
const int kFlagsOfKind[][3] = {
    {PXI_KIND_TOUCH, PXI_TOUCH, PXI_TOUCH},
    {PXI_KIND_LEFT_END, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT},
    {PXI_KIND_RIGHT_BEGIN, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT},
    {PXI_KIND_RIGHT_END, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT},
    {PXI_KIND_LEFT_BEGIN, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT},
    {PXI_KIND_SAME_BEGIN, PXI_SAME_BEGIN, PXI_SAME_BEGIN},
    {PXI_KIND_SAME_END, PXI_SAME_END, PXI_SAME_END},
    {PXI_KIND_OPP_BEGIN, PXI_OPP_BEGIN, PXI_OPP_END},
    {PXI_KIND_OPP_END, PXI_OPP_END, PXI_OPP_BEGIN},
};

// A kind without a row, such as PXI_KIND_NONE, gives no flags at all.
void flags_of_kind(PXI_KIND kind, int* f1, int* f2) {
  *f1 = *f2 = 0;
  for (const auto& row : kFlagsOfKind)
    if (row[0] == kind) {
      *f1 = row[1];
      *f2 = row[2];
    }
}

// pxi_add with known element indices (the passes know them).
PXI_REC* add_indexed(PROF_ELEM* e1, int i1, const CURVE_PARM* p1, PROF_ELEM* e2, int i2,
                     const CURVE_PARM* p2, PXI_KIND kind, const PT2* point, int extra_flags) {
  // Makes the record on e1 and, when e2 is given, its partner on e2, or leaves nothing behind. The
  // indices must be current, because the insertion compares them.
  if (!e1 || !e1->profile || !p1) return nullptr;
  int f1, f2;
  flags_of_kind(kind, &f1, &f2);
  PT2 pt;
  // The point is evaluated once, on e1, and passed to both records, so partners hold identical
  // coordinates even when the two curves differ slightly there.
  if (!point) {
    if (!prof_elem_point(e1, p1, &pt)) pt = {0, 0};
    point = &pt;
  }
  PXI_REC* r = new_rec(e1, i1, p1, f1 | extra_flags, point);
  if (!r) return nullptr;
  PXI_REC* q = nullptr;
  if (e2) {
    // When e2 is given, its profile and parameter are required. Failing here is simple, as neither
    // record is in a list yet.
    if (!e2->profile || !p2 || !(q = new_rec(e2, i2, p2, f2 | extra_flags, point))) {
      pxi_rec_free(r);
      return nullptr;
    }
    r->partner = q;
    q->partner = r;
  }
  if (!insert_after_same_place(e1->profile, r)) {
    pxi_rec_free(r);
    pxi_rec_free(q);
    return nullptr;
  }
  // The first record is already in its list at this point, so it has to be taken out as well as
  // freed. Freeing it alone would leave the list pointing at released memory.
  if (q && !insert_after_same_place(e2->profile, q)) {
    remove_rec(r);
    pxi_rec_free(q);
    return nullptr;
  }
  return r;
}

// Accepts the records a pass made on a and b, or takes them back (unlinking older
// partners before anything is freed).
void end_pass(PROFILE* a, PROFILE* b, int failed) {
  // For a pass of a profile with itself the list is walked once per stage, not twice.
  PROFILE* both[2] = {a, b == a ? nullptr : b};
  // Success needs one walk that clears the marks. Failure needs two: the first reads partners
  // while all records still exist, the second frees. Doing both in one walk could read the flags
  // of a partner that was already freed.
  for (int stage = failed ? 0 : 1; stage < 2; ++stage) {
    for (PROFILE* p : both) {
      if (!p || !p->intersections) continue;
      DML_NODE* n = p->intersections->first;
      while (n) {
        // Read before the node may be removed below.
        DML_NODE* next = n->next;
        PXI_REC* r = rec_of(n);
        if (r->flags & PXI_PASS_NEW) {
          if (!failed) {
            r->flags &= ~PXI_PASS_NEW;
          } else if (stage == 0) {
            if (r->partner && !(r->partner->flags & PXI_PASS_NEW)) r->partner->partner = nullptr;
          } else {
            dml_remove_node(p->intersections, n);
            pxi_rec_free(r);
          }
        }
        n = next;
      }
    }
  }
}

// --- sweep over x of the element boxes -----------------------------------------------------------

struct BoxItem {
  // Already widened by the pass margin, so the sweep compares boxes without a further tolerance.
  BOX2 box;
  PROF_ELEM* e;
  // Position in the profile's full element list, not in the box array, which is sorted and leaves
  // some elements out.
  int index;
};

struct Pair {
  int ia, ib;
};

// Growable array of trivially copyable items: the first kInline in place, then geo_malloc
// memory; a failed growth is reported, never thrown.
template <class T>
struct Buf {
  static constexpr int kInline = 32;
  T local[kInline];
  T* data = local;
  int n = 0, cap = kInline;
  Buf() = default;
  // Copying is ruled out because data may point into the object's own local array, and because two
  // copies of a grown buffer would both free the same block.
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  ~Buf() {
    if (data != local) geo_free(data);
  }
  // Doubles the capacity when full: 32, 64, 128 and so on. A growth can move the items, so
  // pointers into data must not be kept across a push. On failure data, n and cap stay as they
  // were and 0 is returned.
  int push(const T& v) {
    if (n == cap) {
      int c = 2 * cap;
      T* d;
      if (data == local) {
        d = static_cast<T*>(geo_malloc(sizeof(T) * static_cast<size_t>(c)));
        // The first growth leaves the inline array, which realloc cannot take, so the items are
        // copied by hand. The buffer is full here, so the whole array is in use.
        if (d) std::memcpy(static_cast<void*>(d), local, sizeof(local));
      } else {
        d = static_cast<T*>(geo_realloc(data, sizeof(T) * static_cast<size_t>(c)));
      }
      if (!d) return 0;
      data = d;
      cap = c;
    }
    data[n++] = v;
    return 1;
  }
};

int gather_boxes(const PROFILE* p, double m, Buf<BoxItem>* out) {
  int i = 0;
  // The index advances for skipped elements too. It must match the array made by elem_array, which
  // holds every element: if element 1 of three has no geometry, the boxes carry 0 and 2.
  for (DML_NODE* n = p->elements ? p->elements->first : nullptr; n; n = n->next, ++i) {
    PROF_ELEM* e = elem_of(n);
    if (!e->curve || !e->curve->geometry) continue;
    BOX2 b = e->curve->box;
    // Each box grows by m on all four sides, so two element boxes still meet when the gap between
    // them is as much as 2m.
    b.xmin -= m;
    b.ymin -= m;
    b.xmax += m;
    b.ymax += m;
    if (!out->push(BoxItem{b, e, i})) return 0;
  }
  // The sweep depends on this order: it drops a box for good once the line has passed its right
  // edge.
  std::sort(out->data, out->data + out->n,
            [](const BoxItem& x, const BoxItem& y) { return x.box.xmin < y.box.xmin; });
  return 1;
}

bool y_overlap(const BOX2& a, const BOX2& b) {
  return a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Active list of a sweep: items whose x range still reaches the sweep line.
int sweep_against(Buf<int>* active, const BoxItem* items, const BoxItem& cur, bool cur_is_a,
                  Buf<Pair>* pairs) {
  // Compacts the list in place while scanning it: k is where the next survivor goes and never runs
  // ahead of i. If a push fails, the list is left half compacted, which is why callers give up at
  // once.
  int k = 0;
  for (int i = 0; i < active->n; ++i) {
    const BoxItem& o = items[active->data[i]];
    // Later boxes start no further left than cur, so an item that ends before cur cannot meet them
    // either. An item ending at x = 5 is kept for a box starting at 5 and dropped for one starting
    // at 5.1.
    if (o.box.xmax < cur.box.xmin) continue;  // left behind: dropped from the list
    active->data[k++] = active->data[i];
    ++g_pxi_stats.pairs_swept;
    if (!y_overlap(o.box, cur.box)) continue;
    // The pair is written with a's index first whichever profile cur came from, as the later steps
    // look the two indices up in separate element arrays.
    Pair pr = cur_is_a ? Pair{cur.index, o.index} : Pair{o.index, cur.index};
    if (!pairs->push(pr)) return 0;
  }
  active->n = k;
  return 1;
}

// A profile's widened element boxes sorted by xmin: a range of a shared array.
struct BoxSpan {
  const BoxItem* data;
  int n;
};

// Candidate element pairs (indices into a and b) whose boxes overlap, in the order of a
// nested loop over a's then b's elements; ib is ignored when a and b are one profile.
int candidate_pairs(BoxSpan ia, BoxSpan ib, bool same, Buf<Pair>* pairs) {
  Buf<int> act_a, act_b;
  if (same) {
    for (int i = 0; i < ia.n; ++i) {
      // Each unordered pair appears once, when the later of its two boxes arrives. Testing against
      // the active list before adding the box itself keeps it from being paired there; the self
      // pair is pushed explicitly below.
      if (!sweep_against(&act_a, ia.data, ia.data[i], true, pairs)) return 0;
      if (!pairs->push(Pair{ia.data[i].index, ia.data[i].index}) || !act_a.push(i)) return 0;
    }
    // Arrival follows xmin, not list order, so element 5 may arrive before element 2. Swapping
    // puts the lower index first, as a nested loop would.
    for (int i = 0; i < pairs->n; ++i)
      if (pairs->data[i].ia > pairs->data[i].ib) std::swap(pairs->data[i].ia, pairs->data[i].ib);
  } else {
    int i = 0, j = 0;
    while (i < ia.n || j < ib.n) {
      // Merges the two sorted spans by xmin, a first on ties. Each new box is tested only against
      // the other profile's active list, which then holds all boxes that started earlier and may
      // still reach it.
      bool take_a = j >= ib.n || (i < ia.n && ia.data[i].box.xmin <= ib.data[j].box.xmin);
      if (take_a) {
        if (!sweep_against(&act_b, ib.data, ia.data[i], true, pairs) || !act_a.push(i)) return 0;
        ++i;
      } else {
        if (!sweep_against(&act_a, ia.data, ib.data[j], false, pairs) || !act_b.push(j)) return 0;
        ++j;
      }
    }
  }
  // No pair occurs twice, so this order is fully determined. It matters because records at one
  // place stay in order of arrival.
  std::sort(pairs->data, pairs->data + pairs->n,
            [](const Pair& x, const Pair& y) { return x.ia != y.ia ? x.ia < y.ia : x.ib < y.ib; });
  g_pxi_stats.pairs_tested += pairs->n;
  return 1;
}

// Array of a profile's elements by index.
int elem_array(const PROFILE* p, Buf<PROF_ELEM*>* out) {
  // Keeps elements without geometry as well, so that element i of the profile is entry i.
  for (DML_NODE* n = p->elements ? p->elements->first : nullptr; n; n = n->next)
    if (!out->push(elem_of(n))) return 0;
  return 1;
}

// --- records from curve intersections ------------------------------------------------------------

struct ElemPair {
  PROF_ELEM* a;
  int ia;
  PROF_ELEM* b;
  int ib;
  int junctions;
  // 0 when the next lone end is the first of a stretch and 1 when it is the second, both for a in
  // curve direction. It carries over between the intersection records of one element pair and
  // starts at 0 for each new pair.
  int toggle;  // begin / end of coincident contacts of one element pair
};

bool is_first(int i) {
  return i == 0;
}
bool is_last(const PROF_ELEM* e, int i) {
  // Reads the element count anew from the profile; the index passed in must be current.
  return i == elem_count(e->profile) - 1;
}

// The junction rules of the pass bits: bit 1 when a is the last element and b the first,
// bit 2 when a is the first and b the last.
bool junction_next(const ElemPair& ep) {
  return (ep.junctions & PXI_JUNCTION_NEXT) && is_last(ep.a, ep.ia) && is_first(ep.ib);
}
bool junction_closing(const ElemPair& ep) {
  return (ep.junctions & PXI_JUNCTION_CLOSING) && is_first(ep.ia) && is_last(ep.b, ep.ib);
}

// Scales both tangents, so the cross and dot products taken from them do not grow with the size of
// the elements. Fails when either tangent cannot be evaluated or scaled.
int tangents(const ElemPair& ep, const CURVE_PARM* t1, const CURVE_PARM* t2, PT2* ta, PT2* tb) {
  PT2 u, v;
  if (!prof_elem_tangent(ep.a, t1, &u) || !prof_elem_tangent(ep.b, t2, &v)) return 0;
  if (!pt2_scale_l1(&u, ta) || !pt2_scale_l1(&v, tb)) return 0;
  return 1;
}

// Marks both records as made by the running pass, which lets end_pass find them again.
PXI_REC* add_pair(const ElemPair& ep, const CURVE_PARM* t1, const CURVE_PARM* t2, PXI_KIND kind,
                  const PT2* pt) {
  return add_indexed(ep.a, ep.ia, t1, ep.b, ep.ib, t2, kind, pt, PXI_PASS_NEW);
}

// One curve intersection record as a record pair; 0 when memory ran out.
int from_isect(ElemPair& ep, const CURVE_ISECT* r) {
  const CURVE_PARM* t1 = &r->parm1;
  const CURVE_PARM* t2 = &r->parm2;
  PT2 pt{r->x, r->y};
  // An intersection can lie at both ends of an element at once when the element's parameter range
  // is within the tolerance, so these four are independent tests.
  bool aS = at_start_within(ep.a, t1, g_geo_tol), aE = at_end_within(ep.a, t1, g_geo_tol);
  bool bS = at_start_within(ep.b, t2, g_geo_tol), bE = at_end_within(ep.b, t2, g_geo_tol);
  if (ep.a->profile == ep.b->profile) {
    int n = elem_count(ep.a->profile);
    bool closed = ep.a->profile->closed;
    // Neighbours follow list order and, on a closed profile, also wrap around. With 4 elements, ia
    // = 3 and ib = 0 count as neighbours. A closed profile of one element is its own neighbour, so
    // its seam is not recorded as an intersection.
    bool b_next = ep.ib == ep.ia + 1 || (closed && ep.ia == n - 1 && ep.ib == 0);
    bool b_prev = ep.ib == ep.ia - 1 || (closed && ep.ia == 0 && ep.ib == n - 1);
    if ((aE && bS && b_next) || (aS && bE && b_prev)) {
      ep.toggle = 0;
      return 1;  // the shared vertex
    }
  }
  bool j1 = junction_next(ep) && (aE || bS);
  bool j2 = junction_closing(ep) && (aS || bE);
  PXI_KIND kind = PXI_KIND_TOUCH;
  if (r->kind == ISECT_CROSS || r->kind == ISECT_DOUBLE) {
    ep.toggle = 0;
    // At an element's end one pair of tangents covers only one side of the vertex, so they cannot
    // tell whether the profiles cross there. Such a point becomes a touch unless a junction rule
    // gives it a kind.
    if (aS || aE || bS || bE) {
      kind = j1 ? PXI_KIND_RIGHT_END : j2 ? PXI_KIND_RIGHT_BEGIN : PXI_KIND_TOUCH;
    } else if (r->kind == ISECT_CROSS && !r->near_tangent) {
      PT2 ta, tb;
      if (tangents(ep, t1, t2, &ta, &tb)) {
        // With a running along +x and b along +y the cross product is 1. Before the crossing a
        // lies left of b and after it on the right, so its right stretch begins. A product within
        // the tolerance is too flat to decide and stays a touch.
        double w = pt2_cross(&ta, &tb);
        kind = w > g_geo_tol    ? PXI_KIND_RIGHT_BEGIN
               : w < -g_geo_tol ? PXI_KIND_LEFT_BEGIN
                                : PXI_KIND_TOUCH;
      }
    }
  } else if (r->kind == ISECT_TOUCH) {
    ep.toggle = 0;
  } else if (j1 || j2) {
    kind = j1 ? PXI_KIND_LEFT_BEGIN : PXI_KIND_LEFT_END;
    // Makes the next lone end of this element pair count as the second end of its stretch when b
    // ends here.
    ep.toggle = bE ? 1 : 0;
  } else {
    // A lone end of a coincident stretch: begin and end alternate along the element pair.
    bool begin = (ep.toggle == 0) != (ep.a->direction == -1);
    // Tangents that cannot be evaluated leave same false, so the stretch then counts as running in
    // opposite directions.
    PT2 ta, tb;
    bool same = tangents(ep, t1, t2, &ta, &tb) && pt2_dot(&ta, &tb) > 0;
    kind = same ? (begin ? PXI_KIND_SAME_BEGIN : PXI_KIND_SAME_END)
                : (begin ? PXI_KIND_OPP_BEGIN : PXI_KIND_OPP_END);
    // Two lone ends in a row thus give one begin and one end. With a in curve direction the first
    // is a begin; with a reversed the first is an end, since the curve's order is the profile's
    // order backwards.
    ep.toggle = !ep.toggle;
  }
  return add_pair(ep, t1, t2, kind, &pt) != nullptr;
}

// The two ends of a common stretch: the one first in a's direction begins it. The codes
// say whether the profiles run the same way along it.
int overlap_pair(ElemPair& ep, const CURVE_ISECT* r1, const CURVE_ISECT* r2) {
  ep.toggle = 0;
  // Example: a is reversed and the ends lie at t = 2 and t = 6. Along the profile these count as
  // -2 and -6, so the two are swapped and t = 6 begins the stretch.
  if (along(ep.a, r2->parm1.t) < along(ep.a, r1->parm1.t)) std::swap(r1, r2);
  PT2 ta, tb;
  bool same = false;
  // The second end is tried only when the tangents at the first cannot be evaluated. If both
  // attempts fail the stretch is taken as opposed.
  if (tangents(ep, &r1->parm1, &r1->parm2, &ta, &tb) ||
      tangents(ep, &r2->parm1, &r2->parm2, &ta, &tb))
    same = pt2_dot(&ta, &tb) > 0;
  PT2 p1{r1->x, r1->y}, p2{r2->x, r2->y};
  PXI_KIND k1 = same ? PXI_KIND_SAME_BEGIN : PXI_KIND_OPP_BEGIN;
  PXI_KIND k2 = same ? PXI_KIND_SAME_END : PXI_KIND_OPP_END;
  // When the second pair fails, the first stays in the lists. The failure reaches the pass, and
  // end_pass takes the first pair out too.
  return add_pair(ep, &r1->parm1, &r1->parm2, k1, &p1) &&
         add_pair(ep, &r2->parm1, &r2->parm2, k2, &p2);
}

}  // namespace

// --- records and order ---------------------------------------------------------------------------

int pxi_compare(const PXI_REC* a, const PXI_REC* b) {
  // Returns 1 when a comes before b, -1 when it comes after and 0 at the same place. This is the
  // reverse of the usual comparison sign, so callers test for 1.
  const PROF_ELEM* ea = a->element;
  const PROF_ELEM* eb = b->element;
  if (ea == eb) {
    // On a reversed element with a at t = 5 and b at t = 2, the difference is -2 - (-5) = 3, so a
    // comes first and the result is 1.
    double d = along(ea, b->parm.t) - along(ea, a->parm.t);
    if (std::fabs(d) <= g_geo_tol) return 0;
    return d > 0 ? 1 : -1;
  }
  // The end of one element and the start of the next are the same vertex, although the elements
  // and parameters differ. The seam of a closed profile is not treated so: its last and first
  // elements compare by index.
  if (b->elem_index == a->elem_index + 1 && at_end_within(ea, &a->parm, g_geo_len_tol) &&
      at_start_within(eb, &b->parm, g_geo_len_tol))
    return 0;
  if (a->elem_index == b->elem_index + 1 && at_start_within(ea, &a->parm, g_geo_len_tol) &&
      at_end_within(eb, &b->parm, g_geo_len_tol))
    return 0;
  return a->elem_index < b->elem_index ? 1 : -1;
}

void pxi_reindex(PROFILE* p) {
  if (!p || !p->intersections || !p->elements) return;
  // Records follow element order, so one merged walk places them; a record out of step
  // (its profile was reordered) is looked up.
  DML_NODE* en = p->elements->first;
  int i = 0;
  for (DML_NODE* rn = p->intersections->first; rn; rn = rn->next) {
    PXI_REC* r = rec_of(rn);
    DML_NODE* scan = en;
    int j = i;
    // Starts at the element of the last record that was found, not behind it, because several
    // records may lie on one element.
    while (scan && scan->record != r->element) {
      scan = scan->next;
      ++j;
    }
    // Only a successful search moves the walk on. A record whose element lies further back ends
    // with a null scan, is looked up from the front, and leaves the walk where it was for the
    // records after it.
    if (scan) {
      en = scan;
      i = j;
      r->elem_index = i;
    } else {
      r->elem_index = index_of(r->element);
    }
  }
}

PXI_REC* pxi_add(PROF_ELEM* e1, const CURVE_PARM* p1, PROF_ELEM* e2, const CURVE_PARM* p2,
                 PXI_KIND kind, const PT2* point) {
  if (!e1 || !e1->profile) return nullptr;
  // The insertion compares stored indices, so those of older records must be current first. A
  // second refresh is skipped when both elements share a profile.
  pxi_reindex(e1->profile);
  if (e2 && e2->profile != e1->profile) pxi_reindex(e2->profile);
  // Without e2 this makes a single record that has no partner.
  return add_indexed(e1, index_of(e1), p1, e2, e2 ? index_of(e2) : -1, p2, kind, point, 0);
}

PXI_REC* pxi_new_pair(PROF_ELEM* e1, const CURVE_PARM* p1, int f1, const PT2* pt1, PROF_ELEM* e2,
                      const CURVE_PARM* p2, int f2, const PT2* pt2, int tie_mode, int at_ends) {
  // Unlike pxi_add this takes the flags of both records directly, allows a separate point for
  // each, and lets the caller choose how ties are ordered. Here both elements and both parameters
  // are required.
  if (!e1 || !e1->profile || !e2 || !e2->profile || !p1 || !p2) return nullptr;
  PROFILE* q1 = e1->profile;
  PROFILE* q2 = e2->profile;
  pxi_reindex(q1);
  if (q2 != q1) pxi_reindex(q2);
  PXI_REC* r = new_rec(e1, index_of(e1), p1, f1, pt1);
  PXI_REC* s = new_rec(e2, index_of(e2), p2, f2, pt2);
  if (!r || !s) {
    pxi_rec_free(r);
    pxi_rec_free(s);
    return nullptr;
  }
  r->partner = s;
  s->partner = r;
  auto before = [tie_mode](const PXI_REC* x, const PXI_REC* y) {
    // Decides ties that pxi_compare leaves open, with x the new record and y one in the list. In
    // mode 0 a touch goes in front of a record that is none. Otherwise a record arriving from the
    // right goes in front of one arriving from the left. Any other tie puts the new record behind.
    int c = pxi_compare(x, y);
    if (c != 0) return c == 1;
    if (tie_mode == 0 && (x->flags & PXI_TOUCH) && !(y->flags & PXI_TOUCH)) return true;
    return (x->flags & PXI_BEFORE_RIGHT) && (y->flags & PXI_BEFORE_LEFT);
  };
  int ok;
  // With at_ends set no comparison is made: the first record goes to the front of its list and the
  // second to the tail of its own. The caller vouches that these positions suit the order of the
  // lists.
  if (at_ends) {
    ok = (q1->intersections || (q1->intersections = dml_create())) &&
         dml_add(q1->intersections, r, 1);
  } else {
    ok = insert_ordered(q1, r, before);
  }
  if (!ok) {
    pxi_rec_free(r);
    pxi_rec_free(s);
    return nullptr;
  }
  if (at_ends)
    ok = (q2->intersections || (q2->intersections = dml_create())) &&
         dml_append(q2->intersections, s);
  else
    ok = insert_ordered(q2, s, before);
  // The first record is in its list by now, so it is unlinked from there; the second never got
  // into one and is only freed.
  if (!ok) {
    remove_rec(r);
    pxi_rec_free(s);
    return nullptr;
  }
  return r;
}

PXI_REC* pxi_next(const PXI_REC* r) {
  if (!r || !r->element || !r->element->profile) return nullptr;
  PROFILE* p = r->element->profile;
  DML_NODE* n = dml_find(p->intersections, r);
  if (!n) return nullptr;
  // Past the last record the walk wraps to the first, but only on a closed profile. A closed
  // profile with a single record therefore gives that same record back, and a loop over it must
  // stop on reaching its start.
  if (n->next) return rec_of(n->next);
  return prof_update_closed(p) ? rec_of(p->intersections->first) : nullptr;
}

PXI_REC* pxi_prev(const PXI_REC* r) {
  if (!r || !r->element || !r->element->profile) return nullptr;
  PROFILE* p = r->element->profile;
  DML_NODE* n = dml_find(p->intersections, r);
  if (!n) return nullptr;
  if (n->prev) return rec_of(n->prev);
  return prof_update_closed(p) ? rec_of(p->intersections->last) : nullptr;
}

void pxi_clear_profile(PROFILE* p) {
  if (!p || !p->intersections) return;
  dml_free_with(p->intersections, pxi_rec_free);
  // The null pointer lets the next insertion create a fresh list.
  p->intersections = nullptr;
}

void pxi_clear_region(REGION* region) {
  if (!region || !region->profiles) return;
  for (DML_NODE* n = region->profiles->first; n; n = n->next)
    pxi_clear_profile(static_cast<PROFILE*>(n->record));
}

// --- intersection passes -------------------------------------------------------------------------
//
// pxi_profiles: profile box test -> candidate element pairs from a sweep over x of the
// widened element boxes (sorted back into nested-loop order, so records at one place keep
// their order of arrival) -> pxi_elements for each -> curve records to record pairs.

int pxi_elements(PROF_ELEM* a, int ia, PROF_ELEM* b, int ib, int junctions, int by_type,
                 DML_LIST* tmp) {
  // Returns the count from the curve intersection routine, or -1 when memory ran out. The count is
  // not lowered for a shared vertex, which makes no record, so it can exceed the number of pairs
  // added.
  if (!a || !b || !a->curve || !b->curve) return 0;
  DML_LIST* list = tmp ? tmp : dml_create();
  if (!list) return -1;
  ElemPair ep{a, ia, b, ib, junctions, 0};
  // The join class is read from the element that ends its profile: a when b's profile follows, b
  // at the closing junction.
  bool concave = (junction_next(ep) && a->join_class == JOIN_CONCAVE) ||
                 (junction_closing(ep) && b->join_class == JOIN_CONCAVE);
  int n = by_type ? isect_curves_by_type(a->curve, b->curve, list)
                  : isect_elem_curves(a->curve, b->curve, concave ? 1 : 0, list);
  // From here on -1 is kept for lack of memory, so a negative count from the curve routine must
  // not pass through and is taken as 0.
  if (n < 0) n = 0;
  int ok = 1;
  for (DML_NODE* node = list->first; node && ok; node = node->next) {
    const CURVE_ISECT* r = static_cast<const CURVE_ISECT*>(node->record);
    // The ends of a common stretch are taken two at a time and the second is skipped. One that is
    // last in the list has no companion and goes to from_isect as a lone end.
    if (r->kind == ISECT_OVERLAP_END && node->next) {
      ok = overlap_pair(ep, r, static_cast<const CURVE_ISECT*>(node->next->record));
      node = node->next;
    } else {
      ok = from_isect(ep, r);
    }
  }
  // A list handed in is reused for the next element pair, so its records are freed and it is
  // emptied on failure as well. Otherwise the next pair would turn these intersections into
  // records again.
  for (DML_NODE* node = list->first; node; node = node->next) isect_rec_free(node->record);
  dml_clear(list);
  if (!tmp) dml_free(list);
  return ok ? n : -1;
}

namespace {

// pxi_profiles once the profile boxes are known to overlap and both profiles are indexed,
// with the element boxes and the element arrays given (eb is ignored when b is a).
int profiles_pass(PROFILE* a, PROFILE* b, int junctions, int by_type, DML_LIST* tmp, BoxSpan ba,
                  BoxSpan bb, PROF_ELEM* const* ea, PROF_ELEM* const* eb) {
  Buf<Pair> pairs;
  // Returning without end_pass is fine here, because no record has been made yet.
  if (!candidate_pairs(ba, bb, b == a, &pairs)) return -1;
  // In a pass of a profile with itself both indices refer to a's element array.
  PROF_ELEM* const* bs = b == a ? ea : eb;
  int found = 0, failed = 0;
  for (int k = 0; k < pairs.n && !failed; ++k) {
    const Pair& pr = pairs.data[k];
    int n = pxi_elements(ea[pr.ia], pr.ia, bs[pr.ib], pr.ib, junctions, by_type, tmp);
    if (n < 0)
      failed = 1;
    else
      found += n;
  }
  // Runs after success too, since the pass marks have to be cleared from the new records.
  end_pass(a, b, failed);
  return failed ? -1 : found;
}

// What the passes over a profile list need of each profile, made on first use: its sorted
// element boxes and its element array (ranges of shared arrays), and its records indexed.
// Passes only add records, so neither changes during the list's passes.
class ListProfiles {
 public:
  // 0 when memory ran out.
  int init(DML_LIST* profiles) {
    for (DML_NODE* n = profiles->first; n; n = n->next)
      if (!profs_.push(static_cast<PROFILE*>(n->record)) || !box_at_.push(-1) || !box_n_.push(0) ||
          !elem_at_.push(-1))
        return 0;
    return 1;
  }
  int count() const { return profs_.n; }
  PROFILE* profile(int k) const { return profs_.data[k]; }
  // 0 when memory ran out.
  int prepare(int k, double m) {
    // Boxes made on the first call are kept, so every call for one list has to use the same
    // margin.
    if (box_at_.data[k] >= 0) return 1;
    PROFILE* p = profs_.data[k];
    pxi_reindex(p);
    Buf<BoxItem> one;
    if (!gather_boxes(p, m, &one)) return 0;
    // Offsets are remembered instead of addresses, because the shared arrays may move when a later
    // profile is added.
    int at = all_boxes_.n, e_at = all_elems_.n;
    for (int i = 0; i < one.n; ++i)
      if (!all_boxes_.push(one.data[i])) return 0;
    if (!elem_array(p, &all_elems_)) return 0;
    // Set only after everything was gathered. A failed attempt leaves -1 here, and the profile
    // does not count as prepared.
    box_at_.data[k] = at;
    box_n_.data[k] = one.n;
    elem_at_.data[k] = e_at;
    return 1;
  }
  // After prepare(k).
  BoxSpan boxes(int k) const { return {all_boxes_.data + box_at_.data[k], box_n_.data[k]}; }
  // The pointer holds until the next prepare, which can move the array. Callers prepare both
  // profiles first and ask for the ranges afterwards.
  PROF_ELEM* const* elems(int k) const { return all_elems_.data + elem_at_.data[k]; }

 private:
  Buf<PROFILE*> profs_;
  // An offset of -1 in box_at_ means not prepared. Zero cannot serve for that, as it is the valid
  // offset of the first profile prepared.
  Buf<int> box_at_, box_n_, elem_at_;
  Buf<BoxItem> all_boxes_;
  Buf<PROF_ELEM*> all_elems_;
};

bool finite_box(const BOX2& b) {
  return std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) &&
         std::isfinite(b.ymax);
}

// The pairs (i <= j; i < j without self) of profiles with elements whose boxes overlap by m,
// in nested-loop order, from a sweep over x of the profile boxes (all pairs tested when a
// box is not finite).
int overlapping_profiles(const ListProfiles& lp, bool self_too, double m, Buf<Pair>* out) {
  const int n = lp.count();
  auto usable = [&](int i) { return lp.profile(i) && lp.profile(i)->elements; };
  auto overlap = [&](int i, int j) {
    return box2_overlap_by(&lp.profile(i)->box, &lp.profile(j)->box, m);
  };
  // The sweep meets profiles in order of xmin, so the lower list index is put first here. The
  // junction tests of the caller depend on it.
  auto add = [&](int i, int j) { return out->push(i <= j ? Pair{i, j} : Pair{j, i}); };
  bool finite = true;
  // The sweep sorts by xmin, and a NaN would break the ordering std::sort needs. One such box
  // among the usable profiles sends all of them to the plain double loop.
  for (int i = 0; i < n && finite; ++i) finite = !usable(i) || finite_box(lp.profile(i)->box);
  if (!finite) {
    for (int i = 0; i < n; ++i)
      for (int j = self_too ? i : i + 1; j < n; ++j)
        if (usable(i) && usable(j) && overlap(i, j) && !add(i, j)) return 0;
    return 1;
  }
  Buf<int> order;
  for (int i = 0; i < n; ++i)
    if (usable(i) && !order.push(i)) return 0;
  auto xmin = [&](int i) { return lp.profile(i)->box.xmin; };
  std::sort(order.data, order.data + order.n, [&](int a, int b) { return xmin(a) < xmin(b); });
  // Beyond this gap in x no box overlap is possible, with room for rounding.
  const double reach = 2 * (g_geo_len_tol + m);
  for (int k = 0; k < order.n; ++k) {
    int i = order.data[k];
    if (self_too && overlap(i, i) && !add(i, i)) return 0;
    double xmax = lp.profile(i)->box.xmax;
    // The order by xmin lets the scan stop at the first profile that starts too far right. With
    // xmax = 10 and a reach of 0.1, one starting at 10.2 ends it, as the rest start no earlier.
    for (int l = k + 1; l < order.n && xmin(order.data[l]) <= xmax + reach; ++l)
      if (overlap(i, order.data[l]) && !add(i, order.data[l])) return 0;
  }
  std::sort(out->data, out->data + out->n,
            [](const Pair& x, const Pair& y) { return x.ia != y.ia ? x.ia < y.ia : x.ib < y.ib; });
  return 1;
}

}  // namespace

int pxi_profiles(PROFILE* a, PROFILE* b, int junctions, int by_type, DML_LIST* tmp) {
  // Missing profiles or elements and boxes that lie apart count as no intersections, not as
  // failure. The test trusts the stored boxes, so they must be current when a pass starts.
  if (!a || !b || !a->elements || !b->elements) return 0;
  double m = geo_gap_factor() * g_geo_len_tol;
  if (!box2_overlap_by(&a->box, &b->box, m)) return 0;
  pxi_reindex(a);
  if (b != a) pxi_reindex(b);
  Buf<BoxItem> ia, ib;
  Buf<PROF_ELEM*> ea, eb;
  if (!gather_boxes(a, m, &ia) || (b != a && !gather_boxes(b, m, &ib)) || !elem_array(a, &ea) ||
      (b != a && !elem_array(b, &eb)))
    return -1;
  return profiles_pass(a, b, junctions, by_type, tmp, {ia.data, ia.n}, {ib.data, ib.n}, ea.data,
                       eb.data);
}

int pxi_profile_list(DML_LIST* profiles, int self_too, int closed_source) {
  if (!profiles) return 0;
  DML_LIST* tmp = dml_create();
  // One scratch list serves all element pairs of the call, which saves making a list for each.
  if (!tmp) return -1;
  const double m = geo_gap_factor() * g_geo_len_tol;
  ListProfiles lp;
  Buf<Pair> todo;
  int total = 0;
  if (!lp.init(profiles) || !overlapping_profiles(lp, self_too != 0, m, &todo)) total = -1;
  const int last = lp.count() - 1;
  for (int k = 0; k < todo.n && total >= 0; ++k) {
    const int qi = todo.data[k].ia, ri = todo.data[k].ib;
    PROFILE* q = lp.profile(qi);
    PROFILE* r = lp.profile(ri);
    int junctions = 0;
    // With three profiles the pairs (0, 1) and (1, 2) get the next bit and (0, 2) the closing bit.
    // With two profiles the pair (0, 1) gets both.
    if (ri == qi + 1) junctions |= PXI_JUNCTION_NEXT;
    if (qi == 0 && ri == last) {
      PT2 s, e;
      // The ends are compared only when the caller has not said that the source was closed. If
      // either end point cannot be read the closing rule is left off.
      if (closed_source ||
          (prof_start_point(q, &s) && prof_end_point(r, &e) && pt2_coincide(&s, &e)))
        junctions |= PXI_JUNCTION_CLOSING;
    }
    int n = -1;
    if (lp.prepare(qi, m) && lp.prepare(ri, m))
      n = profiles_pass(q, r, junctions, 0, tmp, lp.boxes(qi), lp.boxes(ri), lp.elems(qi),
                        lp.elems(ri));
    // A failure ends the loop. Only the failing pair's records are taken back; those of earlier
    // pairs stay in the lists.
    total = n < 0 ? -1 : total + n;
  }
  dml_free_with(tmp, isect_rec_free);
  return total;
}

int pxi_profile_pairs(DML_LIST* profiles, const PXI_PAIR* pairs, int n, DML_LIST* tmp) {
  if (!profiles) return 0;
  const double m = geo_gap_factor() * g_geo_len_tol;
  ListProfiles lp;
  if (!lp.init(profiles)) return -1;
  int total = 0;
  for (int k = 0; k < n; ++k) {
    const int qi = pairs[k].a, ri = pairs[k].b;
    // Pairs that point outside the list are passed over silently and do not fail the call.
    if (qi < 0 || ri < 0 || qi >= lp.count() || ri >= lp.count()) continue;
    PROFILE* q = lp.profile(qi);
    PROFILE* r = lp.profile(ri);
    if (!q || !r || !q->elements || !r->elements || !box2_overlap_by(&q->box, &r->box, m)) continue;
    if (!lp.prepare(qi, m) || !lp.prepare(ri, m)) return -1;
    // No junction bits are passed, so a meeting at the ends of two profiles in the list is handled
    // like any other.
    const int found = profiles_pass(q, r, 0, 0, tmp, lp.boxes(qi), lp.boxes(ri), lp.elems(qi), lp.elems(ri));
    if (found < 0) return -1;
    total += found;
  }
  return total;
}

int pxi_profile_region(PROFILE* p, REGION* region, DML_LIST* tmp) {
  if (!p || !region || !region->profiles) return 0;
  int total = 0;
  for (DML_NODE* n = region->profiles->first; n; n = n->next) {
    int k = pxi_profiles(p, static_cast<PROFILE*>(n->record), 0, 0, tmp);
    if (k < 0) return -1;
    total += k;
  }
  return total;
}

int pxi_regions(REGION* a, REGION* b) {
  if (!a || !b || !a->profiles) return 0;
  DML_LIST* tmp = dml_create();
  if (!tmp) return -1;
  // Each profile of a is passed against each of b; profiles of the same region are not intersected
  // with each other.
  int total = 0;
  for (DML_NODE* n = a->profiles->first; n; n = n->next) {
    int k = pxi_profile_region(static_cast<PROFILE*>(n->record), b, tmp);
    if (k < 0) {
      total = -1;
      break;
    }
    total += k;
  }
  dml_free_with(tmp, isect_rec_free);
  return total;
}

// --- clean-up ------------------------------------------------------------------------------------

int pxi_same_place(const PXI_REC* a, const PXI_REC* b) {
  // Parameters on one element are compared directly. On different elements only the end of one and
  // the start of the next index match, so in a closed profile of 4 elements the end of element 3
  // and the start of element 0 are separate places.
  if (a->element == b->element) return std::fabs(a->parm.t - b->parm.t) <= g_geo_len_tol;
  auto end_to_start = [](const PXI_REC* x, const PXI_REC* y) {
    return y->elem_index == x->elem_index + 1 && at_end_within(x->element, &x->parm, g_geo_tol) &&
           at_start_within(y->element, &y->parm, g_geo_tol);
  };
  return end_to_start(a, b) || end_to_start(b, a);
}

void pxi_remove_discarded(PROFILE* p, int with_partners) {
  if (!p || !p->intersections) return;
  DML_NODE* n = p->intersections->first;
  while (n) {
    PXI_REC* r = rec_of(n);
    if (!(r->flags & PXI_DISCARDED)) {
      n = n->next;
      continue;
    }
    PXI_REC* q = r->partner;
    if (q) {
      // The link back is cleared before the record is freed. With with_partners 0 the partner
      // stays in its list as a record without partner.
      q->partner = nullptr;
      if (with_partners) {
        PROFILE* qp = q->element ? q->element->profile : nullptr;
        // A partner next in the same list goes in the same step.
        if (n->next && n->next->record == q) {
          // The partner's node is removed before next is read. Reading next first would leave it
          // pointing at a node that is gone.
          dml_remove_node(p->intersections, n->next);
          pxi_rec_free(q);
        } else {
          if (qp && qp->intersections) dml_remove_record(qp->intersections, q);
          pxi_rec_free(q);
        }
      }
    }
    // Must come after the partner is handled, which can change what follows n.
    DML_NODE* next = n->next;
    dml_remove_node(p->intersections, n);
    pxi_rec_free(r);
    n = next;
  }
}

namespace {

bool on_end_element(const PXI_REC* r) {
  int n = elem_count(r->element->profile);
  return r->elem_index == 0 || r->elem_index == n - 1;
}

bool on_first(const PROF_ELEM* e) {
  return e && prof_first(e->profile) == e;
}
bool on_last(const PROF_ELEM* e) {
  return e && prof_last(e->profile) == e;
}

// Of two touches at one place: the first goes when it sits at the profile's seam (first
// element against the partner's last, or last against first), else the second.
bool drop_first_touch(const PXI_REC* x) {
  if (!x->partner) return on_end_element(x);
  const PROF_ELEM* pe = x->partner->element;
  // Seen from either side: this record on the first element with the partner on the last, or the
  // other way round.
  return (on_first(x->element) && on_last(pe)) || (on_last(x->element) && on_first(pe));
}

}  // namespace

int pxi_drop_duplicates(PROFILE* p) {
  if (!p || !p->intersections) return PXI_CLEAN_STABLE;
  pxi_reindex(p);
  int dropped = 0;
  // Holds the latest record that survives, and each following one is compared with it. A touch, a
  // crossing and a touch at one place leave just the crossing: the first touch loses to it, it
  // becomes keep, and the last touch loses as well.
  DML_NODE* keep = p->intersections->first;
  for (DML_NODE* n = keep ? keep->next : nullptr; n; n = n->next) {
    PXI_REC* x = rec_of(keep);
    PXI_REC* y = rec_of(n);
    if (!pxi_same_place(x, y)) {
      keep = n;
      continue;
    }
    bool xd = x->flags & PXI_DISCARDED, yd = y->flags & PXI_DISCARDED;
    bool xt = x->flags & PXI_TOUCH, yt = y->flags & PXI_TOUCH;
    // A record that was marked earlier gives way here whatever its kind; if it is the one being
    // kept, the other takes over.
    if (xd || yd) {
      dropped = 1;
      if (xd) keep = n;
    } else if (xt && !yt) {
      x->flags |= PXI_DISCARDED;
      dropped = 1;
      keep = n;
    } else if (yt && !xt) {
      y->flags |= PXI_DISCARDED;
      dropped = 1;
    } else if (xt && yt) {
      dropped = 1;
      if (drop_first_touch(x)) {
        x->flags |= PXI_DISCARDED;
        keep = n;
      } else {
        y->flags |= PXI_DISCARDED;
      }
    } else {
      keep = n;  // two crossings at one place both stay
    }
  }
  // Records are only marked during the walk and removed here. Partners stay, now unlinked, since
  // they lie in their own places on the other profile.
  pxi_remove_discarded(p, 0);
  return dropped ? PXI_CLEAN_DROPPED : PXI_CLEAN_STABLE;
}

int pxi_drop_coincident(PROFILE* p) {
  if (!p || !p->intersections) return PXI_CLEAN_STABLE;
  pxi_reindex(p);
  int dropped = 0;
  for (DML_NODE* n = p->intersections->first; n && n->next; n = n->next) {
    PXI_REC* x = rec_of(n);
    PXI_REC* y = rec_of(n->next);
    if ((x->flags | y->flags) & PXI_DISCARDED) continue;
    // A common stretch over elements 2 and 3 gives begin, end, begin, end. The end on 2 and the
    // begin on 3 share the vertex, so both go, leaving one begin and one end around the whole
    // stretch.
    bool same_run = (x->flags & PXI_SAME_END) && (y->flags & PXI_SAME_BEGIN);
    bool opp_run = (x->flags & PXI_OPP_END) && (y->flags & PXI_OPP_BEGIN);
    if ((same_run || opp_run) && pxi_same_place(x, y)) {
      x->flags |= PXI_DISCARDED;
      y->flags |= PXI_DISCARDED;
      // Steps past the second record of the pair, which is now marked too.
      n = n->next;
      dropped = 1;
    }
  }
  // Partners go as well, because the other profile holds the matching inner end and begin of the
  // same stretch.
  pxi_remove_discarded(p, 1);
  return dropped ? PXI_CLEAN_DROPPED : PXI_CLEAN_STABLE;
}

void pxi_profile_clean(PROFILE* p) {
  // Each step can make work for the other: taking out an inner pair may bring two touches at one
  // place next to each other. The loop ends because a step that reports a drop has removed at
  // least one record.
  for (;;) {
    int d = pxi_drop_duplicates(p);
    int c = pxi_drop_coincident(p);
    if (d == PXI_CLEAN_STABLE && c == PXI_CLEAN_STABLE) break;
  }
}

void pxi_region_clean(REGION* region) {
  if (!region || !region->profiles) return;
  for (DML_NODE* n = region->profiles->first; n; n = n->next)
    pxi_profile_clean(static_cast<PROFILE*>(n->record));
}

// --- classification ------------------------------------------------------------------------------

namespace {

DML_NODE* node_in(const DML_LIST* list, const void* rec) {
  return dml_find(list, rec);
}

PROF_ELEM* list_prev(const PROF_ELEM* e) {
  DML_NODE* n = node_in(e->profile->elements, e);
  return n && n->prev ? elem_of(n->prev) : nullptr;
}

PROF_ELEM* list_next(const PROF_ELEM* e) {
  DML_NODE* n = node_in(e->profile->elements, e);
  return n && n->next ? elem_of(n->next) : nullptr;
}

CURVE_PARM mean_parm(const CURVE_PARM& a, const CURVE_PARM& b) {
  return CURVE_PARM{(a.t + b.t) / 2, (a.piece + b.piece) / 2};
}

int point_at_mean(const PROF_ELEM* e, const CURVE_PARM& a, const CURVE_PARM& b, PT2* pt) {
  CURVE_PARM m = mean_parm(a, b);
  return prof_elem_point(e, &m, pt);
}

int at_start(const PROF_ELEM* e, const CURVE_PARM& t) {
  return at_start_within(e, &t, g_geo_tol);
}
int at_end(const PROF_ELEM* e, const CURVE_PARM& t) {
  return at_end_within(e, &t, g_geo_tol);
}

CURVE_PARM start_of(const PROF_ELEM* e) {
  CURVE_PARM s{0, 0};
  prof_elem_start_parm(e, &s);
  return s;
}

CURVE_PARM end_of(const PROF_ELEM* e) {
  CURVE_PARM f{0, 0};
  prof_elem_end_parm(e, &f);
  return f;
}

PROFILE* profile_of(const PXI_REC* r) {
  return r && r->element ? r->element->profile : nullptr;
}

PROFILE* other_profile(const PXI_REC* r) {
  return r->partner ? profile_of(r->partner) : nullptr;
}

// The point on the stretch that wraps around a closed profile's start: from the last record
// that does not lie at the last element's end, or the last element's middle.
int wrapped_before(const PROFILE* p, PT2* pt) {
  PROF_ELEM* last = prof_last(p);
  DML_NODE* n = p->intersections->last;
  while (n && rec_of(n)->element == last && at_end(last, rec_of(n)->parm)) n = n->prev;
  // With the last element running from t = 0 to 10 and its last record at 7, the point is at 8.5.
  // If no record remains on that element, its middle lies on the wrapping stretch as well.
  if (n && rec_of(n)->element == last)
    return point_at_mean(last, rec_of(n)->parm, end_of(last), pt);
  return prof_elem_mid_point(last, pt);
}

int wrapped_after(const PROFILE* p, PT2* pt) {
  PROF_ELEM* first = prof_first(p);
  DML_NODE* n = p->intersections->first;
  while (n && rec_of(n)->element == first && at_start(first, rec_of(n)->parm)) n = n->next;
  if (n && rec_of(n)->element == first)
    return point_at_mean(first, start_of(first), rec_of(n)->parm, pt);
  return prof_elem_mid_point(first, pt);
}

int side_of(const PROFILE* other, const PT2& pt) {
  return prof_point_side(other, &pt);
}

DML_NODE* prev_around(const DML_LIST* l, DML_NODE* n) {
  return n->prev ? n->prev : l->last;
}
DML_NODE* next_around(const DML_LIST* l, DML_NODE* n) {
  return n->next ? n->next : l->first;
}

void unlink(PXI_REC* r) {
  // Clears both directions, so neither record keeps a pointer to the other.
  if (r->partner) r->partner->partner = nullptr;
  r->partner = nullptr;
}

PXI_REC* add_single(PROF_ELEM* e, int index, const CURVE_PARM& t, PXI_KIND kind) {
  return add_indexed(e, index, &t, nullptr, -1, nullptr, kind, nullptr, 0);
}

PXI_REC* first_rec(const PROFILE* p) {
  return p->intersections && p->intersections->first ? rec_of(p->intersections->first) : nullptr;
}

PXI_REC* last_rec(const PROFILE* p) {
  return p->intersections && p->intersections->last ? rec_of(p->intersections->last) : nullptr;
}

PXI_REC* second_rec(const PROFILE* p) {
  return p->intersections && p->intersections->first && p->intersections->first->next
             ? rec_of(p->intersections->first->next)
             : nullptr;
}

PXI_REC* second_last_rec(const PROFILE* p) {
  return p->intersections && p->intersections->last && p->intersections->last->prev
             ? rec_of(p->intersections->last->prev)
             : nullptr;
}

bool rec_at_start(const PXI_REC* r, const PROF_ELEM* first) {
  return r && r->element == first && at_start(first, r->parm);
}

bool rec_at_end(const PXI_REC* r, const PROF_ELEM* last) {
  return r && r->element == last && at_end(last, r->parm);
}

// Records without side bits at the start and the end of a profile where none lies.
int ensure_end_records(PROFILE* p) {
  PROF_ELEM* first = prof_first(p);
  PROF_ELEM* last = prof_last(p);
  if (!first) return 1;
  pxi_reindex(p);
  // After this the records reach from one end of the profile to the other, and the stretches
  // between neighbours cover all of it. The last record is read after the start record was added,
  // since that one may be the only record.
  if (!rec_at_start(first_rec(p), first) && !add_single(first, 0, start_of(first), PXI_KIND_NONE))
    return 0;
  if (!rec_at_end(last_rec(p), last) &&
      !add_single(last, elem_count(p) - 1, end_of(last), PXI_KIND_NONE))
    return 0;
  return 1;
}

// Both ends must agree on the same state. A stretch marked left at one end only, or left at one
// and right at the other, is tested again.
bool stretch_classified(const PXI_REC* r, const PXI_REC* s) {
  return ((r->flags & PXI_AFTER_LEFT) && (s->flags & PXI_BEFORE_LEFT)) ||
         ((r->flags & PXI_AFTER_RIGHT) && (s->flags & PXI_BEFORE_RIGHT)) ||
         ((r->flags & PXI_SAME_BEGIN) && (s->flags & PXI_SAME_END)) ||
         ((r->flags & PXI_OPP_BEGIN) && (s->flags & PXI_OPP_END));
}

// The side of pt against other, through its index when there is one.
int side_against(const REGION* other, const REG_SIDE_INDEX* index, const PT2* pt) {
  return index ? reg_side_index_side(index, pt) : reg_point_side(other, pt);
}

void classify_stretch(PXI_REC* r, PXI_REC* s, const REGION* other, const REG_SIDE_INDEX* index) {
  PROF_POS pos;
  PT2 pt;
  // When the two records share a place, or no point can be found between them, the stretch has
  // nothing to test and its flags stay as they are.
  if (!pxi_mid_position(r, s, &pos) || !prof_elem_point(pos.element, &pos.parm, &pt)) return;
  // One point decides for the whole stretch. That holds only if the crossings with the other
  // region already have records, so that the side cannot change in between.
  int side = side_against(other, index, &pt);
  if (side == SIDE_LEFT) {
    r->flags |= PXI_AFTER_LEFT;
    s->flags |= PXI_BEFORE_LEFT;
  } else if (side == SIDE_RIGHT) {
    r->flags |= PXI_AFTER_RIGHT;
    s->flags |= PXI_BEFORE_RIGHT;
  } else if (side == SIDE_ON) {
    PROF_POS opos;
    PT2 foot, t, ot;
    // The directions are compared at the nearest point of the other region. If a tangent or that
    // point cannot be found the stretch counts as opposed.
    bool same = prof_elem_tangent(pos.element, &pos.parm, &t) &&
                reg_closest(other, &pt, 1, &opos, &foot) &&
                prof_elem_tangent(opos.element, &opos.parm, &ot) && pt2_dot(&t, &ot) > 0;
    r->flags |= same ? PXI_SAME_BEGIN : PXI_OPP_BEGIN;
    s->flags |= same ? PXI_SAME_END : PXI_OPP_END;
  }
}

int classify_profile(PROFILE* p, const REGION* other, const REG_SIDE_INDEX* index) {
  if (!ensure_end_records(p)) return 0;
  // End records may just have been added and elements may have moved, so indices are refreshed
  // before the neighbours are compared.
  pxi_reindex(p);
  for (DML_NODE* n = p->intersections ? p->intersections->first : nullptr; n && n->next;
       n = n->next)
    if (!stretch_classified(rec_of(n), rec_of(n->next)))
      classify_stretch(rec_of(n), rec_of(n->next), other, index);
  return 1;
}

void set_after_side(PXI_REC* r, int side) {
  if (side == SIDE_LEFT) r->flags |= PXI_AFTER_LEFT;
  if (side == SIDE_RIGHT) r->flags |= PXI_AFTER_RIGHT;
}

void set_before_side(PXI_REC* r, int side) {
  if (side == SIDE_LEFT) r->flags |= PXI_BEFORE_LEFT;
  if (side == SIDE_RIGHT) r->flags |= PXI_BEFORE_RIGHT;
}

int open_ends_profile(PROFILE* p, const REGION* other) {
  PROF_ELEM* first = prof_first(p);
  PROF_ELEM* last = prof_last(p);
  if (!first) return 1;
  pxi_reindex(p);
  PT2 pt;
  PXI_REC* fr = first_rec(p);
  PXI_REC* sr = second_rec(p);
  int ok;
  // Looks for a point on the first stretch inside the first element. With its start at t = 0 and
  // the first record at 4 that is t = 2; with records at 0 and 6 it is 3. If no record divides the
  // element, its middle will do.
  if (fr && fr->element == first && !at_start(first, fr->parm))
    ok = point_at_mean(first, start_of(first), fr->parm, &pt);
  else if (rec_at_start(fr, first) && sr && sr->element == first)
    ok = point_at_mean(first, start_of(first), sr->parm, &pt);
  else
    ok = prof_elem_mid_point(first, &pt);
  int side = ok ? reg_point_side(other, &pt) : SIDE_UNDECIDED;
  if (rec_at_start(fr, first)) {
    // An end of the profile is not a crossing, so its record is separated from the partner and
    // kept even if it was marked to be dropped.
    unlink(fr);
    fr->flags &= ~PXI_DISCARDED;
    // A side found earlier takes precedence over the one tested here.
    if (!(fr->flags & (PXI_AFTER_LEFT | PXI_AFTER_RIGHT | PXI_SAME_BEGIN)) &&
        (side == SIDE_LEFT || side == SIDE_RIGHT)) {
      set_after_side(fr, side);
      fr->flags &= ~PXI_TOUCH;
    }
  } else {
    PXI_KIND k = side == SIDE_LEFT    ? PXI_KIND_LEFT_BEGIN
                 : side == SIDE_RIGHT ? PXI_KIND_RIGHT_BEGIN
                                      : PXI_KIND_NONE;
    if (!add_single(first, 0, start_of(first), k)) return 0;
  }
  // Read only now, because the start record added above can change which records are last and
  // second last.
  PXI_REC* lr = last_rec(p);
  PXI_REC* pr = second_last_rec(p);
  if (lr && lr->element == last && !at_end(last, lr->parm))
    ok = point_at_mean(last, lr->parm, end_of(last), &pt);
  else if (rec_at_end(lr, last) && pr && pr->element == last)
    ok = point_at_mean(last, pr->parm, end_of(last), &pt);
  else
    ok = prof_elem_mid_point(last, &pt);
  side = ok ? reg_point_side(other, &pt) : SIDE_UNDECIDED;
  if (rec_at_end(lr, last)) {
    unlink(lr);
    lr->flags &= ~PXI_DISCARDED;
    if (!(lr->flags & (PXI_BEFORE_LEFT | PXI_BEFORE_RIGHT | PXI_SAME_END)))
      set_before_side(lr, side);
  } else {
    PXI_KIND k = side == SIDE_LEFT    ? PXI_KIND_LEFT_END
                 : side == SIDE_RIGHT ? PXI_KIND_RIGHT_END
                                      : PXI_KIND_NONE;
    if (!add_single(last, elem_count(p) - 1, end_of(last), k)) return 0;
  }
  return 1;
}

template <class F>
int for_profiles(REGION* r, F f) {
  // A missing region counts as done. The first profile that fails stops the walk.
  if (!r || !r->profiles) return 1;
  for (DML_NODE* n = r->profiles->first; n; n = n->next)
    if (!f(static_cast<PROFILE*>(n->record))) return 0;
  return 1;
}

}  // namespace

namespace {

// The node of the nearest record before (after) the record of node rn at another place.
DML_NODE* distinct_beside(DML_NODE* rn, bool after) {
  const PXI_REC* r = rec_of(rn);
  // Records at the same place, including those across a shared vertex, bound no stretch and are
  // passed over.
  DML_NODE* sn = after ? rn->next : rn->prev;
  while (sn && pxi_compare(rec_of(sn), r) == 0) sn = after ? sn->next : sn->prev;
  return sn;
}

}  // namespace

PXI_REC* pxi_prev_distinct(const PXI_REC* r) {
  PROFILE* p = profile_of(r);
  DML_NODE* rn = p ? node_in(p->intersections, r) : nullptr;
  if (!rn) return nullptr;
  pxi_reindex(p);
  DML_NODE* sn = distinct_beside(rn, false);
  return sn ? rec_of(sn) : nullptr;
}

namespace {

// pxi_point_before (after = false) and pxi_point_after (after = true): "near" is the end of
// an element that faces the stretch (its start before a record, its end after it).
int point_beside(const PXI_REC* r, bool after, PT2* pt) {
  PROFILE* p = profile_of(r);
  DML_NODE* rn = p ? node_in(p->intersections, r) : nullptr;
  if (!rn) return 0;
  pxi_reindex(p);
  auto toward = [after](const PROF_ELEM* e) { return after ? list_next(e) : list_prev(e); };
  auto back = [after](const PROF_ELEM* e) { return after ? list_prev(e) : list_next(e); };
  auto near_end = [after](const PROF_ELEM* e, const CURVE_PARM& t) {
    return after ? at_end(e, t) : at_start(e, t);
  };
  auto far_end = [after](const PROF_ELEM* e, const CURVE_PARM& t) {
    return after ? at_start(e, t) : at_end(e, t);
  };
  auto near_parm = [after](const PROF_ELEM* e) { return after ? end_of(e) : start_of(e); };
  auto far_parm = [after](const PROF_ELEM* e) { return after ? start_of(e) : end_of(e); };
  DML_NODE* sn = distinct_beside(rn, after);
  const PROF_ELEM* e = r->element;
  CURVE_PARM tr = r->parm;
  bool r_near = near_end(e, tr);
  if (sn) {
    const PXI_REC* s = rec_of(sn);
    // A record at the facing end of its element has nothing of that element left on the stretch.
    // The search moves to the neighbouring element and starts from its far end.
    if (r_near) {
      if (const PROF_ELEM* ne = toward(e)) {
        e = ne;
        tr = far_parm(e);
      }
    }
    const PROF_ELEM* es = s->element;
    CURVE_PARM ts = s->parm;
    // The same step from the other side: a neighbour record at the very beginning of its element
    // is taken as lying at the end of the element before it.
    if (far_end(es, ts)) {
      if (const PROF_ELEM* pe = back(es)) {
        es = pe;
        ts = near_parm(es);
      }
    }
    // Going after, records at t = 3 and t = 7 of one element give the point at 5. When the two
    // elements differ, the vertex where e ends lies between the records and serves as the point.
    if (es == e) return point_at_mean(e, ts, tr, pt);
    return after ? prof_elem_end(e, pt) : prof_elem_start(e, pt);
  }
  // No other place has a record on this side, so the stretch runs to the end of the profile. If r
  // itself sits at that end, it goes on around a closed profile, and on an open one there is no
  // stretch.
  if (e == (after ? prof_last(p) : prof_first(p))) {
    if (!r_near) return point_at_mean(e, near_parm(e), tr, pt);
    if (!prof_update_closed(p)) return 0;
    return after ? wrapped_after(p, pt) : wrapped_before(p, pt);
  }
  // r is not on the outermost element here, so a neighbour exists, and with no record further on
  // its middle is on the stretch.
  if (r_near) return prof_elem_mid_point(toward(e), pt);
  return point_at_mean(e, near_parm(e), tr, pt);
}

}  // namespace

int pxi_point_before(const PXI_REC* r, PT2* pt) {
  return point_beside(r, false, pt);
}
int pxi_point_after(const PXI_REC* r, PT2* pt) {
  return point_beside(r, true, pt);
}

namespace {

// The side of the stretch beside r, else beside each other record in turn around the list.
int walk_side(const PXI_REC* r, bool after) {
  // The side is taken against the partner's profile, so a record without partner gives
  // SIDE_UNDECIDED.
  const PROFILE* other = other_profile(r);
  PROFILE* p = profile_of(r);
  if (!other || !p) return SIDE_UNDECIDED;
  DML_NODE* rn = node_in(p->intersections, r);
  if (!rn) return SIDE_UNDECIDED;
  DML_NODE* n = rn;
  // Starts at r and stops after one full round. The first decided answer is used, even when it was
  // found beside another record.
  do {
    PT2 pt;
    if (point_beside(rec_of(n), after, &pt)) {
      int s = side_of(other, pt);
      if (s != SIDE_UNDECIDED) return s;
    }
    n = after ? next_around(p->intersections, n) : prev_around(p->intersections, n);
  } while (n != rn);
  return SIDE_UNDECIDED;
}

}  // namespace

int pxi_walk_side_before(const PXI_REC* r) {
  return walk_side(r, false);
}
int pxi_walk_side_after(const PXI_REC* r) {
  return walk_side(r, true);
}

void pxi_classify_record(PXI_REC* r, const REGION* region) {
  (void)region;
  PROFILE* p = profile_of(r);
  if (!p || (r->flags & PXI_DISCARDED)) return;
  // A single record cannot separate two stretches, so it is marked for removal together with its
  // partner.
  if (dml_count(p->intersections) == 1) {
    r->flags |= PXI_DISCARDED;
    if (r->partner) r->partner->flags |= PXI_DISCARDED;
    return;
  }
  // Flags that are already set win; the geometry is consulted only for a side that is still
  // unknown.
  int before = (r->flags & PXI_BEFORE_LEFT)    ? SIDE_LEFT
               : (r->flags & PXI_BEFORE_RIGHT) ? SIDE_RIGHT
                                               : pxi_walk_side_before(r);
  int after = (r->flags & PXI_AFTER_LEFT)    ? SIDE_LEFT
              : (r->flags & PXI_AFTER_RIGHT) ? SIDE_RIGHT
                                             : pxi_walk_side_after(r);
  set_before_side(r, before);
  set_after_side(r, after);
  if (before == SIDE_LEFT || before == SIDE_RIGHT || after == SIDE_LEFT || after == SIDE_RIGHT)
    r->flags &= ~PXI_TOUCH;
  // The same side before and after means that the profile does not change sides here. With left
  // and left the record is marked for removal; with left and right it stays.
  if (before == after && before != SIDE_UNDECIDED) r->flags |= PXI_DISCARDED;
}

int pxi_mid_position(const PXI_REC* r, const PXI_REC* s, PROF_POS* pos) {
  // Expects r to come before s on one profile. Two records at the same place have no position
  // between them.
  if (!r || !s || profile_of(r) != profile_of(s) || pxi_compare(r, s) == 0) return 0;
  if (r->element == s->element) {
    *pos = PROF_POS{r->element, mean_parm(r->parm, s->parm)};
    return 1;
  }
  PROF_ELEM* er = r->element;
  PROF_ELEM* es = s->element;
  PROF_ELEM* between = list_next(er);
  if (!between) return 0;
  // The middle of the element that follows r's is used when s lies further on. For neighbouring
  // records no other record is on that element.
  if (between != es) {
    CURVE_PARM m;
    if (!prof_elem_mid_param(between, &m)) return 0;
    *pos = PROF_POS{between, m};
    return 1;
  }
  CURVE_PARM fr = end_of(er), ss = start_of(es);
  if (at_end(er, r->parm) && at_start(es, s->parm)) return 0;
  // With the records on adjacent elements the longer remaining piece is used, which keeps the
  // point away from the vertex. Pieces of length 0.5 before it and 3 after it put the point on the
  // second element.
  double lr = prof_elem_length(er, &r->parm, &fr);
  double ls = prof_elem_length(es, &ss, &s->parm);
  if (lr >= ls)
    *pos = PROF_POS{er, mean_parm(r->parm, fr)};
  else
    *pos = PROF_POS{es, mean_parm(ss, s->parm)};
  return 1;
}

// Each region's stretches are tested against the other through a side index of it (without
// one when memory runs short: the same answers, only slower).
int pxi_classify_regions(REGION* a, REGION* b) {
  // Each index describes the geometry of its region, not its records, so adding records while
  // classifying does not put it out of date.
  REG_SIDE_INDEX* ia = reg_side_index_new(a);
  REG_SIDE_INDEX* ib = reg_side_index_new(b);
  int ok = for_profiles(a, [b, ib](PROFILE* p) { return classify_profile(p, b, ib); }) &&
           for_profiles(b, [a, ia](PROFILE* p) { return classify_profile(p, a, ia); });
  // Freed on failure too, as the calls above only set ok and do not return.
  reg_side_index_free(ia);
  reg_side_index_free(ib);
  return ok;
}

int pxi_mark_ends(PROFILE* p) {
  PROF_ELEM* first = prof_first(p);
  PROF_ELEM* last = prof_last(p);
  if (!first) return 1;
  pxi_reindex(p);
  PXI_REC* fr = first_rec(p);
  if (rec_at_start(fr, first)) {
    unlink(fr);
    // The start is marked as having its left stretch behind it, whatever geometry lies near. It
    // loses its partner and any removal mark.
    fr->flags = (fr->flags & ~PXI_DISCARDED) | PXI_AFTER_LEFT;
  } else if (!add_single(first, 0, start_of(first), PXI_KIND_LEFT_BEGIN)) {
    return 0;
  }
  // Fetched after the start was handled, since the record added there may be the last one now.
  PXI_REC* lr = last_rec(p);
  if (rec_at_end(lr, last)) {
    unlink(lr);
    lr->flags = (lr->flags & ~PXI_DISCARDED) | PXI_BEFORE_LEFT;
  } else if (!add_single(last, elem_count(p) - 1, end_of(last), PXI_KIND_LEFT_END)) {
    return 0;
  }
  return 1;
}

int pxi_mark_open_ends(REGION* a, REGION* b) {
  // Both regions get their end records before anything is removed below. A failure returns 0 and
  // leaves the records made so far.
  if (!for_profiles(a, [b](PROFILE* p) { return open_ends_profile(p, b); }) ||
      !for_profiles(b, [a](PROFILE* p) { return open_ends_profile(p, a); }))
    return 0;
  for_profiles(a, [](PROFILE* p) {
    // Partners in the other region go along, so no half of a removed crossing remains there.
    pxi_remove_discarded(p, 1);
    return 1;
  });
  return 1;
}

int reg_classify(REGION* a, REGION* b) {
  // The order of the steps matters. Records must exist before they are cleaned, and duplicates
  // must be gone before stretches are tested, as two records at one place have no midpoint. The
  // profile ends come last, when side flags from the stretches can take precedence.
  if (pxi_regions(a, b) < 0) return 0;
  pxi_region_clean(a);
  pxi_region_clean(b);
  return pxi_classify_regions(a, b) && pxi_mark_open_ends(a, b);
}
