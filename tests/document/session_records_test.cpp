// Session records: every packed record at its offsets, curves, the motion-record codec with
// its converters, tool paths and the DATABASE section.
#include "document/session_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/curve3.h"
#include "document/job_records.h"
#include "geometry/cv3_ops.h"
#include "tests/document/job_paths.h"
#include "tests/document/session_fixture.h"

namespace {

using sessfix::Reader;
using sessfix::write_body;
using jobpaths::sample_entity;
using jobpaths::storable_codes;

// A field of a packed record: offset, kind ('s' int16, 'l' int32, 'd' double) and value.
struct Field {
  int offset;
  char kind;
  // Held as a double for all three kinds: a 16-bit or 32-bit integer fits in a double exactly, so
  // one table can list a whole record.
  double value;
};

// Reads each listed field with the little-endian reader of its kind and compares it exactly,
// without a tolerance, since a stored double must come back bit for bit. The trace adds the offset
// to a failure, which names the field.
void expect_fields(const unsigned char* b, const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    SCOPED_TRACE(f.offset);
    // The branches share the type double, so the integers are widened before the comparison. A
    // kind letter other than 's' or 'l' is read as a double.
    const double got = f.kind == 's'   ? le_get16(b + f.offset)
                       : f.kind == 'l' ? le_get32(b + f.offset)
                                       : le_get_double(b + f.offset);
    EXPECT_EQ(got, f.value);
  }
}

// Parameters for the packing tests, with mostly different values so that swapped or shifted fields
// show up. Four fields do not survive storing as held: the name, tool_id, spare_int2[2] and
// spare_int3.
TP_DATA sample_tp() {
  TP_DATA t{};
  std::snprintf(t.Name, sizeof t.Name, "%s", "Pocket with a name longer than thirty-nine characters");
  t.tp_type = 1;
  t.tp_flavor = -3;
  t.tool_id = 70000;  // kept to its low 16 bits
  t.tool_rad = 0.125;
  t.linear_rate = 12.5;
  t.plunge_rate = 5.25;
  t.speed = 3000;
  t.acc_port1 = 1;
  t.acc_port2 = 2;
  t.rapid_depth = 0.5;
  t.initial_depth = -0.01;
  t.final_depth = -0.75;
  t.xy_stepsize = 0.1;
  t.z_stepsize = 0.2;
  t.xy_finish = 3;
  t.z_finish = 4;
  t.xy_finish_amt = 0.01;
  t.z_finish_amt = 0.02;
  t.spare_real1 = 20.5;
  t.spare_real2[0] = 21.5;
  t.spare_real2[1] = 22.5;
  t.spare_int1[0] = 23;
  t.spare_int1[1] = 24;
  t.spare_real3 = 25.5;
  t.spare_int2[0] = 26;
  t.spare_int2[1] = 27;
  t.spare_int2[2] = 28;  // stored as 0
  t.zigzag = 1;
  t.rough = 5;
  t.pocket_angle = 45;
  t.swept_depth = -1.5;
  t.spare_int3 = 33;  // not stored
  t.side_point = PT2{1.25, -2.5};
  t.multi_pass_total = 0.3;
  t.multi_pass = 6;
  t.centerline = CENTERLINE_REC{PT3{1, 2, 3}, 1, 1};
  t.surface_side = 1;
  t.facing_depth = -0.05;
  t.drill_cycle = 2;
  t.dwell = 0.75;
  return t;
}

// The fields follow each other without padding: tool_id at 44 takes two bytes and the double
// tool_rad starts at 46. The last word, at 290, ends the record at 292 bytes, the size the tool
// path test steps over.
TEST(SessionRecords, OperationParametersAtTheirOffsets) {
  const TP_DATA t = sample_tp();
  TP_DATA_STORED st;
  // The fill makes a byte that the packer skips visible. Without it, the zeros expected at 182,
  // 206, 282 and 290 could be there by chance.
  std::memset(st.bytes, 0x77, sizeof st.bytes);
  tp_data_pack(&st, &t);
  const unsigned char* b = st.bytes;
  // The string built from the record stops at the first zero byte, so this checks the 39
  // characters kept and also that no zero comes before them.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b)), std::string(t.Name, 39));
  EXPECT_EQ(b[39], 0);
  expect_fields(b, {{40, 's', 1},        {42, 's', -3},     {44, 's', 70000 - 65536}, {46, 'd', 0.125},
                    {54, 'd', 12.5},     {62, 'd', 5.25},   {70, 'd', 3000},          {78, 's', 1},
                    {80, 's', 2},        {82, 'd', 0.5},    {90, 'd', -0.01},         {98, 'd', -0.75},
                    {106, 'd', 0.1},     {114, 'd', 0.2},   {122, 's', 3},            {124, 's', 4},
                    {126, 'd', 0.01},    {134, 'd', 0.02},  {142, 'd', 20.5},         {150, 'd', 21.5},
                    {158, 'd', 22.5},    {166, 's', 23},    {168, 's', 24},           {170, 'd', 25.5},
                    {178, 's', 26},      {180, 's', 27},    {182, 'l', 0},            {186, 's', 1},
                    {188, 's', 5},       {190, 'd', 45},    {198, 'd', -1.5},         {206, 's', 0},
                    {208, 'd', 1.25},    {216, 'd', -2.5},  {224, 'd', 0.3},          {232, 's', 6},
                    {234, 'd', 1},       {242, 'd', 2},     {250, 'd', 3},            {258, 's', 1},
                    {260, 's', 1},       {262, 's', 1},     {264, 'd', -0.05},        {272, 's', 2},
                    {274, 'd', 0.75},    {282, 'd', 0},     {290, 's', 0}});

  TP_DATA back;
  // A known pattern in the target shows which fields unpacking leaves alone. spare_int3 has no
  // stored value, so it must still hold the pattern afterwards; it is saved first because the call
  // could overwrite it.
  std::memset(&back, 0x5a, sizeof back);
  const int spare33 = back.spare_int3;
  tp_data_unpack(&st, &back);
  EXPECT_EQ(std::string(back.Name), std::string(t.Name, 39));
  // 70000 is 0x11170; its low 16 bits are 0x1170, or 4464, which is positive as a signed word and
  // so returns as 4464.
  EXPECT_EQ(back.tool_id, 70000 - 65536);
  EXPECT_EQ(back.tp_flavor, -3);
  EXPECT_EQ(back.spare_int2[2], 0);
  EXPECT_EQ(back.spare_int3, spare33);
  EXPECT_EQ(back.centerline.axis, 1);
  EXPECT_EQ(back.dwell, 0.75);
  // Stored again: the same bytes.
  TP_DATA_STORED again;
  // The losses happen once: the cut name and the narrowed tool_id pack to the same bytes again.
  // The pattern still held in spare_int3 does not reach the record either, as offset 206 stays 0.
  tp_data_pack(&again, &back);
  EXPECT_EQ(std::memcmp(again.bytes, st.bytes, sizeof st.bytes), 0);
}

// Checks the material, tool and machine records first by offset, then sends them with a centerline
// and a stock size through one stream. The offsets account for the sizes: a material is a 60-byte
// name and three doubles, 84 bytes; a tool is 16 bytes of numbers and 60 of text, 76.
TEST(SessionRecords, FixedRecordsAtTheirOffsets) {
  MATERIAL_REC m{};
  std::snprintf(m.material_name, sizeof m.material_name, "Brass");
  m.advance_per_tooth = 0.002;
  m.carbide_speed = 600;
  m.hss_speed = 250;
  unsigned char mb[MATERIAL_STORED_SIZE];
  std::memset(mb, 0x77, sizeof mb);
  material_pack(&m, mb);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mb), 6), std::string("Brass\0", 6));
  EXPECT_EQ(mb[59], 0);  // zeros after the name
  expect_fields(mb, {{60, 'd', 0.002}, {68, 'd', 600}, {76, 'd', 250}});

  TOOL_REC t{};
  t.tool_number = 7;
  t.offset_number = -1;
  t.diameter = 0.375;
  t.teeth = 4;
  t.tool_material = TOOL_HSS;
  std::memset(t.description, 'd', sizeof t.description);  // no terminator in memory
  unsigned char tb[TOOL_STORED_SIZE];
  tool_pack(&t, tb);
  expect_fields(tb, {{0, 's', 7}, {2, 's', -1}, {4, 'd', 0.375}, {12, 's', 4}, {14, 's', 2}});
  // Packing must end the text by itself, as the source has no terminator: byte 58 of the field is
  // the last character kept and byte 59 is the zero. Unpacking therefore gives 59 characters.
  EXPECT_EQ(tb[16 + 58], 'd');
  EXPECT_EQ(tb[16 + 59], 0);
  TOOL_REC tback;
  tool_unpack(tb, &tback);
  EXPECT_EQ(std::string(tback.description), std::string(59, 'd'));

  MACHINE_REC mach{};
  std::snprintf(mach.machine_name, sizeof mach.machine_name, "Mill 3");
  mach.pst_version = 2;
  mach.feed_factor = 1.5;
  mach.min_rpm = 100;
  mach.max_rpm = 24000;
  mach.plunge_divisor = 3;
  // The top bit is set on purpose. The signed reader sees this word as -2 at offset 168, but the
  // unpacked flags must still equal 0xfffe.
  mach.machine_flags = 0xfffe;
  unsigned char kb[MACHINE_STORED_SIZE];
  machine_pack(&mach, kb);
  expect_fields(kb, {{128, 'd', 2}, {136, 'd', 1.5}, {144, 'd', 100}, {152, 'd', 24000}, {160, 'd', 3},
                     {168, 's', -2}});
  MACHINE_REC kback{};
  machine_unpack(kb, &kback);
  EXPECT_EQ(kback.machine_flags, 0xfffe);
  EXPECT_STREQ(kback.machine_name, "Mill 3");

  // Blobs of their sizes, read back whole.
  const CENTERLINE_REC c{PT3{1, -2, 3}, 1, 0};
  const StockDim d{1, 2, 3, 4, 5, 6};
  // The calls are chained with &&, so the first failed write stops the rest and turns the result
  // into 0, which write_body reports. The reads below must keep the same order, as they take the
  // records one after another.
  const std::string body = write_body([&](BSTREAM* s) {
    return bstream_write_material(s, &m) && bstream_write_tool(s, &t) && bstream_write_machine(s, &mach) &&
           bstream_write_centerline(s, &c) && bstream_write_stock_dim(s, &d);
  });
  // Each of the five records costs two bytes more than its own size: 10 + 84 + 76 + 170 + 28 + 48
  // = 416.
  EXPECT_EQ(body.size(), 5u * 2 + 84 + 76 + 170 + 28 + 48);
  Reader r(body);
  MATERIAL_REC m2{};
  TOOL_REC t2{};
  MACHINE_REC k2{};
  CENTERLINE_REC c2{};
  StockDim d2{};
  ASSERT_TRUE(bstream_read_material(&r.s, &m2) && bstream_read_tool(&r.s, &t2) &&
              bstream_read_machine(&r.s, &k2) && bstream_read_centerline(&r.s, &c2) &&
              bstream_read_stock_dim(&r.s, &d2));
  EXPECT_EQ(std::memcmp(&m2, &m, sizeof m), 0);
  // The tool cannot be compared as a block of memory like the material: its description comes back
  // cut to 59 characters and a zero, while the source is filled to the end.
  EXPECT_EQ(t2.diameter, 0.375);
  EXPECT_EQ(c2.point.y, -2);
  EXPECT_EQ(c2.axis, 1);
  EXPECT_EQ(d2.sz, 6);
}

// The packed form of a curve, or "" when it does not pack.
std::string packed(const CURVE3* c) {
  unsigned char b[CURVE_STORED_MAX];
  const int n = curve_pack(c, b);
  return n < 0 ? std::string() : std::string(reinterpret_cast<char*>(b), static_cast<size_t>(n));
}

// A line packs to 118 bytes and an arc to 144. Packing, unpacking and packing again must give the
// same bytes, which also covers the fields that are not compared one by one.
TEST(SessionRecords, CurvesRoundTripByteForByte) {
  const PT3 a{0, 0, 1}, b{2, 0, 1}, w{0, -0.4142, 0};
  CURVE3* line = cv3_new_line(&a, &b);
  line->start.t = 0.25;  // a trimmed range and its box are kept as held
  line->box.xmin = 0.5;
  CURVE3* arc = cv3_new_arc_bulge(&a, &b, &w);
  // The end parameter and the negative point_circle are set by hand so that the test can tell
  // stored values from ones rebuilt out of the points and the bulge.
  arc->end = CURVE_PARM{1.5, 1};
  static_cast<ARC3*>(arc->geometry)->point_circle = -1;
  const PT3 pts[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  CURVE3* poly = cv3_new_polycurve_pts(pts, 3);

  const std::string pl = packed(line), pa = packed(arc);
  ASSERT_EQ(pl.size(), 118u);
  ASSERT_EQ(pa.size(), 144u);
  EXPECT_EQ(le_get16(reinterpret_cast<const unsigned char*>(pa.data())), CRV_ARC);
  EXPECT_EQ(le_get_double(reinterpret_cast<const unsigned char*>(pa.data()) + 34), -0.4142);  // bulge y
  // A polycurve has no packed form of its own. session_write_database stores it as its segments
  // instead, as the database test shows.
  EXPECT_EQ(packed(poly), "");
  for (const std::string& p : {pl, pa}) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p.data());
    CURVE3* back = curve_unpack(bytes, static_cast<int>(p.size()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(packed(back), p);
    cv3_free(back);
    // The length must match the form exactly; one byte less gives no curve, not a partly filled
    // one.
    EXPECT_EQ(curve_unpack(bytes, static_cast<int>(p.size()) - 1), nullptr);
  }
  CURVE3* back = curve_unpack(reinterpret_cast<const unsigned char*>(pa.data()), 144);
  EXPECT_EQ(static_cast<ARC3*>(back->geometry)->point_circle, -1);
  EXPECT_EQ(back->end.piece, 1);
  cv3_free(back);
  std::string other = pl;
  other[0] = 2;
  EXPECT_EQ(curve_unpack(reinterpret_cast<const unsigned char*>(other.data()), 144), nullptr);

  // The stream form accepts the two lengths only.
  for (int n : {-1, 0, 2, 117, 119, 143, 145, 300}) {
    // The length goes in front as two bytes, low byte first, so -1 becomes ff ff. The 144 bytes of
    // the arc and 200 zeros follow, which is more than the largest length tried, 300. Those
    // lengths are therefore refused for their value and not because the stream ends.
    Reader r(std::string(1, static_cast<char>(n & 0xff)) + static_cast<char>((n >> 8) & 0xff) +
             pa + std::string(200, '\0'));
    // The pointer starts as a non-null marker, which must never be dereferenced, to prove that a
    // failed read sets it to null.
    CURVE3* c = reinterpret_cast<CURVE3*>(1);
    EXPECT_EQ(bstream_read_curve(&r.s, &c), 0) << n;
    EXPECT_EQ(c, nullptr);
  }
  cv3_free(line);
  cv3_free(arc);
  cv3_free(poly);
}

// The bytes of a motion record, or "" when the entity does not pack. The code comes back beside
// the bytes and must be the entity's etype, because tpe_unpack has to be given that code to read
// them.
std::string packed(const TP_ENTITY* e) {
  unsigned char b[TPE_STORED_MAX];
  int code = 0, length = 0;
  if (!tpe_pack(e, b, TPE_STORED_MAX, &code, &length)) return "";
  EXPECT_EQ(code, e->etype);
  return std::string(reinterpret_cast<char*>(b), static_cast<size_t>(length));
}

TEST(SessionRecords, MotionRecordsOfEveryStorableCode) {
  const std::vector<int> unstorable = {0, 2, 3, 5, 9, 14, 15, 100, 102, 109, 117, 118, 122, 126, 127, -1};
  for (int code : unstorable) {
    EXPECT_EQ(tpe_stored_size(code), -1) << code;
    const unsigned char zeros[24] = {};
    EXPECT_EQ(tpe_unpack(code, zeros, 24, BSTREAM_VERSION), nullptr) << code;
  }
  for (int code : storable_codes()) {
    SCOPED_TRACE(code);
    TP_ENTITY* e = sample_entity(code, 3.5);
    const std::string p = packed(e);
    const int size = tpe_stored_size(code);
    // A stored size of 0 means that the code has no single fixed length, as opposed to -1 for a
    // code that cannot be stored. Of the samples with 0, the arc takes 206 bytes, since it carries
    // its curve, and the others 64.
    EXPECT_EQ(static_cast<int>(p.size()), size ? size : code == TPE_ARC ? 206 : 64);
    TP_ENTITY* back = tpe_unpack(code, reinterpret_cast<const unsigned char*>(p.data()),
                                 static_cast<int>(p.size()), BSTREAM_VERSION);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(packed(back), p);
    // Too short or too long for its form: no entity.
    EXPECT_EQ(tpe_unpack(code, reinterpret_cast<const unsigned char*>(p.data()), static_cast<int>(p.size()) - 1,
                         BSTREAM_VERSION),
              nullptr);
    unsigned char small[8];
    int c, n;
    EXPECT_EQ(tpe_pack(e, small, static_cast<int>(p.size()) - 1, &c, &n), 0);
    tpe_free(e);
    tpe_free(back);
  }
}

// Short records of older files are widened to today's payloads. The bytes are low byte first: fe
// ff is 0xfffe and becomes -2 as a signed number. An auxiliary record is two words, so ff ff ff ff
// splits into port -1 and state 65535.
TEST(SessionRecords, ConvertersOfTheOlderForms) {
  struct Case {
    const char* name;
    int code;
    std::vector<unsigned char> bytes;
    int a, b;  // the payload's int (a) or the port (a) and the state (b)
  } cases[] = {
      {"tool number of a version-103 file", TPE_SELECT_TOOL, {0x07, 0x00}, 7, 0},
      {"negative tool number", TPE_SELECT_TOOL, {0xfe, 0xff}, -2, 0},
      {"spindle", TPE_SPINDLE, {0x02, 0x00}, 2, 0},
      {"port sign-extended, state zero-extended", TPE_AUXILLARY, {0xff, 0xff, 0xff, 0xff}, -1, 65535},
      {"port and state", TPE_AUXILLARY, {0x01, 0x00, 0x01, 0x00}, 1, 1},
  };
  for (const Case& k : cases) {
    TP_ENTITY* e = tpe_unpack(k.code, k.bytes.data(), static_cast<int>(k.bytes.size()), 103);
    ASSERT_NE(e, nullptr) << k.name;
    // The code decides the type behind data: an auxiliary entity holds a struct with port and
    // state, the other two codes of the table a single int. The cast has to follow the code.
    if (k.code == TPE_AUXILLARY) {
      EXPECT_EQ(static_cast<TPE_AUX_DATA*>(e->data)->port, k.a) << k.name;
      EXPECT_EQ(static_cast<TPE_AUX_DATA*>(e->data)->state, k.b) << k.name;
    } else {
      EXPECT_EQ(*static_cast<int*>(e->data), k.a) << k.name;
    }
    tpe_free(e);
  }
  // A 2-byte form of a code without a converter fails.
  const unsigned char two[2] = {1, 0};
  EXPECT_EQ(tpe_unpack(TPE_PREP_FN, two, 2, 103), nullptr);

  // A start whose spindle state lies outside 0-3 reads back as 0.
  TP_ENTITY* start = sample_entity(TPE_START, 1);
  std::string p = packed(start);
  for (int state : {0, 3, 4, 5, -1}) {
    // The spindle state is the word at byte 58, patched in place so that the length stays 64.
    // States 0 and 3 are the ends of the range and come back unchanged; 4, 5 and -1 give 0, and
    // the rest of the record is still accepted.
    le_put16(reinterpret_cast<unsigned char*>(p.data()) + 58, state);
    TP_ENTITY* back = tpe_unpack(TPE_START, reinterpret_cast<const unsigned char*>(p.data()), 64, 104);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<TPE_START_DATA*>(back->data)->spindle, state >= 0 && state <= 3 ? state : 0) << state;
    tpe_free(back);
  }
  tpe_free(start);

  // An arc record whose curve is a line, or cut short, fails.
  TP_ENTITY* arc = sample_entity(TPE_ARC, 1);
  std::string a = packed(arc);
  tpe_free(arc);
  std::string as_line = a;
  // The curve starts right after the head with its kind, so this byte turns the arc into a line
  // while the length stays that of an arc. The other two cases damage the length: 200 and 216
  // bytes instead of 206.
  as_line[TPE_ARC_HEAD_SIZE] = 0;
  for (const std::string& bad : {as_line, a.substr(0, 200), a + std::string(10, '\0')})
    EXPECT_EQ(tpe_unpack(TPE_ARC, reinterpret_cast<const unsigned char*>(bad.data()),
                         static_cast<int>(bad.size()), 104),
              nullptr);
}

// Every storable code in one pass, then an empty pass.
TP_PATH* every_code_path() {
  TP_DATA tp = sample_tp();
  // Replaces the sample's type, so the round trip can look for this one value in three places: the
  // first stored word, the path read back and its start motion.
  tp.tp_type = OP_CONTOUR;
  return jobpaths::every_code_path(tp);
}

// Layout checked here: the operation type in 2 bytes, the parameters in 292, the number of lists
// at 294, the number of motions of the first list at 296, then the motions, each with a code and a
// length word in front. The visible mask is the last 4 bytes.
TEST(SessionRecords, ToolPathsRoundTrip) {
  TP_PATH* path = every_code_path();
  const std::string body = write_body([&](BSTREAM* s) { return session_write_toolpath(s, path); });
  const auto* b = reinterpret_cast<const unsigned char*>(body.data());
  EXPECT_EQ(le_get16(b), OP_CONTOUR);
  EXPECT_EQ(le_get16(b + 2 + 292), 2);  // lists
  EXPECT_EQ(le_get16(b + 2 + 292 + 2), static_cast<int>(storable_codes().size()));
  // Found from the end, because the motions before it differ in length.
  EXPECT_EQ(le_get32(b + body.size() - 4), 0x2aaa);

  Reader r(body);
  TP_PATH* back = nullptr;
  ASSERT_EQ(session_read_toolpath(&r.s, &back), 1) << r.s.message;
  EXPECT_EQ(back->op->tp_type, OP_CONTOUR);
  EXPECT_EQ(back->visible_mask, 0x2aaa);
  // The start takes the path's operation type, which is not stored with it.
  const auto* first = static_cast<const DML_LIST*>(dml_first_record(back->lists));
  for (DML_NODE* n = dml_first(first); n; n = dml_next(n)) {
    const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    if (e->etype == TPE_START) {
      EXPECT_EQ(static_cast<TPE_START_DATA*>(e->data)->op_type, OP_CONTOUR);
    }
  }
  // Writing the path that was read must give the same bytes, which covers the motions and
  // parameters not compared above.
  EXPECT_EQ(write_body([&](BSTREAM* s) { return session_write_toolpath(s, back); }), body);
  tp_path_free(back);

  // A path without lists, and one with a null pass.
  TP_PATH* bare = tp_path_new(tp_data_copy(&path->op->data), nullptr, 0);
  const std::string none = write_body([&](BSTREAM* s) { return session_write_toolpath(s, bare); });
  // A list count of -1 stands for no lists at all and is read back as a null pointer.
  EXPECT_EQ(le_get16(reinterpret_cast<const unsigned char*>(none.data()) + 294), -1);
  Reader rn(none);
  ASSERT_EQ(session_read_toolpath(&rn.s, &back), 1);
  EXPECT_EQ(back->lists, nullptr);
  tp_path_free(back);
  tp_path_free(bare);

  // A motion length beyond the form or the buffer, or a record that does not convert, fails
  // the path and leaves nothing behind.
  const size_t first_motion = 2 + 292 + 2 + 2;
  for (int length : {-1, 301, 32767, 3}) {
    std::string bad = body;
    le_put16(reinterpret_cast<unsigned char*>(bad.data()) + first_motion + 2, length);
    Reader rb(bad);
    back = reinterpret_cast<TP_PATH*>(1);
    EXPECT_EQ(session_read_toolpath(&rb.s, &back), 0) << length;
    EXPECT_EQ(back, nullptr);
  }
  tp_path_free(path);
}

// Opens its stream by hand because write_body keeps the stream to itself, and the error code and
// message have to be read from it here.
TEST(SessionRecords, ToolPathWithAnUnstorableMotionIsRefused) {
  TP_PATH* path = every_code_path();
  // Not freed in the test: the entity takes the point, the list takes the entity, and tp_path_free
  // releases them all at the end.
  auto* p = static_cast<PT3*>(geo_malloc(sizeof(PT3)));
  *p = PT3{1, 2, 3};
  tp_list_append(static_cast<DML_LIST*>(dml_first_record(path->lists)), tpe_new(TPE_RAMP_PLUNGE, p));
  std::string out;
  BSTREAM s{};
  ASSERT_EQ(bstream_open_write_mem(&s, &out), 1);
  EXPECT_EQ(session_write_toolpath(&s, path), 0);
  EXPECT_EQ(s.error, BS_ERR_UNSTORABLE);
  EXPECT_NE(s.message.find("TPE_RAMP_PLUNGE"), std::string::npos) << s.message;
  // Closing fails too once a write was refused, so a caller that looks only at the result of the
  // close still learns of it.
  EXPECT_EQ(bstream_close_write(&s), 0);
  tp_path_free(path);
}

// Flattened codes and records of a path, list boundaries left out.
std::string motions_of(const TP_PATH* path) {
  // Joins the records across all lists, so a path with three lists and one with five give the same
  // string if their motions and the order of them agree.
  std::string all;
  for (DML_NODE* l = dml_first(path->lists); l; l = dml_next(l))
    for (DML_NODE* n = dml_first(static_cast<const DML_LIST*>(dml_record(l))); n; n = dml_next(n))
      all += packed(static_cast<const TP_ENTITY*>(dml_record(n)));
  return all;
}

// The motion count of a list is a signed 16-bit word, at most 32767. Two lists would hold no more
// than 65534 of the 70000 moves, so the long pass needs three and the path grows from 3 lists to
// 5. Program, extents and motions must not change with it.
TEST(SessionRecords, LongPassIsSplitWithoutChangingTheProgram) {
  // One pass of 70000 moves (a large pocket path) between a short one and another.
  TP_PATH* path = jobpaths::long_path(70000);
  sessfix::Store original, restored;
  // The store owns the path from here on and frees it in its destructor, so there is no
  // tp_path_free; the pointer stays usable while the store lives.
  original.add(ENT_TOOLPATH, path);
  const std::string body = write_body([&](BSTREAM* s) { return session_write_toolpath(s, path); });
  EXPECT_EQ(le_get16(reinterpret_cast<const unsigned char*>(body.data()) + 294), 5);  // 1 + 3 + 1
  Reader r(body);
  TP_PATH* back = nullptr;
  ASSERT_EQ(session_read_toolpath(&r.s, &back), 1) << r.s.message;
  EXPECT_EQ(dml_count(back->lists), 5);
  EXPECT_EQ(motions_of(back), motions_of(path));
  restored.add(ENT_TOOLPATH, back);
  EXPECT_EQ(sessfix::nc_of(&restored.s, "split_b"), sessfix::nc_of(&original.s, "split_a"));
  es_update_extents(&original.s, ES_ANY);
  es_update_extents(&restored.s, ES_ANY);
  EXPECT_EQ(std::memcmp(original.s.extents, restored.s.extents, sizeof(BOX3)), 0);
  // The pieces are within the limit now, so a second save must neither split them further nor join
  // them.
  EXPECT_EQ(write_body([&](BSTREAM* s) { return session_write_toolpath(s, back); }), body);
}

TEST(SessionRecords, DatabaseRoundTrip) {
  sessfix::Store a;
  const PT3 p0{0, 0, 0}, p1{1, 0, 0}, w{0, 0.5, 0};
  a.add(ENT_CURVE, cv3_new_line(&p0, &p1), ENT_VISIBLE | ENT_SELECTED, 4, 2);
  a.add(ENT_CURVE, cv3_new_arc_bulge(&p0, &p1, &w), ENT_VISIBLE | ENT_PLANE_XY, 12, 1);
  const MATERIAL_REC mat{};
  const StockDim dim{0, 0, 0, 5, 5, 1};
  a.add(ENT_STOCK, stock_data_new(&mat, &dim));  // never stored
  a.add(ENT_POINT, point_marker_new(&p1, 0.5), ENT_VISIBLE, 3, 5);
  a.add(ENT_TOOLPATH, every_code_path(), ENT_VISIBLE | ENT_REDRAW, 9, 0);
  const PT3 pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  a.add(ENT_CURVE, cv3_new_polycurve_pts(pts, 4), ENT_VISIBLE | ENT_HIDDEN, 6, 3);

  const std::string body = write_body([&](BSTREAM* s) { return session_write_database(s, &a.s); });
  const auto* b = reinterpret_cast<const unsigned char*>(body.data());
  // Six entities go in. The stock is left out; the line, the arc, the point and the tool path make
  // 4; the open polycurve of four points adds 3 lines. The count word comes after 20 bytes of
  // mark.
  EXPECT_EQ(le_get16(b + 20), 4 + 3);  // after the mark; the polycurve as its three segments
  sessfix::Store c;
  Reader r(body);
  ASSERT_EQ(session_read_database(&r.s, &c.s), 1) << r.s.message;
  EXPECT_EQ(es_count(&c.s), 7);
  // The second save starts from seven plain entities, with no polycurve and no stock, and must
  // still produce the same bytes.
  EXPECT_EQ(write_body([&](BSTREAM* s) { return session_write_database(s, &c.s); }), body);
  // The segments keep the polycurve's header and its geometry.
  int segments = 0;
  // The second argument is 0 to start the walk and 1 to go on. The polycurve was the one hidden
  // entity, so this filter finds just its segments.
  for (ENTITY* e = es_next(&c.s, 0, ES_CLASS_CURVES, ENT_HIDDEN); e; e = es_next(&c.s, 1, ES_CLASS_CURVES, ENT_HIDDEN)) {
    EXPECT_EQ(e->flags, ENT_VISIBLE | ENT_HIDDEN);
    EXPECT_EQ(e->color, 6);
    EXPECT_EQ(e->layer, 3);
    PT3 s;
    cv3_start_pt(static_cast<CURVE3*>(e->data), &s);
    // Comparing with pts by index also checks the order: the segments start at the first, second
    // and third point in turn.
    EXPECT_EQ(s.x, pts[segments].x);
    EXPECT_EQ(s.y, pts[segments].y);
    ++segments;
  }
  EXPECT_EQ(segments, 3);
}

TEST(SessionRecords, DatabaseStopsAtTheFirstBadEntity) {
  sessfix::Store a;
  const PT3 p{1, 2, 3};
  // The colours from 20 up and layer 70 lie outside the allowed ranges on purpose; the loop below
  // expects them as 15 and 0.
  for (int i = 0; i < 3; ++i) a.add(ENT_POINT, point_marker_new(&p, i), ENT_VISIBLE, 20 + i, 70);
  const std::string body = write_body([&](BSTREAM* s) { return session_write_database(s, &a.s); });
  // An entity takes 44 bytes: a header of five words, a length word and 32 bytes of point data.
  // The second one therefore starts at 22 + 44 = 66, with its kind there and its kind bit at 68.
  const size_t first = 20 + 2, each = 10 + 2 + 32;  // after the mark and the count
  struct Case {
    const char* name;
    int word;  // header word of the second entity
    int value;
    int read;  // entities read
    int result;
  } cases[] = {
      {"as written", 0, ENT_POINT, 3, 1},
      {"stock kind", 0, ENT_STOCK, 1, 0},
      {"unknown kind", 0, 31, 1, 0},
      {"negative kind", 0, -1, 1, 0},
      {"curve kind over a point's data", 0, ENT_CURVE, 1, 0},
      {"wrong kind bit", 1, 1, 3, 1},
  };
  for (const Case& k : cases) {
    std::string bad = body;
    le_put16(reinterpret_cast<unsigned char*>(bad.data()) + first + each + 2 * k.word, k.value);
    sessfix::Store c;
    Reader r(bad);
    EXPECT_EQ(session_read_database(&r.s, &c.s), k.result) << k.name;
    // Reading stops at the bad entity and does not skip it, but what was read before stays in the
    // store: one point, although the third record is intact.
    EXPECT_EQ(es_count(&c.s), k.read) << k.name;
    for (ENTITY* e = es_next(&c.s, 0, ES_ANY, ES_ANY); e; e = es_next(&c.s, 1, ES_ANY, ES_ANY)) {
      // The kind bit is derived from the kind and not taken from the stored word, so the case with
      // a wrong bit still loads all three points.
      EXPECT_EQ(e->kind_bit, 1 << e->kind) << k.name;
      EXPECT_EQ(e->color, 15) << k.name;  // clamped to the palette
      EXPECT_EQ(e->layer, 0) << k.name;   // outside the table
    }
  }
  // More entities than a count holds: the save is refused.
  sessfix::Store many;
  // The loop runs to the limit inclusive, which makes one entity too many for the count word.
  for (int i = 0; i <= BSTREAM_COUNT_MAX; ++i) many.add(ENT_POINT, point_marker_new(&p, 1));
  int result = -1;
  // Passing the result pointer turns off write_body's own check for success, since a refusal is
  // expected here. Starting from -1 shows that the 0 really came from the write.
  write_body([&](BSTREAM* s) { return session_write_database(s, &many.s); }, &result);
  EXPECT_EQ(result, 0);
}

}  // namespace
