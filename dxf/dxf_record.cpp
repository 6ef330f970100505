// DXF templates and records: the release-11 templates, their compiled layouts, record
// creation with the reuse cache, value access, and the generic record reader and writer.
//
// Order: templates; names; layouts; values (init, defaults, clear); records and cache;
// access; reading; writing; properties and filters.
#include "dxf/dxf_record.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

// --- templates ------------------------------------------------------------------------------

namespace {

// These markers set the state of the codes that follow them, up to the next state marker. The
// state picks the default in set_default and the value that dxf_write_record leaves out or
// replaces, so moving a code across a marker changes both what an empty record holds and what is
// written.
constexpr int P = DXF_T_PLAIN, Z = DXF_T_ZERO, O = DXF_T_ONE, M = DXF_T_MINUS1,
              S = DXF_T_STYLE, E = DXF_T_END;

// The groups every entity template starts with. The layer is written even when empty (as "0"), the
// other groups here are left out when empty or zero, and the closing P puts the entity's own codes
// back into the plain state, where values are written whatever they are.
#define DXF_HEAD DXF_T_LAYER, 8, Z, 5, 6, 39, 62, 67, 210, 220, 230, P

// The order of codes in a template is the order of both the slots in memory and the groups in the
// written record. Here 10, 20 and 30 are written even when zero, while 50 follows Z and is dropped
// at 0.
const int t_point[] = {DXF_HEAD, 10, 20, 30, Z, 50, E};
// Codes 40 and 41 default to -1 here, so a record can tell a width that was not given from one
// given as 0; only -1 is left out on writing.
const int t_vertex[] = {DXF_HEAD, 10, 20, 30, M, 40, 41, Z, 42, 70, 71, 72, 73, 74, 50, E};
const int t_line[] = {DXF_HEAD, 10, 20, 30, 11, 21, 31, E};
const int t_circle[] = {DXF_HEAD, 10, 20, 30, 40, E};
const int t_arc[] = {DXF_HEAD, 10, 20, 30, 40, 50, 51, E};
const int t_trace[] = {DXF_HEAD, 10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33, E};
const int t_3dface[] = {DXF_HEAD, 10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33, Z, 70, E};
// Code 66 stands under Z, but dxf_new_entity sets it to 1 for a POLYLINE, so it is written unless
// a caller clears it. The sublist holds sub-entities that are freed along with the record.
const int t_polyline[] = {DXF_HEAD, Z, 66, P, 10, 20, 30, 70, M, 40, 41, Z, 71, 72, 73, 74, 75,
                          DXF_T_RESERVED, DXF_T_SUBLIST, E};
// An empty style (7) is written as STANDARD. The Z after it ends the style state, so the alignment
// codes and the second point are written only when they are not zero.
const int t_text[] = {DXF_HEAD, 10, 20, 30, 40, 1, Z, 50, O, 41, Z, 51, S, 7,
                      Z, 71, 72, 73, 11, 21, 31, E};
const int t_shape[] = {DXF_HEAD, 10, 20, 30, 40, 2, Z, 50, O, 41, Z, 51, E};
const int t_insert[] = {DXF_HEAD, Z, 66, P, 2, 10, 20, 30, O, 41, 42, 43, Z, 50, O, 70, 71,
                        Z, 44, 45, DXF_T_RESERVED, DXF_T_SUBLIST, E};
const int t_attdef[] = {DXF_HEAD, 10, 20, 30, 40, 1, 3, 2, 70, Z, 73, 50, O, 41, Z, 51,
                        S, 7, 71, 72, 11, 21, 31, E};
const int t_attrib[] = {DXF_HEAD, 10, 20, 30, 40, 1, 2, 70, Z, 73, 50, O, 41, Z, 51,
                        S, 7, 71, 72, 11, 21, 31, E};
const int t_dimension[] = {DXF_HEAD, 2, Z, 3, P, 10, 20, 30, 11, 21, 31, 12, 22, 32,
                           Z, 70, 1, 13, 23, 33, 14, 24, 34, 15, 25, 35, 16, 26, 36,
                           40, 50, 51, 52, 53, E};
// The number after the prefix marker says how many codes follow it as a list, not as slots. Groups
// with these codes are told apart by how often they have occurred: the template has fourteen 1040
// slots, and the nth 1040 group read goes into the nth of them.
const int t_viewport[] = {DXF_HEAD, DXF_T_PREFIX, 6, 1002, 1010, 1020, 1030, 1040, 1070,
                          10, 20, 30, 40, 41, 69, 68, 1001, 1000, 1002, 1070,
                          1010, 1020, 1030, 1010, 1020, 1030,
                          1040, 1040, 1040, 1040, 1040, 1040, 1040,
                          1070, 1070, 1070, 1070, 1070, 1070, 1070, 1070,
                          1040, 1040, 1040, 1040, 1040, 1040, 1040,
                          1070, 1002, DXF_T_STRLIST, 1003, P, 1002, 1002, E};

// Code 73 is the count that limits the array of 49 values. It has to stand before the array marker
// here, and before the 49 groups in the data, because array_store looks at the count already
// stored.
const int t_ltype[] = {2, 70, 3, 72, DXF_T_COUNT, 73, P, 40, DXF_T_ARRAY, 49, E};
const int t_layer[] = {2, 70, 62, 6, E};
const int t_style[] = {2, 70, 40, 41, 50, 71, 42, 3, 4, E};
const int t_view[] = {2, 70, 40, 41, 10, 20, 11, 21, 31, 12, 22, 32, 42, 43, 44, 50, 71, E};
const int t_ucs[] = {2, 70, 10, 20, 30, 11, 21, 31, 12, 22, 32, E};
const int t_vport[] = {2, 70, 10, 20, 11, 21, 12, 22, 13, 23, 14, 24, 15, 25, 16, 26, 36,
                       17, 27, 37, 40, 41, 42, 43, 44, 50, 51, Z, 68, 69,
                       P, 71, 72, 73, 74, 75, 76, 77, 78, E};
const int t_dimstyle[] = {2, 3, 4, 5, 6, 7, 40, 41, 42, 43, 44, 45, 46, 47, 48, 67, 68, 69,
                          71, 72, 73, 74, 75, 76, 77, 78, 140, 141, 142, 143, 144, 145,
                          170, 171, 172, 173, 174, 175, E};
const int t_appid[] = {2, 70, E};

#undef DXF_HEAD

// Ties a type number to its DXF name and template. Both lookup directions, name to type and type
// to name, scan the same tables, so a type is added in one place.
struct TypeName {
  int type;
  const char* name;
  const int* tmpl;
};

// Each entity type is a single bit, which lets dxf_filter_entity test it against a mask and
// BuiltIn use the bit's number as an index. A new type needs the next bit and a larger
// BuiltIn::entity array.
const TypeName k_types[] = {
    {DXF_POINT, "POINT", t_point},         {DXF_VERTEX, "VERTEX", t_vertex},
    {DXF_LINE, "LINE", t_line},            {DXF_CIRCLE, "CIRCLE", t_circle},
    {DXF_ARC, "ARC", t_arc},               {DXF_TRACE, "TRACE", t_trace},
    {DXF_SOLID, "SOLID", t_trace},         {DXF_POLYLINE, "POLYLINE", t_polyline},
    {DXF_3DLINE, "3DLINE", t_line},        {DXF_3DFACE, "3DFACE", t_3dface},
    {DXF_TEXT, "TEXT", t_text},            {DXF_SHAPE, "SHAPE", t_shape},
    {DXF_INSERT, "INSERT", t_insert},      {DXF_ATTDEF, "ATTDEF", t_attdef},
    {DXF_ATTRIB, "ATTRIB", t_attrib},      {DXF_DIMENSION, "DIMENSION", t_dimension},
    {DXF_VIEWPORT, "VIEWPORT", t_viewport},
};

const TypeName k_tables[] = {
    {DXF_TBL_LTYPE, "LTYPE", t_ltype},       {DXF_TBL_LAYER, "LAYER", t_layer},
    {DXF_TBL_STYLE, "STYLE", t_style},       {DXF_TBL_VIEW, "VIEW", t_view},
    {DXF_TBL_UCS, "UCS", t_ucs},             {DXF_TBL_VPORT, "VPORT", t_vport},
    {DXF_TBL_DIMSTYLE, "DIMSTYLE", t_dimstyle}, {DXF_TBL_APPID, "APPID", t_appid},
};

const TypeName* entity_info(int type) {
  for (const TypeName& t : k_types)
    if (t.type == type) return &t;
  return nullptr;
}

const TypeName* table_info(int table) {
  for (const TypeName& t : k_tables)
    if (t.type == table) return &t;
  return nullptr;
}

// Whether the zero-ended name z is s (without measuring z first).
bool is_name(const char* z, std::string_view s) {
  // The terminator is tested before the characters are compared, so z is not read past its end.
  // With z "LINE", the name "LINETYPE" fails at index 4 where z ends, and "LIN" fails after the
  // loop because z[3] is still 'E'. Case matters.
  size_t i = 0;
  for (; i < s.size(); ++i)
    if (z[i] == 0 || z[i] != s[i]) return false;
  return z[i] == 0;
}

}  // namespace

// --- names ------------------------------------------------------------------------------------

int dxf_entity_type_from_name(std::string_view name) {
  for (const TypeName& t : k_types)
    if (is_name(t.name, name)) return t.type;
  return 0;
}

const char* dxf_entity_name(int type) {
  const TypeName* t = entity_info(type);
  return t ? t->name : nullptr;
}

// Returns -1 for an unknown name, unlike the entity lookup, which returns 0; a caller must not
// share one test for both.
int dxf_table_type_from_name(std::string_view name) {
  for (const TypeName& t : k_tables)
    if (is_name(t.name, name)) return t.type;
  return -1;
}

const char* dxf_table_name(int table) {
  const TypeName* t = table_info(table);
  return t ? t->name : nullptr;
}

// The second argument is ignored: one template serves every version asked for.
const DXF_TEMPLATE* dxf_entity_template(int type, int) {
  const TypeName* t = entity_info(type);
  return t ? t->tmpl : nullptr;
}

const DXF_TEMPLATE* dxf_table_template(int table, int) {
  const TypeName* t = table_info(table);
  return t ? t->tmpl : nullptr;
}

// --- layouts ------------------------------------------------------------------------------------

namespace {

// Group codes 0 to 1079 can have a slot. Larger ones find none, so their values are read and
// dropped.
constexpr int kMaxCode = 1080;

// Rounds off up to a multiple of a, which must be positive: 36 with a = 8 gives (36 + 7) / 8 * 8 =
// 40, and 40 stays 40.
int align_to(int off, int a) { return (off + a - 1) / a * a; }

void finish_layout(DXF_LAYOUT* L);

// Walks the template once, turning each code into a slot with a byte offset and chaining slots of
// the same code in template order. L must be freshly made, as slots are only appended. For the
// LAYER template (2, 70, 62, 6) and a 32-byte std::string the offsets are 0, 32, 36 and 40, and
// the size is 72.
void compile(const DXF_TEMPLATE* t, DXF_LAYOUT* L) {
  L->tmpl = t;
  L->by_code.assign(kMaxCode, -1);
  std::vector<int> prefix;
  int state = DXF_S_PLAIN, off = 0, count_off = -1, strlist_off = -1;
  bool array_next = false;
  auto add = [&](int code, int kind, int size) {
    DXF_SLOT s{};
    s.code = code;
    s.kind = kind;
    s.state = state;
    s.count_offset = -1;
    s.prefix = -1;
    s.next_same = -1;
    s.first = 1;
    // String codes after a list marker share one list pointer, so they get the same offset. Only
    // the first of these slots keeps first = 1; it alone sets up, frees and writes the list, which
    // would otherwise be freed or written more than once.
    if (kind == DXF_SLOT_STRLIST && strlist_off >= 0) {
      s.offset = strlist_off;
      for (const DXF_SLOT& o : L->slots)
        if (o.kind == DXF_SLOT_STRLIST && o.offset == strlist_off) s.first = 0;
    } else {
      // Aligns to the value's own size, at most 8 bytes. After an int that ends at offset 36,
      // another int goes to 36 but a real to 40. A size of 0 would divide by zero here; list slots
      // pass 0 but take the branch above.
      off = align_to(off, size >= 8 ? 8 : size);
      s.offset = off;
      off += size;
    }
    // Remembers which occurrence counter of dxf_read_record belongs to this code. Only prefix
    // codes listed earlier in the template are known at this point, so the prefix marker has to
    // come before the slots it is meant for.
    if (code >= 0) {
      for (size_t i = 0; i < prefix.size(); ++i)
        if (prefix[i] == code) s.prefix = static_cast<int>(i);
    }
    int idx = static_cast<int>(L->slots.size());
    L->slots.push_back(s);
    // by_code leads to the first slot of a code, and next_same to the following ones. Appending at
    // the tail keeps occurrence n equal to the nth slot in the template, which find_slot counts
    // on.
    if (code >= 0 && code < kMaxCode) {
      if (L->by_code[code] < 0) {
        L->by_code[code] = static_cast<int16_t>(idx);
      } else {
        int j = L->by_code[code];
        while (L->slots[j].next_same >= 0) j = L->slots[j].next_same;
        L->slots[j].next_same = idx;
      }
    }
    return idx;
  };
  for (int i = 0; t[i] != DXF_T_END; ++i) {
    int c = t[i];
    switch (c) {
      // Each state marker also ends a string list, so the codes after it get slots of their own
      // again.
      case DXF_T_PLAIN: state = DXF_S_PLAIN; strlist_off = -1; continue;
      case DXF_T_ZERO: state = DXF_S_ZERO; strlist_off = -1; continue;
      case DXF_T_ONE: state = DXF_S_ONE; strlist_off = -1; continue;
      case DXF_T_MINUS1: state = DXF_S_MINUS1; strlist_off = -1; continue;
      case DXF_T_LAYER: state = DXF_S_LAYER; strlist_off = -1; continue;
      case DXF_T_STYLE: state = DXF_S_STYLE; strlist_off = -1; continue;
      case DXF_T_COUNT: state = DXF_S_COUNT; strlist_off = -1; continue;
      case DXF_T_ARRAY: array_next = true; continue;
      case DXF_T_RESERVED: add(DXF_T_RESERVED, DXF_SLOT_RESERVED, 8); continue;
      case DXF_T_SUBLIST: add(DXF_T_SUBLIST, DXF_SLOT_SUBLIST, 8); continue;
      // Reserves room for the single list pointer now. The string codes that follow only refer to
      // this offset and take no space themselves.
      case DXF_T_STRLIST:
        off = align_to(off, 8);
        strlist_off = off;
        off += 8;
        continue;
      // The count and the listed codes are stepped over here, so that the main loop does not take
      // them for slots. With n = 6, i moves on by 7 and the loop's own step makes it 8.
      case DXF_T_PREFIX: {
        int n = t[i + 1];
        for (int k = 0; k < n; ++k) prefix.push_back(t[i + 2 + k]);
        i += 1 + n;
        continue;
      }
      default: break;
    }
    if (c < 0) continue;  // markers without effect
    int kind = dxf_code_kind(c);
    if (kind == DXF_KIND_NONE) continue;  // no slot
    // Inside a string list a code of another kind gets no slot, so a value read with it is
    // dropped.
    if (strlist_off >= 0) {
      if (kind == DXF_KIND_STRING) add(c, DXF_SLOT_STRLIST, 0);
      continue;
    }
    // The array marker holds for one code only. A string code uses it up without getting a slot.
    if (array_next) {
      array_next = false;
      if (kind == DXF_KIND_STRING) continue;
      int idx = add(c, DXF_SLOT_ARRAY, static_cast<int>(sizeof(DXF_ARRAY)));
      // Offset of the latest integer compiled in the count state. Without one it stays -1;
      // array_store then takes the count as 0 and keeps no values.
      L->slots[idx].count_offset = count_off;
      // element kind: reals or integers by the code
      L->slots[idx].first = kind == DXF_KIND_REAL ? 1 : 0;
      continue;
    }
    int idx = kind == DXF_KIND_STRING ? add(c, DXF_SLOT_STRING, static_cast<int>(sizeof(std::string)))
              : kind == DXF_KIND_REAL ? add(c, DXF_SLOT_REAL, 8)
                                      : add(c, DXF_SLOT_INT, 4);
    if (state == DXF_S_COUNT && kind == DXF_KIND_INT) count_off = L->slots[idx].offset;
  }
  // Rounding the size up to 8 also keeps the default image and the plain ranges in whole 8-byte
  // units at the end.
  L->prefix_count = static_cast<int>(prefix.size());
  L->size = align_to(off, 8);
  finish_layout(L);
}

}  // namespace

namespace {

// Layouts of the built-in templates, compiled once: entity types by bit index, then tables.
struct BuiltIn {
  // Indexed by the number of the type's bit: a type of value 8 sits at index 3. The array length
  // has to match the number of entity types.
  DXF_LAYOUT entity[17];
  DXF_LAYOUT table[8];
  BuiltIn() {
    for (const TypeName& t : k_types) compile(t.tmpl, &entity[__builtin_ctz(static_cast<unsigned>(t.type))]);
    // Table types are used as index plus one, so they must run from 1 without leaving the range of
    // the array.
    for (const TypeName& t : k_tables) compile(t.tmpl, &table[t.type - 1]);
  }
};

// Built at start-up: the templates are constant data and no start-up code reads records.
const BuiltIn g_built_in;

inline const BuiltIn& built_in() { return g_built_in; }

// By type bit; SOLID and 3DLINE share their templates with TRACE and LINE.
const DXF_LAYOUT* entity_layout(int type) {
  // Refuses zero, negative values, values past the last type and values with more than one bit
  // set: x & (x - 1) clears the lowest set bit, so 12 leaves 8 and is refused, while 8 leaves 0
  // and passes.
  if (type <= 0 || type > DXF_VIEWPORT || (type & (type - 1))) return nullptr;
  return &built_in().entity[__builtin_ctz(static_cast<unsigned>(type))];
}

}  // namespace

// Built-in templates are found by address without a lock, since their layouts do not change after
// start-up. Other templates are compiled on first use and kept for the life of the program, keyed
// by address, so a caller's template must stay in place and unchanged.
const DXF_LAYOUT* dxf_template_layout(const DXF_TEMPLATE* tmpl) {
  if (!tmpl) return nullptr;
  const BuiltIn& b = built_in();
  for (const DXF_LAYOUT& L : b.entity)
    if (L.tmpl == tmpl) return &L;
  for (const DXF_LAYOUT& L : b.table)
    if (L.tmpl == tmpl) return &L;
  static std::mutex mu;
  static std::unordered_map<const DXF_TEMPLATE*, std::unique_ptr<DXF_LAYOUT>> cache;
  // Remembers the last lookup to skip the map for runs of records with one template. It is read
  // and written under the lock; the null start value cannot match, as null was turned away above.
  static const DXF_TEMPLATE* last_t = nullptr;
  static const DXF_LAYOUT* last_l = nullptr;
  std::lock_guard<std::mutex> lock(mu);
  if (tmpl == last_t) return last_l;
  auto it = cache.find(tmpl);
  if (it == cache.end()) {
    auto L = std::make_unique<DXF_LAYOUT>();
    compile(tmpl, L.get());
    // The map owns the layout through a pointer, so the address handed out stays valid when the
    // map grows.
    it = cache.emplace(tmpl, std::move(L)).first;
  }
  last_t = tmpl;
  last_l = it->second.get();
  return last_l;
}

int dxf_template_size(const DXF_TEMPLATE* tmpl) {
  const DXF_LAYOUT* L = dxf_template_layout(tmpl);
  return L ? L->size : 0;
}

// --- values -------------------------------------------------------------------------------------

namespace {

unsigned char* at(void* v, const DXF_SLOT& s) { return static_cast<unsigned char*>(v) + s.offset; }
const unsigned char* at(const void* v, const DXF_SLOT& s) {
  return static_cast<const unsigned char*>(v) + s.offset;
}

std::string* str_at(void* v, const DXF_SLOT& s) {
  return std::launder(reinterpret_cast<std::string*>(at(v, s)));
}
const std::string* str_at(const void* v, const DXF_SLOT& s) {
  return std::launder(reinterpret_cast<const std::string*>(at(v, s)));
}

// Values are copied in and out with memcpy, because the record is raw bytes in which no double or
// int object was created.
template <class T>
T get(const void* v, const DXF_SLOT& s) {
  T x;
  std::memcpy(&x, at(v, s), sizeof(T));
  return x;
}

template <class T>
void put(void* v, const DXF_SLOT& s, T x) {
  std::memcpy(at(v, s), &x, sizeof(T));
}

DML_LIST** list_at(void* v, const DXF_SLOT& s) { return reinterpret_cast<DML_LIST**>(at(v, s)); }
DML_LIST* const* list_at(const void* v, const DXF_SLOT& s) {
  return reinterpret_cast<DML_LIST* const*>(at(v, s));
}
DXF_ARRAY* array_at(void* v, const DXF_SLOT& s) { return reinterpret_cast<DXF_ARRAY*>(at(v, s)); }

// Puts one slot into the state of an empty record without freeing what it held, so heap parts must
// be released first. These defaults match what dxf_write_record leaves out: a value dropped on
// writing comes back as the same default on reading, up to the tolerance for reals.
void set_default(void* v, const DXF_SLOT& s) {
  switch (s.kind) {
    case DXF_SLOT_STRING: str_at(v, s)->clear(); break;
    case DXF_SLOT_REAL:
      put<double>(v, s, s.state == DXF_S_ONE ? 1.0 : s.state == DXF_S_MINUS1 ? -1.0 : 0.0);
      break;
    case DXF_SLOT_INT:
      // A missing colour is marked by DXF_NO_COLOR whatever the slot's state, since 0 would
      // otherwise pass for a given colour.
      put<int32_t>(v, s, s.code == 62 ? DXF_NO_COLOR
                         : s.state == DXF_S_ONE ? 1
                         : s.state == DXF_S_MINUS1 ? -1 : 0);
      break;
    case DXF_SLOT_RESERVED: {
      int32_t r[2] = {-1, -1};
      std::memcpy(at(v, s), r, sizeof r);
      break;
    }
    case DXF_SLOT_ARRAY: *array_at(v, s) = DXF_ARRAY{nullptr, 0, 0}; break;
    case DXF_SLOT_STRLIST:
    case DXF_SLOT_SUBLIST:
      // Slots sharing a list leave the pointer to the first of them.
      if (s.first) *list_at(v, s) = nullptr;
      break;
  }
}

void free_string(void* p) { geo_free(p); }

}  // namespace

namespace {

// Builds a byte image of an empty record, so that a record can be set up by copying instead of
// slot by slot. Strings cannot be copied as bytes; they are listed apart, and plain_ranges covers
// the gaps between them. In the LAYER example (strings at 0 and 40, size 72) that leaves one
// range, offset 32 with length 8.
void finish_layout(DXF_LAYOUT* L) {
  L->image.assign(static_cast<size_t>(L->size), 0);
  int at_off = 0;
  for (size_t i = 0; i < L->slots.size(); ++i) {
    const DXF_SLOT& s = L->slots[i];
    if (s.kind == DXF_SLOT_STRING) {
      L->string_offsets.push_back(s.offset);
      // Relies on string offsets rising in slot order, which compile ensures because it only moves
      // forward.
      if (s.offset > at_off) L->plain_ranges.push_back({at_off, s.offset - at_off});
      at_off = s.offset + static_cast<int>(sizeof(std::string));
      continue;
    }
    if (s.kind == DXF_SLOT_SUBLIST && L->sublist < 0) L->sublist = static_cast<int>(i);
    set_default(L->image.data(), s);
    // Only slots that own memory are listed, so release_heap need not look at the others.
    if (s.kind == DXF_SLOT_ARRAY || ((s.kind == DXF_SLOT_STRLIST || s.kind == DXF_SLOT_SUBLIST) && s.first))
      L->heap_slots.push_back(static_cast<int>(i));
  }
  if (L->size > at_off) L->plain_ranges.push_back({at_off, L->size - at_off});
}
// Sub-entities go back through dxf_free_entity, so they too may land in the reuse cache and leave
// the live count.
void free_sub(void* p) { dxf_free_entity(static_cast<DXF_ENTITY*>(p)); }

// Releases heap parts (arrays, lists, sub-entities); strings stay constructed.
void release_heap(void* v, const DXF_LAYOUT* L) {
  // Each pointer is set to null after its release, so a second call on the same record frees
  // nothing again. This matters because a cached record is released when it is freed and once more
  // when it is destroyed.
  for (int i : L->heap_slots) {
    const DXF_SLOT& s = L->slots[static_cast<size_t>(i)];
    if (s.kind == DXF_SLOT_ARRAY) {
      DXF_ARRAY* a = array_at(v, s);
      geo_free(a->data);
      *a = DXF_ARRAY{nullptr, 0, 0};
    } else if ((s.kind == DXF_SLOT_STRLIST || s.kind == DXF_SLOT_SUBLIST) && s.first) {
      DML_LIST** l = list_at(v, s);
      if (*l) dml_free_with(*l, s.kind == DXF_SLOT_STRLIST ? free_string : free_sub);
      *l = nullptr;
    }
  }
}

}  // namespace

// For raw memory aligned for std::string, not for a record already in use: its strings and heap
// parts would be overwritten without being released.
void dxf_init_values(void* values, const DXF_TEMPLATE* tmpl) {
  const DXF_LAYOUT* L = dxf_template_layout(tmpl);
  if (!L || !values) return;
  // The image is copied over the whole record first, and the strings are constructed after it. The
  // other way round, the copy would wipe out the new strings.
  std::memcpy(values, L->image.data(), static_cast<size_t>(L->size));
  for (int off : L->string_offsets) new (static_cast<unsigned char*>(values) + off) std::string();
}

namespace {

// Returns a record already set up to its defaults. Heap parts have to go first, as copying the
// image overwrites the pointers to them. The strings stay alive and are only cleared, which is why
// the copy must skip their bytes.
void reset_values(void* values, const DXF_LAYOUT* L) {
  release_heap(values, L);
  auto* v = static_cast<unsigned char*>(values);
  for (auto [off, len] : L->plain_ranges)
    std::memcpy(v + off, L->image.data() + off, static_cast<size_t>(len));
  for (int off : L->string_offsets) std::launder(reinterpret_cast<std::string*>(v + off))->clear();
}

}  // namespace

void dxf_fill_defaults(void* values, const DXF_TEMPLATE* tmpl) {
  const DXF_LAYOUT* L = dxf_template_layout(tmpl);
  if (!L || !values) return;
  reset_values(values, L);
}

// Ends the life of the strings and frees the heap parts, but not the memory of the record itself.
// The values must go through dxf_init_values before they are used again.
void dxf_clear_values(void* values, const DXF_TEMPLATE* tmpl) {
  const DXF_LAYOUT* L = dxf_template_layout(tmpl);
  if (!L || !values) return;
  release_heap(values, L);
  for (int off : L->string_offsets)
    std::destroy_at(std::launder(reinterpret_cast<std::string*>(static_cast<unsigned char*>(values) + off)));
}

// --- records and the reuse cache ---------------------------------------------------------------------

namespace {

// Values follow the header in the same allocation. Rounding the header up to 8 bytes keeps the
// value offsets, which are aligned from 0, aligned in memory too.
constexpr size_t kEntityHead = (sizeof(DXF_ENTITY) + 7) / 8 * 8;
constexpr size_t kEntryHead = (sizeof(DXF_TABLE_ENTRY) + 7) / 8 * 8;
constexpr int kCacheSlots = 20;

// Single-threaded, as the reader is.
DXF_ENTITY* g_cache[kCacheSlots];
// Entities handed out and not yet freed. Cached ones do not count.
int g_live = 0;

// Does not touch the extended data, which dxf_free_entity has released before a record gets here.
void destroy_entity(DXF_ENTITY* e) {
  const DXF_TEMPLATE* t = dxf_entity_template(e->type, 11);
  dxf_clear_values(dxf_entity_values(e), t);
  geo_free(e);
}

void empty_cache() {
  for (DXF_ENTITY*& c : g_cache)
    if (c) {
      destroy_entity(c);
      c = nullptr;
    }
}

// Marks linetype and colour as not given; dxf_apply_props or the caller changes that. Setting
// xdata to null frees nothing, so the old list must be gone already.
void set_header(DXF_ENTITY* e, int type) {
  e->reserved[0] = e->reserved[1] = -1;
  e->type = type;
  e->no_linetype = 1;
  e->no_color = 1;
  e->from_lw = 0;
  e->xdata = nullptr;
}

}  // namespace

// Takes a cached record of the same type if there is one, else allocates. The caller owns the
// result and gives it back with dxf_free_entity. Null means an unknown type or no memory, told
// apart by the error bit set on the file.
DXF_ENTITY* dxf_new_entity(int type, DXF_FILE* file) {
  const DXF_TEMPLATE* t = dxf_entity_template(type, 11);
  if (!t) {
    dxf_set_error(file, DXF_ERR_UNKNOWN_TYPE);
    return nullptr;
  }
  DXF_ENTITY* e = nullptr;
  for (DXF_ENTITY*& c : g_cache)
    if (c && c->type == type) {
      e = c;
      // The place is emptied at once, so the same record cannot be handed out twice.
      c = nullptr;
      break;
    }
  const DXF_LAYOUT* L = entity_layout(type);
  if (e) {
    set_header(e, type);
    // A reused record has live strings and stale plain values, so it is reset; fresh memory below
    // needs the full set-up instead.
    reset_values(dxf_entity_values(e), L);
  } else {
    e = static_cast<DXF_ENTITY*>(geo_malloc(kEntityHead + static_cast<size_t>(L->size)));
    if (!e) {
      dxf_set_error(file, DXF_ERR_MEMORY);
      return nullptr;
    }
    set_header(e, type);
    dxf_init_values(dxf_entity_values(e), t);
  }
  // Has to come after the defaults, which set 66 to 0.
  if (type == DXF_POLYLINE) dxf_set_int(e, 66, 1);
  ++g_live;
  return e;
}

// Releases heap parts and extended data right away, then parks the record in the cache or destroys
// it when the cache is full. The pointer must not be used afterwards, as the next dxf_new_entity
// of that type may return it. Sub-entities are freed first and may fill the last free places.
void dxf_free_entity(DXF_ENTITY* e) {
  if (!e) return;
  const DXF_LAYOUT* L = entity_layout(e->type);
  if (L) release_heap(dxf_entity_values(e), L);
  if (e->xdata) dml_free(e->xdata);
  e->xdata = nullptr;
  if (--g_live < 0) g_live = 0;
  for (DXF_ENTITY*& c : g_cache)
    if (!c) {
      c = e;
      return;
    }
  destroy_entity(e);
}

void dxf_release_cached_entities() {
  empty_cache();
}

int dxf_live_entities() { return g_live; }

// Table entries are allocated afresh each time; they do not use the cache or the live count.
DXF_TABLE_ENTRY* dxf_new_table_entry(int table, DXF_FILE* file) {
  const DXF_TEMPLATE* t = dxf_table_template(table, 11);
  if (!t) {
    dxf_set_error(file, DXF_ERR_UNKNOWN_TABLE);
    return nullptr;
  }
  const DXF_LAYOUT* L = dxf_template_layout(t);
  auto* e = static_cast<DXF_TABLE_ENTRY*>(geo_malloc(kEntryHead + static_cast<size_t>(L->size)));
  if (!e) {
    dxf_set_error(file, DXF_ERR_MEMORY);
    return nullptr;
  }
  e->reserved[0] = e->reserved[1] = -1;
  e->table = table;
  dxf_init_values(dxf_entry_values(e), t);
  return e;
}

void dxf_free_table_entry(DXF_TABLE_ENTRY* e) {
  if (!e) return;
  dxf_clear_values(dxf_entry_values(e), dxf_table_template(e->table, 11));
  geo_free(e);
}

const DXF_TEMPLATE* dxf_entity_tmpl(const DXF_ENTITY* e) {
  return e ? dxf_entity_template(e->type, 11) : nullptr;
}
const DXF_TEMPLATE* dxf_entry_tmpl(const DXF_TABLE_ENTRY* t) {
  return t ? dxf_table_template(t->table, 11) : nullptr;
}
void* dxf_entity_values(DXF_ENTITY* e) { return reinterpret_cast<unsigned char*>(e) + kEntityHead; }
const void* dxf_entity_values(const DXF_ENTITY* e) {
  return reinterpret_cast<const unsigned char*>(e) + kEntityHead;
}
void* dxf_entry_values(DXF_TABLE_ENTRY* t) { return reinterpret_cast<unsigned char*>(t) + kEntryHead; }
const void* dxf_entry_values(const DXF_TABLE_ENTRY* t) {
  return reinterpret_cast<const unsigned char*>(t) + kEntryHead;
}

// --- access -------------------------------------------------------------------------------------

namespace {

// Finds the slot for the given occurrence, counted from 0; null when the code has no slot or fewer
// occurrences. For the 1040 codes of a VIEWPORT, occurrences 0 to 13 exist and 14 gives null.
const DXF_SLOT* find_slot(const DXF_LAYOUT* L, int code, int occurrence) {
  if (!L || code < 0 || code >= kMaxCode || occurrence < 0) return nullptr;
  int i = L->by_code[code];
  while (i >= 0 && occurrence-- > 0) i = L->slots[i].next_same;
  return i >= 0 ? &L->slots[i] : nullptr;
}

// The string getters return a reference, so a failed lookup needs a string that outlives the call.
const std::string& empty_string() {
  static const std::string e;
  return e;
}

}  // namespace

// The pointer leads into the record itself and ends with it. Its type depends on the slot:
// std::string*, double*, int32_t*, a DXF_ARRAY* or a pointer to the list pointer.
void* dxf_value_ptr(void* values, const DXF_TEMPLATE* tmpl, int code, int occurrence) {
  const DXF_SLOT* s = find_slot(dxf_template_layout(tmpl), code, occurrence);
  if (!s || !values) return nullptr;
  if (s->kind == DXF_SLOT_STRING) return str_at(values, *s);
  return at(values, *s);
}

// The value is read by the slot's kind: a zero-ended char string, a double or an int32_t. Passing
// the address of a plain int for a real code would read the wrong bytes. Arrays and lists are
// refused with 0.
int dxf_set_value(void* values, const DXF_TEMPLATE* tmpl, int code, int occurrence,
                  const void* value) {
  const DXF_SLOT* s = find_slot(dxf_template_layout(tmpl), code, occurrence);
  if (!s || !values || !value) return 0;
  switch (s->kind) {
    case DXF_SLOT_STRING: str_at(values, *s)->assign(static_cast<const char*>(value)); return 1;
    case DXF_SLOT_REAL: put<double>(values, *s, *static_cast<const double*>(value)); return 1;
    case DXF_SLOT_INT: put<int32_t>(values, *s, *static_cast<const int32_t*>(value)); return 1;
    default: return 0;
  }
}

// Returns 0 also for a null entity, a code the type does not have or a code of another kind, so
// the result alone does not tell a missing value from a stored 0.
double dxf_get_real(const DXF_ENTITY* e, int code, int occ) {
  if (!e) return 0;
  const DXF_SLOT* s = find_slot(entity_layout(e->type), code, occ);
  return s && s->kind == DXF_SLOT_REAL ? get<double>(dxf_entity_values(e), *s) : 0.0;
}

int dxf_get_int(const DXF_ENTITY* e, int code, int occ) {
  if (!e) return 0;
  const DXF_SLOT* s = find_slot(entity_layout(e->type), code, occ);
  return s && s->kind == DXF_SLOT_INT ? get<int32_t>(dxf_entity_values(e), *s) : 0;
}

const std::string& dxf_get_string(const DXF_ENTITY* e, int code, int occ) {
  if (!e) return empty_string();
  const DXF_SLOT* s = find_slot(entity_layout(e->type), code, occ);
  return s && s->kind == DXF_SLOT_STRING ? *str_at(dxf_entity_values(e), *s) : empty_string();
}

// The kind must match exactly; an integer code is refused here rather than converted. The result
// is 1 when the value was stored.
int dxf_set_real(DXF_ENTITY* e, int code, double v, int occ) {
  if (!e) return 0;
  const DXF_SLOT* s = find_slot(entity_layout(e->type), code, occ);
  if (!s || s->kind != DXF_SLOT_REAL) return 0;
  put<double>(dxf_entity_values(e), *s, v);
  return 1;
}

int dxf_set_int(DXF_ENTITY* e, int code, int v, int occ) {
  if (!e) return 0;
  const DXF_SLOT* s = find_slot(entity_layout(e->type), code, occ);
  if (!s || s->kind != DXF_SLOT_INT) return 0;
  put<int32_t>(dxf_entity_values(e), *s, v);
  return 1;
}

int dxf_set_string(DXF_ENTITY* e, int code, std::string_view v, int occ) {
  if (!e) return 0;
  const DXF_SLOT* s = find_slot(entity_layout(e->type), code, occ);
  if (!s || s->kind != DXF_SLOT_STRING) return 0;
  str_at(dxf_entity_values(e), *s)->assign(v);
  return 1;
}

namespace {
// Null for types without a sublist marker in their template; of the built-in ones only POLYLINE
// and INSERT have it.
const DXF_SLOT* sublist_slot(const DXF_ENTITY* e) {
  const DXF_LAYOUT* L = entity_layout(e->type);
  return L && L->sublist >= 0 ? &L->slots[static_cast<size_t>(L->sublist)] : nullptr;
}
}  // namespace

DML_LIST* dxf_entity_sublist(const DXF_ENTITY* e) {
  const DXF_SLOT* s = e ? sublist_slot(e) : nullptr;
  return s ? *list_at(dxf_entity_values(e), *s) : nullptr;
}

// On success the entity owns sub and frees it with its own release. On 0 the caller still owns it.
// The list is created with the first sub-entity, so an entity without any has a null list.
int dxf_entity_append_sub(DXF_ENTITY* e, DXF_ENTITY* sub) {
  const DXF_SLOT* s = e ? sublist_slot(e) : nullptr;
  if (!s || !sub) return 0;
  DML_LIST** l = list_at(dxf_entity_values(e), *s);
  if (!*l && !(*l = dml_create())) return 0;
  return dml_append(*l, sub) ? 1 : 0;
}

double dxf_entry_real(const DXF_TABLE_ENTRY* t, int code, int occ) {
  if (!t) return 0;
  const DXF_SLOT* s = find_slot(dxf_template_layout(dxf_entry_tmpl(t)), code, occ);
  return s && s->kind == DXF_SLOT_REAL ? get<double>(dxf_entry_values(t), *s) : 0.0;
}

int dxf_entry_int(const DXF_TABLE_ENTRY* t, int code, int occ) {
  if (!t) return 0;
  const DXF_SLOT* s = find_slot(dxf_template_layout(dxf_entry_tmpl(t)), code, occ);
  return s && s->kind == DXF_SLOT_INT ? get<int32_t>(dxf_entry_values(t), *s) : 0;
}

const std::string& dxf_entry_string(const DXF_TABLE_ENTRY* t, int code, int occ) {
  if (!t) return empty_string();
  const DXF_SLOT* s = find_slot(dxf_template_layout(dxf_entry_tmpl(t)), code, occ);
  return s && s->kind == DXF_SLOT_STRING ? *str_at(dxf_entry_values(t), *s) : empty_string();
}

// The array stays owned by the entry. Its elements are double or int32_t by the kind of the code.
const DXF_ARRAY* dxf_entry_array(const DXF_TABLE_ENTRY* t, int code) {
  if (!t) return nullptr;
  const DXF_SLOT* s = find_slot(dxf_template_layout(dxf_entry_tmpl(t)), code, 0);
  return s && s->kind == DXF_SLOT_ARRAY
             ? reinterpret_cast<const DXF_ARRAY*>(at(dxf_entry_values(t), *s))
             : nullptr;
}

// --- reading ----------------------------------------------------------------------------------------

namespace {

// Stores one value into a counted array, never beyond its count.
int array_store(DXF_FILE* f, void* values, const DXF_SLOT& s) {
  DXF_ARRAY* a = array_at(values, s);
  int32_t count = 0;
  // The count is read at each call, so values that come before their count group see 0 and are
  // dropped.
  if (s.count_offset >= 0)
    std::memcpy(&count, static_cast<unsigned char*>(values) + s.count_offset, sizeof count);
  bool real = s.first != 0;
  double d = 0;
  int32_t i = 0;
  // The value is read before the count is checked, so that a dropped one is still consumed and the
  // next read starts at a group code.
  if (!(real ? dxf_read_real(f, &d) : dxf_read_int(f, &i))) return 0;
  if (a->count >= count) return 1;  // beyond the count (or count <= 0): dropped
  // Grows by doubling, capped at the count: for a count of 5 the capacity goes 4, then 5. Memory
  // thus follows the values really read, and a huge count in the file allocates nothing by itself.
  // Eight bytes per element are enough for either kind.
  if (a->count == a->capacity) {
    int cap = a->capacity ? a->capacity * 2 : 4;
    if (cap > count) cap = count;
    void* p = geo_realloc(a->data, static_cast<size_t>(cap) * 8);
    if (!p) {
      dxf_set_error(f, DXF_ERR_MEMORY);
      return 0;
    }
    a->data = p;
    a->capacity = cap;
  }
  if (real)
    static_cast<double*>(a->data)[a->count++] = d;
  else
    static_cast<int32_t*>(a->data)[a->count++] = i;
  return 1;
}

}  // namespace

// Reads groups into values until the record ends and returns why it ended: 0 or 9 for the next
// record or header variable, 1001 for extended data, DXF_END on failure. The ending group is put
// back for the caller to read. Groups missing from the data leave their slots as they were, so
// values should hold the defaults first; after a failure they are partly filled and still need
// freeing.
int dxf_read_record(DXF_FILE* f, void* values, const DXF_TEMPLATE* tmpl, int* linetype_seen,
                    int* color_seen) {
  const DXF_LAYOUT* L = dxf_template_layout(tmpl);
  // Occurrence counters for the prefix codes, starting anew with each record.
  int occ[16] = {};
  int seen_1001 = 0;
  for (;;) {
    int c = dxf_read_code(f);
    if (c == DXF_END) {
      // A record has to be ended by a following group, so running out of data is an error. If a
      // group was malformed, its error is already recorded and is kept.
      if (f && !f->bad) dxf_read_error(f, f->pos, "file ends inside a record");
      return DXF_END;
    }
    if (c == 0 || c == 9) {
      dxf_unread_group(f);
      return c;
    }
    // The flags are only ever set here; the caller clears them beforehand.
    if (c == 6 && linetype_seen) *linetype_seen = 1;
    if (c == 62 && color_seen) *color_seen = 1;
    const DXF_SLOT* s = nullptr;
    if (L && values && c >= 0 && c < kMaxCode && L->by_code[c] >= 0) {
      s = &L->slots[L->by_code[c]];
      // For a prefix code the nth group goes to the nth slot, and surplus groups find no slot and
      // are skipped. For other codes a repeated group overwrites the first slot, except in lists
      // and arrays, which collect the values.
      if (s->prefix >= 0 && s->prefix < 16) {
        int k = occ[s->prefix]++;
        s = find_slot(L, c, k);
      }
    }
    // 1001 normally starts the extended data and ends the record. A template with its own 1001
    // slot, as VIEWPORT has, takes the first one as part of the record, and only the second one
    // ends it.
    if (c == 1001 && (!s || ++seen_1001 > 1)) {
      dxf_unread_group(f);
      return 1001;
    }
    int ok = 1;
    if (!s) {
      // The value of an unknown code must still be read past, or it would be taken for the next
      // group code.
      ok = dxf_read_value(f, c, nullptr);
    } else {
      switch (s->kind) {
        case DXF_SLOT_STRING: {
          std::string_view v;
          ok = dxf_read_line(f, &v);
          if (ok) dxf_decode_text(f, v, str_at(values, *s));
          break;
        }
        case DXF_SLOT_REAL: {
          double d;
          ok = dxf_read_real(f, &d);
          if (ok) put<double>(values, *s, d);
          break;
        }
        case DXF_SLOT_INT: {
          int32_t i;
          ok = dxf_read_int(f, &i);
          if (ok) put<int32_t>(values, *s, i);
          break;
        }
        case DXF_SLOT_STRLIST: {
          std::string_view v;
          ok = dxf_read_line(f, &v);
          if (!ok) break;
          DML_LIST** l = list_at(values, *s);
          // The view is valid only until the next read, so the list gets its own zero-ended copy.
          // It comes from geo_malloc because free_string releases it with geo_free.
          char* copy = static_cast<char*>(geo_malloc(v.size() + 1));
          if (copy) {
            std::memcpy(copy, v.data(), v.size());
            copy[v.size()] = 0;
          }
          if (!*l) *l = dml_create();
          if (!copy || !*l || !dml_append(*l, copy)) {
            // The copy is not in the list at this point, so nothing else would free it.
            geo_free(copy);
            dxf_set_error(f, DXF_ERR_MEMORY);
            ok = 0;
          }
          break;
        }
        case DXF_SLOT_ARRAY: ok = array_store(f, values, *s); break;
        default: ok = dxf_read_value(f, c, nullptr); break;
      }
    }
    if (!ok) return DXF_END;
  }
}

// --- writing ----------------------------------------------------------------------------------------

namespace {

// One tolerance serves every real compared with a default here, angles and scale factors as well
// as lengths.
bool near(double a, double b) { return std::fabs(a - b) <= g_geo_len_tol; }

}  // namespace

// Writes the groups in template order, leaving out values equal to their default. The leading 0
// group with the type name and the sub-entities are left to the caller. Returns 0 at the first
// failed write, with the earlier groups already passed to the file.
int dxf_write_record(DXF_FILE* f, const void* values, const DXF_TEMPLATE* tmpl,
                     int write_linetype, int write_color) {
  const DXF_LAYOUT* L = dxf_template_layout(tmpl);
  if (!L || !values || !f) return 0;
  const std::vector<DXF_SLOT>& sl = L->slots;
  for (size_t i = 0; i < sl.size(); ++i) {
    const DXF_SLOT& s = sl[i];
    int ok = 1;
    switch (s.kind) {
      case DXF_SLOT_STRING: {
        const std::string& v = *str_at(values, s);
        if (s.code == 5 && !(f->state & DXF_ST_HANDLES)) break;
        // The test goes by code alone, so it holds for table entries too: the linetype name of a
        // LAYER is written only when write_linetype is set.
        if (s.code == 6 && !write_linetype) break;
        if (s.state == DXF_S_ZERO && v.empty()) break;
        if (s.state == DXF_S_LAYER && v.empty())
          ok = dxf_write_string_group(f, s.code, "0");
        else if (s.state == DXF_S_STYLE && v.empty())
          ok = dxf_write_string_group(f, s.code, "STANDARD");
        else
          ok = dxf_write_string_group(f, s.code, std::string_view(v));
        break;
      }
      case DXF_SLOT_REAL: {
        double v = get<double>(values, s);
        // An extrusion is written whole, or not at all when it is (0, 0, 0).
        if (s.code == 210 && s.state == DXF_S_ZERO && i + 2 < sl.size() && sl[i + 1].code == 220 &&
            sl[i + 2].code == 230) {
          double y = get<double>(values, sl[i + 1]), z = get<double>(values, sl[i + 2]);
          if (!(near(v, 0) && near(y, 0) && near(z, 0)))
            ok = dxf_write_real_group(f, 210, v) && dxf_write_real_group(f, 220, y) &&
                 dxf_write_real_group(f, 230, z);
          // Skips the 220 and 230 slots, already dealt with here; the loop's own step moves past
          // 210.
          i += 2;
          break;
        }
        if (s.state == DXF_S_ZERO && near(v, 0)) break;
        if (s.state == DXF_S_ONE && near(v, 1)) break;
        if (s.state == DXF_S_MINUS1 && near(v, -1)) break;
        ok = dxf_write_real_group(f, s.code, v);
        break;
      }
      case DXF_SLOT_INT: {
        int32_t v = get<int32_t>(values, s);
        if (s.code == 62 && (!write_color || v == DXF_NO_COLOR)) break;
        if (s.state == DXF_S_ZERO && v == 0) break;
        if (s.state == DXF_S_ONE && v == 1) break;
        if (s.state == DXF_S_MINUS1 && v == -1) break;
        ok = dxf_write_int_group(f, s.code, v);
        break;
      }
      case DXF_SLOT_STRLIST: {
        // The whole list is written at its first slot and under that slot's code; further slots of
        // the same list write nothing.
        if (!s.first) break;
        DML_LIST* l = *list_at(values, s);
        for (DML_NODE* n = l ? l->first : nullptr; n && ok; n = n->next)
          ok = dxf_write_string_group(f, s.code, static_cast<const char*>(n->record));
        break;
      }
      case DXF_SLOT_ARRAY: {
        const DXF_ARRAY* a = reinterpret_cast<const DXF_ARRAY*>(at(values, s));
        for (int k = 0; k < a->count && ok; ++k)
          ok = s.first ? dxf_write_real_group(f, s.code, static_cast<const double*>(a->data)[k])
                       : dxf_write_int_group(f, s.code, static_cast<const int32_t*>(a->data)[k]);
        break;
      }
      default: break;
    }
    if (!ok) return 0;
  }
  return 1;
}

// --- properties and filters ----------------------------------------------------------------------------

DXF_PROPS dxf_new_props(const char* layer, const char* linetype, int color, double elevation,
                        const PT3* extrusion) {
  DXF_PROPS p;
  if (layer) p.layer = layer;
  // A null linetype or a negative colour is recorded as not given. A null layer or extrusion
  // leaves what DXF_PROPS starts with.
  p.no_linetype = linetype ? 0 : 1;
  if (linetype) p.linetype = linetype;
  p.elevation = elevation;
  p.no_color = color < 0 ? 1 : 0;
  p.color = color;
  if (extrusion) p.extrusion = *extrusion;
  return p;
}

// Overwrites the common properties of an entity. Setters for codes the type lacks return 0 and
// change nothing, so the results can be ignored.
void dxf_apply_props(DXF_FILE* file, DXF_ENTITY* e, const DXF_PROPS* p) {
  if (!e || !p) return;
  e->no_linetype = p->no_linetype;
  e->no_color = p->no_color;
  dxf_set_string(e, 8, p->layer);
  dxf_set_string(e, 5, p->handle);
  dxf_set_string(e, 6, p->linetype);
  dxf_set_real(e, 39, p->thickness);
  dxf_set_int(e, 62, p->color);
  const PT3& x = p->extrusion;
  // An extrusion of (0, 0, 0) means none was given and leaves the entity's own in place.
  if (!(near(x.x, 0) && near(x.y, 0) && near(x.z, 0))) {
    dxf_set_real(e, 210, x.x);
    dxf_set_real(e, 220, x.y);
    dxf_set_real(e, 230, x.z);
  }
  // The elevation is added to the stored z, so applying the same properties twice raises the
  // entity twice: 30 at 2 with elevation 3 becomes 5, then 8.
  double z = dxf_get_real(e, 30) + p->elevation;
  dxf_set_real(e, 30, z);
  switch (e->type) {
    case DXF_POINT:
    case DXF_LINE:
    case DXF_3DLINE:
    case DXF_3DFACE: break;
    case DXF_DIMENSION:
      // The listed z values are set to the new z, not raised by the elevation; 33, 34 and 35 of a
      // DIMENSION keep theirs.
      for (int c : {31, 32, 36}) dxf_set_real(e, c, z);
      break;
    default:
      // Sets the further z values to that of the first point, which makes the entity flat. A TRACE
      // has 31, 32 and 33; the setters refuse 34 to 36 there.
      for (int c = 31; c <= 36; ++c) dxf_set_real(e, c, z);
      break;
  }
  // The vertices have z values of their own, so the elevation is added to each of them as well.
  // Sub-entities of an INSERT are left alone.
  if (e->type == DXF_POLYLINE)
    for (DML_NODE* n = dxf_entity_sublist(e) ? dxf_entity_sublist(e)->first : nullptr; n;
         n = n->next)
      dxf_apply_props(file, static_cast<DXF_ENTITY*>(n->record), p);
}

// Without a filter everything passes, even a null entity. Otherwise type, layer and colour must
// all match; an empty layer or DXF_NO_COLOR in the filter leaves that test out. Layer names are
// compared with regard to case, and an entity without a colour of its own does not match a filter
// for a certain colour.
int dxf_filter_entity(const DXF_ENTITY* e, const DXF_FILTER* filter) {
  if (!filter) return 1;
  if (!e || !(e->type & filter->type_mask)) return 0;
  if (!filter->layer.empty() && dxf_get_string(e, 8) != filter->layer) return 0;
  if (filter->color != DXF_NO_COLOR && dxf_get_int(e, 62) != filter->color) return 0;
  return 1;
}
