// Tool-path entities, entity lists, tool paths and the builder context of the generators.
//
// A tool path is a list of entity lists (one per pass or Z level); each entity is a typed
// record: a machine motion (codes 1-14, payload starting with its target PT3, except
// TPE_NMTYPE) or a machine command (codes 101-126). Generators build entities through a
// TP_CONTEXT that remembers the heights, the tool, the feeds and the current position.
//
// Sections: entity codes and payloads; motion data and stock records shared with the
// generators; records and lists; the operation copy and the tool path; the builder
// context and the entity constructors; builders; prologue; position and dump.
//
// Every payload is one heap block from geo_malloc, owned by its entity; a TPE_ARC
// payload also owns its CURVE3.
#pragma once

#include <cstdint>

#include "geometry/dml.h"
#include "geometry/geo_vec.h"
#include "machining/mot_point.h"
#include "machining/tp_data.h"

struct CURVE2;
struct CURVE3;

// --- entity codes ----------------------------------------------------------------------------
enum TpeCode : int {
  TPE_ENTITY_UNDEFINED = 0,
  TPE_ARC = 1,
  TPE_CONTOUR_2D = 2,
  TPE_CONTOUR_3D = 3,
  TPE_HOME = 4,
  TPE_HOME_RETURN = 5,
  TPE_MACHINE_CS = 6,
  TPE_LINEAR = 7,
  TPE_PLUNGE = 8,
  TPE_RAMP_PLUNGE = 9,
  TPE_RAPID = 10,
  TPE_RETRACT = 11,
  TPE_RPLUNGE = 12,
  TPE_TPLUNGE = 13,
  TPE_NMTYPE = 14,

  TPE_START = 101,
  TPE_END = 102,
  TPE_LINEAR_FEED = 103,
  TPE_SET_PLANE = 104,
  TPE_SPINDLE = 105,
  TPE_SPINDLE_SPEED = 106,
  TPE_PLUNGE_FEED = 107,
  TPE_SET_RAPID_DEPTH = 108,
  TPE_SET_CUTTING_DEPTH = 109,
  TPE_SET_CLEARANCE_DEPTH = 110,
  TPE_DWELL = 111,
  TPE_WAIT_INPUT = 112,
  TPE_CUTCOMP = 113,
  TPE_AUXILLARY = 114,
  TPE_COOLANT = 115,
  TPE_SELECT_TOOL = 116,
  TPE_OPSTOP = 117,
  TPE_STOP = 118,
  TPE_PREP_FN = 119,
  TPE_REWIND = 120,
  TPE_CALL_SUBPROG = 121,
  TPE_LITERAL = 122,
  TPE_COMMENT = 123,
  TPE_MACRO = 124,
  TPE_MESSAGE = 125,
  TPE_NEW_COORD_SYS = 126,
};

constexpr int TPE_FIRST_MOTION = 1;
constexpr int TPE_LAST_MOTION = 14;
constexpr int TPE_FIRST_COMMAND = 101;
constexpr int TPE_LAST_COMMAND = 126;
constexpr int TPE_NAME_LEN = 23;  // names are padded with blanks to this length for dumps

// Spindle states of TPE_SPINDLE and the context.
enum TpSpindle : int { TP_SPINDLE_OFF = 0, TP_SPINDLE_CW = 1, TP_SPINDLE_CCW = 2 };

// Height above Z Start at which rapid plunges stop, in inch and metric jobs alike.
constexpr double TP_RAPID_ALLOWANCE = 0.07;

// --- payloads --------------------------------------------------------------------------------
// Motions 2-13 carry a bare PT3 target; the scalar commands carry one double
// (TPE_LINEAR_FEED, TPE_SPINDLE_SPEED, TPE_PLUNGE_FEED, TPE_DWELL) or one int
// (TPE_SPINDLE, TPE_SELECT_TOOL).

struct TPE_ARC_DATA {
  PT3 centre;
  PT3 end;
  double radius;
  int arc_number;
  CURVE3* curve;  // owned: the arc itself, in 3D
};

struct TPE_NMTYPE_DATA {
  double value;
  double z_rapid;
  PT3 pt;  // its position
};

struct TPE_START_DATA {
  PT3 pos;
  int op_type;
  int tool;
  double feed;
  double plunge_feed;
  double allowance;
  double rpm;
  int spindle;
  int port[2];
};

struct TPE_AUX_DATA {
  int port;   // 0 or 1
  int state;  // 1 on, 0 off
};

// --- stock box -------------------------------------------------------------------------------
// Origin is the top corner: the stock spans x..x+sx, y..y+sy, z-sz..z.
struct StockDim {
  double x, y, z;
  double sx, sy, sz;
};

// --- records and lists -----------------------------------------------------------------------
struct TP_ENTITY {
  int etype;   // a TpeCode
  void* data;  // owned payload
};

// Takes ownership of a geo_malloc'ed payload. Null when the payload is null or memory runs
// out (the payload is then freed).
TP_ENTITY* tpe_new(int code, void* payload);
void tpe_free(TP_ENTITY* e);  // null accepted
void tpe_free_v(void* e);     // the same as a DML_DTOR

// The blank-padded 23-character name of a code; null for codes that are not assigned.
const char* tpe_name(int code);

DML_LIST* tp_list_new();
DML_LIST* tp_lists_new();
// 1 when appended; 0 (item still the caller's) for a null list or item or no memory.
int tp_list_append(DML_LIST* list, void* item);
void tp_list_free(DML_LIST* list);    // the list and its entities
void tp_lists_free(DML_LIST* lists);  // a list of entity lists with everything in it

// --- operation copy and tool path ------------------------------------------------------------
struct TP_OP_COPY {
  int tp_type;
  TP_DATA data;  // the parameters as they were at Go!
};

TP_OP_COPY* tp_data_copy(const TP_DATA* tp);
void tp_data_copy_free(TP_OP_COPY* copy);  // null accepted

struct TP_PATH {
  TP_OP_COPY* op;    // owned
  DML_LIST* lists;   // owned: list of entity lists
  int visible_mask;  // bit (1 << code) for motion codes 1-14
  // Different for every path made and again whenever its visible motions change, so that
  // what is kept of its drawing is known for this path as it is. A path's lists are complete
  // when it is made.
  uint64_t serial;
};

TP_PATH* tp_path_new(TP_OP_COPY* op, DML_LIST* lists, int mask);
void tp_path_free(TP_PATH* path);  // null accepted
void tp_path_free_v(void* path);   // the same as a DML_DTOR
// Codes 1-14: set or clear the code's bit, nonzero result. Other codes: 0, nothing changed.
int tp_path_set_visible(TP_PATH* path, int code, int on);
// Codes outside 1-14 are always visible.
int tp_path_is_visible(const TP_PATH* path, int code);
const char* tp_path_name(const TP_PATH* path);  // null for a null path or copy

// --- builder context -------------------------------------------------------------------------
struct TP_CONTEXT {
  int op_type;
  double z_rapid;    // Z Rapid
  double z_start;    // Z Start
  double depth;      // current cutting depth
  double allowance;  // rapid plunges stop this far above Z Start
  int tool;
  double feed;
  double plunge_feed;
  double rpm;
  int spindle;  // TpSpindle last commanded
  int port[2];  // accessory port states last commanded
  double cur_z;
  PT3 cur_pos;
  int arc_number;  // copied into arcs made from 3D curves
};

// Fills the context from the parameters; cur_pos is set by the prologue's TPE_START.
void tp_context_init(const TP_DATA* tp, TP_CONTEXT* ctx);

// --- entity constructors: the entity or null; motions move cur_pos and cur_z to the target ---
TP_ENTITY* tpe_new_start(const PT3* p, TP_CONTEXT* ctx);
TP_ENTITY* tpe_new_linear2(const PT2* p, TP_CONTEXT* ctx);  // at cur_z
TP_ENTITY* tpe_new_linear3(const PT3* p, TP_CONTEXT* ctx);
TP_ENTITY* tpe_new_feed_to(const MOT_LINE* line, TP_CONTEXT* ctx);  // needs from and to
TP_ENTITY* tpe_new_rapid2(const PT2* p, TP_CONTEXT* ctx);           // at cur_z
TP_ENTITY* tpe_new_rapid3(const PT3* p, TP_CONTEXT* ctx);
TP_ENTITY* tpe_new_rapid_z(double z, TP_CONTEXT* ctx);                 // at the current X,Y
TP_ENTITY* tpe_new_rapid_to(const MOT_LINE* line, TP_CONTEXT* ctx);    // needs to
TP_ENTITY* tpe_new_plunge(double z, TP_CONTEXT* ctx);                  // at the current X,Y
TP_ENTITY* tpe_new_plunge_at(const MOT_POINT* pt, TP_CONTEXT* ctx);    // to depth; needs valid
TP_ENTITY* tpe_new_rplunge(double z, TP_CONTEXT* ctx);                 // at the current X,Y
TP_ENTITY* tpe_new_ramp_to(const MOT_LINE* line, TP_CONTEXT* ctx);     // to depth; needs to
TP_ENTITY* tpe_new_tplunge_to(const MOT_LINE* line, TP_CONTEXT* ctx);  // to depth; needs to
TP_ENTITY* tpe_new_retract(TP_CONTEXT* ctx);  // to z_rapid at the current X,Y
TP_ENTITY* tpe_new_retract_at(const MOT_POINT* pt, TP_CONTEXT* ctx);   // needs valid
TP_ENTITY* tpe_new_retract_to(const MOT_LINE* line, TP_CONTEXT* ctx);  // needs from and to
// A 2D arc at cur_z, placed on the plane Z = cur_z; arc number 0.
// Both arc constructors make a TPE_LINEAR to the arc's end for an arc too flat to have a
// centre, and nothing for a point circle or a curve that is not an arc.
TP_ENTITY* tpe_new_arc(const CURVE2* arc, TP_CONTEXT* ctx);
// A copy of a 3D arc with the context's arc number.
TP_ENTITY* tpe_new_arc3(const CURVE3* arc, TP_CONTEXT* ctx);
// cur_pos becomes (p.x, p.y, z_rapid).
TP_ENTITY* tpe_new_nmtype(const PT3* p, double value, TP_CONTEXT* ctx);

TP_ENTITY* tpe_new_select_tool(const TP_CONTEXT* ctx);
TP_ENTITY* tpe_new_spindle(int state, TP_CONTEXT* ctx);
TP_ENTITY* tpe_new_auxillary(int index, int state, TP_CONTEXT* ctx);  // index 0 or 1
TP_ENTITY* tpe_new_linear_feed(const TP_CONTEXT* ctx);
TP_ENTITY* tpe_new_plunge_feed(const TP_CONTEXT* ctx);
TP_ENTITY* tpe_new_spindle_speed(const TP_CONTEXT* ctx);
TP_ENTITY* tpe_new_dwell(double seconds);

// --- builders: construct and append; 1 when appended, 0 when nothing was ---------------------
int tp_add_linear3d(const PT3* p, DML_LIST* list, TP_CONTEXT* ctx);
int tp_add_linear(const PT2* p, DML_LIST* list, TP_CONTEXT* ctx);
int tp_add_arc(const CURVE3* arc, DML_LIST* list, TP_CONTEXT* ctx);
int tp_add_rapid(const PT2* p, DML_LIST* list, TP_CONTEXT* ctx);
// TPE_RPLUNGE to z_start + allowance, then TPE_PLUNGE to z; 1 when both were appended.
int tp_add_approach(double z, DML_LIST* list, TP_CONTEXT* ctx);
int tp_add_retract(DML_LIST* list, TP_CONTEXT* ctx);
int tp_add_plunge(double z, DML_LIST* list, TP_CONTEXT* ctx);
int tp_add_rapid_z(double z, DML_LIST* list, TP_CONTEXT* ctx);
int tp_add_dwell(double seconds, DML_LIST* list, TP_CONTEXT* ctx);

// --- operation prologue and rapid plunge -----------------------------------------------------
// SELECT_TOOL, START at (start, z_rapid), SPINDLE clockwise, AUXILLARY port 0 and port 1,
// RETRACT, RAPID to (start, z_rapid). 1 when all seven were appended.
int tp_begin_operation(DML_LIST* list, const PT2* start, TP_CONTEXT* ctx);
// TPE_RPLUNGE to z_start + allowance, then TPE_PLUNGE to depth.
int tp_rapid_plunge(DML_LIST* list, TP_CONTEXT* ctx);
// The operation's end: a TPE_RETRACT appended to the last list of lists when its last
// motion leaves the tool below Z Rapid, so that no program ends with the tool in the cut.
// 1 when the tool ends at Z Rapid (or there is no motion), 0 when the retract could not be
// appended.
int tp_end_operation(DML_LIST* lists, TP_CONTEXT* ctx);

// --- position and dump -----------------------------------------------------------------------
// Codes 1-14 and TPE_START: the entity's point (an arc's centre) and 1; otherwise 0.
int tpe_position(const TP_ENTITY* e, PT3* out);
// Writes a list as text, one line per entity, for diagnosis. 1 on success, 0 when the file
// cannot be written.
int tp_dump(const char* file_name, const DML_LIST* list);
