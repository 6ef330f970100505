// DXF templates and records: every entity and table entry is a flat record whose values are
// laid out by a DXF_TEMPLATE (group codes in storage order plus state markers). One generic
// reader fills any record from the file's groups, one generic writer writes it back, and
// accessors read or set a value by group code.
//
// Sections: template markers and type codes; records and slots; names and templates;
// creation and release; value access; reading and writing records; properties and filters.
//
// Slots are sized for this machine: strings are std::string (held whole), reals 8 bytes,
// integers 4, pointers 8; every slot is aligned to its size. Callers reach values by group
// code (dxf_value_ptr and the typed accessors), never by byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/dxf_file.h"
#include "geometry/dml.h"
#include "geometry/geo_vec.h"

// --- template markers -------------------------------------------------------------------
using DXF_TEMPLATE = int;  // a template is a const DXF_TEMPLATE[] ended by DXF_T_END

constexpr int DXF_T_END = -1002;
constexpr int DXF_T_SUBLIST = -1003;   // 8-byte pointer slot: DML_LIST* of DXF_ENTITY*
constexpr int DXF_T_COUNT = -1004;     // the next code's value sizes the next counted array
constexpr int DXF_T_ARRAY = -1005;     // the next code's values go to a DXF_ARRAY
constexpr int DXF_T_ZERO = -1006;      // not written when 0 (reals within g_geo_len_tol) or ""
constexpr int DXF_T_ONE = -1007;       // default 1, not written when 1
constexpr int DXF_T_PLAIN = -1008;     // default 0 / "", always written
constexpr int DXF_T_LAYER = -1009;     // layer name: "" is written as "0"
constexpr int DXF_T_STYLE = -1010;     // style name: "" is written as "STANDARD"
constexpr int DXF_T_RESERVED = -1011;  // 8-byte slot {-1, -1}
constexpr int DXF_T_MINUS1 = -1014;    // default -1, not written when -1
constexpr int DXF_T_PREFIX = -1015;    // n c1..cn: codes whose k-th group goes to their k-th slot
constexpr int DXF_T_STRLIST = -1016;   // DML_LIST* of char* copies; following codes append

// --- entity types and table codes ---------------------------------------------------------
constexpr int DXF_POINT = 1;
constexpr int DXF_VERTEX = 2;
constexpr int DXF_LINE = 4;
constexpr int DXF_CIRCLE = 8;
constexpr int DXF_ARC = 16;
constexpr int DXF_TRACE = 32;
constexpr int DXF_SOLID = 64;
constexpr int DXF_POLYLINE = 128;
constexpr int DXF_3DLINE = 256;
constexpr int DXF_3DFACE = 512;
constexpr int DXF_TEXT = 1024;
constexpr int DXF_SHAPE = 2048;
constexpr int DXF_INSERT = 4096;
constexpr int DXF_ATTDEF = 8192;
constexpr int DXF_ATTRIB = 0x4000;
constexpr int DXF_DIMENSION = 0x8000;
constexpr int DXF_VIEWPORT = 0x10000;

constexpr int DXF_TBL_LTYPE = 1;
constexpr int DXF_TBL_LAYER = 2;
constexpr int DXF_TBL_STYLE = 3;
constexpr int DXF_TBL_VIEW = 4;
constexpr int DXF_TBL_UCS = 5;
constexpr int DXF_TBL_VPORT = 6;
constexpr int DXF_TBL_DIMSTYLE = 7;
constexpr int DXF_TBL_APPID = 8;

constexpr int DXF_NO_COLOR = 15;  // colour 15 means no colour: never written

// --- records ----------------------------------------------------------------------------------
// Header of an entity record; the values follow at dxf_entity_values().
struct DXF_ENTITY {
  int32_t reserved[2];  // -1, -1
  int32_t type;         // type bit
  int32_t no_linetype;  // 1 when the entity had no group 6
  int32_t no_color;     // 1 when the entity had no group 62
  int32_t from_lw;      // 1 for a POLYLINE read from an LWPOLYLINE
  DML_LIST* xdata;      // extended-data records (none in this program)
};

struct alignas(8) DXF_TABLE_ENTRY {
  int32_t reserved[2];  // -1, -1
  int32_t table;        // table code
};

// A counted array slot: at most as many elements as its count says (doubles for real
// codes, int32_t for integer codes).
struct DXF_ARRAY {
  void* data;
  int32_t count;
  int32_t capacity;
};

// Compiled view of a template: one slot per stored code.
enum DXF_SLOT_KIND {
  DXF_SLOT_STRING,    // std::string
  DXF_SLOT_REAL,      // double
  DXF_SLOT_INT,       // int32_t
  DXF_SLOT_STRLIST,   // DML_LIST* (shared by the codes of one string list)
  DXF_SLOT_ARRAY,     // DXF_ARRAY
  DXF_SLOT_RESERVED,  // int32_t[2]
  DXF_SLOT_SUBLIST,   // DML_LIST* of DXF_ENTITY*
};

enum DXF_STATE { DXF_S_PLAIN, DXF_S_ZERO, DXF_S_ONE, DXF_S_MINUS1, DXF_S_LAYER, DXF_S_STYLE,
                 DXF_S_COUNT };

struct DXF_SLOT {
  int code;          // group code; DXF_T_RESERVED / DXF_T_SUBLIST for those slots
  int kind;          // DXF_SLOT_KIND
  int state;         // DXF_STATE at this code
  int offset;        // from the start of the values
  int count_offset;  // arrays: offset of their count slot, -1 when none
  int first;         // string lists: 1 on the list's first code (owns the slot)
  int prefix;        // index in the prefix list, -1 when the code is not prefixed
  int next_same;     // index of the next slot with the same code, -1
};

struct DXF_LAYOUT {
  const DXF_TEMPLATE* tmpl = nullptr;
  std::vector<DXF_SLOT> slots;
  int size = 0;                   // bytes of values
  std::vector<int16_t> by_code;   // code 0..1079 -> first slot index or -1
  int prefix_count = 0;
  int sublist = -1;               // index of the DXF_SLOT_SUBLIST slot, -1 when none
  // For resetting records quickly: the default bytes of every slot but strings, the byte
  // ranges outside strings, the string offsets and the slots owning heap memory.
  std::vector<unsigned char> image;
  std::vector<std::pair<int, int>> plain_ranges;  // offset, length
  std::vector<int> string_offsets;
  std::vector<int> heap_slots;
};

// --- names and templates --------------------------------------------------------------------
int dxf_entity_type_from_name(std::string_view name);  // 0 when unknown
const char* dxf_entity_name(int type);                 // null when unknown
int dxf_table_type_from_name(std::string_view name);   // -1 when unknown
const char* dxf_table_name(int table);                 // null when unknown
const DXF_TEMPLATE* dxf_entity_template(int type, int version);
const DXF_TEMPLATE* dxf_table_template(int table, int version);
// Compiled once per template and kept.
const DXF_LAYOUT* dxf_template_layout(const DXF_TEMPLATE* tmpl);
int dxf_template_size(const DXF_TEMPLATE* tmpl);

// --- creation and release ---------------------------------------------------------------------
// Entity records are reused through a cache of 20 freed records, emptied when a file is
// closed (so that reading one entity at a time, freeing each, allocates none); the cache
// and its count are shared by the whole program (one thread reads DXF at a time).
DXF_ENTITY* dxf_new_entity(int type, DXF_FILE* file);
void dxf_free_entity(DXF_ENTITY* entity);
void dxf_release_cached_entities();  // the cache's records freed
DXF_TABLE_ENTRY* dxf_new_table_entry(int table, DXF_FILE* file);
void dxf_free_table_entry(DXF_TABLE_ENTRY* entry);
const DXF_TEMPLATE* dxf_entity_tmpl(const DXF_ENTITY* e);
const DXF_TEMPLATE* dxf_entry_tmpl(const DXF_TABLE_ENTRY* t);
void* dxf_entity_values(DXF_ENTITY* e);
const void* dxf_entity_values(const DXF_ENTITY* e);
void* dxf_entry_values(DXF_TABLE_ENTRY* t);
const void* dxf_entry_values(const DXF_TABLE_ENTRY* t);
int dxf_live_entities();  // entity records currently handed out

// Values in caller memory of dxf_template_size() bytes (aligned to 8): construct with the
// defaults, reset to the defaults, release.
void dxf_init_values(void* values, const DXF_TEMPLATE* tmpl);
void dxf_fill_defaults(void* values, const DXF_TEMPLATE* tmpl);
void dxf_clear_values(void* values, const DXF_TEMPLATE* tmpl);

// --- value access -------------------------------------------------------------------------------
// The slot of the occurrence-th (0-based) slot of the code, or null. Strings are
// std::string*, reals double*, integers int32_t*, arrays DXF_ARRAY*, string lists DML_LIST**.
void* dxf_value_ptr(void* values, const DXF_TEMPLATE* tmpl, int code, int occurrence);
// value points at a double, an int32_t or a zero-ended string by the code's kind.
int dxf_set_value(void* values, const DXF_TEMPLATE* tmpl, int code, int occurrence,
                  const void* value);

double dxf_get_real(const DXF_ENTITY* e, int code, int occurrence = 0);  // 0 when none
int dxf_get_int(const DXF_ENTITY* e, int code, int occurrence = 0);
const std::string& dxf_get_string(const DXF_ENTITY* e, int code, int occurrence = 0);
int dxf_set_real(DXF_ENTITY* e, int code, double v, int occurrence = 0);
int dxf_set_int(DXF_ENTITY* e, int code, int v, int occurrence = 0);
int dxf_set_string(DXF_ENTITY* e, int code, std::string_view v, int occurrence = 0);
// A POLYLINE's VERTEX list or an INSERT's ATTRIB list (null when none or another type).
DML_LIST* dxf_entity_sublist(const DXF_ENTITY* e);
// Appends to that list (made on first use); 0 when the type has none or memory runs out.
int dxf_entity_append_sub(DXF_ENTITY* e, DXF_ENTITY* sub);

double dxf_entry_real(const DXF_TABLE_ENTRY* t, int code, int occurrence = 0);
int dxf_entry_int(const DXF_TABLE_ENTRY* t, int code, int occurrence = 0);
const std::string& dxf_entry_string(const DXF_TABLE_ENTRY* t, int code, int occurrence = 0);
const DXF_ARRAY* dxf_entry_array(const DXF_TABLE_ENTRY* t, int code);

// --- reading and writing records -------------------------------------------------------------------
// 0 at the end of the record (file set back before the next group 0), 9 when a header
// variable follows, 1001 when extended data follow, DXF_END on a read or memory failure.
int dxf_read_record(DXF_FILE* file, void* values, const DXF_TEMPLATE* tmpl, int* linetype_seen,
                    int* color_seen);
int dxf_write_record(DXF_FILE* file, const void* values, const DXF_TEMPLATE* tmpl,
                     int write_linetype, int write_color);

// --- properties and filters --------------------------------------------------------------------------
struct DXF_PROPS {
  std::string layer;
  std::string handle;
  int no_linetype = 1;
  std::string linetype;
  double elevation = 0;
  double thickness = 0;
  int no_color = 1;
  int color = DXF_NO_COLOR;
  PT3 extrusion = {0, 0, 0};
};

DXF_PROPS dxf_new_props(const char* layer, const char* linetype, int color, double elevation,
                        const PT3* extrusion);
void dxf_apply_props(DXF_FILE* file, DXF_ENTITY* entity, const DXF_PROPS* props);

struct DXF_FILTER {
  int type_mask = -1;         // type bits that pass
  std::string layer;          // "" passes every layer
  int color = DXF_NO_COLOR;   // 15 passes every colour
  int keep_all_xdata = 1;
};

int dxf_filter_entity(const DXF_ENTITY* entity, const DXF_FILTER* filter);
