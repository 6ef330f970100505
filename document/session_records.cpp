// Session records: fixed records, the operation parameters, curves, the motion-record codec,
// tool paths and the DATABASE section.
//
// Offsets are written out at each field so that the code reads against the layout tables.
#include "document/session_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/dml.h"
#include "geometry/vec_ops.h"

namespace {

// A text into a field of n bytes: at most n - 1 characters, zeros after them.
void put_text(unsigned char* p, const char* text, size_t n) {
  // The scan stops at n - 1, so an over-long text is cut and the last byte of the field is always
  // zero: 50 characters into a 40-byte field leave 39 and one zero.
  const size_t len = text ? strnlen(text, n - 1) : 0;
  std::memcpy(p, text, len);
  // Clearing the rest of the field matters because the callers pack into uninitialised stack
  // buffers; without it, leftover memory would go into the file.
  std::memset(p + len, 0, n - len);
}

// A field of n bytes into a buffer of cap bytes: up to the first zero, at most n - 1 and
// cap - 1 characters, always terminated.
void get_text(char* out, size_t cap, const unsigned char* p, size_t n) {
  // Both limits apply, since the stored field and the buffer may differ in size: a 40-byte field
  // into a 20-byte buffer gives at most 19 characters. A field without a zero is still cut at n -
  // 1, so its last byte is never taken as text.
  const size_t len = strnlen(reinterpret_cast<const char*>(p), std::min(n - 1, cap - 1));
  std::memcpy(out, p, len);
  std::memset(out + len, 0, cap - len);
}

// True for an empty list. Integers need no such test, so callers pass only the floating-point
// members of a record.
bool all_finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The numbers of each record, none of which may be infinite or NaN in a session file.
bool finite_record(const MATERIAL_REC& m) { return all_finite({m.advance_per_tooth, m.carbide_speed, m.hss_speed}); }
// The overload is picked by the record type inside write_record and read_record. A double added to
// one of these records has to be added to its overload as well as to its pack and unpack
// functions, or a NaN in it would pass both ways unnoticed.
bool finite_record(const TOOL_REC& t) { return std::isfinite(t.diameter); }
bool finite_record(const StockDim& d) { return all_finite({d.x, d.y, d.z, d.sx, d.sy, d.sz}); }
bool finite_record(const CENTERLINE_REC& c) { return geo_ops::finite(c.point); }
bool finite_record(const MACHINE_REC& m) {
  return all_finite({m.pst_version, m.feed_factor, m.min_rpm, m.max_rpm, m.plunge_divisor});
}
bool finite_record(const POINT_MARKER& m) { return all_finite({m.x, m.y, m.z, m.size}); }

std::string not_finite(const char* what) { return std::string(what) + " that holds a number that is not finite"; }

// A record as a blob: refused (nothing written) when it holds a number that is not finite.
template <int N, typename R, typename Pack>
int write_record(BSTREAM* s, const R* r, Pack pack, const char* what) {
  // Tested before packing, and by the same finite_record that read_record applies, so a record
  // that is written is not refused for its numbers when it is read back.
  if (!finite_record(*r)) return bstream_fail(s, BS_ERR_UNSTORABLE, not_finite(what));
  unsigned char b[N];
  pack(r, b);
  return bstream_write_blob(s, b, N);
}

// A record from a blob; one that holds a number that is not finite fails the read, the
// record unchanged.
template <int N, typename R, typename Unpack>
int read_record(BSTREAM* s, R* r, Unpack unpack, const char* what) {
  // Taken before the read, so that the message gives the offset where the record begins and not
  // where the stream stands after it.
  const int64_t at = s->total;
  unsigned char b[N];
  if (!bstream_read_blob(s, b, N)) return 0;
  // Starts from the caller's record, so members that the unpack function does not set keep their
  // values. The copy goes back only after the check, which is what leaves *r untouched on failure.
  R got = *r;
  unpack(b, &got);
  if (!finite_record(got)) return bstream_fail(s, BS_ERR_FORMAT, not_finite(what) + " at byte " + std::to_string(at));
  *r = got;
  return 1;
}

}  // namespace

// --- fixed records -----------------------------------------------------------------------------

void material_pack(const MATERIAL_REC* m, unsigned char out[MATERIAL_STORED_SIZE]) {
  // The name takes bytes 0 to 59 and the three doubles follow at 60, 68 and 76, ending at byte 84.
  // The doubles are not aligned to 8 bytes, so they go through the le_ helpers rather than a
  // struct copy.
  put_text(out, m->material_name, MATERIAL_NAME_LEN);
  le_put_double(out + 60, m->advance_per_tooth);
  le_put_double(out + 68, m->carbide_speed);
  le_put_double(out + 76, m->hss_speed);
}

void material_unpack(const unsigned char in[MATERIAL_STORED_SIZE], MATERIAL_REC* m) {
  get_text(m->material_name, MATERIAL_NAME_LEN, in, MATERIAL_NAME_LEN);
  m->advance_per_tooth = le_get_double(in + 60);
  m->carbide_speed = le_get_double(in + 68);
  m->hss_speed = le_get_double(in + 76);
}

void tool_pack(const TOOL_REC* t, unsigned char out[TOOL_STORED_SIZE]) {
  // Four 16-bit numbers and one double come before the description: the diameter spans bytes 4 to
  // 11, so teeth starts at 12 and the text at 16.
  le_put16(out, t->tool_number);
  le_put16(out + 2, t->offset_number);
  le_put_double(out + 4, t->diameter);
  le_put16(out + 12, t->teeth);
  le_put16(out + 14, t->tool_material);
  put_text(out + 16, t->description, TOOL_DESC_LEN);
}

void tool_unpack(const unsigned char in[TOOL_STORED_SIZE], TOOL_REC* t) {
  t->tool_number = static_cast<short>(le_get16(in));
  t->offset_number = static_cast<short>(le_get16(in + 2));
  t->diameter = le_get_double(in + 4);
  t->teeth = static_cast<short>(le_get16(in + 12));
  t->tool_material = static_cast<short>(le_get16(in + 14));
  get_text(t->description, TOOL_DESC_LEN, in + 16, TOOL_DESC_LEN);
}

void stock_dim_pack(const StockDim* d, unsigned char out[STOCK_STORED_SIZE]) {
  // The order of this array is the order in the file and must match the pointer array in
  // stock_dim_unpack; swapping two entries in only one of them would exchange values silently.
  const double v[6] = {d->x, d->y, d->z, d->sx, d->sy, d->sz};
  for (int i = 0; i < 6; ++i) le_put_double(out + 8 * i, v[i]);
}

void stock_dim_unpack(const unsigned char in[STOCK_STORED_SIZE], StockDim* d) {
  double* v[6] = {&d->x, &d->y, &d->z, &d->sx, &d->sy, &d->sz};
  for (int i = 0; i < 6; ++i) *v[i] = le_get_double(in + 8 * i);
}

void point_marker_pack(const POINT_MARKER* m, unsigned char out[POINT_STORED_SIZE]) {
  le_put_double(out, m->x);
  le_put_double(out + 8, m->y);
  le_put_double(out + 16, m->z);
  le_put_double(out + 24, m->size);
}

void point_marker_unpack(const unsigned char in[POINT_STORED_SIZE], POINT_MARKER* m) {
  m->x = le_get_double(in);
  m->y = le_get_double(in + 8);
  m->z = le_get_double(in + 16);
  m->size = le_get_double(in + 24);
}

void centerline_pack(const CENTERLINE_REC* c, unsigned char out[CENTERLINE_STORED_SIZE]) {
  // The point fills 24 bytes, axis and valid two each, 28 in all. tp_data_pack embeds this same
  // layout at its byte 234, so a change here also moves the operation parameters: 234 + 28 = 262,
  // where surface_side begins.
  le_put_pt3(out, c->point);
  le_put16(out + 24, c->axis);
  le_put16(out + 26, c->valid);
}

void centerline_unpack(const unsigned char in[CENTERLINE_STORED_SIZE], CENTERLINE_REC* c) {
  c->point = le_get_pt3(in);
  c->axis = le_get16(in + 24);
  c->valid = le_get16(in + 26);
}

void machine_pack(const MACHINE_REC* m, unsigned char out[MACHINE_STORED_SIZE]) {
  put_text(out, m->machine_name, MACHINE_NAME_LEN);
  le_put_double(out + 128, m->pst_version);
  le_put_double(out + 136, m->feed_factor);
  le_put_double(out + 144, m->min_rpm);
  le_put_double(out + 152, m->max_rpm);
  le_put_double(out + 160, m->plunge_divisor);
  le_put16(out + 168, m->machine_flags);
}

void machine_unpack(const unsigned char in[MACHINE_STORED_SIZE], MACHINE_REC* m) {
  get_text(m->machine_name, MACHINE_NAME_LEN, in, MACHINE_NAME_LEN);
  m->pst_version = le_get_double(in + 128);
  m->feed_factor = le_get_double(in + 136);
  m->min_rpm = le_get_double(in + 144);
  m->max_rpm = le_get_double(in + 152);
  m->plunge_divisor = le_get_double(in + 160);
  // Read unsigned, so that a flag word with its top bit set, such as 0x8000, comes back as 32768
  // and not as a negative number.
  m->machine_flags = static_cast<uint16_t>(le_get_u16(in + 168));
}

int bstream_write_material(BSTREAM* s, const MATERIAL_REC* m) {
  return write_record<MATERIAL_STORED_SIZE>(s, m, material_pack, "a material");
}
int bstream_read_material(BSTREAM* s, MATERIAL_REC* m) {
  return read_record<MATERIAL_STORED_SIZE>(s, m, material_unpack, "a material");
}
int bstream_write_tool(BSTREAM* s, const TOOL_REC* t) {
  return write_record<TOOL_STORED_SIZE>(s, t, tool_pack, "a tool");
}
int bstream_read_tool(BSTREAM* s, TOOL_REC* t) {
  return read_record<TOOL_STORED_SIZE>(s, t, tool_unpack, "a tool");
}
int bstream_write_stock_dim(BSTREAM* s, const StockDim* d) {
  return write_record<STOCK_STORED_SIZE>(s, d, stock_dim_pack, "a stock");
}
int bstream_read_stock_dim(BSTREAM* s, StockDim* d) {
  return read_record<STOCK_STORED_SIZE>(s, d, stock_dim_unpack, "a stock");
}
int bstream_write_centerline(BSTREAM* s, const CENTERLINE_REC* c) {
  return write_record<CENTERLINE_STORED_SIZE>(s, c, centerline_pack, "a centerline");
}
int bstream_read_centerline(BSTREAM* s, CENTERLINE_REC* c) {
  return read_record<CENTERLINE_STORED_SIZE>(s, c, centerline_unpack, "a centerline");
}
int bstream_write_machine(BSTREAM* s, const MACHINE_REC* m) {
  return write_record<MACHINE_STORED_SIZE>(s, m, machine_pack, "a machine");
}
int bstream_read_machine(BSTREAM* s, MACHINE_REC* m) {
  return read_record<MACHINE_STORED_SIZE>(s, m, machine_unpack, "a machine");
}

// --- operation parameters ----------------------------------------------------------------------

void tp_data_pack(TP_DATA_STORED* stored, const TP_DATA* tp) {
  unsigned char* b = stored->bytes;
  std::memset(b, 0, TP_DATA_STORED_SIZE);  // the reserved bytes at 206 and 282 stay zero
  put_text(b, tp->Name, TP_NAME_STORED_LEN);
  le_put16(b + 40, tp->tp_type);
  le_put16(b + 42, tp->tp_flavor);
  le_put16(b + 44, tp->tool_id);
  le_put_double(b + 46, tp->tool_rad);
  le_put_double(b + 54, tp->linear_rate);
  le_put_double(b + 62, tp->plunge_rate);
  le_put_double(b + 70, tp->speed);
  le_put16(b + 78, tp->acc_port1);
  le_put16(b + 80, tp->acc_port2);
  le_put_double(b + 82, tp->rapid_depth);
  le_put_double(b + 90, tp->initial_depth);
  le_put_double(b + 98, tp->final_depth);
  le_put_double(b + 106, tp->xy_stepsize);
  le_put_double(b + 114, tp->z_stepsize);
  le_put16(b + 122, tp->xy_finish);
  le_put16(b + 124, tp->z_finish);
  le_put_double(b + 126, tp->xy_finish_amt);
  le_put_double(b + 134, tp->z_finish_amt);
  le_put_double(b + 142, tp->spare_real1);
  le_put_double(b + 150, tp->spare_real2[0]);
  le_put_double(b + 158, tp->spare_real2[1]);
  le_put16(b + 166, tp->spare_int1[0]);
  le_put16(b + 168, tp->spare_int1[1]);
  le_put_double(b + 170, tp->spare_real3);
  le_put16(b + 178, tp->spare_int2[0]);
  le_put16(b + 180, tp->spare_int2[1]);
  // Four zero bytes at 182 keep zigzag at its offset 186. The value in spare_int2[2] is not
  // stored, and tp_data_unpack sets it to 0 instead of reading these bytes.
  le_put32(b + 182, 0);  // spare field 28
  le_put16(b + 186, tp->zigzag);
  le_put16(b + 188, tp->rough);
  le_put_double(b + 190, tp->pocket_angle);
  le_put_double(b + 198, tp->swept_depth);
  le_put_double(b + 208, tp->side_point.x);
  le_put_double(b + 216, tp->side_point.y);
  le_put_double(b + 224, tp->multi_pass_total);
  le_put16(b + 232, tp->multi_pass);
  centerline_pack(&tp->centerline, b + 234);
  le_put16(b + 262, tp->surface_side);
  le_put_double(b + 264, tp->facing_depth);
  le_put16(b + 272, tp->drill_cycle);
  le_put_double(b + 274, tp->dwell);
}

void tp_data_unpack(const TP_DATA_STORED* stored, TP_DATA* tp) {
  const unsigned char* b = stored->bytes;
  // The stored name field and the one in memory have their own lengths; get_text cuts to the
  // smaller and terminates the result.
  get_text(tp->Name, TP_NAME_LEN, b, TP_NAME_STORED_LEN);
  tp->tp_type = le_get16(b + 40);
  tp->tp_flavor = le_get16(b + 42);
  tp->tool_id = le_get16(b + 44);
  tp->tool_rad = le_get_double(b + 46);
  tp->linear_rate = le_get_double(b + 54);
  tp->plunge_rate = le_get_double(b + 62);
  tp->speed = le_get_double(b + 70);
  tp->acc_port1 = le_get16(b + 78);
  tp->acc_port2 = le_get16(b + 80);
  tp->rapid_depth = le_get_double(b + 82);
  tp->initial_depth = le_get_double(b + 90);
  tp->final_depth = le_get_double(b + 98);
  tp->xy_stepsize = le_get_double(b + 106);
  tp->z_stepsize = le_get_double(b + 114);
  tp->xy_finish = le_get16(b + 122);
  tp->z_finish = le_get16(b + 124);
  tp->xy_finish_amt = le_get_double(b + 126);
  tp->z_finish_amt = le_get_double(b + 134);
  tp->spare_real1 = le_get_double(b + 142);
  tp->spare_real2[0] = le_get_double(b + 150);
  tp->spare_real2[1] = le_get_double(b + 158);
  tp->spare_int1[0] = le_get16(b + 166);
  tp->spare_int1[1] = le_get16(b + 168);
  tp->spare_real3 = le_get_double(b + 170);
  tp->spare_int2[0] = le_get16(b + 178);
  tp->spare_int2[1] = le_get16(b + 180);
  tp->spare_int2[2] = 0;
  tp->zigzag = le_get16(b + 186);
  tp->rough = le_get16(b + 188);
  tp->pocket_angle = le_get_double(b + 190);
  tp->swept_depth = le_get_double(b + 198);
  tp->side_point.x = le_get_double(b + 208);
  tp->side_point.y = le_get_double(b + 216);
  tp->multi_pass_total = le_get_double(b + 224);
  tp->multi_pass = le_get16(b + 232);
  centerline_unpack(b + 234, &tp->centerline);
  tp->surface_side = le_get16(b + 262);
  tp->facing_depth = le_get_double(b + 264);
  tp->drill_cycle = le_get16(b + 272);
  tp->dwell = le_get_double(b + 274);
}

// A range test, so it relies on the operation types being numbered without gaps from OP_POCKET to
// OP_ENGRAVE. Writers and readers share it, which keeps a type that one side refuses from being
// accepted by the other.
int op_type_known(int type) { return type >= OP_POCKET && type <= OP_ENGRAVE; }

// Covers each double that tp_data_pack stores, the spare ones included, plus the centerline point.
// A new double in TP_DATA needs an entry here besides its lines in the pack and unpack functions.
int tp_data_finite(const TP_DATA* tp) {
  return all_finite({tp->tool_rad, tp->linear_rate, tp->plunge_rate, tp->speed, tp->rapid_depth,
                     tp->initial_depth, tp->final_depth, tp->xy_stepsize, tp->z_stepsize, tp->xy_finish_amt,
                     tp->z_finish_amt, tp->spare_real1, tp->spare_real2[0], tp->spare_real2[1], tp->spare_real3,
                     tp->pocket_angle, tp->swept_depth, tp->side_point.x, tp->side_point.y,
                     tp->multi_pass_total, tp->facing_depth, tp->dwell}) &&
         geo_ops::finite(tp->centerline.point);
}

int bstream_write_tp_data(BSTREAM* s, const TP_DATA* tp) {
  // Type and numbers are both checked before the first byte goes out, so a refusal leaves nothing
  // of this record in the stream.
  if (!op_type_known(tp->tp_type))
    return bstream_fail(s, BS_ERR_UNSTORABLE, "operation parameters of the operation type " + std::to_string(tp->tp_type));
  if (!tp_data_finite(tp)) return bstream_fail(s, BS_ERR_UNSTORABLE, not_finite("operation parameters"));
  TP_DATA_STORED stored;
  tp_data_pack(&stored, tp);
  return bstream_write_blob(s, stored.bytes, TP_DATA_STORED_SIZE);
}

int bstream_read_tp_data(BSTREAM* s, TP_DATA* tp) {
  const int64_t at = s->total;
  TP_DATA_STORED stored;
  if (!bstream_read_blob(s, stored.bytes, TP_DATA_STORED_SIZE)) return 0;
  // As in read_record, the work is done on a copy: the caller's parameters change only when the
  // type and the numbers have both been accepted.
  TP_DATA got = *tp;
  tp_data_unpack(&stored, &got);
  if (!op_type_known(got.tp_type))
    return bstream_fail(s, BS_ERR_FORMAT, "operation parameters of the operation type " + std::to_string(got.tp_type) +
                                              " at byte " + std::to_string(at));
  if (!tp_data_finite(&got))
    return bstream_fail(s, BS_ERR_FORMAT, not_finite("operation parameters") + " at byte " + std::to_string(at));
  *tp = got;
  return 1;
}

// --- curves --------------------------------------------------------------------------------------

namespace {

// The 68 bytes that end both curve forms: the box minimum and maximum in 48, then the start and
// end of the used range, each a double t and a 16-bit piece. A line places them at 50 and ends at
// 118; an arc places them at 76 and ends at 144.
void put_box_and_range(unsigned char* p, const CURVE3* c) {
  const BOX3& b = c->box;
  const double v[6] = {b.xmin, b.ymin, b.zmin, b.xmax, b.ymax, b.zmax};
  for (int i = 0; i < 6; ++i) le_put_double(p + 8 * i, v[i]);
  le_put_double(p + 48, c->start.t);
  le_put16(p + 56, c->start.piece);
  le_put_double(p + 58, c->end.t);
  le_put16(p + 66, c->end.piece);
}

void get_box_and_range(const unsigned char* p, CURVE3* c) {
  BOX3& b = c->box;
  double* v[6] = {&b.xmin, &b.ymin, &b.zmin, &b.xmax, &b.ymax, &b.zmax};
  for (int i = 0; i < 6; ++i) *v[i] = le_get_double(p + 8 * i);
  c->start.t = le_get_double(p + 48);
  c->start.piece = le_get16(p + 56);
  c->end.t = le_get_double(p + 58);
  c->end.piece = le_get16(p + 66);
}

}  // namespace

// Returns 0 for more than infinite or NaN numbers: a null curve, one without geometry, and a type
// other than line or arc fail as well. Callers that want a precise message must test those cases
// first, as bstream_write_curve does through curve_pack.
int curve_finite(const CURVE3* c) {
  if (!c || !c->geometry || !geo_ops::finite(c->box) || !std::isfinite(c->start.t) || !std::isfinite(c->end.t))
    return 0;
  if (c->type == CRV_LINE) {
    const auto* l = static_cast<const LINE3*>(c->geometry);
    return geo_ops::finite(l->p0) && geo_ops::finite(l->p1);
  }
  if (c->type == CRV_ARC) {
    const auto* a = static_cast<const ARC3*>(c->geometry);
    return geo_ops::finite(a->p0) && geo_ops::finite(a->bulge_vec) && geo_ops::finite(a->p1);
  }
  return 0;
}

// Returns the number of bytes used, or -1 for a null curve, missing geometry or another type. Only
// the buffer is written, and the numbers are not checked here, so callers pair it with
// curve_finite.
int curve_pack(const CURVE3* curve, unsigned char out[CURVE_STORED_MAX]) {
  if (!curve || !curve->geometry) return -1;
  if (curve->type == CRV_LINE) {
    const auto* l = static_cast<const LINE3*>(curve->geometry);
    le_put16(out, CRV_LINE);
    le_put_pt3(out + 2, l->p0);
    le_put_pt3(out + 26, l->p1);
    put_box_and_range(out + 50, curve);
    return CURVE_LINE_STORED_SIZE;
  }
  if (curve->type == CRV_ARC) {
    const auto* a = static_cast<const ARC3*>(curve->geometry);
    le_put16(out, CRV_ARC);
    le_put_pt3(out + 2, a->p0);
    le_put_pt3(out + 26, a->bulge_vec);
    le_put_pt3(out + 50, a->p1);
    le_put16(out + 74, a->point_circle);
    put_box_and_range(out + 76, curve);
    return CURVE_ARC_STORED_SIZE;
  }
  return -1;
}

namespace {

// The curve, or null (the curve freed) when it holds a number that is not finite.
CURVE3* finite_or_free(CURVE3* c) {
  if (c && curve_finite(c)) return c;
  cv3_free(c);
  return nullptr;
}

}  // namespace

// The caller owns the returned curve. Null stands for a short buffer, an unknown type, a number
// that is not finite or a failed allocation alike. The length is tested per type before a field is
// read, so an arc type in a 118-byte record is refused.
CURVE3* curve_unpack(const unsigned char* bytes, int length) {
  if (!bytes || length < 2) return nullptr;
  const int type = le_get16(bytes);
  if (type == CRV_LINE && length >= CURVE_LINE_STORED_SIZE) {
    const PT3 p0 = le_get_pt3(bytes + 2), p1 = le_get_pt3(bytes + 26);
    CURVE3* c = cv3_new_line(&p0, &p1);
    // Replaces the box and range of the new line with the stored ones, so a line whose used range
    // was trimmed comes back trimmed.
    if (c) get_box_and_range(bytes + 50, c);
    return finite_or_free(c);
  }
  if (type == CRV_ARC && length >= CURVE_ARC_STORED_SIZE) {
    // An arc record is allocated first and its points are filled in from the file, so the arc is
    // restored from its stored values instead of being computed again.
    CURVE3* c = cv3_new_arc_record();
    if (!c) return nullptr;
    auto* a = static_cast<ARC3*>(c->geometry);
    a->p0 = le_get_pt3(bytes + 2);
    a->bulge_vec = le_get_pt3(bytes + 26);
    a->p1 = le_get_pt3(bytes + 50);
    a->point_circle = le_get16(bytes + 74);
    get_box_and_range(bytes + 76, c);
    return finite_or_free(c);
  }
  return nullptr;
}

int bstream_write_curve(BSTREAM* s, const CURVE3* curve) {
  unsigned char b[CURVE_STORED_MAX];
  // Packing comes before the finite test because curve_finite also fails for other curve types: a
  // polycurve would otherwise be reported as holding a bad number. Packing touches only the local
  // buffer, so nothing has been written if either test fails.
  const int n = curve_pack(curve, b);
  if (n < 0) return bstream_fail(s, BS_ERR_UNSTORABLE, "a curve that is not a line or an arc");
  if (!curve_finite(curve)) return bstream_fail(s, BS_ERR_UNSTORABLE, not_finite("a curve"));
  return bstream_write_short(s, n) && bstream_write(s, b, static_cast<size_t>(n));
}

int bstream_read_curve(BSTREAM* s, CURVE3** out) {
  *out = nullptr;
  const int64_t at = s->total;
  int n;
  if (!bstream_read_short(s, &n)) return 0;
  unsigned char b[CURVE_STORED_MAX];
  // The length must be one of the two exact sizes before anything is read into b; a larger one
  // from a damaged file would run past the buffer. curve_unpack then checks that the type fits the
  // length.
  if ((n != CURVE_LINE_STORED_SIZE && n != CURVE_ARC_STORED_SIZE) ||
      !bstream_read(s, b, static_cast<size_t>(n)) || !(*out = curve_unpack(b, n)))
    return bstream_fail(s, BS_ERR_FORMAT, "a bad curve at byte " + std::to_string(at));
  return 1;
}

// --- motion records ------------------------------------------------------------------------------

int tpe_stored_size(int code) {
  switch (code) {
    case TPE_ARC:
    case TPE_START:
      return 0;
    case TPE_HOME:
    case TPE_MACHINE_CS:
    case TPE_LINEAR:
    case TPE_PLUNGE:
    case TPE_RAPID:
    case TPE_RETRACT:
    case TPE_RPLUNGE:
    case TPE_TPLUNGE:
      return 24;
    case TPE_LINEAR_FEED:
    case TPE_SPINDLE_SPEED:
    case TPE_PLUNGE_FEED:
    case TPE_SET_RAPID_DEPTH:
    case TPE_SET_CLEARANCE_DEPTH:
    case TPE_DWELL:
    case TPE_WAIT_INPUT:
    case TPE_CUTCOMP:
    case TPE_AUXILLARY:
    case TPE_COOLANT:
    case TPE_CALL_SUBPROG:
      return 8;
    case TPE_SET_PLANE:
    case TPE_SPINDLE:
    case TPE_SELECT_TOOL:
    case TPE_PREP_FN:
    case TPE_REWIND:
      return 4;
    default:
      return -1;
  }
}

namespace {

// Returns 1 only when the full arc curve was appended after the head. A motion whose curve is
// missing or is a line returns 0, after the head has already been put into the buffer.
int pack_arc(const TPE_ARC_DATA* d, unsigned char* b) {
  le_put_pt3(b, d->centre);
  le_put_pt3(b + 24, d->end);
  le_put_double(b + 48, d->radius);
  le_put16(b + 56, d->arc_number);
  // Bytes 58 to 61 carry no value; they are cleared because the buffer from write_motion is
  // uninitialised.
  std::memset(b + 58, 0, 4);
  if (!d->curve || d->curve->type != CRV_ARC) return 0;
  return curve_pack(d->curve, b + TPE_ARC_HEAD_SIZE) == CURVE_ARC_STORED_SIZE;
}

void pack_start(const TPE_START_DATA* d, unsigned char* b) {
  le_put_pt3(b, d->pos);
  le_put16(b + 24, d->tool);
  le_put_double(b + 26, d->feed);
  le_put_double(b + 34, d->plunge_feed);
  le_put_double(b + 42, d->allowance);
  le_put_double(b + 50, d->rpm);
  le_put16(b + 58, d->spindle);
  le_put16(b + 60, d->port[0]);
  le_put16(b + 62, d->port[1]);
}

// Allocates a zeroed payload, or returns null. No constructor runs, so T must be plain data;
// members that an unpack function leaves alone start at zero.
template <typename T>
T* new_payload() {
  auto* p = static_cast<T*>(geo_malloc(sizeof(T)));
  if (p) std::memset(static_cast<void*>(p), 0, sizeof(T));
  return p;
}

TP_ENTITY* unpack_arc(const unsigned char* b) {
  CURVE3* curve = curve_unpack(b + TPE_ARC_HEAD_SIZE, CURVE_ARC_STORED_SIZE);
  // The type has to be tested although the length given is that of an arc: curve_unpack accepts a
  // line in a longer buffer, and a line must not end up as the curve of an arc motion.
  if (!curve || curve->type != CRV_ARC) {
    cv3_free(curve);
    return nullptr;
  }
  auto* d = new_payload<TPE_ARC_DATA>();
  if (!d) {
    // The curve still belongs to this function until it is put into the payload, so it is freed on
    // this path.
    cv3_free(curve);
    return nullptr;
  }
  d->centre = le_get_pt3(b);
  d->end = le_get_pt3(b + 24);
  d->radius = le_get_double(b + 48);
  d->arc_number = le_get16(b + 56);
  d->curve = curve;
  return tpe_new(TPE_ARC, d);
}

TP_ENTITY* unpack_start(const unsigned char* b) {
  auto* d = new_payload<TPE_START_DATA>();
  if (!d) return nullptr;
  d->pos = le_get_pt3(b);
  // Only a placeholder: the record carries no operation type, and read_motion sets it after the
  // unpacking.
  d->op_type = 0;
  d->tool = le_get16(b + 24);
  d->feed = le_get_double(b + 26);
  d->plunge_feed = le_get_double(b + 34);
  d->allowance = le_get_double(b + 42);
  d->rpm = le_get_double(b + 50);
  const int spindle = le_get16(b + 58);
  // A spindle value outside 0 to 3 becomes 0 and does not fail the read: 3 stays 3, while 7 or -1
  // turns into 0.
  d->spindle = spindle >= 0 && spindle <= 3 ? spindle : 0;
  d->port[0] = le_get16(b + 60);
  d->port[1] = le_get16(b + 62);
  return tpe_new(TPE_START, d);
}

TP_ENTITY* new_int(int code, int v) {
  int* p = new_payload<int>();
  if (!p) return nullptr;
  *p = v;
  return tpe_new(code, p);
}

TP_ENTITY* new_aux(int port, int state) {
  auto* d = new_payload<TPE_AUX_DATA>();
  if (!d) return nullptr;
  d->port = port;
  d->state = state;
  return tpe_new(TPE_AUXILLARY, d);
}

}  // namespace

// Returns 0 also for a null motion or one without data, so the functions that follow it can rely
// on both. An unknown code passes here, because its data cannot be interpreted; tpe_pack refuses
// it by its size of -1.
int tpe_finite(const TP_ENTITY* e) {
  if (!e || !e->data) return 0;
  const int size = tpe_stored_size(e->etype);
  if (e->etype == TPE_ARC) {
    const auto* d = static_cast<const TPE_ARC_DATA*>(e->data);
    return geo_ops::finite(d->centre) && geo_ops::finite(d->end) && std::isfinite(d->radius) && curve_finite(d->curve);
  }
  if (e->etype == TPE_START) {
    const auto* d = static_cast<const TPE_START_DATA*>(e->data);
    return geo_ops::finite(d->pos) && all_finite({d->feed, d->plunge_feed, d->allowance, d->rpm});
  }
  if (size == 24) return geo_ops::finite(*static_cast<const PT3*>(e->data));
  // TPE_AUXILLARY shares the size of 8 but holds two integers; read as a double, their bits could
  // look like a NaN and a valid motion would be refused.
  if (size == 8 && e->etype != TPE_AUXILLARY) return std::isfinite(*static_cast<const double*>(e->data));
  return 1;  // integers
}

// Returns 1 with *code and *length set, or 0 with both unchanged; the buffer may be partly filled
// after a failed arc. It does not look at the numbers, so write_motion calls tpe_finite first.
int tpe_pack(const TP_ENTITY* e, unsigned char* buffer, int capacity, int* code, int* length) {
  if (!e || !e->data || !buffer) return 0;
  const int c = e->etype;
  const int size = tpe_stored_size(c);
  int n = size;
  if (c == TPE_ARC) n = TPE_ARC_STORED_SIZE;
  if (c == TPE_START) n = TPE_START_STORED_SIZE;
  // For arcs and starts size is 0 and n holds the real length, so the first test catches only
  // unknown codes and the second compares the length to be written. Both come before the first
  // byte goes into the buffer.
  if (size < 0 || n > capacity) return 0;
  if (c == TPE_ARC) {
    if (!pack_arc(static_cast<const TPE_ARC_DATA*>(e->data), buffer)) return 0;
  } else if (c == TPE_START) {
    pack_start(static_cast<const TPE_START_DATA*>(e->data), buffer);
  } else if (size == 24) {
    // The casts from here on trust that the payload type matches the size class of the code, which
    // is how unpack_motion builds them.
    le_put_pt3(buffer, *static_cast<const PT3*>(e->data));
  } else if (c == TPE_AUXILLARY) {
    const auto* d = static_cast<const TPE_AUX_DATA*>(e->data);
    le_put32(buffer, d->port);
    le_put32(buffer + 4, d->state);
  } else if (size == 8) {
    le_put_double(buffer, *static_cast<const double*>(e->data));
  } else {
    le_put32(buffer, *static_cast<const int*>(e->data));
  }
  *code = c;
  *length = n;
  return 1;
}

namespace {

// The code and the length together pick the form. An exact match with tpe_stored_size is tried
// first, then the two compound records and the shorter forms; any other length gives null, so a
// record is never decoded from too few bytes.
TP_ENTITY* unpack_motion(int code, const unsigned char* bytes, int length) {
  const int size = tpe_stored_size(code);
  if (size < 0 || !bytes) return nullptr;
  if (size > 0 && length == size) {
    if (size == 24) {
      PT3* p = new_payload<PT3>();
      if (!p) return nullptr;
      *p = le_get_pt3(bytes);
      return tpe_new(code, p);
    }
    if (code == TPE_AUXILLARY) return new_aux(le_get32(bytes), le_get32(bytes + 4));
    if (size == 8) {
      double* p = new_payload<double>();
      if (!p) return nullptr;
      *p = le_get_double(bytes);
      return tpe_new(code, p);
    }
    return new_int(code, le_get32(bytes));
  }
  // The converters of the other forms.
  if (code == TPE_ARC && length == TPE_ARC_STORED_SIZE) return unpack_arc(bytes);
  if (code == TPE_START && length == TPE_START_STORED_SIZE) return unpack_start(bytes);
  // A two-byte form of these codes is widened to the int payload that the four-byte form gives, so
  // the rest of the program sees one kind of motion.
  if ((code == TPE_SELECT_TOOL || code == TPE_SPINDLE) && length == 2)
    return new_int(code, le_get16(bytes));
  // The four-byte form holds two 16-bit halves, the port first and the state read unsigned: bytes
  // 05 00 01 00 give port 5 and state 1.
  if (code == TPE_AUXILLARY && length == 4) return new_aux(le_get16(bytes), le_get_u16(bytes + 2));
  return nullptr;
}

}  // namespace

TP_ENTITY* tpe_unpack(int code, const unsigned char* bytes, int length, int version) {
  (void)version;  // the converters go by code and length
  // The finite test sits here, after whichever form was decoded, so each path of unpack_motion is
  // covered by it. A rejected motion is freed with its payload, and the caller gets only null.
  TP_ENTITY* e = unpack_motion(code, bytes, length);
  if (e && !tpe_finite(e)) {
    tpe_free(e);
    return nullptr;
  }
  return e;
}

// --- tool paths ----------------------------------------------------------------------------------

namespace {

int write_motion(BSTREAM* s, const TP_ENTITY* e, const TP_PATH* path) {
  unsigned char b[TPE_STORED_MAX];
  int code = 0, length = 0;
  // Kept in a variable because the message below needs it too. Packing is tried only for a finite
  // motion, so tpe_pack failing means the form cannot be stored, not that a number is bad.
  const bool finite = tpe_finite(e);
  if (!finite || !tpe_pack(e, b, TPE_STORED_MAX, &code, &length)) {
    const char* name = e ? tpe_name(e->etype) : nullptr;
    // The name is read up to TPE_NAME_LEN at most, so it need not end in a zero, and the loop
    // after it removes padding blanks so that the quoted name reads cleanly.
    std::string what = name ? std::string(name, strnlen(name, TPE_NAME_LEN)) : "an unknown motion";
    while (!what.empty() && what.back() == ' ') what.pop_back();
    return bstream_fail(s, BS_ERR_UNSTORABLE,
                        "the tool path \"" + std::string(tp_path_name(path) ? tp_path_name(path) : "") +
                            "\" holds a motion (" + what + ") " +
                            (finite || !e || !e->data ? "that a session file cannot store" : "with a number that is not finite"));
  }
  return bstream_write_short(s, code) && bstream_write_short(s, length) &&
         bstream_write(s, b, static_cast<size_t>(length));
}

// Lists as stored: a list of more than BSTREAM_COUNT_MAX motions counts as several.
int stored_list_count(const DML_LIST* lists) {
  int64_t n = 0;
  for (DML_NODE* l = dml_first(lists); l; l = dml_next(l)) {
    const int m = dml_count(static_cast<const DML_LIST*>(dml_record(l)));
    n += m > BSTREAM_COUNT_MAX ? (m + BSTREAM_COUNT_MAX - 1) / BSTREAM_COUNT_MAX : 1;
  }
  // The sum is kept in 64 bits and limited before the cast, so an enormous total still exceeds the
  // maximum in session_write_toolpath and cannot wrap to a small number.
  return static_cast<int>(std::min<int64_t>(n, INT32_MAX));
}

int write_motion_list(BSTREAM* s, const DML_LIST* list, const TP_PATH* path) {
  if (!list) return bstream_write_short(s, -1);
  int left = dml_count(list);
  // The node is not reset between parts: each part goes on where the last one stopped. For 70000
  // motions and a maximum of 32767 the parts are 32767, 32767 and 4466. Reading does not join them
  // again, so they come back as three passes.
  DML_NODE* n = dml_first(list);
  // The body runs at least once, so that an empty list still writes its count of 0. A plain while
  // loop would write nothing, and the reader would take the next bytes as this list's count.
  do {
    const int part = std::min(left, BSTREAM_COUNT_MAX);
    if (!bstream_write_short(s, part)) return 0;
    for (int i = 0; i < part; ++i, n = dml_next(n))
      if (!write_motion(s, static_cast<const TP_ENTITY*>(dml_record(n)), path)) return 0;
    left -= part;
  } while (left > 0);
  return 1;
}

// user: the path's operation type, which a start record takes (it does not store it).
int read_motion(BSTREAM* s, void** out, void* user) {
  const int64_t at = s->total;
  unsigned char head[4];
  if (!bstream_read(s, head, 4)) return 0;
  const int code = le_get16(head), length = le_get16(head + 2);
  unsigned char b[TPE_STORED_MAX];
  // The length comes from the file and b has a fixed size, so the range must be tested before the
  // read. The order of the conditions guarantees that.
  if (length < 0 || length > TPE_STORED_MAX || !bstream_read(s, b, static_cast<size_t>(length)))
    return bstream_fail(s, BS_ERR_FORMAT, "a bad motion record at byte " + std::to_string(at));
  TP_ENTITY* e = tpe_unpack(code, b, length, s->version);
  if (!e) return bstream_fail(s, BS_ERR_FORMAT, "a bad motion record at byte " + std::to_string(at));
  // user points at the operation type that session_read_toolpath has read and checked before it
  // starts on the lists; it must stay valid for the whole list read.
  if (code == TPE_START) static_cast<TPE_START_DATA*>(e->data)->op_type = *static_cast<const int*>(user);
  *out = e;
  return 1;
}

// Item reader for the outer list: bstream_read_list calls it once per pass, and it reads that pass
// with read_motion as the inner item reader, handing the operation type through unchanged.
int read_motion_list(BSTREAM* s, void** out, void* user) {
  DML_LIST* list = nullptr;
  if (!bstream_read_list(s, &list, read_motion, tpe_free_v, user)) return 0;
  *out = list;
  return 1;
}

void free_motion_list(void* list) { tp_list_free(static_cast<DML_LIST*>(list)); }

}  // namespace

// Writes the operation type, the parameter bytes, the number of lists (-1 for none), the lists and
// the visibility mask, in the order that session_read_toolpath expects. The type and the
// parameters are checked before the first byte; a motion that cannot be stored is found only
// later, with part of the path already in the stream.
int session_write_toolpath(BSTREAM* s, const TP_PATH* path) {
  if (!path || !path->op) return bstream_fail(s, BS_ERR_UNSTORABLE, "a tool path without parameters");
  const std::string named = "the tool path \"" + std::string(tp_path_name(path) ? tp_path_name(path) : "") + "\"";
  if (!op_type_known(path->op->tp_type))
    return bstream_fail(s, BS_ERR_UNSTORABLE, named + " of the operation type " + std::to_string(path->op->tp_type));
  if (!tp_data_finite(&path->op->data))
    return bstream_fail(s, BS_ERR_UNSTORABLE, named + " has parameters with a number that is not finite");
  TP_DATA_STORED stored;
  tp_data_pack(&stored, &path->op->data);
  // The parameters go through bstream_write here, not through bstream_write_blob as in
  // bstream_write_tp_data. session_read_toolpath reads them with the matching bstream_read, so the
  // two calls can only be changed together.
  if (!bstream_write_short(s, path->op->tp_type) || !bstream_write(s, stored.bytes, TP_DATA_STORED_SIZE))
    return 0;
  if (!path->lists) {
    if (!bstream_write_short(s, -1)) return 0;
  } else {
    const int lists = stored_list_count(path->lists);
    // The limit applies to the split count, so a path with fewer passes than the maximum can still
    // be refused when some of them are very long.
    if (lists > BSTREAM_COUNT_MAX)
      return bstream_fail(s, BS_ERR_UNSTORABLE, "a tool path of more than " +
                                                    std::to_string(BSTREAM_COUNT_MAX) + " passes");
    if (!bstream_write_short(s, lists)) return 0;
    for (DML_NODE* l = dml_first(path->lists); l; l = dml_next(l))
      if (!write_motion_list(s, static_cast<const DML_LIST*>(dml_record(l)), path)) return 0;
  }
  return bstream_write_long(s, path->visible_mask);
}

int session_read_toolpath(BSTREAM* s, TP_PATH** out) {
  *out = nullptr;
  const int64_t at = s->total;
  int op_type;
  TP_DATA_STORED stored;
  if (!bstream_read_short(s, &op_type) || !bstream_read(s, stored.bytes, TP_DATA_STORED_SIZE))
    return 0;
  TP_DATA tp{};
  tp_data_unpack(&stored, &tp);
  // Must come before the lists are read, because read_motion copies this type into the start
  // records.
  if (!op_type_known(op_type))
    return bstream_fail(s, BS_ERR_FORMAT, "a tool path of the operation type " + std::to_string(op_type) +
                                              " at byte " + std::to_string(at));
  if (!tp_data_finite(&tp))
    return bstream_fail(s, BS_ERR_FORMAT, "a tool path whose parameters hold a number that is not finite at byte " +
                                              std::to_string(at));
  DML_LIST* lists = nullptr;
  int32_t mask;
  if (!bstream_read_list(s, &lists, read_motion_list, free_motion_list, &op_type)) return 0;
  // The lists are complete at this point but belong to no path yet, so a missing mask has to free
  // them here.
  if (!bstream_read_long(s, &mask)) {
    tp_lists_free(lists);
    return 0;
  }
  TP_OP_COPY* op = tp_data_copy(&tp);
  TP_PATH* path = op ? tp_path_new(op, lists, mask) : nullptr;
  // Until tp_path_new succeeds, the parameter copy and the lists are still owned by this function;
  // afterwards the path holds both and only the path is handed out.
  if (!path) {
    tp_data_copy_free(op);
    tp_lists_free(lists);
    return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
  }
  // The copy was made from the parameter block, which has a type of its own. The type stored in
  // front of the block is the one that was checked and given to the start records, so it decides.
  op->tp_type = op_type;
  *out = path;
  return 1;
}

// --- the entity kinds' session slots ---------------------------------------------------------------

int session_read_curve_data(BSTREAM* s, void** data) {
  CURVE3* c = nullptr;
  if (!bstream_read_curve(s, &c)) return 0;
  *data = c;
  return 1;
}

int session_write_curve_data(BSTREAM* s, const ENTITY* e) {
  // A null entity is passed on as a null curve, which curve_pack turns into -1, so it ends as a
  // refused save with a message.
  return bstream_write_curve(s, e ? static_cast<const CURVE3*>(e->data) : nullptr);
}

int session_read_point_data(BSTREAM* s, void** data) {
  const int64_t at = s->total;
  unsigned char b[POINT_STORED_SIZE];
  if (!bstream_read_blob(s, b, POINT_STORED_SIZE)) return 0;
  const PT3 origin{0, 0, 0};
  POINT_MARKER got;
  point_marker_unpack(b, &got);
  // Checked before the marker is allocated, so this failure has nothing to free.
  if (!finite_record(got)) return bstream_fail(s, BS_ERR_FORMAT, not_finite("a point") + " at byte " + std::to_string(at));
  // Created at the origin with size 0 only to get an allocated marker; the assignment below
  // replaces all of its values with those read.
  POINT_MARKER* m = point_marker_new(&origin, 0);
  if (!m) return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
  *m = got;
  *data = m;
  return 1;
}

int session_write_point_data(BSTREAM* s, const ENTITY* e) {
  if (!e || !e->data) return bstream_fail(s, BS_ERR_UNSTORABLE, "a point without its position");
  return write_record<POINT_STORED_SIZE>(s, static_cast<const POINT_MARKER*>(e->data), point_marker_pack, "a point");
}

int session_read_toolpath_data(BSTREAM* s, void** data) {
  TP_PATH* path = nullptr;
  if (!session_read_toolpath(s, &path)) return 0;
  *data = path;
  return 1;
}

int session_write_toolpath_data(BSTREAM* s, const ENTITY* e) {
  return session_write_toolpath(s, e ? static_cast<const TP_PATH*>(e->data) : nullptr);
}

// --- the DATABASE section ------------------------------------------------------------------------

namespace {

constexpr char kDatabase[] = "DATABASE";

// Polycurves are singled out because curve_pack stores only lines and arcs; session_write_database
// breaks them into segments.
bool is_polycurve(const ENTITY* e) {
  return e->kind == ENT_CURVE && e->data && static_cast<const CURVE3*>(e->data)->type == CRV_POLYCURVE;
}

// Calls fn(segment) for each segment of a polycurve entity's used range, in order; the number
// of segments, or -1 when fn failed.
template <typename Fn>
int for_each_segment(const ENTITY* e, Fn fn) {
  const auto* c = static_cast<const CURVE3*>(e->data);
  // Both ends of the range are included: pieces 2 to 4 give 4 - 2 + 1 = 3 calls, with i from 0 to
  // 2 counted from the start of the range.
  const int pieces = c->end.piece - c->start.piece + 1;
  int n = 0;
  for (int i = 0; i < pieces; ++i) {
    CURVE3* seg = cv3_segment(c, i);
    // A piece that yields no segment is skipped and not counted. The counting pass and the writing
    // pass both go through this function, so they skip the same pieces and the stored count stays
    // right.
    if (!seg) continue;
    // The box is part of the stored curve, so it is brought up to date before fn gets the segment.
    cv3_update_box(seg);
    const bool ok = fn(seg);
    // The segment is freed as soon as fn returns, so fn may use it but must not keep the pointer.
    cv3_free(seg);
    if (!ok) return -1;
    ++n;
  }
  return n;
}

// Writes the ES_HEADER_WORDS words of the entity header one by one; session_read_database reads
// back the same number in the same order before the entity's data.
int write_header(BSTREAM* s, const ENTITY* e) {
  int16_t hdr[ES_HEADER_WORDS];
  es_entity_header(e, hdr);
  for (int16_t w : hdr)
    if (!bstream_write_short(s, w)) return 0;
  return 1;
}

}  // namespace

// Walks the store twice with the same filter, because the number of entities stands in front of
// them in the file. A change to what is skipped or split in one loop must be made in the other, or
// the reader would stop early or run into the bytes of the next section.
int session_write_database(BSTREAM* s, ENTITY_STORE* store) {
  int64_t count = 0;
  for (DML_NODE* n = dml_first(store->list); n; n = dml_next(n)) {
    const auto* e = static_cast<const ENTITY*>(dml_record(n));
    if (!es_class_matches(e, ES_CLASS_SESSION)) continue;
    // A polycurve of five segments adds 5, since it is stored as five separate curves and is read
    // back that way. The lambda always succeeds, so the -1 of for_each_segment cannot get into the
    // sum.
    count += is_polycurve(e) ? for_each_segment(e, [](CURVE3*) { return true; }) : 1;
  }
  // Tested before the section mark is written, and on the 64-bit sum, so the cast to int below
  // cannot lose anything.
  if (count > BSTREAM_COUNT_MAX)
    return bstream_fail(s, BS_ERR_UNSTORABLE,
                        "a job of " + std::to_string(count) + " curves, tool paths and points (at most " +
                            std::to_string(BSTREAM_COUNT_MAX) + ")");
  if (!bstream_write_section(s, kDatabase) || !bstream_write_short(s, static_cast<int>(count)))
    return 0;
  for (DML_NODE* n = dml_first(store->list); n; n = dml_next(n)) {
    const auto* e = static_cast<const ENTITY*>(dml_record(n));
    if (!es_class_matches(e, ES_CLASS_SESSION)) continue;
    if (is_polycurve(e)) {
      // A shallow copy gives each segment the attributes of the polycurve without changing the
      // entity in the store. Its data pointer is borrowed from for_each_segment and dangles once a
      // call has returned, so the copy is used only inside the lambda.
      ENTITY piece = *e;
      const int done = for_each_segment(e, [&](CURVE3* seg) {
        piece.data = seg;
        return write_header(s, &piece) && bstream_write_curve(s, seg);
      });
      if (done < 0) return 0;
      continue;
    }
    if (!write_header(s, e)) return 0;
    // The data follows directly after the header, written by the store's routine for the kind of
    // entity; es_entity_from_header takes it from the stream in the same place when reading.
    if (!es_write_entity_data(store, s, e))
      return bstream_fail(s, BS_ERR_UNSTORABLE, "an entity that a session file cannot store");
  }
  return bstream_ok(s);
}

int session_read_database(BSTREAM* s, ENTITY_STORE* store) {
  int count;
  if (!bstream_read_section(s, kDatabase) || !bstream_read_short(s, &count)) return 0;
  // A negative count would make the loop below run zero times and pass for an empty job, so it is
  // refused explicitly.
  if (count < 0) return bstream_fail(s, BS_ERR_FORMAT, "a negative entity count");
  for (int i = 0; i < count; ++i) {
    const int64_t at = s->total;
    int words[ES_HEADER_WORDS];
    if (!bstream_read_shorts(s, words, ES_HEADER_WORDS)) return 0;
    int16_t hdr[ES_HEADER_WORDS];
    // The words were read into ints and go back to the 16-bit array that es_entity_from_header
    // takes, the same form that write_header stored.
    for (int k = 0; k < ES_HEADER_WORDS; ++k) hdr[k] = static_cast<int16_t>(words[k]);
    // Gets the stream as well as the header, because the entity's own data comes next and its form
    // depends on the kind given in the header.
    ENTITY* e = es_entity_from_header(store, hdr, s);
    if (!e) return bstream_fail(s, BS_ERR_FORMAT, "a bad entity at byte " + std::to_string(at));
    // The entity belongs to this function until the store has taken it, hence the ent_destroy on
    // failure. Entities added in earlier rounds are not removed when a later one fails.
    if (!es_add(store, e)) {
      ent_destroy(store, e);
      return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
    }
  }
  return 1;
}
