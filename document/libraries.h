// Tool and material library files: INI files with a [General] section naming their units,
// one [Tool_<number>] section per tool or one [Material_<slot>] section per material.
//
// Readers and writers take the section and key names from a LIB_STRINGS (null: the
// program's own texts). Each reader has an in-memory form over the file's bytes. Writers
// replace the whole file, through the atomic writer, with the table's entries followed by
// the file's sections that are not the library's own (General, and the numbered sections
// the reader takes its entries from).
//
// Sections: names, results, tool library, material library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "machining/tp_data.h"

// --- names ----------------------------------------------------------------------------------
struct LIB_STRINGS {
  const char* general;          // "General"
  const char* units;            // "Units"
  const char* inches;           // "Inches"
  const char* millimeters;      // "Millimeters"
  const char* tool_prefix;      // "Tool_"
  const char* diam;             // "Diam"
  const char* tool_material;    // "Material"
  const char* disc;             // "Disc"
  const char* teeth;            // "Teeth"
  const char* offset;           // "Offset"
  const char* material_prefix;  // "Material_"
  const char* material_name;    // "Material"
  const char* advance;          // "AdvancePerTooth"
  const char* carbide;          // "Carbide"
  const char* hss;              // "HighSpeedSteel"
};

const LIB_STRINGS* lib_strings_default();

// --- results ----------------------------------------------------------------------------------
enum LibResult : int {
  LIB_OK = 0,
  LIB_UNREADABLE = 1,  // read: the file cannot be read; write: it cannot be written
  LIB_UNITS = 2,       // read: the file's units are not those asked for
};

constexpr size_t kLibUnitsSize = 80;  // Units, Diam: up to 79 characters

// The message for a library result; null for LIB_OK.
const char* lib_result_text(int result);

// The units rule: millimetres when the value begins with "mill" in any letter case.
int lib_units_metric(const char* units);

// --- tool library -------------------------------------------------------------------------------
// Reads the tools of the file into table[0..capacity-1]: every section "Tool_<n>" (n a plain
// decimal number 0..32767) with a Diam that is a number, in ascending n, fills the next slot
// (tool number n); slots from *count on get an empty description. Material, Teeth and
// Offset that are missing or not decimal numbers (or do not fit a short) read as 2, 2 and 0. The
// description keeps up to TOOL_DESC_LEN - 1 characters. metric: 0 inch, 1 millimetres.
// LIB_UNREADABLE and LIB_UNITS leave the table and *count untouched.
// A Diam that is not a positive finite number leaves the tool out (it would be a tool radius
// of no size or the wrong sign), and *notice (when given) names it, one line per tool; a
// Material other than 1 or 2 reads as 2. *past_capacity (when given) gets the numbers, in
// ascending order, of the tools the reader would take next but has no slot for; the writer
// keeps their sections when it is handed them.
int toollib_read(TOOL_REC* table, int capacity, const LIB_STRINGS* res, const char* path, int metric,
                 int* count, std::string* notice = nullptr, std::vector<short>* past_capacity = nullptr);
int toollib_read_mem(TOOL_REC* table, int capacity, const LIB_STRINGS* res, const char* text, size_t size,
                     int metric, int* count, std::string* notice = nullptr,
                     std::vector<short>* past_capacity = nullptr);
// The file text for entries 0..count-1; entries with an empty description or a negative
// tool number (empty slots) are left out.
std::string toollib_text(const TOOL_REC* table, int count, const LIB_STRINGS* res, int metric);
// LIB_OK, or LIB_UNREADABLE when the file cannot be replaced (it is then unchanged; *error,
// when given, says why). The sections the reader takes its tools from are replaced by the
// table's; the ones it leaves out (a diameter that is not a positive number, a number it
// does not read), reads as an empty slot (no description) or had no slot for (the tool
// numbers in *kept, the read's past_capacity) stay as they are, unless the table writes a
// section of the same name.
int toollib_write(const TOOL_REC* table, int count, const LIB_STRINGS* res, const char* path, int metric,
                  std::string* error = nullptr, const std::vector<short>* kept = nullptr);

// --- material library ---------------------------------------------------------------------------
// Reads sections "Material_0" .. "Material_<capacity-1>": one whose AdvancePerTooth is
// missing, empty or not a number is skipped; the others fill slots without gaps with the
// name (up to MATERIAL_NAME_LEN - 1 characters), the advance and the two speeds (0 when
// missing or not numbers). Results and untouched cases as for tools.
int matlib_read(MATERIAL_REC* table, int capacity, const LIB_STRINGS* res, const char* path, int metric,
                int* count);
int matlib_read_mem(MATERIAL_REC* table, int capacity, const LIB_STRINGS* res, const char* text, size_t size,
                    int metric, int* count);
std::string matlib_text(const MATERIAL_REC* table, int count, const LIB_STRINGS* res, int metric);
int matlib_write(const MATERIAL_REC* table, int count, const LIB_STRINGS* res, const char* path, int metric,
                 std::string* error = nullptr);
