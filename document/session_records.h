// Session records: the stored byte forms of the job's records, the motion-record codec and
// the DATABASE section of the entity store.
//
// Sections: sizes; fixed records; operation parameters; curves; motion records; tool paths;
// the entity kinds' session slots; the DATABASE section.
//
// Every record is packed field by field at its stored offset, little-endian, never by
// copying an in-memory struct; int fields kept as int16 hold their low 16 bits and are read
// back sign-extended. Texts are written with zeros after their terminator and read back
// ending at the first zero or at the field's last byte.
#pragma once

#include "document/bstream.h"
#include "document/entity_kinds.h"
#include "document/entity_store.h"
#include "machining/tp_data.h"
#include "machining/tp_entity.h"

struct CURVE3;

// --- sizes -------------------------------------------------------------------------------------
constexpr int MATERIAL_STORED_SIZE = 84;
constexpr int TOOL_STORED_SIZE = 76;
constexpr int STOCK_STORED_SIZE = 48;
constexpr int POINT_STORED_SIZE = 32;
constexpr int CENTERLINE_STORED_SIZE = 28;
constexpr int MACHINE_STORED_SIZE = 170;
constexpr int TP_DATA_STORED_SIZE = 292;
constexpr int TP_NAME_STORED_LEN = 40;  // the operation name: 39 characters and the zero
constexpr int CURVE_LINE_STORED_SIZE = 118;
constexpr int CURVE_ARC_STORED_SIZE = 144;
constexpr int CURVE_STORED_MAX = CURVE_ARC_STORED_SIZE;
constexpr int TPE_STORED_MAX = 300;  // the longest motion record
constexpr int TPE_ARC_HEAD_SIZE = 62;
constexpr int TPE_ARC_STORED_SIZE = TPE_ARC_HEAD_SIZE + CURVE_ARC_STORED_SIZE;  // 206
constexpr int TPE_START_STORED_SIZE = 64;

// --- fixed records -----------------------------------------------------------------------------
// MATERIAL_REC: 0 name[60]; 60 advance per tooth; 68 carbide speed; 76 HSS speed.
void material_pack(const MATERIAL_REC* m, unsigned char out[MATERIAL_STORED_SIZE]);
void material_unpack(const unsigned char in[MATERIAL_STORED_SIZE], MATERIAL_REC* m);
// TOOL_REC: 0 number; 2 offset number; 4 diameter; 12 teeth; 14 tool material; 16 description[60].
void tool_pack(const TOOL_REC* t, unsigned char out[TOOL_STORED_SIZE]);
void tool_unpack(const unsigned char in[TOOL_STORED_SIZE], TOOL_REC* t);
// StockDim: origin x, y, z, size x, y, z.
void stock_dim_pack(const StockDim* d, unsigned char out[STOCK_STORED_SIZE]);
void stock_dim_unpack(const unsigned char in[STOCK_STORED_SIZE], StockDim* d);
// Point marker: x, y, z, size.
void point_marker_pack(const POINT_MARKER* m, unsigned char out[POINT_STORED_SIZE]);
void point_marker_unpack(const unsigned char in[POINT_STORED_SIZE], POINT_MARKER* m);
// Centerline: x, y, z; 24 axis (int16); 26 valid (int16).
void centerline_pack(const CENTERLINE_REC* c, unsigned char out[CENTERLINE_STORED_SIZE]);
void centerline_unpack(const unsigned char in[CENTERLINE_STORED_SIZE], CENTERLINE_REC* c);
// MACHINE_REC: 0 name[128]; 128 version, feed factor, minimum and maximum rpm, plunge
// divisor (doubles); 168 flags (int16).
void machine_pack(const MACHINE_REC* m, unsigned char out[MACHINE_STORED_SIZE]);
void machine_unpack(const unsigned char in[MACHINE_STORED_SIZE], MACHINE_REC* m);

// Each as a blob of its stored size: 1 / 0 (a failed read leaves the record unchanged). A
// record with a number that is not finite is refused on writing (BS_ERR_UNSTORABLE, nothing
// written) and fails on reading (BS_ERR_FORMAT).
int bstream_write_material(BSTREAM* s, const MATERIAL_REC* m);
int bstream_read_material(BSTREAM* s, MATERIAL_REC* m);
int bstream_write_tool(BSTREAM* s, const TOOL_REC* t);
int bstream_read_tool(BSTREAM* s, TOOL_REC* t);
int bstream_write_stock_dim(BSTREAM* s, const StockDim* d);
int bstream_read_stock_dim(BSTREAM* s, StockDim* d);
int bstream_write_centerline(BSTREAM* s, const CENTERLINE_REC* c);
int bstream_read_centerline(BSTREAM* s, CENTERLINE_REC* c);
int bstream_write_machine(BSTREAM* s, const MACHINE_REC* m);
int bstream_read_machine(BSTREAM* s, MACHINE_REC* m);

// --- operation parameters ----------------------------------------------------------------------
// The 292-byte form of TP_DATA (offsets in session_records.cpp). The name keeps 39
// characters; spare field 28 is stored as 0 and read as 0; spare field 33 is neither stored
// nor changed on reading; reserved bytes are zero and ignored.
struct TP_DATA_STORED {
  unsigned char bytes[TP_DATA_STORED_SIZE];
};
void tp_data_pack(TP_DATA_STORED* stored, const TP_DATA* tp);
void tp_data_unpack(const TP_DATA_STORED* stored, TP_DATA* tp);
// 1 for an operation type of 1-8 (OP_POCKET .. OP_ENGRAVE).
int op_type_known(int type);
// 1 when every number of the parameters is finite.
int tp_data_finite(const TP_DATA* tp);
// As a blob of 292: refused (BS_ERR_UNSTORABLE, nothing written), and on reading a failed
// read (the record unchanged), for an operation type outside 1-8 or a number that is not
// finite.
int bstream_write_tp_data(BSTREAM* s, const TP_DATA* tp);
int bstream_read_tp_data(BSTREAM* s, TP_DATA* tp);

// --- curves --------------------------------------------------------------------------------------
// int16 type (0 line, 1 arc); a line's two PT3 or an arc's p0, bulge vector, p1 and int16
// point_circle; the box; the start and end parameters (double, int16 piece). The length
// (118 or 144), or -1 for another type or a curve without geometry.
int curve_pack(const CURVE3* curve, unsigned char out[CURVE_STORED_MAX]);
// A new line or arc with the stored geometry, box and parameters; null for another type,
// when length is shorter than the bytes the type needs, when a number is not finite, or
// when memory runs out.
CURVE3* curve_unpack(const unsigned char* bytes, int length);
// 1 for a line or an arc whose points, box and parameters are all finite.
int curve_finite(const CURVE3* curve);
// int16 length, then the packed curve; refused (BS_ERR_UNSTORABLE) for a curve that is not
// finite.
int bstream_write_curve(BSTREAM* s, const CURVE3* curve);
// Fails for a length other than 118 or 144 and for a record that does not unpack.
int bstream_read_curve(BSTREAM* s, CURVE3** out);

// --- motion records ------------------------------------------------------------------------------
// Stored size of a code: 24 (a PT3 target), 8, 4, 0 (TPE_ARC and TPE_START: own packers) or
// -1 (not storable, and every code outside 1-14 and 101-126).
int tpe_stored_size(int code);
// 1 when every number of the motion's payload (and of its arc) is finite.
int tpe_finite(const TP_ENTITY* e);
// The entity's record into buffer (capacity bytes): 1 with *code and *length, or 0 for a
// code that cannot be stored, a missing payload or a buffer too small.
int tpe_pack(const TP_ENTITY* e, unsigned char* buffer, int capacity, int* code, int* length);
// A new entity from a record: the code's own size, else its converter (TPE_ARC: head and
// packed arc, exactly 206 bytes; TPE_START: 64 bytes, a spindle state outside 0-3 becomes 0;
// TPE_SELECT_TOOL and TPE_SPINDLE in 2 bytes, sign-extended; TPE_AUXILLARY in 4 bytes, the
// port sign-extended and the state zero-extended). The converters are chosen by code and
// length whatever the version. Null for anything else and for a payload with a number that
// is not finite; a TPE_START's operation type is 0.
TP_ENTITY* tpe_unpack(int code, const unsigned char* bytes, int length, int version);

// --- tool paths ----------------------------------------------------------------------------------
// int16 operation type; the 292 bytes of the parameters (no length); int16 number of lists
// (-1 none), per list int16 number of motions (-1 none) and per motion int16 code, int16
// length and the record; int32 visibility mask. A list of more than 32767 motions is stored
// as consecutive lists of at most 32767 (nothing the program reads or writes as NC output
// tells lists apart). Fails (BS_ERR_UNSTORABLE) for a motion that cannot be stored, for
// more than 32767 lists, and for an operation type outside 1-8 or parameters with a number
// that is not finite.
int session_write_toolpath(BSTREAM* s, const TP_PATH* path);
// A new tool path, its TPE_START records given the stored operation type. Fails at the
// first bad record (nothing is kept), and for what the writer refuses.
int session_read_toolpath(BSTREAM* s, TP_PATH** out);

// --- the entity kinds' session slots ---------------------------------------------------------------
// Data of a curve entity (bstream_read_curve / bstream_write_curve: lines and arcs), of a
// point marker (blob 32) and of a tool path, in the read and write forms of ENTITY_CLASS.
int session_read_curve_data(BSTREAM* s, void** data);
int session_write_curve_data(BSTREAM* s, const ENTITY* e);
int session_read_point_data(BSTREAM* s, void** data);
int session_write_point_data(BSTREAM* s, const ENTITY* e);
int session_read_toolpath_data(BSTREAM* s, void** data);
int session_write_toolpath_data(BSTREAM* s, const ENTITY* e);

// --- the DATABASE section ------------------------------------------------------------------------
// Mark "DATABASE", int16 count, then every curve, tool path and point marker in store
// order: the entity header and the kind's data. A polycurve curve is stored as one curve
// entity per segment of its used range, each with the polycurve's header. Fails
// (BS_ERR_UNSTORABLE) for more than 32767 entities or an entity that cannot be stored.
int session_write_database(BSTREAM* s, ENTITY_STORE* store);
// Reads the mark, the count and the entities into the store, stopping at the first
// failure; the entities read before it stay in the store. 1 when every one was read.
int session_read_database(BSTREAM* s, ENTITY_STORE* store);
