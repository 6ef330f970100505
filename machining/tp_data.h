// Operation parameters, tools, materials and the machine, and the speeds-and-feeds rule.
//
// TP_DATA is the one flat record that drives every milling operation. The byte sizes of
// the stored forms are the session file's business; these are the in-memory records.
#pragma once

#include <cstdint>

#include "geometry/geo_vec.h"

enum OpType : int {
  OP_POCKET = 1,
  OP_CONTOUR = 2,
  OP_DRILL = 3,
  OP_FACE = 4,
  OP_SURFREV = 5,
  OP_RULED = 6,
  OP_SWEPT = 7,
  OP_ENGRAVE = 8,
};

enum PocketFlavor : int { POCKET_SPIRAL = 1, POCKET_ZIGZAG = 2, POCKET_TRANSVERSE = 3 };

enum ToolMaterial : short { TOOL_CARBIDE = 1, TOOL_HSS = 2 };

// Axis of the Surface of Revolution: a point, the axis parallel to X (0) or Y (1).
struct CENTERLINE_REC {
  PT3 point;
  int axis;
  int valid;
};

constexpr int TP_NAME_LEN = 80;

struct TP_DATA {
  char Name[TP_NAME_LEN];
  int tp_type;
  int tp_flavor;
  int tool_id;
  double tool_rad;
  double linear_rate;
  double plunge_rate;
  double speed;
  int acc_port1;
  int acc_port2;
  double rapid_depth;
  double initial_depth;
  double final_depth;
  double xy_stepsize;
  double z_stepsize;
  int xy_finish;
  int z_finish;
  double xy_finish_amt;
  double z_finish_amt;
  double spare_real1;
  double spare_real2[2];
  int spare_int1[2];
  double spare_real3;
  int spare_int2[3];
  int zigzag;
  int rough;
  double pocket_angle;  // degrees
  double swept_depth;
  int spare_int3;
  PT2 side_point;
  double multi_pass_total;
  int multi_pass;
  CENTERLINE_REC centerline;
  int surface_side;  // 0 concave, 1 convex
  double facing_depth;
  int drill_cycle;  // 0 plunge, 1 peck, 2 canned (drilled as peck)
  double dwell;     // seconds
};

constexpr int TOOL_DESC_LEN = 60;

struct TOOL_REC {
  short tool_number;  // -1: unused slot
  short offset_number;
  double diameter;
  short teeth;
  short tool_material;  // TOOL_CARBIDE or TOOL_HSS
  char description[TOOL_DESC_LEN];
};

constexpr int MATERIAL_NAME_LEN = 60;

struct MATERIAL_REC {
  char material_name[MATERIAL_NAME_LEN];
  double advance_per_tooth;
  double carbide_speed;  // ft/min in inch jobs, m/min in metric jobs
  double hss_speed;
};

constexpr int MACHINE_NAME_LEN = 128;

struct MACHINE_REC {
  char machine_name[MACHINE_NAME_LEN];
  double pst_version;
  double feed_factor;
  double min_rpm;
  double max_rpm;
  double plunge_divisor;
  uint16_t machine_flags;
};

// The defaults of a fresh job's operation parameters (all other fields zero).
void tp_data_init(TP_DATA* tp);

// The XY allowance the job leaves on the walls: xy_finish_amt when the XY "Finish ?" is
// checked, else 0 (an unchecked finish has no amount, and the walls are cut to size).
double tp_xy_allowance(const TP_DATA* tp);

// A copy of the job in which an unchecked "Finish ?" has no amount: z_finish_amt is 0
// unless z_finish is set, so that the cut reaches Z Final, and xy_finish_amt is
// tp_xy_allowance. For the operations with those boxes (Pocket, Contour; Face has the Z
// box only); the surface operations take z_finish_amt as it stands.
TP_DATA tp_checked_finish(const TP_DATA& tp);

// Why an operation is refused by the checks the operations share; TP_CHECK_OK when none
// applies.
enum TpCheck : int {
  TP_CHECK_OK = 0,
  TP_CHECK_BAD_TOOL = 1,           // tool radius not positive or not finite
  TP_CHECK_RAPID_BELOW_START = 2,  // the rapids would run below Z Start, through the stock
  TP_CHECK_FINAL_ABOVE_START = 3,  // the bottom of the cut lies above Z Start
  TP_CHECK_TOO_MANY_LEVELS = 4,    // more than TP_MAX_LEVELS levels of the Z step
};

// Most Z levels an operation may cut: a smaller Z step is refused, so that Go! never runs
// unbounded (a Z step of 0.0001 down 10 would be 100000 levels).
constexpr int TP_MAX_LEVELS = 10000;

// A radius of 0 or below would cut on the wrong side of the wall, or by the whole real
// radius into it.
int tp_check_tool(const TP_DATA* tp);
// TP_CHECK_RAPID_BELOW_START when Z Rapid lies below Z Start (beyond g_geo_tol).
int tp_check_rapid(const TP_DATA* tp);
// TP_CHECK_TOO_MANY_LEVELS when levels dz apart from start down to bottom would be more
// than TP_MAX_LEVELS; TP_CHECK_OK otherwise (also for numbers that are not finite, which
// the caller refuses on its own).
int tp_check_level_count(double start, double bottom, double dz);
const char* tp_check_text(int code);  // the message for a refusal; null for TP_CHECK_OK

// Spindle speed, cutting feed and plunge feed of a tool in a material on a machine.
// metric: 0 inch, 1 metric. Returns 0 when all three were written, else -1: a tool
// diameter not above 0.00001 writes nothing; a plunge divisor not above 0 leaves the
// plunge feed unchanged.
int feeds_compute(const TOOL_REC* tool, const MATERIAL_REC* mat, const MACHINE_REC* mach,
                  int metric, double* rpm, double* feed, double* plunge);
