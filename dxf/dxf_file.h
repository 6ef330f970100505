// DXF file layer: the open-file handle, single groups (code and value) in ASCII or binary
// DXF, the number formats of the writer, finding sections, tables and named blocks, and
// the section bookkeeping that completes a file being written into a valid drawing.
//
// Sections: handle and constants; open and close; positions and seeking; group readers;
// group writers; section state used by the entity layer (dxf_entity.h).
//
// Reading works on a byte buffer: dxf_open_memory() reads a caller's buffer in place,
// dxf_open() reads the file through a window of a few blocks that follows the read position
// (and grows to hold a longer line). Writing goes through the atomic file writer: the target
// is replaced by dxf_close() only when everything was written; dxf_abandon() drops it.
//
// Text: the writer's strings are in the ANSI code page 1252 (the code page its header
// declares), characters outside it as \U+XXXX escapes. The reader hands out UTF-8: it
// decodes \U+XXXX escapes, and bytes of code page 1252 in drawings before R2007 that declare
// it (or no code page at all; then only where the bytes are not UTF-8 already).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "geometry/dml.h"
#include "platform/atomic_file.h"

struct DXF_ENTITY;

// --- open modes -------------------------------------------------------------------------
constexpr int DXF_MODE_ASCII = 1;
constexpr int DXF_MODE_BINARY = 2;
constexpr int DXF_MODE_READ = 4;
constexpr int DXF_MODE_WRITE = 8;

// --- error bits ---------------------------------------------------------------------------
constexpr int DXF_ERR_UNKNOWN_TYPE = 1;   // entity type without a template (skipped)
constexpr int DXF_ERR_UNKNOWN_TABLE = 2;  // table entry of an unknown table
constexpr int DXF_ERR_MEMORY = 4;
constexpr int DXF_ERR_READ = 8;           // malformed or truncated input; see dxf_error_message
constexpr int DXF_ERR_WRITE = 16;         // a write, the close or the rename failed

// --- state bits ---------------------------------------------------------------------------
constexpr int DXF_ST_HEADER = 0x1;
constexpr int DXF_ST_TABLES = 0x2;
constexpr int DXF_ST_BLOCKS = 0x4;
constexpr int DXF_ST_ENTITIES = 0x8;
constexpr int DXF_ST_HEADER_END = 0x10;
constexpr int DXF_ST_TABLES_END = 0x20;
constexpr int DXF_ST_BLOCKS_END = 0x40;
constexpr int DXF_ST_ENTITIES_END = 0x80;
constexpr int DXF_ST_OPEN = 0x100;         // a table or block is open
constexpr int DXF_ST_HANDLES = 0x200;      // handles (group 5) are written
constexpr int DXF_ST_VERTEX_ONE = 0x400;   // VERTEX records returned one by one
constexpr int DXF_ST_ATTRIB_ONE = 0x800;   // ATTRIB records returned one by one
constexpr int DXF_ST_SEQUENCE = 0x1000;    // inside a VERTEX or ATTRIB sequence
constexpr int DXF_ST_IN_BLOCK = 0x2000;    // reading a block's entities (up to its ENDBLK)

constexpr int DXF_END = -1001;  // group reader: end of data or read failure

// The longest lines the reader takes: a group code line, and a value line (or binary
// string) of the longest string the format allows, 2049 characters, each up to 7 bytes as a
// \U+XXXX escape. A longer line is refused at once as a read error with its line number.
constexpr size_t DXF_MAX_CODE_LINE = 512;
constexpr size_t DXF_MAX_VALUE_LINE = 16384;

constexpr int DXF_SENTINEL_SIZE = 22;
extern const char g_dxf_sentinel[DXF_SENTINEL_SIZE];

struct DXF_BLOCK_POS {
  std::string name;  // as decoded; found without regard to case
  int64_t pos;  // just after the block's "BLOCK" line
};

struct DXF_FILE {
  int mode = 0;        // DXF_MODE_READ or DXF_MODE_WRITE, plus ASCII or BINARY
  int precision = 6;   // most decimals of reals written in ASCII
  int version = 11;
  int errors = 0;      // DXF_ERR_* bits
  // TABLES, BLOCKS, ENTITIES once found (-2: not in the file, or not before a later one of
  // them); the sections before section_scan are known.
  int64_t section_pos[3] = {-1, -1, -1};
  size_t section_scan = 0;
  std::vector<DXF_BLOCK_POS> blocks;      // block index, in file order
  std::unordered_map<std::string, size_t> block_keys;  // dxf_name_key -> index in blocks
  bool blocks_indexed = false;
  // Blocks whose names differ from an earlier block's only in case (that one is used).
  std::vector<std::pair<std::string, std::string>> block_clashes;  // earlier, later
  std::vector<int64_t> skipped;           // positions of entities of unknown type
  std::map<std::string, int> skipped_types;  // unknown entity type name -> count
  int state = 0;                          // DXF_ST_* bits
  std::string last_layer;
  DML_LIST* apps = nullptr;               // registered extended-data applications (none)

  // reading
  int fd = -1;                  // the file when opened by path; -1 for bytes in memory
  std::vector<uint8_t> window;  // bytes of the file from win_pos, when opened by path
  const uint8_t* data = nullptr;  // bytes of positions win_pos .. win_pos + win_len - 1
  size_t win_pos = 0, win_len = 0;
  size_t size = 0;              // of the whole data
  size_t pos = 0;
  size_t data_start = 0;        // after the sentinel or a byte-order mark
  bool two_byte_codes = false;  // binary files from R13 on
  bool bad = false;             // a group could not be read; every further read fails
  bool no_eof = false;          // the data do not end with 0 EOF
  int code = 0;                 // code of the group being read
  size_t group_start = 0;       // position of that group's code
  std::string scratch;          // binary 1004 chunks as hex
  std::vector<DXF_ENTITY*> pending;  // LWPOLYLINE vertices still to hand out one by one
  std::string error_text;       // first read or write error, with its line or offset
  // From the HEADER section, read when the file is opened ("" / -1 when not there).
  std::string acadver;          // $ACADVER, e.g. "AC1009"
  std::string codepage;         // $DWGCODEPAGE, e.g. "ANSI_1252"
  int insunits = -1;            // $INSUNITS
  int text_coding = 0;          // DXF_TEXT_*: how string values are decoded

  // writing
  platform::AtomicFile out;
  std::string path;
  int64_t written = 0;          // bytes written so far
};

enum : int {
  DXF_TEXT_GUESS = 0,    // UTF-8 where the bytes are UTF-8, else code page 1252
  DXF_TEXT_UTF8 = 1,     // R2007 and later
  DXF_TEXT_CP1252 = 2,
  DXF_TEXT_BYTES = 3,    // another code page: bytes as they are
};

// --- open and close -----------------------------------------------------------------------
// Writing: null when the target cannot be replaced, *error (when given) saying why.
DXF_FILE* dxf_open(const char* path, int mode, std::string* error = nullptr);
// Reading from memory; the bytes must outlive the handle.
DXF_FILE* dxf_open_memory(const void* data, size_t size);
int dxf_close(DXF_FILE* file);
// Closes a file without completing it: a file being written leaves its target as it was.
void dxf_abandon(DXF_FILE* file);

// --- errors -------------------------------------------------------------------------------
int dxf_set_error(DXF_FILE* file, int bits);
// Records the first malformed-input error at the current group ("line N: ..." in ASCII,
// "offset N: ..." in binary) and sets DXF_ERR_READ.
void dxf_read_error(DXF_FILE* file, size_t at, const char* what);
const char* dxf_error_message(const DXF_FILE* file);  // "" when none
int dxf_version(const DXF_FILE* file);

// --- positions ----------------------------------------------------------------------------
int dxf_tell(const DXF_FILE* file);
constexpr int DXF_SEEK_ENTITIES = 0;  // with a name: that block
constexpr int DXF_SEEK_BLOCKS = 1;
constexpr int DXF_SEEK_TABLE = 2;
constexpr int DXF_SEEK_POS = 3;
// Block names are compared without regard to (ASCII) case. The sections are looked for in
// the order of the format (TABLES, BLOCKS, ENTITIES): one that does not come before a later
// of them is taken as missing.
int dxf_seek(DXF_FILE* file, const char* name, int kind, int pos = 0);
// Block names compared as DXF compares them: without regard to ASCII case.
bool dxf_same_name(std::string_view a, std::string_view b);
// The key a name is found by (upper case).
std::string dxf_name_key(std::string_view name);
// Sets the file back before the group whose code was read last.
void dxf_unread_group(DXF_FILE* file);

// --- group readers ------------------------------------------------------------------------
int dxf_read_code(DXF_FILE* file);
// A group code line in the usual form (blanks, then up to four digits) as its code; -1 for
// any other line.
int dxf_usual_code(std::string_view line);
// The value of the group just read. A string is valid until the next read.
int dxf_read_line(DXF_FILE* file, std::string_view* out);
int dxf_read_real(DXF_FILE* file, double* out);
int dxf_read_int(DXF_FILE* file, int32_t* out);
// The next group of an ASCII file whose code is in the usual form (dxf_usual_code), for
// readers that set the position back on anything unusual: the code, with its value line
// (without its line end) in *value; -1 for a code in another form, at the end of the data
// or for a binary file. No error is recorded.
int dxf_read_raw_group(DXF_FILE* file, std::string_view* value);
// A value line as dxf_read_real and dxf_read_int take it: blanks around it and a leading
// '+' allowed, the rest converted whole; a real must be finite. False (out unchanged)
// where they would refuse it.
bool dxf_parse_number(std::string_view s, double* out);
bool dxf_parse_number(std::string_view s, int32_t* out);
// By the code's kind: std::string*, double* or int32_t*; a null out skips the value.
int dxf_read_value(DXF_FILE* file, int code, void* out);
int dxf_find_group(DXF_FILE* file, int code, const char* text, int* out_pos);
// A string value as UTF-8 by the file's text coding (\U+XXXX escapes decoded).
void dxf_decode_text(const DXF_FILE* file, std::string_view raw, std::string* out);
int dxf_find_pair(DXF_FILE* file, int code1, const char* text1, int code2, const char* text2);

// Value kind of a group code in records: 1 string, 2 real, 3 integer, 0 none.
constexpr int DXF_KIND_NONE = 0;
constexpr int DXF_KIND_STRING = 1;
constexpr int DXF_KIND_REAL = 2;
constexpr int DXF_KIND_INT = 3;
int dxf_code_kind(int code);

// --- group writers --------------------------------------------------------------------------
int dxf_write_code(DXF_FILE* file, int code);
int dxf_write_int_group(DXF_FILE* file, int code, int value);
int dxf_write_real_group(DXF_FILE* file, int code, double value);
int dxf_write_string_group(DXF_FILE* file, int code, const char* value);
int dxf_write_string_group(DXF_FILE* file, int code, std::string_view value);
// The text as written: UTF-8 to code page 1252, other characters as \U+XXXX.
std::string dxf_encode_text(std::string_view utf8);
// ASCII text of a real as the writer formats it (without the line end).
std::string dxf_format_real(int code, double value, int precision);

// --- sections (writing) ---------------------------------------------------------------------
// Each returns 1, or 0 when refused by the section state or when writing fails. A begin
// writes the earlier sections (empty) as needed and is refused once a later one was begun.
int dxf_begin_header(DXF_FILE* file);
int dxf_end_header(DXF_FILE* file);
// The variables a reader of this layout expects: $ACADVER (AC1009) and $DWGCODEPAGE
// (ANSI_1252); the HEADER section is begun as needed.
int dxf_write_header_vars(DXF_FILE* file);
int dxf_begin_tables(DXF_FILE* file);
int dxf_end_tables(DXF_FILE* file);
int dxf_begin_blocks(DXF_FILE* file);
int dxf_end_block(DXF_FILE* file);
int dxf_end_blocks(DXF_FILE* file);
int dxf_begin_entities(DXF_FILE* file);
int dxf_end_entities(DXF_FILE* file);
// 0 SEQEND and 8 with the last layer; ends the pending sequence.
int dxf_write_seqend(DXF_FILE* file);
