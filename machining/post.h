// Post-processor files: the machine description that drives NC output.
//
// A PST file is plain text read line by line and identified by line order: the machine
// head (name, version, feed and speed limits), numbering and format settings, then
// template blocks of G-code lines with '@' placeholders. pst_read_machine() reads only the
// head into a MACHINE_REC; post_read_file() reads the whole file into a POST_DEF for one
// NC output run. Both have in-memory entry points. Numbers are read in the "C" locale.
//
// The same module expands template blocks for the NC writer: POST_STATE is the run state
// that placeholders, header lines and line numbers read, and post_emit_block() appends
// the expanded lines to the state's output buffer.
//
// Sections: records, readers, definition lifetime, helpers, run state, block output.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "geometry/dml.h"
#include "machining/tp_data.h"
#include "machining/tp_entity.h"

struct POST_STATE;

// One entity handler of the NC writer: run state and the entity's payload. Returns 1 when
// the entity was handled, 0 when it makes the run fail.
using POST_HANDLER = int (*)(POST_STATE* state, const void* payload);

constexpr int POST_MOTION_SLOTS = 16;    // entity codes 0..15
constexpr int POST_COMMAND_BASE = 100;   // entity codes 100..127
constexpr int POST_COMMAND_SLOTS = 28;

// Block indexes of POST_DEF::blocks, in the record's order.
enum PostBlock : int {
  PB_START = 0,
  PB_PLUNGE,
  PB_RETRACT,
  PB_TOOL_CHANGE,
  PB_END,
  PB_FACE,
  PB_CONTOUR,
  PB_POCKET,  // also written for Swept
  PB_DRILL,
  PB_SURFREV,
  PB_RULED,
  PB_EIGHTH,  // kept, never written
  PB_ENGRAVE,
  PB_COUNT
};

// A post-processor file held in memory (one per output run).
struct POST_DEF {
  DML_LIST* blocks[PB_COUNT];  // each a list of owned char* template lines
  char* machine_name;          // owned; everything after the first colon of line 1
  double version;              // v as written
  double feed_factor;
  double min_rpm;
  double max_rpm;
  double plunge_divisor;  // not used by the output
  int arc_incremental;    // I, J, K relative to the arc's start point
  int first_line;         // first line number
  int line_increment;     // 0: no line numbers
  double reserved;        // line 12, kept and not used
  double resolution;      // of coordinates
  char* eob;              // owned end-of-block text
  int blank_after_words;
  int pre105_flag;    // 1 below version 1.05, unused
  char* pre105_text;  // owned, empty, unused
  int mode;           // 2 after post_def_init, unused
  int decimals;       // of coordinates, from the resolution
  int error_line;     // line (1-based) of the malformed value that refused the file, or 0
  int missing_block;  // the first block the file ends before (-4 from the reader) or the
                      // block not closed (-5), or -1
  // Optional words block after the last required block: the letter of the dwell's seconds
  // (G4 F<s> by default) and the accessory port words, [port][on] (M09, M08, M11, M10 by
  // default). Null words and a 0 letter mean the defaults.
  char dwell_letter;
  char* port_words[2][2];  // owned
  POST_HANDLER motion[POST_MOTION_SLOTS];
  POST_HANDLER command[POST_COMMAND_SLOTS];
};

// --- readers -------------------------------------------------------------------------------

// The longest line a post-processor file may hold (a template line is one NC block).
constexpr size_t kPostMaxLine = 512;

// Reads the head of "<folder>/<file>" into *mach. Returns -1 when the file cannot be
// opened, -2 when the version is below 1.00 (name and version written), -3 when a value
// line of the head is malformed (no colon, no number, or the file ends) or a line of the
// file is longer than kPostMaxLine, 0 otherwise,
// including when the first line holds no colon (then nothing is written).
int pst_read_machine(const char* folder, const char* file, MACHINE_REC* mach);
int pst_read_machine_mem(const char* data, size_t size, MACHINE_REC* mach);

// Reads a whole post-processor file into def, which must be cleared with post_def_init.
// Returns 1 on success; 0 when the file cannot be opened; -1 when the first line holds no
// colon; -2 when the version is below 1.00; -3 when a value line is malformed (no colon,
// no number, an unclosed quote, a resolution not above 0, a value out of range, or the file
// ends before it) with def->error_line naming it; -4 when the file ends before a block its
// version requires, with def->missing_block naming the first one missing; -5 when a block
// is not closed before a line that opens the next (its last character, blanks aside, is
// '{'), with def->missing_block naming the unclosed block and def->error_line that line;
// -6 when a line is longer than kPostMaxLine bytes (def->error_line names the first).
// On failure def holds what was read so far and must still be freed. A leading UTF-8
// byte-order mark is skipped.
//
// After the last required block an optional words block may follow (blank lines before it
// are skipped): an opening line, then five quoted value lines in this order: the dwell
// letter (one letter, e.g. "P"), port 0 on, port 0 off, port 1 on, port 1 off (non-empty
// words such as "M08" or "M64 P0"), then the closing '}' line. Anything else there is -3.
int post_read_file(const char* path, POST_DEF* def);
int post_read_mem(const char* data, size_t size, POST_DEF* def);

// The name of a block index as the file's line order gives it ("Plunge", "Program end").
const char* post_block_name(int block);

// A message for a reader's result (empty for 1), naming the line or block at fault.
std::string post_read_error(int rc, const POST_DEF* def);

// The word written for an accessory port (0 or 1) turned on or off, and the dwell letter:
// the definition's, else the defaults.
const char* post_port_word(const POST_DEF* def, int port, int on);
char post_dwell_letter(const POST_DEF* def);

// --- definition lifetime ---------------------------------------------------------------------

void post_def_init(POST_DEF* def);
void post_def_free(POST_DEF* def);  // frees blocks, lines and texts, then clears again

// --- helpers -----------------------------------------------------------------------------------

// Version gate: ((int)(v * 1000) + 5) / 10, so 1.00 gives 100 and 1.1 gives 110.
// Versions beyond +-1e6 give +-100000000 rather than overflowing.
int post_version_gate(double v);

// Decimals of coordinates: (int)(g_geo_tol - log10(resolution)), clamped to 1..8.
int post_decimals(double resolution);

// Number of template lines of a block and line i of it (null when out of range).
int post_block_count(const POST_DEF* def, int block);

// The unit system the definition's blocks select with a G20 or G21 word outside comments:
// POST_UNITS_INCH, POST_UNITS_MM, or POST_UNITS_NONE when they name neither (or both).
enum PostUnits : int { POST_UNITS_NONE = 0, POST_UNITS_INCH = 1, POST_UNITS_MM = 2 };
int post_units(const POST_DEF* def);
const char* post_block_line(const POST_DEF* def, int block, int i);

// --- run state -------------------------------------------------------------------------------

// A coordinate as last written: the value scaled to the definition's decimals, or unknown
// (nothing written since the last reset), so that any first value is written.
struct POST_AXIS {
  long long scaled;
  int known;
};

// Modal memory of the words written: reset at the start of a run and at every operation
// start. g and m are -1 when unknown; f and s are negative when unknown.
struct POST_MODAL {
  int g;
  int m;
  POST_AXIS axis[3];  // X, Y, Z
  double f;
  double s;
};

// A used tool in order of first use; rec is null when its number is not in the tool table.
struct POST_USED_TOOL {
  int number;
  const TOOL_REC* rec;
};

// One NC output run. The current position is unknown on each axis until a motion sets it.
struct POST_STATE {
  const POST_DEF* def;
  PT3 pos;
  int pos_known[3];
  int tool;  // current tool number
  const TOOL_REC* tools;
  int tool_count;
  const MATERIAL_REC* material;  // null: none
  const StockDim* stock;         // null: none
  int metric;
  int port[2];
  int op_type;
  const char* op_name;  // of the tool path being written
  long long line;       // next line number
  int line_increment;   // 0: no line numbers
  double f;             // current F; negative: unset
  double feed;          // cutting feed
  double plunge_feed;
  double s;  // spindle speed; negative: unset
  double dwell;
  int arc_incremental;
  int arc_plane;  // 0 XY, 1 XZ, 2 YZ
  int spindle;    // 0 off, 1 clockwise, 2 counter-clockwise
  int decimals;
  POST_MODAL modal;
  std::vector<POST_USED_TOOL> used_tools;
  std::string out;  // generated text not yet flushed
  void* run;        // the NC writer's own data for the run
  // The first placeholder letter that had no value to write (@N or @O of a tool not in the
  // table, @X, @Y or @Z of an unknown position), 0 when none: the program is not usable.
  char empty_placeholder;
};

// Prepares a state for a run with def: position unknown, tool 1, feeds and speed unset,
// ports and spindle off, plane XY, the definition's numbering, arc mode and decimals, modal
// memory reset, no empty placeholder. Tables, material, stock, metric flag and used tools are left as they are.
void post_state_reset(POST_STATE* st, const POST_DEF* def);

// Forgets every modal word: G and M -1, X, Y, Z unknown, F and S unset.
void gc_reset_modal(POST_STATE* st);

// The tool table entry of a tool number, or null.
const TOOL_REC* post_find_tool(const POST_STATE* st, int number);

// --- number formatting ("C" locale) ---------------------------------------------------------

// Writes v with exactly `decimals` decimals into buf (at least 352 bytes); returns the
// length. When scaled is given, it receives the printed value times 10^decimals, read
// back from the digits.
int post_fmt_fixed(double v, int decimals, char* buf, long long* scaled);

// |v| * 10^decimals rounded, when that is certainly the correctly rounded decimal (1): the
// product is below 1e12 (error under 2^-13) and not within 1e-3 of a tie; 0 otherwise.
inline int post_fast_scaled(double v, int decimals, unsigned long long* n) {
  constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (decimals < 0 || decimals > 8) return 0;
  const double a = std::fabs(v * kPow10[decimals]);
  if (!(a < 1e12)) return 0;
  const unsigned long long whole = static_cast<unsigned long long>(a);  // floor: 0 <= a < 1e12
  const double frac = a - static_cast<double>(whole);
  if (std::fabs(frac - 0.5) <= 1e-3) return 0;
  *n = whole + (frac > 0.5 ? 1 : 0);
  return 1;
}

// The value post_fmt_fixed would read back, when it can be had without formatting (1);
// 0 when the value must be formatted to know it.
inline int post_scaled_value(double v, int decimals, long long* scaled) {
  unsigned long long n = 0;
  if (!post_fast_scaled(v, decimals, &n)) return 0;
  *scaled = std::signbit(v) ? -static_cast<long long>(n) : static_cast<long long>(n);
  return 1;
}

// Drops trailing blanks and zeros, then a trailing point, but only after a decimal point:
// 1.5000 gives 1.5, 2.0000 gives 2, -0.0000 gives -0, 10 stays 10. Returns the new length.
int gc_trim_zeros(char* buf, int len);

// --- block output -----------------------------------------------------------------------------

// Appends the line-number word (nothing when the increment is 0 or less) and advances the
// counter.
void gc_word_n(POST_STATE* st);

// Expands the placeholders of one template line into *out (cleared first). Returns the
// offset in *out of the first @H kept from the template, or -1. A placeholder without a
// value writes nothing and sets st->empty_placeholder.
int post_expand_line(POST_STATE* st, const char* line, std::string* out);

// Writes the header lines for one template line holding @H.
void post_write_header(POST_STATE* st, const char* line);

// Writes every template line of a block to st->out. G17-G19 words outside comments in a
// written line set st->arc_plane, M03-M05 st->spindle, and a port word that is one M code
// (M08, M09, M10, M11 by default) st->port.
void post_emit_block(POST_STATE* st, int block);
