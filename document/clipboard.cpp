// Clipboard paste.
//
// Call flow:
//   clip_paste_geometry: the document's layer array as a LAYER_TABLE
//     -> clip_paste_block: header checked against the block size, then per record
//        -> clip_read_record: record_layout (every offset and size checked, forward
//           progress), colour and layer, make_entity by type, duplicate tests
//        -> es_add and the duplicate index
#include "document/clipboard.h"

#include <cmath>
#include <cstring>
#include <string>

#include "document/dup_index.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/geo_vec.h"

size_t clip_data_size(int type) {
  switch (type) {
    case CLIP_LINE:
      return 4 * sizeof(double);
    case CLIP_ARC:
      return 5 * sizeof(double) + 4;
    case CLIP_CIRCLE:
      return 3 * sizeof(double);
    case CLIP_POINT:
      return 2 * sizeof(double);
    default:
      return 0;
  }
}

namespace {

// --- little-endian reads (the caller has checked that the bytes lie in the block) --------------

uint32_t u32_at(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int64_t i32_at(const unsigned char* p) { return static_cast<int32_t>(u32_at(p)); }

int u16_at(const unsigned char* p) { return p[0] | p[1] << 8; }

int i16_at(const unsigned char* p) { return static_cast<int16_t>(u16_at(p)); }

double f64_at(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void set_error(CLIP_REPORT* report, const std::string& what) {
  if (report) report->error = "Clipboard data damaged: " + what;
}

// --- one record's layout ---------------------------------------------------------------------

struct RecordLayout {
  size_t data;        // offset of the data
  size_t next;        // offset of the next record
  int colour;         // as stored
  const char* layer;  // zero-terminated inside the block
  int type;
};

// Checks that the record at r lies wholly before end: its head, the layer name ending
// before the data, the data head and the type's fields within the stated size. An empty
// string when it fits, else what does not.
std::string record_layout(const CLIP_BLOCK* b, size_t end, size_t r, RecordLayout* out) {
  const unsigned char* p = b->data;
  if (r < CLIP_HEADER_SIZE) return "it overlaps the block header";
  if (end - r < CLIP_RECORD_HEAD + 1) return "its head runs past the end of the block";
  const int64_t off = i32_at(p + r);
  if (off < static_cast<int64_t>(CLIP_RECORD_HEAD + 1) ||
      static_cast<uint64_t>(off) > end - r - CLIP_DATA_HEAD)
    return "its data offset " + std::to_string(off) + " lies outside the block";
  const size_t d = r + static_cast<size_t>(off);
  const size_t name = r + CLIP_RECORD_HEAD;
  if (!std::memchr(p + name, 0, d - name)) return "its layer name does not end before its data";
  const int type = i16_at(p + d);
  const int64_t size = i32_at(p + d + 2);
  const size_t need = CLIP_DATA_HEAD + clip_data_size(type);
  if (size < static_cast<int64_t>(need) || static_cast<uint64_t>(size) > end - d)
    return "its size " + std::to_string(size) + " does not fit a record of type " +
           std::to_string(type);
  out->data = d;
  out->next = d + static_cast<size_t>(size);
  out->colour = u16_at(p + r + 4);
  out->layer = reinterpret_cast<const char*>(p + name);
  out->type = type;
  return {};
}

// --- the record's geometry ---------------------------------------------------------------------

bool all_finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

PT3 on_circle(const PT3& c, double r, double angle) {
  return PT3{c.x + r * std::cos(angle), c.y + r * std::sin(angle), 0};
}

// The curve of a line, arc or circle record at Z 0; null when it cannot be built
// (non-finite numbers, a line of no length, no radius, an arc of no sweep or of more than
// a turn; a sweep of a whole turn gives the full circle). make_entity also refuses a curve
// whose box or length is not finite.
CURVE3* record_curve(int type, const unsigned char* f) {
  double v[5];
  const int n = type == CLIP_ARC ? 5 : type == CLIP_LINE ? 4 : 3;
  for (int i = 0; i < n; ++i) v[i] = f64_at(f + 8 * i);
  if (!all_finite(v, n)) return nullptr;
  const PT3 c{v[0], v[1], 0};
  const PT3 up{0, 0, 1};
  if (type == CLIP_LINE) {
    const PT3 e{v[2], v[3], 0};
    if (pt3_coincide(&c, &e)) return nullptr;
    return cv3_new_line(&c, &e);
  }
  const double radius = v[2];
  if (!(radius > g_geo_len_tol)) return nullptr;
  if (type == CLIP_CIRCLE) return cv3_new_circle(&c, radius, &up);

  const double start = v[3];
  double sweep = std::fabs(v[4]);
  if (!(sweep > g_geo_tol) || sweep > GEO_TWO_PI + g_geo_tol) return nullptr;
  if (sweep >= GEO_TWO_PI - g_geo_tol) return cv3_new_circle(&c, radius, &up);
  if (i32_at(f + 40) < 1) sweep = -sweep;
  const PT3 s = on_circle(c, radius, start);
  const PT3 m = on_circle(c, radius, start + sweep / 2);
  const PT3 e = on_circle(c, radius, start + sweep);
  return cv3_new_arc_3pt(&s, &m, &e);
}

// Finite numbers can still make a curve whose points or length overflow.
bool finite_curve(const CURVE3* c) {
  const BOX3& b = c->box;
  const double v[7] = {b.xmin, b.ymin, b.zmin, b.xmax, b.ymax, b.zmax, cv3_length(c)};
  return all_finite(v, 7);
}

bool has_curve(ENTITY_STORE* store, const DupIndex* index, const CURVE3* c, int layer) {
  return index ? index->has_curve(c, layer) : es_has_curve(store, c, layer) != 0;
}

bool has_point(ENTITY_STORE* store, const DupIndex* index, const PT3& p, int layer) {
  return index ? index->has_point(p, layer) : es_has_point(store, &p, layer) != 0;
}

void count(CLIP_REPORT* report, int CLIP_REPORT::*field) {
  if (report) ++(report->*field);
}

// The entity of a record of a pasted type, or null (counted as duplicate or failed).
ENTITY* make_entity(ENTITY_STORE* store, const DupIndex* index, const CLIP_BLOCK* b,
                    const RecordLayout& rec, int layer, CLIP_REPORT* report) {
  const unsigned char* f = b->data + rec.data + CLIP_DATA_HEAD;
  if (rec.type == CLIP_POINT) {
    const PT3 p{f64_at(f), f64_at(f + 8), 0};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      count(report, &CLIP_REPORT::failed);
      return nullptr;
    }
    if (has_point(store, index, p, layer)) {
      count(report, &CLIP_REPORT::duplicates);
      return nullptr;
    }
    POINT_MARKER* m = point_marker_new(&p, POINT_MARKER_IMPORT_SIZE);
    ENTITY* e = m ? ent_new(ENT_POINT, m) : nullptr;
    if (!e) point_marker_free(m);
    return e;
  }
  CURVE3* c = record_curve(rec.type, f);
  if (c && !finite_curve(c)) {
    cv3_free(c);
    c = nullptr;
  }
  if (!c) {
    count(report, &CLIP_REPORT::failed);
    return nullptr;
  }
  if (has_curve(store, index, c, layer)) {
    count(report, &CLIP_REPORT::duplicates);
    cv3_free(c);
    return nullptr;
  }
  ENTITY* e = ent_new(ENT_CURVE, c);
  if (!e) cv3_free(c);
  return e;
}

}  // namespace

int clip_read_record(const CLIP_BLOCK* block, size_t end, size_t* cursor, ENTITY_STORE* store,
                     LAYER_TABLE* table, ENTITY** out, int background, CLIP_REPORT* report,
                     const DupIndex* index) {
  if (out) *out = nullptr;
  if (!block || !block->data || !cursor || !out || end > block->size || *cursor >= end) {
    set_error(report, "no record to read");
    return CLIP_RECORD_DAMAGED;
  }
  RecordLayout rec{};
  const std::string bad = record_layout(block, end, *cursor, &rec);
  if (!bad.empty()) {
    set_error(report, "the record at offset " + std::to_string(*cursor) + ": " + bad);
    return CLIP_RECORD_DAMAGED;
  }
  *cursor = rec.next;
  count(report, &CLIP_REPORT::records);
  if (clip_data_size(rec.type) == 0) {
    count(report, &CLIP_REPORT::unknown);
    return CLIP_RECORD_SKIPPED;
  }

  // The palette has 16 entries: larger colours become the last one.
  int colour = rec.colour < PALETTE_SIZE ? rec.colour : PALETTE_SIZE - 1;
  colour = color_keyed(colour, background);
  int layer = layer_find_or_add(table, rec.layer, colour);
  if (layer < 0) {
    layer = 0;
    count(report, &CLIP_REPORT::layers_full);
  } else {
    layer_count_entity(table->layers[layer]);
  }

  ENTITY* e = make_entity(store, index, block, rec, layer, report);
  if (!e) return CLIP_RECORD_SKIPPED;
  e->color = colour;
  e->flags = ENT_VISIBLE;
  e->layer = layer;
  ent_set_plane_flags(e, ENT_PLANE_XY);
  *out = e;
  return CLIP_RECORD_ENTITY;
}

int clip_paste_block(const CLIP_BLOCK* block, ENTITY_STORE* store, LAYER_TABLE* table,
                     int background, CLIP_REPORT* report) {
  if (report) *report = CLIP_REPORT{};
  if (!block || !store || !store->list || !table || !table->layers) {
    set_error(report, "nothing to paste into");
    return 0;
  }
  if (!block->data || block->size < CLIP_HEADER_SIZE) {
    set_error(report, "the block of " + std::to_string(block->data ? block->size : 0) +
                          " bytes is shorter than its header");
    return 0;
  }
  const int64_t end = i32_at(block->data);
  const int64_t first = i32_at(block->data + 4);
  if (end < 0 || static_cast<uint64_t>(end) > block->size) {
    set_error(report, "its end offset " + std::to_string(end) + " lies outside the block of " +
                          std::to_string(block->size) + " bytes");
    return 0;
  }
  if (first < 0) {
    set_error(report, "its first record offset " + std::to_string(first) + " is negative");
    return 0;
  }

  // Each record takes at least 13 bytes, so the block bounds the entities it can make.
  DupIndex index(store, static_cast<int>(end / 16));
  size_t cursor = static_cast<size_t>(first);
  while (cursor < static_cast<size_t>(end)) {
    ENTITY* e = nullptr;
    const int rc = clip_read_record(block, static_cast<size_t>(end), &cursor, store, table, &e,
                                    background, report, &index);
    if (rc == CLIP_RECORD_DAMAGED) return 0;
    if (rc != CLIP_RECORD_ENTITY) continue;
    if (!es_add(store, e)) {
      ent_destroy(store, e);
      continue;
    }
    index.add(e);
    if (report) ++(e->kind == ENT_POINT ? report->points : report->curves);
  }
  if (report) report->ok = 1;
  return 1;
}

int clip_paste_geometry(const void* data, size_t size, ENTITY_STORE* store, LAYER_REC** layers,
                        int* layer_count, int background, CLIP_REPORT* report) {
  if (!layers || !layer_count) {
    if (report) *report = CLIP_REPORT{};
    set_error(report, "no layer table");
    return 0;
  }
  int n = *layer_count;
  if (n < 0) n = 0;
  if (n > LAYER_TABLE_CAPACITY) n = LAYER_TABLE_CAPACITY;
  LAYER_TABLE table{layers, static_cast<short>(n), LAYER_TABLE_CAPACITY};
  const CLIP_BLOCK block{static_cast<const unsigned char*>(data), size};
  const int ok = clip_paste_block(&block, store, &table, background, report);
  *layer_count = table.count;
  return ok;
}
