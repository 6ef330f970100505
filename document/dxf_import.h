// DXF import and export: reading a drawing's layers and entities into import items and then
// into the entity store, and writing the layer table and every curve and point entity as a
// DXF drawing.
//
// Sections: import items, the import report, reading a drawing, into the store, export.
//
// The import never drops geometry without saying so: whatever it reads but does not turn
// into curves or point markers (unknown or unsupported types, insertions of missing or
// recursive blocks, curves that cannot be built, duplicates) is counted by type in the
// DXF_IMPORT_REPORT, and dxf_import_summary() words it for the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/entity_store.h"
#include "document/layers.h"
#include "geometry/dml.h"
#include "geometry/geo_vec.h"

struct CURVE3;
struct DXF_FILE;
struct DXF_ENTITY;

// --- import items -------------------------------------------------------------------------------

enum : int { IMPORT_CURVE = 1, IMPORT_COLOR = 2, IMPORT_TEXT_ITEM = 3 };

struct IMPORT_TEXT {
  char* text;       // owned copy
  double width;     // group 41
  double height;    // group 40
  double rotation;  // degrees, group 50
  PT2 insert;       // groups 10, 20
};

// Every curve item carries its own colour. Colour-change items (IMPORT_COLOR) are not made
// by the reader: they would double the list of a drawing whose colours alternate; the store
// step passes over any it meets.
//
// The reader's curve items are hosted: the item, its list node and its curve lie in one
// block, which becomes the curve's entity in the store step. Their lists are freed with
// import_list_free only, and their curves are not taken from them.
struct IMPORT_ITEM {
  void* data;          // owned: CURVE3 (may be null) or IMPORT_TEXT; null for a colour change
  const char* source;  // the DXF type it was read from, as the drawing names it (static)
  int16_t kind;        // IMPORT_CURVE, IMPORT_COLOR or IMPORT_TEXT_ITEM
  int16_t hosted;      // 1: a hosted curve item (see above); 0: item and node allocated apart
  int16_t colour;      // palette index: of the curve or text, or of a colour change
  int16_t layer;       // layer index

  // 24 bytes, so that a hosted item with its list node fits the head of an entity.
  IMPORT_ITEM(int kind, int hosted, void* data, int colour, int layer, const char* source)
      : data(data),
        source(source),
        kind(static_cast<int16_t>(kind)),
        hosted(static_cast<int16_t>(hosted)),
        colour(static_cast<int16_t>(colour)),
        layer(static_cast<int16_t>(layer)) {}
};

DML_LIST* import_list_new();
// Frees every item (with its curve or text) and the list; null accepted.
void import_list_free(DML_LIST* items);

// --- the import report -------------------------------------------------------------------------

// Why entities of one type were not imported.
enum : int {
  IMPORT_SKIP_UNKNOWN = 0,      // a type the reader does not know
  IMPORT_SKIP_UNSUPPORTED = 1,  // read, but no curve or marker is made from it
  IMPORT_SKIP_TEXT = 2,         // text, kept as a text item but not shown
  IMPORT_SKIP_FAILED = 3,       // its curve could not be built (degenerate geometry)
  IMPORT_SKIP_BLOCK = 4,        // an insertion whose block is missing, recursive or too deep
  IMPORT_SKIP_DUPLICATE = 5,    // the same curve or point already on its layer
  IMPORT_SKIP_SHORT = 6,        // a polyline segment shorter than the length tolerance
  IMPORT_SKIP_FAR = 7,          // a coordinate beyond DXF_IMPORT_MAX_COORD
};

struct DXF_SKIPPED {
  std::string type;  // DXF entity type name, e.g. "SPLINE"
  int reason;        // IMPORT_SKIP_*
  int count;
};

struct DXF_IMPORT_REPORT {
  int ok = 0;                        // 1 when the drawing was read
  std::string error;                 // why it could not be read, or a read error met on the way
  std::string warning;               // read, but something looked wrong (e.g. no 0 EOF at the end)
  std::vector<std::string> notices;  // for the user: units that differ, block names that clash
  int drawing_units = -1;            // the drawing's $INSUNITS (-1: not set)
  double units_factor = 1;           // one drawing unit in job units (nothing is scaled)
  int paper_space = 0;               // entities left out because they are in paper space
  int entities_read = 0;             // entities handed to the entity step (after insertion)
  int curves = 0, points = 0;        // entities added to the store
  int layers_full = 0;               // entities sent to layer 0 because the table was full
  std::vector<DXF_SKIPPED> skipped;  // by type and reason, in order of first occurrence
};

// Adds n to the count of (type, reason).
void import_report_skip(DXF_IMPORT_REPORT* report, const char* type, int reason, int n = 1);
// Total of the skipped counts of one reason (-1: all reasons).
int import_report_skipped(const DXF_IMPORT_REPORT* report, int reason = -1);
// The count of one type and reason, 0 when not listed.
int import_report_count(const DXF_IMPORT_REPORT* report, const char* type, int reason);
// The warning and the notices, then one line per reason for the user, e.g. "Not imported:
// 2 SPLINE, 1 MTEXT (not supported)"; empty when there is nothing to say.
std::string dxf_import_summary(const DXF_IMPORT_REPORT* report);
// Why entities were left out, for a reason IMPORT_SKIP_* ("not supported").
const char* import_skip_text(int reason);

// --- reading a drawing -----------------------------------------------------------------------

// Caps of one import, which grow with the file, so that a drawing of a few bytes cannot
// make it run for long or fill memory (a drawing of a few kilobytes is done in well under a
// second):
// - the items;
// - the work of all block insertions together (DXF_EXPAND_INFO: every insertion, array
//   cell, block entity visited and vertex copied counts; a unit makes at most about one
//   entity of the store): DXF_IMPORT_BASE_WORK plus DXF_IMPORT_WORK_PER_ENTITY for every
//   entity and vertex read from the file (in ENTITIES and in the blocks inserted), so that
//   padding buys nothing; beyond it the insertion is cut short and reported ("too large");
// - the memory of the items made: DXF_IMPORT_BASE_BYTES plus DXF_IMPORT_BYTES_PER_BYTE for
//   every byte of the file; beyond it the import is refused with a message;
// - coordinates: an entity with a coordinate (after insertion) beyond DXF_IMPORT_MAX_COORD
//   drawing units, far beyond any machine and far below overflow, is left out and
//   counted (IMPORT_SKIP_FAR).
constexpr int DXF_IMPORT_MAX_ITEMS = 20000000;
constexpr long DXF_IMPORT_BASE_WORK = 200000;
constexpr long DXF_IMPORT_WORK_PER_ENTITY = 64;
constexpr size_t DXF_IMPORT_BASE_BYTES = size_t{64} << 20;
constexpr size_t DXF_IMPORT_BYTES_PER_BYTE = 32;
constexpr double DXF_IMPORT_MAX_COORD = 1e12;

// Reads the drawing at path into *items (a new list), the layers into the table (layers:
// the document's LAYER_TABLE_CAPACITY pointers, *layer_count in and out). doc_table and
// unused are kept for the document's call and not used. Nonzero when the drawing was read;
// 0 when it could not be opened, is damaged, or has no ENTITIES section (report->error
// says why, for the user: "The file does not exist", "The drawing is damaged: line 12:
// ..."). report may be null. Model space only: paper-space entities are counted in the
// report. job_metric: the job's units (1 millimetres, 0 inches), compared with the
// drawing's $INSUNITS for the report; the geometry is never scaled.
int dxf_import_file(const char* path, DML_LIST** items, int* doc_table, LAYER_REC** layers,
                    int* layer_count, void* unused, int background,
                    DXF_IMPORT_REPORT* report = nullptr, int job_metric = 1);
// The same from bytes in memory.
int dxf_import_memory(const void* data, size_t size, DML_LIST** items, LAYER_REC** layers,
                      int* layer_count, int background, DXF_IMPORT_REPORT* report = nullptr,
                      int job_metric = 1);

// Reads the LAYER table into the table and restores the file position.
void dxf_import_layers(DXF_FILE* file, LAYER_TABLE* table, int background);
// The per-entity step (after insertion); frees the entity.
void dxf_import_entity(DXF_ENTITY* entity, LAYER_TABLE* table, DML_LIST* items,
                       DXF_IMPORT_REPORT* report = nullptr);

// --- into the store --------------------------------------------------------------------------

// Turns the items into curve and point-marker entities (split: polycurves segment by
// segment), skipping duplicates on the same layer; recomputes the extents. The curve and
// colour items are used up: their curves move into the store and they leave the list (text
// items stay; free the list as usual). 1.
int dxf_import_to_store(ENTITY_STORE* store, DML_LIST* items, int split, int background,
                        DXF_IMPORT_REPORT* report = nullptr);

// --- export ----------------------------------------------------------------------------------

// Writes the layers and every curve and point entity (hidden ones included) as an ASCII
// drawing. The file is replaced only when it was written completely. 1 written, 0 on any
// failure (error, when given, says what failed).
int dxf_export_entities(const char* path, ENTITY_STORE* store, LAYER_REC* const* layers,
                        int layer_count, std::string* error = nullptr);
