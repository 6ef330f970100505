// Motion lists: records, constructors, point queries and the linking operations.
#include "machining/motion.h"

#include <cmath>

#include "geometry/prof_analysis.h"

namespace {

// These types carry a MOT_LINE; the casts in the point queries and the block size on release
// depend on this list.
bool mot_is_line(int type) {
  return type == MOT_RETRACT_TO || type == MOT_FEED || type == MOT_RAPID || type == MOT_RAMP;
}

// The size of a point or line motion's data (0 for the others); records and data of
// those sizes come from the block pool.
size_t data_size(int type) {
  if (type == MOT_PLUNGE || type == MOT_RAPID_PLUNGE || type == MOT_RETRACT)
    return sizeof(MOT_POINT);
  return mot_is_line(type) ? sizeof(MOT_LINE) : 0;
}

// Takes over data: it is released if the record cannot be had. Null data passes through as a
// failure, so the constructors need no exit of their own.
MOTION* mot_alloc(int type, void* data) {
  if (!data) return nullptr;
  auto* m = static_cast<MOTION*>(geo_block_alloc(sizeof(MOTION)));
  if (!m) {
    geo_block_free(data, data_size(type));
    return nullptr;
  }
  m->type = type;
  m->data = data;
  return m;
}

// Copies the point, so callers may pass the address of a local. A null pt is stored as a cleared
// point with valid 0.
MOTION* mot_new_point(int type, const PT2* pt) {
  auto* d = static_cast<MOT_POINT*>(geo_block_alloc(sizeof(MOT_POINT)));
  if (d) {
    d->pt = pt ? *pt : PT2{0.0, 0.0};
    d->valid = pt ? 1 : 0;
  }
  return mot_alloc(type, d);
}

MOTION* mot_new_line(int type, const PT2* from, const PT2* to) {
  auto* d = static_cast<MOT_LINE*>(geo_block_alloc(sizeof(MOT_LINE)));
  if (d) {
    d->from = from ? *from : PT2{0.0, 0.0};
    d->to = to ? *to : PT2{0.0, 0.0};
    d->has_from = from ? 1 : 0;
    d->has_to = to ? 1 : 0;
  }
  return mot_alloc(type, d);
}

// Takes ownership of m in every case: the list holds it, or it is freed here. A failure is not
// reported to the caller.
void mot_put(MOT_LIST* list, int at_head, MOTION* m) {
  if (!m) return;
  if (!list || !list->motions || !dml_add(list->motions, m, at_head)) mot_free(m);
}

// MOT_RETRACT also holds a MOT_POINT but is not listed, so the point queries pass over it and the
// list searches go on to the neighbouring record.
bool mot_is_point(int type) {
  return type == MOT_PLUNGE || type == MOT_RAPID_PLUNGE;
}


// Compares each axis on its own, so the tolerance zone is a square rather than a circle.
bool near_len_tol(const PT2* a, const PT2* b) {
  return std::fabs(a->x - b->x) <= g_geo_len_tol && std::fabs(a->y - b->y) <= g_geo_len_tol;
}

}  // namespace

// --- construction and release ------------------------------------------------------------------------

MOT_LIST* mot_list_new() {
  auto* l = static_cast<MOT_LIST*>(geo_malloc(sizeof(MOT_LIST)));
  if (!l) return nullptr;
  l->motions = dml_create();
  if (!l->motions) {
    geo_free(l);
    return nullptr;
  }
  return l;
}

void mot_list_free(MOT_LIST* list) {
  if (!list) return;
  // Releases the records too, including the profiles that profile motions own.
  dml_free_with(list->motions, mot_free_rec);
  geo_free(list);
}

void mot_free(MOTION* m) {
  if (!m) return;
  // Profile data does not come from the block pool and has its own release; the type must
  // therefore still match the data.
  if (m->type == MOT_PROFILE)
    prof_free(static_cast<PROFILE*>(m->data));
  else
    geo_block_free(m->data, data_size(m->type));
  geo_block_free(m, sizeof(MOTION));
}

void mot_free_rec(void* m) { mot_free(static_cast<MOTION*>(m)); }

MOTION* mot_new_plunge(const PT2* pt) { return mot_new_point(MOT_PLUNGE, pt); }
MOTION* mot_new_rapid_plunge(const PT2* pt) { return mot_new_point(MOT_RAPID_PLUNGE, pt); }
MOTION* mot_new_retract(const PT2* pt) { return mot_new_point(MOT_RETRACT, pt); }
MOTION* mot_new_feed(const PT2* from, const PT2* to) { return mot_new_line(MOT_FEED, from, to); }
MOTION* mot_new_rapid(const PT2* from, const PT2* to) { return mot_new_line(MOT_RAPID, from, to); }

// On failure the profile stays with the caller; on success the motion owns it and mot_free
// releases it.
MOTION* mot_new_profile(PROFILE* profile) {
  if (!profile) return nullptr;
  auto* m = static_cast<MOTION*>(geo_block_alloc(sizeof(MOTION)));
  if (!m) return nullptr;
  m->type = MOT_PROFILE;
  m->data = profile;
  return m;
}

void mot_add_plunge(MOT_LIST* list, int at_head, const PT2* pt) {
  mot_put(list, at_head, mot_new_plunge(pt));
}
void mot_add_rapid_plunge(MOT_LIST* list, int at_head, const PT2* pt) {
  mot_put(list, at_head, mot_new_rapid_plunge(pt));
}
void mot_add_retract(MOT_LIST* list, int at_head, const PT2* pt) {
  mot_put(list, at_head, mot_new_retract(pt));
}
void mot_add_feed(MOT_LIST* list, int at_head, const PT2* from, const PT2* to) {
  mot_put(list, at_head, mot_new_feed(from, to));
}
void mot_add_rapid(MOT_LIST* list, int at_head, const PT2* from, const PT2* to) {
  mot_put(list, at_head, mot_new_rapid(from, to));
}

void mot_add_profile(MOT_LIST* list, int at_head, PROFILE* profile) {
  MOTION* m = mot_new_profile(profile);
  if (!m) {
    // The profile is consumed even when no record could be made, so the caller must not use or
    // free it after this call.
    prof_free(profile);
    return;
  }
  mot_put(list, at_head, m);
}

// --- point queries -------------------------------------------------------------------------------------

int mot_start_pt(const MOTION* m, PT2* out) {
  if (!m || !m->data) return 0;
  if (mot_is_point(m->type)) {
    const auto* d = static_cast<const MOT_POINT*>(m->data);
    if (!d->valid) return 0;
    *out = d->pt;
    return 1;
  }
  if (mot_is_line(m->type)) {
    const auto* d = static_cast<const MOT_LINE*>(m->data);
    if (d->has_from) {
      *out = d->from;
      return 1;
    }
    // With no from-point, as in a first approach, the to-point stands in as the start.
    if (d->has_to) {
      *out = d->to;
      return 1;
    }
    return 0;
  }
  if (m->type == MOT_PROFILE) return prof_start_point(static_cast<const PROFILE*>(m->data), out);
  return 0;
}

int mot_end_pt(const MOTION* m, PT2* out) {
  if (!m || !m->data) return 0;
  if (mot_is_point(m->type)) return mot_start_pt(m, out);
  if (mot_is_line(m->type)) {
    const auto* d = static_cast<const MOT_LINE*>(m->data);
    if (d->has_to) {
      *out = d->to;
      return 1;
    }
    // A closing rapid has no to-point, so its from-point is given: the last place known for the
    // tool.
    if (d->has_from) {
      *out = d->from;
      return 1;
    }
    return 0;
  }
  if (m->type == MOT_PROFILE) return prof_end_point(static_cast<const PROFILE*>(m->data), out);
  return 0;
}

int mot_list_first_pt(const MOT_LIST* list, PT2* out) {
  if (!list || !list->motions) return 0;
  // Records that yield no point are skipped until one does.
  for (DML_NODE* n = dml_first(list->motions); n; n = dml_next(n))
    if (mot_start_pt(static_cast<const MOTION*>(dml_record(n)), out)) return 1;
  return 0;
}

int mot_list_last_pt(const MOT_LIST* list, PT2* out) {
  if (!list || !list->motions) return 0;
  for (DML_NODE* n = dml_last(list->motions); n; n = dml_prev(n))
    if (mot_end_pt(static_cast<const MOTION*>(dml_record(n)), out)) return 1;
  return 0;
}

// --- linking -------------------------------------------------------------------------------------------

int mot_append_profile_linked(PROFILE* profile, const PT2* start_pt, const PROF_POS* start_pos,
                              MOT_LIST* list) {
  if (!profile || !list || !list->motions) return 0;
  // Set before the steps that can fail, so the profile stays marked even when 0 is returned.
  profile->flags |= PROF_USED;
  PT2 entry{};
  if (start_pos) {
    if (!prof_set_start(profile, start_pos)) return 0;
  }
  // start_pt counts only together with start_pos; otherwise the entry is read from the profile,
  // after any restart above.
  if (start_pos && start_pt)
    entry = *start_pt;
  else if (!prof_start_point(profile, &entry))
    return 0;
  PT2 last{};
  const int has_last = mot_list_last_pt(list, &last);
  // If the list already ends at the entry, the profile follows directly with the tool down. From
  // (0,0) to an entry at (5,0) it adds a retract at (0,0), a rapid to (5,0) and a plunge there.
  if (!(has_last && near_len_tol(&last, &entry))) {
    if (has_last) {
      mot_add_retract(list, 0, &last);
      mot_add_rapid(list, 0, &last, &entry);
    } else {
      mot_add_rapid(list, 0, nullptr, &entry);
    }
    mot_add_plunge(list, 0, &entry);
  }
  mot_add_profile(list, 0, profile);
  return 1;
}

int mot_close(MOT_LIST* list) {
  PT2 last{};
  if (!list || !list->motions || !mot_list_last_pt(list, &last)) return 1;
  const auto* m = static_cast<const MOTION*>(dml_last_record(list->motions));
  // A list already ending in a rapid is left alone, so closing twice adds nothing more.
  if (m->type == MOT_RAPID) return 1;
  // Avoids a second retract when the tool is already up.
  if (m->type != MOT_RETRACT) mot_add_retract(list, 0, &last);
  mot_add_rapid(list, 0, &last, nullptr);
  return 1;
}

void mot_link_to(MOT_LIST* list, const PT2* next, const PT2* dir, double dist, int side, int lift) {
  if (!list || !list->motions || !next) return;
  PT2 last{};
  if (!mot_list_last_pt(list, &last)) {
    // With nothing before it there is no point to link from, so a plunge at next is all that is
    // added.
    mot_add_plunge(list, 0, next);
    return;
  }
  const double d = pt2_dist(&last, next);
  if (lift) {
    // Already at next: even a requested lift is left out.
    if (d > g_geo_len_tol) {
      mot_add_retract(list, 0, &last);
      mot_add_rapid(list, 0, &last, next);
      mot_add_rapid_plunge(list, 0, next);
    }
    return;
  }
  PT2 u{};
  // Short moves, and moves without a usable direction, are fed straight across. pt2_unit comes
  // last in the test, so u is set whenever the code below is reached.
  if (d <= dist + g_geo_len_tol || !dir || !pt2_unit(dir, &u)) {
    if (d > g_geo_len_tol) mot_add_feed(list, 0, &last, next);
    return;
  }
  const double c = side ? dist : -dist;
  // The tool comes down beside next and feeds in square to dir: next (10,0), dir (1,0), dist 2 and
  // side 1 give a at (10,-2), side 0 gives (10,2).
  const PT2 a{next->x + c * u.y, next->y - c * u.x};
  mot_add_retract(list, 0, &last);
  mot_add_rapid(list, 0, &last, &a);
  mot_add_rapid_plunge(list, 0, &a);
  mot_add_feed(list, 0, &a, next);
}
