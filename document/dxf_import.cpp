// DXF import and export.
//
// Sections: import items; the import report; reading a drawing (layers, entities, block
// insertion); into the store (with an index for the duplicate tests); export.
//
// Import call flow:
//   dxf_import_file / dxf_import_memory
//     -> import_drawing: dxf_import_layers, BLOCKS, ENTITIES (in file order), then per
//        entity: INSERT -> dxf_expand_insert_to (nested insertions composed there) hands
//        each copy to import_entity, then each ATTRIB; anything else -> import_entity;
//        a damaged drawing is dropped whole and the layer table put back
//   dxf_import_to_store: curve items -> curve and point-marker entities, duplicates
//   skipped through DupIndex
#include "document/dxf_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <unordered_map>

#include "document/dup_index.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "dxf/dxf_curve.h"
#include "dxf/dxf_entity.h"
#include "dxf/dxf_file.h"
#include "dxf/dxf_record.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "platform/file_ops.h"

// --- import items -------------------------------------------------------------------------------

DML_LIST* import_list_new() {
  return dml_create();
}

static void text_free(IMPORT_TEXT* t) {
  if (!t) return;
  delete[] t->text;
  delete t;
}

namespace {

// The head of a hosted curve item's block: the list node and the item, and in the store
// step the curve's entity. The curve follows at kHostHead.
struct HostedItem {
  DML_NODE link;  // first: the node is the block
  IMPORT_ITEM item;
};

constexpr size_t kHostHead = sizeof(ENTITY);
static_assert(offsetof(HostedItem, link) == 0 && sizeof(HostedItem) <= kHostHead &&
              kHostHead % alignof(CURVE3) == 0);

void* host_block(DML_NODE* n) { return n; }

// The curve of a hosted item, unless it was used up.
CURVE3* hosted_curve(const IMPORT_ITEM* item, void* block) {
  CURVE3* c = cv3_hosted(block, kHostHead);
  return item->data == c ? c : nullptr;
}

}  // namespace

static void item_free(IMPORT_ITEM* item) {
  if (!item) return;
  if (item->kind == IMPORT_CURVE)
    cv3_free(static_cast<CURVE3*>(item->data));
  else if (item->kind == IMPORT_TEXT_ITEM)
    text_free(static_cast<IMPORT_TEXT*>(item->data));
  delete item;
}

// Takes the item of node n out of the list and frees it with what it holds.
static void drop_item(DML_LIST* items, DML_NODE* n) {
  auto* item = static_cast<IMPORT_ITEM*>(dml_record(n));
  if (item && item->hosted) {
    dml_unlink(items, n);
    cv3_free(hosted_curve(item, host_block(n)));
    geo_free(host_block(n));
  } else {
    dml_remove_node(items, n);
    item_free(item);
  }
}

void import_list_free(DML_LIST* items) {
  if (!items) return;
  while (DML_NODE* n = dml_first(items)) drop_item(items, n);
  dml_free(items);
}

// A curve item hosted with its curve (see HostedItem); false, the curve untouched, when
// memory runs out.
static bool append_hosted_curve(DML_LIST* items, CURVE3* curve, int colour, int layer,
                                const char* source) {
  void* block = cv3_host(curve, kHostHead);
  if (!block) return false;
  auto* h = new (block) HostedItem{{}, {IMPORT_CURVE, 1, cv3_hosted(block, kHostHead), colour, layer, source}};
  dml_link_last(items, &h->link, &h->item);
  return true;
}

static bool append_item(DML_LIST* items, int kind, void* data, int colour, int layer,
                        const char* source) {
  auto* item = new (std::nothrow) IMPORT_ITEM{kind, 0, data, colour, layer, source};
  if (!item) return false;
  if (!dml_append(items, item)) {
    delete item;
    return false;
  }
  return true;
}

// --- the import report -----------------------------------------------------------------------

void import_report_skip(DXF_IMPORT_REPORT* report, const char* type, int reason, int n) {
  if (!report || n <= 0) return;
  const std::string name = type ? type : "?";
  for (DXF_SKIPPED& s : report->skipped)
    if (s.reason == reason && s.type == name) {
      s.count = n > INT32_MAX - s.count ? INT32_MAX : s.count + n;
      return;
    }
  report->skipped.push_back(DXF_SKIPPED{name, reason, n});
}

int import_report_skipped(const DXF_IMPORT_REPORT* report, int reason) {
  int n = 0;
  if (report)
    for (const DXF_SKIPPED& s : report->skipped)
      if (reason < 0 || s.reason == reason) n += s.count;
  return n;
}

int import_report_count(const DXF_IMPORT_REPORT* report, const char* type, int reason) {
  if (report && type)
    for (const DXF_SKIPPED& s : report->skipped)
      if (s.reason == reason && s.type == type) return s.count;
  return 0;
}

const char* import_skip_text(int reason) {
  switch (reason) {
    case IMPORT_SKIP_UNKNOWN:
      return "unknown entity types";
    case IMPORT_SKIP_UNSUPPORTED:
      return "not supported";
    case IMPORT_SKIP_TEXT:
      return "text is not imported";
    case IMPORT_SKIP_FAILED:
      return "could not be converted";
    case IMPORT_SKIP_BLOCK:
      return "block insertions left out";
    case IMPORT_SKIP_DUPLICATE:
      return "duplicates on the same layer";
    case IMPORT_SKIP_SHORT:
      return "polyline segments too short";
    case IMPORT_SKIP_FAR:
      return "coordinates beyond 1e12";
    default:
      return "left out";
  }
}

std::string dxf_import_summary(const DXF_IMPORT_REPORT* report) {
  if (!report) return {};
  std::string out;
  if (!report->warning.empty()) out += report->warning + "\n";
  for (const std::string& n : report->notices) out += n + "\n";
  if (report->paper_space > 0)
    out += "paper space: " + std::to_string(report->paper_space) + " entities not imported\n";
  for (int r = IMPORT_SKIP_UNKNOWN; r <= IMPORT_SKIP_FAR; ++r) {
    std::string line;
    for (const DXF_SKIPPED& s : report->skipped) {
      if (s.reason != r) continue;
      line += line.empty() ? "" : ", ";
      line += std::to_string(s.count) + " " + s.type;
    }
    if (line.empty()) continue;
    out += (r == IMPORT_SKIP_DUPLICATE || r == IMPORT_SKIP_SHORT ? "Dropped: " : "Not imported: ") +
           line + " (" + import_skip_text(r) + ")\n";
  }
  if (report->layers_full > 0)
    out += std::to_string(report->layers_full) +
           " entities were put on layer 0 because the layer table is full\n";
  return out;
}

// --- reading a drawing -----------------------------------------------------------------------

namespace {

// Layer lookups already answered, by layer name and DXF colour: the lookup gives the same
// answer again while only this import changes the table (a layer's colour changes only
// before it holds entities, and the entity of the first answer is counted on it; a full
// table stays full).
struct LayerAnswer {
  int dxf_colour;  // -1 BYLAYER
  int colour, layer;  // layer -1: the table is full
};
struct LayerMemo {
  std::unordered_map<std::string, std::vector<LayerAnswer>> by_name;  // few colours a name
  size_t size = 0;
};

struct ImportCtx {
  LAYER_TABLE* table;
  DML_LIST* items;
  DXF_IMPORT_REPORT* report;
  bool failed;                  // out of memory
  LayerMemo memo;
  DXF_BLOCK_CACHE blocks;       // blocks read for insertions so far
  long work_left;               // insertion work this import may still do
  size_t bytes_left;            // memory the items may still take (estimate)
};

// What an item takes in memory, about: the item, its list node and curve, each vertex.
constexpr size_t kItemBytes = 256;
constexpr size_t kVertexBytes = 64;

constexpr size_t kMaxMemo = size_t{1} << 16;  // answers kept

}  // namespace

namespace {

// The type as the drawing names it.
const char* type_name(const DXF_ENTITY* e) {
  if (e->type == DXF_POLYLINE && e->from_lw) return "LWPOLYLINE";
  const char* n = dxf_entity_name(e->type);
  return n ? n : "?";
}

void count_up(int* n, long by = 1) {
  *n = static_cast<int>(std::min<long>(INT32_MAX, static_cast<long>(*n) + std::max(0L, by)));
}


int layer_or_zero(ImportCtx* ctx, int layer) {
  if (layer >= 0) return layer;
  if (ctx->report && ctx->report->layers_full < INT32_MAX) ++ctx->report->layers_full;
  return 0;
}

// DXF colour of an entity; -1 when it has none (BYLAYER, also when written as 256).
int entity_colour(int no_color, int c) {
  if (no_color) return -1;
  return c == 256 ? -1 : c;
}

int entity_colour(const DXF_ENTITY* e) {
  return entity_colour(e->no_color, dxf_get_int(e, 62));
}

// The layer and colour of an entity on the named layer of DXF colour dc: without a colour
// of its own (BYLAYER) it takes its layer's as it stands (a layer not in the table is made
// with colour 0); with one, the layer of that name and colour (renamed when the name holds
// entities of another colour). Lookups are remembered for the import.
int entity_layer(ImportCtx* ctx, const std::string& name, int dc, int* colour_out) {
  const auto known = ctx->memo.by_name.find(name);
  if (known != ctx->memo.by_name.end())
    for (const LayerAnswer& a : known->second)
      if (a.dxf_colour == dc) {
        *colour_out = a.colour;
        return layer_or_zero(ctx, a.layer);
      }
  int colour = 0, layer = -1;
  if (dc < 0) {
    layer = layer_find(ctx->table, name.c_str(), &colour);
    if (layer < 0) {
      colour = 0;
      layer = layer_find_or_add(ctx->table, name.c_str(), 0);
    }
  } else {
    colour = color_from_dxf(dc);
    layer = layer_find_or_add(ctx->table, name.c_str(), colour);
  }
  if (ctx->memo.size < kMaxMemo) {
    ++ctx->memo.size;
    if (known != ctx->memo.by_name.end())
      known->second.push_back(LayerAnswer{dc, colour, layer});
    else
      ctx->memo.by_name.emplace(name, std::vector<LayerAnswer>{LayerAnswer{dc, colour, layer}});
  }
  *colour_out = colour;
  return layer_or_zero(ctx, layer);
}

int entity_layer(ImportCtx* ctx, const DXF_ENTITY* e, int* colour_out) {
  return entity_layer(ctx, dxf_get_string(e, 8), entity_colour(e), colour_out);
}

void import_text(ImportCtx* ctx, const DXF_ENTITY* e) {
  const std::string& s = dxf_get_string(e, 1);
  auto* t = new (std::nothrow) IMPORT_TEXT{};
  char* copy = new (std::nothrow) char[s.size() + 1];
  if (!t || !copy) {
    delete t;
    delete[] copy;
    ctx->failed = true;
    return;
  }
  std::memcpy(copy, s.c_str(), s.size() + 1);
  t->text = copy;
  t->width = dxf_get_real(e, 41);
  t->height = dxf_get_real(e, 40);
  t->rotation = dxf_get_real(e, 50);
  t->insert = PT2{dxf_get_real(e, 10), dxf_get_real(e, 20)};
  int colour = 0;
  const int layer = entity_layer(ctx, e, &colour);
  if (!append_item(ctx->items, IMPORT_TEXT_ITEM, t, colour, layer, type_name(e))) {
    text_free(t);
    ctx->failed = true;
  }
  import_report_skip(ctx->report, type_name(e), IMPORT_SKIP_TEXT);
}

// The curve of a POLYLINE: spline frame points set aside, a cubic B-spline fit polyline
// converted as a plain one. Every polyline is converted, however many vertices it has.
CURVE3* polyline_curve(DXF_ENTITY* e) {
  DML_LIST* vs = dxf_entity_sublist(e);
  DML_LIST aside{nullptr, nullptr, 0};
  for (DML_NODE* n = dml_first(vs); n;) {
    DML_NODE* next = dml_next(n);
    auto* v = static_cast<DXF_ENTITY*>(dml_record(n));
    if (v && (dxf_get_int(v, 70) & 16)) {
      dml_append(&aside, v);
      dml_remove_node(vs, n);
    }
    n = next;
  }
  const int flags = dxf_get_int(e, 70);
  const int kind = dxf_get_int(e, 75);
  if (dml_count(&aside) > 0) dxf_set_int(e, 70, flags & ~1);
  if (kind == 6) dxf_set_int(e, 75, 0);
  CURVE3* c = dxf_entity_to_curve(e);
  // Put the frame points back so that the entity is freed whole.
  for (DML_NODE* n = dml_first(&aside); n; n = dml_next(n))
    dxf_entity_append_sub(e, static_cast<DXF_ENTITY*>(dml_record(n)));
  dml_clear(&aside);
  dxf_set_int(e, 70, flags);
  dxf_set_int(e, 75, kind);
  return c;
}

// Takes an item's memory from what the import may still use; false (the import fails with a
// message) when that is used up.
bool charge_bytes(ImportCtx* ctx, size_t bytes) {
  if (bytes <= ctx->bytes_left) {
    ctx->bytes_left -= bytes;
    return true;
  }
  if (ctx->report && ctx->report->error.empty())
    ctx->report->error = "The drawing expands to more than can be imported: its block insertions would "
                         "take more memory than a drawing of its size may";
  ctx->failed = true;
  return false;
}

bool far_point(double x, double y, double z) {
  return !(std::fabs(x) <= DXF_IMPORT_MAX_COORD && std::fabs(y) <= DXF_IMPORT_MAX_COORD &&
           std::fabs(z) <= DXF_IMPORT_MAX_COORD);
}

bool far_curve(const CURVE3* c) {
  return far_point(c->box.xmin, c->box.ymin, c->box.zmin) || far_point(c->box.xmax, c->box.ymax, c->box.zmax);
}

// The curve of an entity of the type (null when none could be built) as an item on the named
// layer in DXF colour dc; takes the curve.
void add_curve_item(ImportCtx* ctx, CURVE3* curve, const char* type, const std::string& layer_name,
                    int dc) {
  if (!curve) {
    import_report_skip(ctx->report, type, IMPORT_SKIP_FAILED);
    return;
  }
  if (far_curve(curve)) {
    import_report_skip(ctx->report, type, IMPORT_SKIP_FAR);
    cv3_free(curve);
    return;
  }
  int colour = 0;
  const int layer = entity_layer(ctx, layer_name, dc, &colour);
  // Each curve item carries its colour; no colour-change items are made (they would double
  // the list of a drawing whose colours alternate).
  if (!append_hosted_curve(ctx->items, curve, colour, layer, type)) {
    cv3_free(curve);
    ctx->failed = true;
    return;
  }
  if (layer < ctx->table->count) layer_count_entity(ctx->table->layers[layer]);
}

void import_entity(ImportCtx* ctx, DXF_ENTITY* e) {
  if (!e) return;
  if (ctx->failed) {
    dxf_free_entity(e);
    return;
  }
  if (ctx->report && ctx->report->entities_read < INT32_MAX) ++ctx->report->entities_read;
  if (!charge_bytes(ctx, kItemBytes + kVertexBytes * static_cast<size_t>(dml_count(dxf_entity_sublist(e))) +
                             (e->type == DXF_TEXT || e->type == DXF_ATTRIB ? dxf_get_string(e, 1).size() : 0))) {
    dxf_free_entity(e);
    return;
  }
  if ((e->type == DXF_TEXT || e->type == DXF_ATTRIB) &&
      far_point(dxf_get_real(e, 10), dxf_get_real(e, 20), dxf_get_real(e, 30))) {
    import_report_skip(ctx->report, type_name(e), IMPORT_SKIP_FAR);
    dxf_free_entity(e);
    return;
  }
  CURVE3* curve = nullptr;
  switch (e->type) {
    case DXF_TEXT:
    case DXF_ATTRIB:
      import_text(ctx, e);
      dxf_free_entity(e);
      return;
    case DXF_POLYLINE:
      if (const int mesh = dxf_get_int(e, 70) & (16 | 64)) {
        import_report_skip(ctx->report,
                           mesh & 64 ? "POLYLINE (polyface mesh)" : "POLYLINE (polygon mesh)",
                           IMPORT_SKIP_UNSUPPORTED);
        dxf_free_entity(e);
        return;
      }
      curve = polyline_curve(e);
      break;
    case DXF_POINT: {
      PT3 p{dxf_get_real(e, 10), dxf_get_real(e, 20), dxf_get_real(e, 30)};
      if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
        curve = cv3_new_line(&p, &p);
      break;
    }
    case DXF_LINE:
    case DXF_CIRCLE:
    case DXF_ARC:
    case DXF_TRACE:
    case DXF_SOLID:
    case DXF_3DLINE:
    case DXF_3DFACE:
      curve = dxf_entity_to_curve(e);
      break;
    default:
      import_report_skip(ctx->report, type_name(e), IMPORT_SKIP_UNSUPPORTED);
      dxf_free_entity(e);
      return;
  }
  add_curve_item(ctx, curve, type_name(e), dxf_get_string(e, 8), entity_colour(e));
  dxf_free_entity(e);
}

// An entity that was read plainly (dxf_read_plain_entity): the same steps as import_entity.
void import_plain(ImportCtx* ctx, const DXF_PLAIN_ENTITY& p) {
  if (ctx->failed) return;
  if (ctx->report && ctx->report->entities_read < INT32_MAX) ++ctx->report->entities_read;
  if (!charge_bytes(ctx, kItemBytes + kVertexBytes * p.vertices.size())) return;
  CURVE3* curve = nullptr;
  if (p.type == DXF_POINT) {
    if (std::isfinite(p.p10.x) && std::isfinite(p.p10.y) && std::isfinite(p.p10.z))
      curve = cv3_new_line(&p.p10, &p.p10);
  } else {
    curve = dxf_plain_to_curve(&p);
  }
  const char* name = p.from_lw ? "LWPOLYLINE" : dxf_entity_name(p.type);
  add_curve_item(ctx, curve, name ? name : "?", p.layer, entity_colour(p.no_color, p.color));
}

void report_expand(DXF_IMPORT_REPORT* report, const DXF_EXPAND_INFO& info) {
  if (!report) return;
  count_up(&report->paper_space, info.paper_space);
  for (const auto& [type, n] : info.not_copied)
    import_report_skip(report, type.c_str(), IMPORT_SKIP_UNSUPPORTED, n);
  if (info.problems > 0) {
    const char* why = dxf_expand_text(info.status);
    std::string what = "INSERT of ";
    what += info.block.empty() ? std::string("a block") : "block \"" + info.block + "\"";
    what += std::string(" (") + (why ? why : "") + ")";
    const bool also_budget = info.out_of_work && info.status != DXF_EXPAND_TOO_MANY;
    import_report_skip(report, what.c_str(), IMPORT_SKIP_BLOCK, info.problems - (also_budget ? 1 : 0));
    if (also_budget)
      import_report_skip(report,
                         (info.out_of_work_block.empty() ? std::string("INSERT of a block (too large)")
                                                         : "INSERT of block \"" + info.out_of_work_block +
                                                               "\" (too large)")
                             .c_str(),
                         IMPORT_SKIP_BLOCK);
  }
}

// An import that has failed (memory refused) wants no further copies.
bool import_copy(DXF_ENTITY* copy, void* user) {
  auto* ctx = static_cast<ImportCtx*>(user);
  import_entity(ctx, copy);
  return !ctx->failed;
}

// Expands an INSERT, importing each copy as it is made, then its attributes; frees the
// INSERT.
void import_insert(ImportCtx* ctx, DXF_FILE* f, DXF_ENTITY* ins) {
  DXF_EXPAND_INFO info;
  info.max_work = ctx->work_left;
  info.work_per_read = DXF_IMPORT_WORK_PER_ENTITY;
  dxf_expand_insert_to(f, ins, nullptr, import_copy, ctx, &info, &ctx->blocks);
  ctx->work_left = std::max(0L, info.max_work - info.work);
  report_expand(ctx->report, info);
  DML_LIST* attribs = dxf_entity_sublist(ins);
  while (dml_count(attribs) > 0) {
    auto* a = static_cast<DXF_ENTITY*>(dml_first_record(attribs));
    dml_remove_first(attribs);
    import_entity(ctx, a);
  }
  dxf_free_entity(ins);
}

// $INSUNITS: name and size in millimetres of each unit code (0: unitless).
struct UnitDef {
  const char* name;
  double mm;
};
constexpr UnitDef kUnits[] = {
    {"unitless", 0},        {"inches", 25.4},          {"feet", 304.8},
    {"miles", 1609344},     {"millimetres", 1},        {"centimetres", 10},
    {"metres", 1000},       {"kilometres", 1e6},       {"microinches", 25.4e-6},
    {"mils", 0.0254},       {"yards", 914.4},          {"angstroms", 1e-7},
    {"nanometres", 1e-6},   {"microns", 1e-3},         {"decimetres", 100},
    {"decametres", 1e4},    {"hectometres", 1e5},      {"gigametres", 1e12},
    {"astronomical units", 1.495978707e14}, {"light years", 9.4607304725808e18},
    {"parsecs", 3.0856775814913673e19}};

std::string format_factor(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Says so when the drawing's units are set and are not the job's; nothing is scaled.
void note_units(DXF_IMPORT_REPORT* report, int insunits, int job_metric) {
  report->drawing_units = insunits;
  report->units_factor = 1;
  constexpr int n = static_cast<int>(sizeof kUnits / sizeof kUnits[0]);
  if (insunits <= 0 || insunits >= n) return;
  const double job_mm = job_metric ? 1 : 25.4;
  const UnitDef& u = kUnits[insunits];
  if (u.mm == job_mm) return;
  report->units_factor = u.mm / job_mm;
  report->notices.push_back(std::string("The drawing's units are ") + u.name + " and the job's " +
                            (job_metric ? "millimetres" : "inches") + ": one drawing unit is " +
                            format_factor(report->units_factor) + (job_metric ? " mm" : " in") +
                            ". The geometry was imported unscaled (scale it by " +
                            format_factor(report->units_factor) + " to keep its size)");
}

std::string read_error(const DXF_FILE* f) {
  const char* m = dxf_error_message(f);
  return std::string("The drawing is damaged: ") + (m && *m ? m : "it could not be read");
}

// The layer table as it was before an import, to put back when the import fails.
struct LayerSnapshot {
  int count;
  std::vector<std::pair<short, short>> colour_and_count;

  LayerSnapshot(LAYER_REC** layers, int n) : count(n) {
    for (int i = 0; i < n; ++i)
      colour_and_count.emplace_back(layers[i] ? layers[i]->colour : 0,
                                    layers[i] ? layers[i]->count : 0);
  }
  void restore(LAYER_REC** layers, int* n) const {
    layer_free_all(layers + count, *n - count);
    for (int i = 0; i < count; ++i)
      if (layers[i]) {
        layers[i]->colour = colour_and_count[static_cast<size_t>(i)].first;
        layers[i]->count = colour_and_count[static_cast<size_t>(i)].second;
      }
    *n = count;
  }
};

// Reads the whole drawing from an open file; closes it. On failure the layer table is left
// as it was.
int import_drawing(DXF_FILE* f, DML_LIST** items_out, LAYER_REC** layers, int* layer_count,
                   int background, DXF_IMPORT_REPORT* report, int job_metric) {
  DXF_IMPORT_REPORT local;
  if (!report) report = &local;
  *report = DXF_IMPORT_REPORT{};
  if (items_out) *items_out = nullptr;
  if (!items_out || !layers || !layer_count || *layer_count < 0 ||
      *layer_count > LAYER_TABLE_CAPACITY) {
    dxf_close(f);
    report->error = "Nothing to import into";
    return 0;
  }
  const LayerSnapshot before(layers, *layer_count);
  LAYER_TABLE table{layers, static_cast<short>(*layer_count), LAYER_TABLE_CAPACITY};
  auto give_up = [&](const std::string& why, DML_LIST* items) {
    if (report->error.empty()) report->error = why;
    dxf_close(f);
    import_list_free(items);
    *layer_count = table.count;
    before.restore(layers, layer_count);
    return 0;
  };
  // The layer table, then the entities (the search for them notes the blocks on the way).
  dxf_import_layers(f, &table, background);
  if (!dxf_seek(f, nullptr, DXF_SEEK_ENTITIES))
    return give_up((f->errors & DXF_ERR_READ) ? read_error(f)
                                              : std::string("The drawing has no ENTITIES section"),
                   nullptr);
  DML_LIST* items = import_list_new();
  if (!items) return give_up("Out of memory", nullptr);
  const size_t file_bytes = std::min<size_t>(f->size, size_t{1} << 40);
  ImportCtx ctx{&table, items, report, false, {}, {}, DXF_IMPORT_BASE_WORK,
                DXF_IMPORT_BASE_BYTES + DXF_IMPORT_BYTES_PER_BYTE * file_bytes};
  DXF_PLAIN_ENTITY plain;  // the common entities, read without a record
  auto add_work = [&](size_t vertices) {
    ctx.work_left = std::min(ctx.work_left, LONG_MAX / 2) +
                    DXF_IMPORT_WORK_PER_ENTITY * (1 + static_cast<long>(vertices));
  };
  while (!ctx.failed) {
    if (dxf_read_plain_entity(f, &plain)) {
      add_work(plain.vertices.size());
      if (plain.space == 1)  // paper space: the sheet, not the part
        count_up(&report->paper_space);
      else
        import_plain(&ctx, plain);
    } else {
      DXF_ENTITY* e = dxf_read_entity(f, nullptr);
      if (!e) break;
      add_work(static_cast<size_t>(dml_count(dxf_entity_sublist(e))));
      if (dxf_get_int(e, 67) == 1) {
        count_up(&report->paper_space);
        dxf_free_entity(e);
      } else if (e->type == DXF_INSERT) {
        import_insert(&ctx, f, e);
      } else {
        import_entity(&ctx, e);
      }
    }
    if (dml_count(items) > DXF_IMPORT_MAX_ITEMS) {
      report->error = "The drawing holds more entities than can be imported";
      ctx.failed = true;
    }
  }
  for (const auto& [type, n] : dxf_skipped_types(f))
    import_report_skip(report, type.c_str(), IMPORT_SKIP_UNKNOWN, n);
  // A drawing that could not be read to its end is not imported in part.
  if (f->errors & DXF_ERR_READ) return give_up(read_error(f), items);
  if (ctx.failed) return give_up("Out of memory", items);  // unless the report says why
  for (const auto& [first, later] : f->block_clashes)
    report->notices.push_back("Blocks \"" + first + "\" and \"" + later +
                              "\" differ only in case: insertions of either use \"" + first +
                              "\"");
  note_units(report, f->insunits, job_metric);
  // Its ENTITIES section was read to its end, so only what follows it can be missing.
  if (f->no_eof)
    report->warning = "The drawing does not end with 0 EOF: the file may be incomplete, but "
                      "its ENTITIES section was read whole";
  dxf_close(f);
  *layer_count = table.count;
  *items_out = items;
  report->ok = 1;
  return 1;
}

}  // namespace

void dxf_import_layers(DXF_FILE* f, LAYER_TABLE* table, int background) {
  if (!f || !table) return;
  const int pos = dxf_tell(f);
  if (dxf_seek(f, "LAYER", DXF_SEEK_TABLE)) {
    while (DXF_TABLE_ENTRY* t = dxf_read_table_entry(f)) {
      if (t->table == DXF_TBL_LAYER) {
        // A negative colour marks a layer that is switched off; its colour is the same.
        int c = std::abs(dxf_entry_int(t, 62)) % 16;
        c = color_keyed(color_from_dxf(c), background);
        layer_find_or_add(table, dxf_entry_string(t, 2).c_str(), c);
      }
      dxf_free_table_entry(t);
    }
  }
  dxf_seek(f, nullptr, DXF_SEEK_POS, pos);
}

void dxf_import_entity(DXF_ENTITY* entity, LAYER_TABLE* table, DML_LIST* items,
                       DXF_IMPORT_REPORT* report) {
  if (!entity) return;
  if (!table || !items) {
    dxf_free_entity(entity);
    return;
  }
  ImportCtx ctx{table, items, report, false, {}, {}, DXF_IMPORT_BASE_WORK, DXF_IMPORT_BASE_BYTES};
  import_entity(&ctx, entity);
}

namespace {

// Why a drawing could not be opened (err: errno of the attempt).
std::string open_failure(const char* path, int err) {
  if (!path || !*path) return "No file was named";
  if (!platform::file_exists(path)) return "The file does not exist";
  if (!platform::is_regular_file(path)) return "It is not a regular file";
  struct stat st {};
  if (::stat(path, &st) == 0 && st.st_size > INT32_MAX) return "It is larger than 2 GB";
  return err ? std::strerror(err) : "It cannot be read";
}

}  // namespace

int dxf_import_file(const char* path, DML_LIST** items, int* /*doc_table*/, LAYER_REC** layers,
                    int* layer_count, void* /*unused*/, int background, DXF_IMPORT_REPORT* report,
                    int job_metric) {
  errno = 0;
  DXF_FILE* f = path ? dxf_open(path, DXF_MODE_READ) : nullptr;
  if (!f) {
    const int err = errno;
    if (report) {
      *report = DXF_IMPORT_REPORT{};
      report->error = open_failure(path, err);
    }
    if (items) *items = nullptr;
    return 0;
  }
  return import_drawing(f, items, layers, layer_count, background, report, job_metric);
}

int dxf_import_memory(const void* data, size_t size, DML_LIST** items, LAYER_REC** layers,
                      int* layer_count, int background, DXF_IMPORT_REPORT* report,
                      int job_metric) {
  DXF_FILE* f = data ? dxf_open_memory(data, size) : nullptr;
  if (!f) {
    if (report) {
      *report = DXF_IMPORT_REPORT{};
      report->error = "Unable to read the DXF data";
    }
    if (items) *items = nullptr;
    return 0;
  }
  return import_drawing(f, items, layers, layer_count, background, report, job_metric);
}

// --- into the store --------------------------------------------------------------------------

namespace {

const char* curve_kind_name(const CURVE3* c) {
  switch (c->type) {
    case CRV_LINE:
      return "LINE";
    case CRV_ARC:
      return "ARC";
    default:
      return "POLYLINE";
  }
}

struct StoreCtx {
  ENTITY_STORE* store;
  DupIndex* index;
  DXF_IMPORT_REPORT* report;
  int colour;
  int layer;
  const char* source;  // DXF type of the item being stored
  const uint64_t* key;  // the index's key of its curve when known (null: not)
};

// Gives a new entity its flags, the current colour and layer, and adds it to the store and
// the index; false (the entity destroyed) when it cannot be added.
bool store_entity(StoreCtx* s, ENTITY* e, int flags, const PT3& start) {
  e->flags = flags;
  e->color = s->colour;
  e->layer = s->layer;
  if (!es_add(s->store, e)) {
    ent_destroy(s->store, e);
    return false;
  }
  if (s->key && e->kind == ENT_CURVE)
    s->index->add(e, *s->key);
  else
    s->index->add(e, start);
  const ENTITY_CLASS* cls = es_class_of(s->store, e->kind);
  BOX3 box;
  es_box_set_empty(&box);
  if (s->store->extents && cls && cls->extents && cls->extents(e, &box))
    es_box_merge(s->store->extents, &box);
  return true;
}

// A curve taken from its item: on its own, or hosted in block (the item's, out of the list).
struct TakenCurve {
  CURVE3* c;
  void* block;  // null: the curve is its own allocation
};

void release(const TakenCurve& t) {
  cv3_free(t.c);
  geo_free(t.block);
}

// Adds a curve entity unless an equal curve is on the layer; takes the curve. A hosted
// curve's entity is made in its block.
void add_curve(StoreCtx* s, const TakenCurve& t, const PT3& start) {
  CURVE3* c = t.c;
  if (s->key ? s->index->has_curve(c, start, s->layer, *s->key) : s->index->has_curve(c, start, s->layer)) {
    import_report_skip(s->report, s->source ? s->source : curve_kind_name(c),
                       IMPORT_SKIP_DUPLICATE);
    release(t);
    return;
  }
  ENTITY* e = t.block ? ent_new_at(t.block, ENT_CURVE, c) : ent_new(ENT_CURVE, c);
  if (!e) {
    release(t);
    return;
  }
  int plane = 0;
  curve_plane_flags(c, &plane);
  if (store_entity(s, e, ENT_VISIBLE | plane, start) && s->report) ++s->report->curves;
}

void add_point(StoreCtx* s, const PT3& p) {
  if (s->index->has_point(p, s->layer)) {
    import_report_skip(s->report, s->source ? s->source : "POINT", IMPORT_SKIP_DUPLICATE);
    return;
  }
  POINT_MARKER* m = point_marker_new(&p, POINT_MARKER_IMPORT_SIZE);
  ENTITY* e = m ? ent_new(ENT_POINT, m) : nullptr;
  if (!e) {
    point_marker_free(m);
    return;
  }
  if (store_entity(s, e, ENT_VISIBLE | ENT_PLANE_MASK, p) && s->report) ++s->report->points;
}

// Longer than the length tolerance; ends that do not coincide settle it without measuring.
bool longer_than_tol(const CURVE3* c, const PT3& a) {
  PT3 b;
  if (curve_end_point(c, &b) && !pt3_coincide(&a, &b)) return true;
  return cv3_length(c) > g_geo_len_tol;
}


}  // namespace

int dxf_import_to_store(ENTITY_STORE* store, DML_LIST* items, int split, int background,
                        DXF_IMPORT_REPORT* report) {
  if (!store) return 1;
  // The extents of what is there, grown by each new entity: the same as a recomputation at
  // the end without walking every entity again.
  es_update_extents(store, ES_ANY);
  DupIndex index(store, dml_count(items));
  StoreCtx s{store, &index, report, 0, 0, nullptr, nullptr};
  // The index's memory for the curve a few items ahead is asked for early, and its key kept
  // for when that item is stored whole.
  constexpr size_t kAhead = 8;
  uint64_t keys[kAhead];
  bool keyed[kAhead] = {};
  DML_NODE* ahead = dml_first(items);
  size_t at = 0;  // ordinal of the item n
  auto look_ahead = [&](size_t ordinal) {
    keyed[ordinal % kAhead] = false;
    if (!ahead) return;
    const auto* a = static_cast<const IMPORT_ITEM*>(dml_record(ahead));
    const auto* c = static_cast<const CURVE3*>(a->data);
    PT3 p;
    if (a->kind == IMPORT_CURVE && c && !(split && c->type == CRV_POLYCURVE) && curve_start_point(c, &p)) {
      keys[ordinal % kAhead] = index.key_for(c, a->layer, p);
      keyed[ordinal % kAhead] = true;
      index.prefetch(keys[ordinal % kAhead]);
    }
    ahead = dml_next(ahead);
  };
  for (size_t i = 0; i < kAhead; ++i) look_ahead(i);
  for (DML_NODE* n = dml_first(items); n; ++at) {
    DML_NODE* next = dml_next(n);
    const uint64_t key = keys[at % kAhead];
    s.key = keyed[at % kAhead] ? &key : nullptr;
    look_ahead(at + kAhead);
    auto* item = static_cast<IMPORT_ITEM*>(dml_record(n));
    if (item->kind == IMPORT_CURVE && item->data) {
      s.colour = color_keyed(item->colour, background);
      s.layer = item->layer;
      s.source = item->source;
      // Out of the list first: a hosted item's block becomes the entity.
      TakenCurve t{static_cast<CURVE3*>(item->data), nullptr};
      if (item->hosted) {
        dml_unlink(items, n);
        t.block = host_block(n);
      } else {
        item->data = nullptr;
        dml_remove_node(items, n);
        item_free(item);
      }
      CURVE3* c = t.c;
      PT3 start;
      if (split && c->type == CRV_POLYCURVE) {
        const int pieces = c->end.piece - c->start.piece + 1;
        for (int i = 0; i < pieces; ++i) {
          CURVE3* seg = cv3_segment(c, i);
          if (!seg) continue;
          if (curve_start_point(seg, &start) && longer_than_tol(seg, start)) {
            add_curve(&s, TakenCurve{seg, nullptr}, start);
          } else {
            import_report_skip(report, s.source ? s.source : "POLYLINE", IMPORT_SKIP_SHORT);
            cv3_free(seg);
          }
        }
        release(t);
      } else if (!curve_start_point(c, &start)) {
        release(t);
      } else if (longer_than_tol(c, start)) {
        add_curve(&s, t, start);
      } else {
        add_point(&s, start);
        release(t);
      }
    } else if (item->kind == IMPORT_COLOR) {
      drop_item(items, n);  // used up like the curves
    }
    // Text items stay in the list; the used ones are out of it, so that a large import does
    // not hold them twice.
    n = next;
  }
  return 1;
}

// --- export ----------------------------------------------------------------------------------

namespace {

constexpr size_t kExportNameLen = 31;

// Characters of a UTF-8 text (continuation bytes not counted).
size_t utf8_length(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The first n characters of a UTF-8 text.
std::string utf8_prefix(const std::string& s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && k++ == n) break;
  return s.substr(0, i);
}

// Layer names as written: cut to 31 characters, a cut name that would collide with another
// layer's made unique by a "~n" ending.
std::vector<std::string> export_names(LAYER_REC* const* layers, int count) {
  std::vector<std::string> names(static_cast<size_t>(count > 0 ? count : 0));
  std::set<std::string> used;
  for (int i = 0; i < count; ++i)
    if (layers[i] && utf8_length(layer_name(layers[i])) <= kExportNameLen)
      used.insert(layer_name(layers[i]));
  for (int i = 0; i < count; ++i) {
    if (!layers[i]) continue;
    std::string name = layer_name(layers[i]);
    if (utf8_length(name) > kExportNameLen) {
      std::string cut = utf8_prefix(name, kExportNameLen);
      for (int k = 1; used.count(cut); ++k) {
        std::string tail = "~" + std::to_string(k);
        cut = utf8_prefix(name, kExportNameLen - tail.size()) + tail;
      }
      name = cut;
      used.insert(name);
    }
    names[static_cast<size_t>(i)] = name;
  }
  return names;
}

bool fail(std::string* error, DXF_FILE* f, const char* what) {
  if (error) {
    *error = what;
    const char* m = f ? dxf_error_message(f) : "";
    if (m && *m) *error += std::string(": ") + m;
  }
  return false;
}

// A curve that has no single DXF entity (a polycurve with arcs that is not planar) is
// written segment by segment.
bool write_curve(DXF_FILE* f, const CURVE3* c, const DXF_PROPS* props) {
  if (DXF_ENTITY* e = dxf_curve_to_entity(f, c)) {
    dxf_apply_props(f, e, props);
    const int ok = dxf_write_entity(f, e);
    dxf_free_entity(e);
    return ok != 0;
  }
  if (c->type != CRV_POLYCURVE) return true;  // nothing to write (a degenerate arc)
  const int pieces = c->end.piece - c->start.piece + 1;
  for (int i = 0; i < pieces; ++i) {
    CURVE3* seg = cv3_segment(c, i);
    if (!seg) continue;
    const bool ok = write_curve(f, seg, props);
    cv3_free(seg);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int dxf_export_entities(const char* path, ENTITY_STORE* store, LAYER_REC* const* layers,
                        int layer_count, std::string* error) {
  if (!path || !store) return fail(error, nullptr, "Nothing to export");
  if (layer_count < 0 || !layers) layer_count = 0;
  if (layer_count > LAYER_TABLE_CAPACITY) layer_count = LAYER_TABLE_CAPACITY;
  std::string why;
  DXF_FILE* f = dxf_open(path, DXF_MODE_WRITE | DXF_MODE_ASCII, &why);
  if (!f) return fail(error, nullptr, ("The DXF file cannot be created: " + why).c_str());
  auto abandon = [&](const char* what) {
    fail(error, f, what);
    dxf_abandon(f);  // the target stays as it was
    return 0;
  };
  if (!dxf_write_header_vars(f)) return abandon("The HEADER section cannot be written");
  if (!dxf_begin_tables(f)) return abandon("The TABLES section cannot be written");

  const std::vector<std::string> names = export_names(layers, layer_count);
  int present = 0;
  for (int i = 0; i < layer_count; ++i) present += layers[i] ? 1 : 0;
  if (!dxf_begin_table(f, DXF_TBL_LAYER, present))
    return abandon("The layer table cannot be written");
  for (int i = 0; i < layer_count; ++i) {
    if (!layers[i]) continue;
    DXF_TABLE_ENTRY* t = dxf_new_layer_entry(f, names[static_cast<size_t>(i)].c_str(),
                                             color_to_dxf(layers[i]->colour), 0, "CONTINUOUS");
    const int ok = t && dxf_write_table_entry(f, t);
    if (t) dxf_free_table_entry(t);
    if (!ok) return abandon("The layer table cannot be written");
  }
  if (!dxf_end_table(f) || !dxf_end_tables(f)) return abandon("The layer table cannot be written");

  // An entity on a layer that is not in the table goes to the first present layer.
  std::string fallback = "0";
  for (int i = 0; i < layer_count; ++i)
    if (layers[i]) {
      fallback = names[static_cast<size_t>(i)];
      break;
    }
  for (DML_NODE* n = dml_first(store->list); n; n = dml_next(n)) {
    const auto* e = static_cast<const ENTITY*>(dml_record(n));
    if (!e->data || (e->kind != ENT_CURVE && e->kind != ENT_POINT)) continue;
    const bool known = e->layer >= 0 && e->layer < layer_count && layers[e->layer];
    const std::string& layer = known ? names[static_cast<size_t>(e->layer)] : fallback;
    DXF_PROPS props = dxf_new_props(layer.c_str(), nullptr, color_to_dxf(e->color), 0, nullptr);
    bool ok;
    if (e->kind == ENT_CURVE) {
      ok = write_curve(f, static_cast<const CURVE3*>(e->data), &props);
    } else {
      const auto* m = static_cast<const POINT_MARKER*>(e->data);
      PT3 p{m->x, m->y, m->z};
      ok = dxf_write_point(f, &p, &props) != 0;
    }
    if (!ok) return abandon("Writing the DXF file failed");
  }
  if (!dxf_close(f)) return fail(error, nullptr, "Writing the DXF file failed");
  return 1;
}
