// A readable dump of a session file, walked from the layout tables on its own (not through
// the reader): one line per field with its offset, for reviewing the golden file, and the
// places of every count and length field with its limit, for the damage tests.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace sessdump {

// A count or length field: where it is and the largest value its reader takes.
struct CountField {
  // Counted from the start of the file and pointing at the int16 itself, so a test can overwrite
  // those two bytes in place.
  size_t offset;
  // For a record of fixed size this is the exact length; for counts and strings it is an upper
  // bound, which the walk records but does not enforce.
  int limit;
  std::string name;
};

// What one walk yields: the text for people, and the lists that let tests find a place in the
// bytes by name.
struct Dump {
  std::string text;
  std::vector<CountField> fields;
  std::vector<std::pair<std::string, size_t>> places;  // every line's name and offset
  // Table fields are named here without the leading blanks they have in places, and a triple gives
  // three entries ending in x, y and z.
  std::vector<std::pair<std::string, size_t>> doubles;  // every double's name and offset
  bool complete = false;  // the walk reached the end of the file exactly
};

// One field of a packed record: offset, kind and name. Kinds: 's' int16, 'l' int32,
// 'd' double, 'p' three doubles, 't' text of n bytes, 'z' n reserved bytes.
struct Field {
  // Relative to the first byte of the record's contents, after any length word.
  int offset;
  char kind;
  const char* name;
  // Used by the kinds 't' and 'z' only; the other kinds have a fixed width.
  int n = 0;
};

// Eleven int16 make 22 bytes. The same table is laid over the start of each view's blob, which is
// why kView begins at 22.
inline const std::vector<Field> kPlacement = {
    {0, 's', "length"}, {2, 's', "flags"},    {4, 's', "show"},    {6, 's', "min x"},
    {8, 's', "min y"},  {10, 's', "max x"},   {12, 's', "max y"},  {14, 's', "left"},
    {16, 's', "top"},   {18, 's', "right"},   {20, 's', "bottom"}};
// The last double starts at 76 and ends the record at 84, the size passed to record(). In each
// table here, last offset plus width must give the size its caller names.
inline const std::vector<Field> kMaterial = {
    {0, 't', "name", 60}, {60, 'd', "advance"}, {68, 'd', "carbide"}, {76, 'd', "hss"}};
// Fields are packed without alignment gaps: the diameter is a double at offset 4, so a C++ struct
// with default alignment would not match.
inline const std::vector<Field> kTool = {{0, 's', "number"}, {2, 's', "offset"},       {4, 'd', "diameter"},
                                         {12, 's', "teeth"}, {14, 's', "tool material"}, {16, 't', "description", 60}};
inline const std::vector<Field> kCenterline = {{0, 'p', "point"}, {24, 's', "axis"}, {26, 's', "valid"}};
inline const std::vector<Field> kMachine = {{0, 't', "name", 128},      {128, 'd', "pst version"},
                                            {136, 'd', "feed factor"},  {144, 'd', "min rpm"},
                                            {152, 'd', "max rpm"},      {160, 'd', "plunge divisor"},
                                            {168, 's', "flags"}};
inline const std::vector<Field> kStock = {{0, 'p', "origin"}, {24, 'p', "size"}};
inline const std::vector<Field> kPoint = {{0, 'p', "point"}, {24, 'd', "size"}};
inline const std::vector<Field> kLayer = {
    {0, 't', "name", 80}, {80, 's', "colour"}, {82, 's', "index"}, {84, 's', "visible"}, {86, 's', "count"}};
// 292 bytes, the last ten reserved. The table serves both the document's current parameters, which
// follow a length word, and those of a stored tool path, which do not.
inline const std::vector<Field> kTpData = {
    {0, 't', "Name", 40},          {40, 's', "tp_type"},        {42, 's', "tp_flavor"},
    {44, 's', "tool_id"},          {46, 'd', "tool_rad"},       {54, 'd', "linear_rate"},
    {62, 'd', "plunge_rate"},      {70, 'd', "speed"},          {78, 's', "acc_port1"},
    {80, 's', "acc_port2"},        {82, 'd', "rapid_depth"},    {90, 'd', "initial_depth"},
    {98, 'd', "final_depth"},      {106, 'd', "xy_stepsize"},   {114, 'd', "z_stepsize"},
    {122, 's', "xy_finish"},       {124, 's', "z_finish"},      {126, 'd', "xy_finish_amt"},
    {134, 'd', "z_finish_amt"},    {142, 'd', "spare 20"},      {150, 'd', "spare 21"},
    {158, 'd', "spare 22"},        {166, 's', "spare 23"},      {168, 's', "spare 24"},
    {170, 'd', "spare 25"},        {178, 's', "spare 26"},      {180, 's', "spare 27"},
    {182, 'l', "spare 28"},        {186, 's', "zigzag"},        {188, 's', "rough"},
    {190, 'd', "pocket_angle"},    {198, 'd', "swept_depth"},   {206, 'z', "reserved", 2},
    {208, 'd', "side_point x"},    {216, 'd', "side_point y"},  {224, 'd', "multi_pass_total"},
    {232, 's', "multi_pass"},      {234, 'p', "centerline"},    {258, 's', "centerline axis"},
    {260, 's', "centerline valid"}, {262, 's', "surface_side"}, {264, 'd', "facing_depth"},
    {272, 's', "drill_cycle"},     {274, 'd', "dwell"},         {282, 'z', "reserved", 10}};
// 118 bytes. The type comes first in lines and arcs alike, so curve() can look at it before
// choosing a table.
inline const std::vector<Field> kLine = {
    {0, 's', "type"},      {2, 'p', "p0"},      {26, 'p', "p1"},        {50, 'p', "box min"},
    {74, 'p', "box max"},  {98, 'd', "start t"}, {106, 's', "start piece"}, {108, 'd', "end t"},
    {116, 's', "end piece"}};
inline const std::vector<Field> kArc = {
    {0, 's', "type"},       {2, 'p', "p0"},        {26, 'p', "bulge"},       {50, 'p', "p1"},
    {74, 's', "point circle"}, {76, 'p', "box min"}, {100, 'p', "box max"},   {124, 'd', "start t"},
    {132, 's', "start piece"}, {134, 'd', "end t"},  {142, 's', "end piece"}};
// 62 bytes that stand before the 144-byte curve in an arc motion, which gives the 206 tested in
// motion().
inline const std::vector<Field> kArcHead = {
    {0, 'p', "centre"}, {24, 'p', "end"}, {48, 'd', "radius"}, {56, 's', "arc number"}, {58, 'z', "reserved", 4}};
inline const std::vector<Field> kStart = {
    {0, 'p', "position"},       {24, 's', "tool"},    {26, 'd', "feed"},    {34, 'd', "plunge feed"},
    {42, 'd', "allowance"},     {50, 'd', "rpm"},     {58, 's', "spindle"}, {60, 's', "port 0"},
    {62, 's', "port 1"}};
// Covers bytes 22 to 499 of the 500-byte view blob; the first 22 are the frame placement.
inline const std::vector<Field> kView = {
    {22, 'd', "reserved"},         {30, 'd', "reserved"},        {38, 'd', "reserved"},
    {46, 'd', "base width"},       {54, 'd', "base height"},     {62, 's', "first fit pending"},
    {64, 'd', "camera reserved"},  {72, 'd', "camera reserved"}, {80, 'd', "camera reserved"},
    {88, 'd', "azimuth"},          {96, 'd', "elevation"},       {104, 'd', "camera reserved"},
    {112, 'p', "w2w row 0"},       {136, 'd', "w2w row 0 t"},    {144, 'p', "w2w row 1"},
    {168, 'd', "w2w row 1 t"},     {176, 'p', "inverse row 0"},  {200, 'p', "inverse row 1"},
    {224, 'p', "inverse row 2"},   {248, 'd', "pixel size"},     {256, 'p', "centre"},
    {280, 'p', "half width"},      {304, 'p', "half height"},    {328, 'd', "viewport xmin"},
    {336, 'd', "viewport ymin"},   {344, 'd', "viewport xmax"},  {352, 'd', "viewport ymax"},
    {360, 'z', "not stored", 34},  {394, 'p', "reserved"},       {418, 'd', "reserved"},
    {426, 'd', "zoom"},            {434, 'd', "zoom step"},      {442, 's', "pan step"},
    {444, 's', "rotate step"},     {446, 's', "refit pending"},  {448, 's', "grid"},
    {450, 's', "reserved"},        {452, 's', "selected only"},  {454, 'z', "reserved", 12},
    {466, 's', "display mask"},    {468, 'z', "reserved", 20},   {488, 'l', "reserved"},
    {492, 'l', "background"},      {496, 'l', "reserved"}};

// Walks the bytes once from front to back with a cursor and a failure flag. The readers check for
// enough bytes, add a line and move the cursor. After a failure the flag stays down, so they
// return 0 or an empty text and the loops end, leaving a dump of what came before. Table fields
// are read at fixed offsets from a base and do not move the cursor themselves.
class Walker {
 public:
  explicit Walker(const std::string& bytes) : b_(bytes) {}

  // The order of the calls is the order of the file: header, window placement, document record,
  // entities, views. Nothing in the bytes lets a part be found without walking those before it.
  Dump run() {
    mark("HEADER");
    str("header");
    section("main window placement");
    record("placement", 22, kPlacement);
    doc_record();
    section("DATABASE");
    mark("DATABASE");
    // 32767 is the largest int16, so this count is limited by its width alone. A negative count
    // runs the loop no times.
    const int n = count("entities", 32767);
    for (int i = 0; i < n && ok_; ++i) entity(i);
    section("VIEWS");
    mark("VIEWS");
    const int v = count("views", 10);
    for (int i = 0; i < v && ok_; ++i) {
      const size_t at = at_;
      blob_length("view " + std::to_string(i), 500);
      fields(at + 2, "view " + std::to_string(i) + " frame", kPlacement);
      fields(at + 2, "view " + std::to_string(i), kView);
      at_ = at + 2 + 500;
    }
    // Bytes left over after the last view make the dump incomplete just as a failure on the way
    // does.
    d_.complete = ok_ && at_ == b_.size();
    if (!d_.complete) d_.text += "!! the walk stopped at byte " + std::to_string(at_) + "\n";
    return d_;
  }

 private:
  // Tells whether n more bytes follow the cursor, without moving it. Because ok_ is tested first,
  // one failure makes every later call fail too, even for a smaller n.
  bool have(size_t n) {
    if (ok_ && at_ + n <= b_.size()) return true;
    ok_ = false;
    return false;
  }
  // Low byte first. Going through unsigned char keeps a byte of 128 or more from spreading its
  // sign into the high byte: 2C 01 gives 300, and FF FF becomes -1 in the last cast.
  int raw16(size_t at) const {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(b_[at]) |
                                                      (static_cast<unsigned char>(b_[at + 1]) << 8)));
  }
  // Assembled in an unsigned value, so shifting the top byte by 24 cannot overflow a signed int.
  int32_t raw32(size_t at) const {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(b_[at + i])) << (8 * i);
    return static_cast<int32_t>(u);
  }
  // The eight bytes are put together as an integer, low byte first, and then copied bit for bit,
  // so the host's byte order does not matter.
  double rawd(size_t at) const {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(static_cast<unsigned char>(b_[at + i])) << (8 * i);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  // to_chars gives the shortest text that reads back as the same double and ignores the locale, so
  // dumps compare equal between machines. It writes no terminator, hence the length from r.ptr.
  static std::string num(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  }
  // Right-aligns the offset in 7 columns and pads the name to 34, so offset 118 gets four blanks
  // in front. A name of 34 characters or more still gets one blank before its value.
  void line(size_t at, const std::string& name, const std::string& value) {
    d_.places.emplace_back(name, at);
    std::string off = std::to_string(at);
    d_.text += std::string(off.size() < 7 ? 7 - off.size() : 0, ' ') + off + "  " + name;
    if (!value.empty()) d_.text += std::string(name.size() < 34 ? 34 - name.size() : 1, ' ') + value;
    d_.text += "\n";
  }
  // A heading in the text only; it reads nothing, unlike mark().
  void section(const std::string& name) { d_.text += "-- " + name + "\n"; }

  // Returns 0 when the bytes run out, so a count read through it ends its loop at once.
  int i16(const std::string& name) {
    if (!have(2)) return 0;
    const int v = raw16(at_);
    line(at_, name, std::to_string(v));
    at_ += 2;
    return v;
  }
  int32_t i32(const std::string& name) {
    if (!have(4)) return 0;
    const int32_t v = raw32(at_);
    line(at_, name, std::to_string(v));
    at_ += 4;
    return v;
  }
  void dbl(const std::string& name) {
    if (!have(8)) return;
    d_.doubles.emplace_back(name, at_);
    line(at_, name, num(rawd(at_)));
    at_ += 8;
  }
  // The place is noted before the read, at the position of the count's own two bytes.
  int count(const std::string& name, int limit) {
    d_.fields.push_back({at_, limit, name});
    return i16(name + " (count)");
  }
  std::string str(const std::string& name) {
    if (!have(2)) return "";
    const int n = raw16(at_);
    d_.fields.push_back({at_, 255, name + " length"});
    // A length below 1 is a failure, so even an empty text has to take up at least one byte.
    if (n < 1 || !have(2 + static_cast<size_t>(n))) {
      ok_ = false;
      return "";
    }
    // The text ends at the first zero byte, while the cursor moves by the stored length: a length
    // of 5 moves it 7 bytes, the length word included.
    std::string text(b_.c_str() + at_ + 2);
    line(at_, name, "\"" + text + "\"");
    at_ += 2 + static_cast<size_t>(n);
    return text;
  }
  // Reads two strings. The first is only listed; the second must equal the section's name, or the
  // walk fails here instead of misreading what follows.
  void mark(const char* name) {
    str("mark");
    if (str("section") != name) ok_ = false;
  }
  // Checks that the stored length is exactly the expected size and that the contents are all
  // there. The cursor stays on the length word, so the caller has to step over both.
  void blob_length(const std::string& name, int size) {
    if (!have(2)) return;
    d_.fields.push_back({at_, size, name + " length"});
    if (raw16(at_) != size || !have(2 + static_cast<size_t>(size))) ok_ = false;
    line(at_, name + " (blob " + std::to_string(size) + ")", "");
  }
  // Lays a table over the bytes at base and lists each field. It checks no bounds and leaves the
  // cursor alone, so record() and packed() make sure of the size first.
  void fields(size_t base, const std::string& name, const std::vector<Field>& table) {
    for (const Field& f : table) {
      const size_t at = base + static_cast<size_t>(f.offset);
      const std::string field = "  " + name + "." + f.name;
      if (f.kind == 's') line(at, field, std::to_string(raw16(at)));
      if (f.kind == 'l') line(at, field, std::to_string(raw32(at)));
      if (f.kind == 'd') line(at, field, num(rawd(at)));
      if (f.kind == 'p') line(at, field, num(rawd(at)) + " " + num(rawd(at + 8)) + " " + num(rawd(at + 16)));
      // Runs once for 'd', three times for 'p' and not at all for other kinds. A triple at offset
      // 24 gives doubles at 24, 32 and 40.
      for (int k = 0; k < (f.kind == 'd' ? 1 : f.kind == 'p' ? 3 : 0); ++k)
        d_.doubles.emplace_back(name + "." + f.name + (f.kind == 'p' ? " " + std::string(1, "xyz"[k]) : ""),
                                at + 8 * static_cast<size_t>(k));
      // strnlen stops at the field's end, so a text that fills all its bytes without a terminator
      // does not run into the next field.
      if (f.kind == 't') line(at, field, "\"" + std::string(b_.c_str() + at, strnlen(b_.c_str() + at, static_cast<size_t>(f.n))) + "\"");
      // A nonzero reserved byte is marked in the text but does not fail the walk.
      if (f.kind == 'z') {
        bool zero = true;
        for (int i = 0; i < f.n; ++i) zero = zero && b_[at + static_cast<size_t>(i)] == 0;
        line(at, field, zero ? "zeros" : "!! not zero");
      }
    }
  }
  // A record behind a length word: for a material of 84 bytes the cursor moves 86.
  void record(const std::string& name, int size, const std::vector<Field>& table) {
    const size_t at = at_;
    blob_length(name, size);
    if (!ok_) return;
    fields(at + 2, name, table);
    at_ = at + 2 + static_cast<size_t>(size);
  }
  // A record without a length word of its own, its size fixed by the layout or read earlier by the
  // caller. An empty table leaves just the heading line.
  void packed(const std::string& name, int size, const std::vector<Field>& table) {
    if (!have(static_cast<size_t>(size))) return;
    line(at_, name + " (" + std::to_string(size) + " bytes)", "");
    fields(at_, name, table);
    at_ += static_cast<size_t>(size);
  }
  void strings(std::initializer_list<const char*> names) {
    for (const char* n : names) str(n);
  }

  // The numbers in the names tie fields to the items of the document record, and several fields
  // may share one. As nothing in the record is tagged, a call added, dropped or moved here shifts
  // the meaning of every byte after it.
  void doc_record() {
    section("document record");
    strings({"1 program title", "1 caption", "2 program folder", "2 session folder", "2 session file"});
    for (int i = 0; i < 16; ++i) str("3 colour name " + std::to_string(i));
    // Each counted loop also tests ok_, so a damaged record ends it without going through the
    // remaining count.
    const int m = count("4 materials", 40);
    for (int i = 0; i < m && ok_; ++i) record("5 material " + std::to_string(i), 84, kMaterial);
    i16("6 materials modified");
    const int t = count("7 tools", 50);
    for (int i = 0; i < t && ok_; ++i) record("8 tool " + std::to_string(i), 76, kTool);
    i16("9 tools modified");
    record("10 current tool", 76, kTool);
    record("11 current material", 84, kMaterial);
    record("12 operation mode", 2, {{0, 's', "mode"}});
    str("13 operation name");
    i32("14 reserved");
    for (int i = 0; i < 9; ++i) i16("15 counter " + std::to_string(i));
    for (int i = 0; i < 4; ++i)
      for (const char* c : {"x", "y", "z"}) dbl("16 recent stock " + std::to_string(i) + " " + c);
    for (const char* n : {"17 selectable kinds", "17 automatic chaining", "17 chain within a layer", "17 groups needed"})
      i16(n);
    record("18 operation parameters", 292, kTpData);
    for (const char* n : {"19 parameters set", "19 next tool-path tag", "19 tool-path count", "19 group arrows"}) i16(n);
    const int g = count("20 group slots", 4);
    for (int i = 0; i < g && ok_; ++i) {
      i16("21 slot " + std::to_string(i) + " arrows");
      i32("21 slot " + std::to_string(i) + " colour");
      i16("21 slot " + std::to_string(i) + " enabled");
    }
    i16("22 picked slot");
    record("23 centerline", 28, kCenterline);
    strings({"24 metric tool library", "24 inch tool library", "24 tool library path", "24 metric material library",
             "24 inch material library", "24 material library path"});
    i16("25 metric");
    strings({"26 post dll", "26 post procedure", "26 post folder"});
    const int p = count("27 post files", 40);
    for (int i = 0; i < p && ok_; ++i) str("27 post file " + std::to_string(i));
    str("28 current post file");
    record("29 machine", 170, kMachine);
    strings({"30 last DXF file", "30 NC file"});
    packed("31 DXF merge state", 48, {{0, 'z', "", 48}});
    // The 64 entries are summed up as the number that are not zero, which keeps the dump to one
    // line for these 128 bytes.
    int nonzero = 0;
    const size_t table = at_;
    if (have(128))
      for (int i = 0; i < 64; ++i) nonzero += raw16(table + 2 * static_cast<size_t>(i)) != 0;
    line(table, "32 DXF import table (64 int16)", std::to_string(nonzero) + " not zero");
    at_ += 128;
    const int l = count("33 layers", 64);
    for (int i = 0; i < l && ok_; ++i) record("34 layer " + std::to_string(i), 88, kLayer);
    i32("35 current colour");
    i16("36 current layer");
    record("37 stock", 48, kStock);
    i32("38 stock colour");
    i32("39 background colour");
  }

  // Five int16 come first, then a body chosen by kind: 0 a curve, 3 a point, 2 a tool path. An
  // unknown kind ends the walk, since nothing says how long its body is.
  void entity(int i) {
    const std::string e = "entity " + std::to_string(i);
    const int kind = i16(e + " kind");
    for (const char* n : {" kind bit", " flags", " colour", " layer"}) i16(e + n);
    if (kind == 0) {
      curve(e, 144);
    } else if (kind == 3) {
      record(e + " point", 32, kPoint);
    } else if (kind == 2) {
      i16(e + " operation type");
      packed(e + " parameters", 292, kTpData);
      // Passes and motions are nested counts; each pass starts with the number of its motions.
      const int lists = count(e + " passes", 32767);
      for (int l = 0; l < lists && ok_; ++l) {
        const std::string pass = e + " pass " + std::to_string(l);
        const int motions = count(pass, 32767);
        for (int m = 0; m < motions && ok_; ++m) motion(pass + " motion " + std::to_string(m));
      }
      // Stored after all the passes, so it can be reached only once every motion has been walked.
      i32(e + " visibility mask");
    } else {
      ok_ = false;
    }
  }
  // The length and the type must agree, 118 with type 0 or 144 with type 1; other pairs fail.
  void curve(const std::string& name, int limit) {
    if (!have(2)) return;
    d_.fields.push_back({at_, limit, name + " curve length"});
    const int n = i16(name + " curve length");
    if (!have(2)) return;
    // Read ahead without moving the cursor, because the type belongs to the record and packed()
    // lists it again as the first field.
    const int type = raw16(at_);
    if (type == 0 && n == 118) {
      packed(name + " line", 118, kLine);
    } else if (type == 1 && n == 144) {
      packed(name + " arc", 144, kArc);
    } else {
      ok_ = false;
    }
  }
  // A motion is a code, a length and that many bytes. The contents are chosen by length, together
  // with the code where one length has several meanings.
  void motion(const std::string& name) {
    const int code = i16(name + " code");
    d_.fields.push_back({at_, 300, name + " length"});
    const int n = i16(name + " length");
    if (!ok_ || n < 0 || !have(static_cast<size_t>(n))) {
      ok_ = false;
      return;
    }
    if (code == 1 && n == 206) {
      packed(name + " arc", 62, kArcHead);
      packed(name + " curve", 144, kArc);
    } else if (code == 101 && n == 64) {
      packed(name + " start", 64, kStart);
    } else if (n == 24) {
      packed(name + " target", 24, {{0, 'p', "point"}});
    } else if (n == 8 && code == 114) {
      // Two int32 and not one double, so this case has to stand before the general one for 8
      // bytes.
      packed(name + " ports", 8, {{0, 'l', "port"}, {4, 'l', "state"}});
    } else if (n == 8) {
      packed(name + " value", 8, {{0, 'd', "value"}});
    } else if (n == 4) {
      packed(name + " value", 4, {{0, 'l', "value"}});
    } else {
      // Other lengths, zero included, are stepped over unread. The stored length makes this
      // possible, so an unfamiliar motion does not end the walk.
      packed(name + " bytes", n, {});
    }
  }
  // A reference, not a copy: the string has to outlive the walker.
  const std::string& b_;
  size_t at_ = 0;
  // Once false it is never set back, as the cursor can no longer be relied on.
  bool ok_ = true;
  Dump d_;
};

// The walker lives only for this call, and the Dump comes back by value with no tie to the bytes.
inline Dump dump(const std::string& bytes) { return Walker(bytes).run(); }

// The offset of the first field of that name (leading blanks left out); npos when none.
inline size_t offset_of(const Dump& d, const std::string& name) {
  // The rest of the name must match in full, suffix included, as in "4 materials (count)". Names
  // can repeat, such as the reserved fields of a view, and then the first in file order is
  // returned.
  for (const auto& [n, at] : d.places) {
    const size_t start = n.find_first_not_of(' ');
    if (start != std::string::npos && n.compare(start, std::string::npos, name) == 0) return at;
  }
  return std::string::npos;
}

}  // namespace sessdump
