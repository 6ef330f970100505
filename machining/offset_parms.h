// Offset parameters: the one record the operations hand to the offset-based machinery
// (the pocket strategies and the profile-pass generators), with its defaults and setters.
//
// Sections: record, construction and setters.
#pragma once

#include <cstdint>

#include "geometry/dml.h"
#include "geometry/geo_vec.h"
#include "geometry/prof_offset.h"

// Patterns.
constexpr int OFSP_SPIRAL = 0;
constexpr int OFSP_ZIGZAG = 1;
constexpr int OFSP_TRANSVERSE = 2;
constexpr int OFSP_PROFILE_PASSES = 3;

// Bits of corner_cleanup.
constexpr int OFSP_CLEANUP_TOOL_DIST = 1;  // the walk's second distance is tool_dist
constexpr int OFSP_CLEANUP_TRIM = 2;       // no effect: the spiral cuts islands by their rings

struct OFFSET_PARMS {
  int32_t pattern;        // OFSP_*
  double tool_dist;       // the tool radius: the drivers shrink by |tool_dist + finish|
  double stepover;        // between neighbouring passes
  double angle;           // pass direction of the scan-line strategies, radians
  double finish;          // allowance left on the walls
  double reserved_d[4];
  PT2 start;              // requested start point, valid with has_start
  int32_t has_start;
  int32_t centre_out;     // spiral: begin with the innermost loop
  int32_t reserved_i1;    // 1
  int32_t corner_cleanup; // OFSP_CLEANUP_* bits; non-zero asks for corner clean-up
  int32_t reserved_i2;
  int32_t one_way;        // profile passes: every pass in the same direction
  int32_t reserved_i3;
  int32_t pass_count;     // profile passes: number of offset passes
  PT2 side_pt;            // reference point of side_mode 3
  int32_t side_mode;      // 1 gives +1, 2 gives -1, 3 the side of side_pt
  PT2 entry_pt;           // profile passes: start of a closed profile without has_start
  int32_t has_entry;
  int32_t lead_type;      // 0 none
  double lead_size;
  double lead_ext;
  OFS_OPTIONS ofs_options;
  DML_LIST* curves;       // of CURVE2, owned
  double reserved_d2;
  double tolerance;       // offsetting tolerance; default 100 x g_geo_len_tol at creation
  int32_t reserved_i4;
};

// --- construction and setters: null records are ignored -------------------------------------
OFFSET_PARMS* ofsp_new();  // the defaults; null when memory runs out
void ofsp_free(OFFSET_PARMS* p);
void ofsp_set_pattern(OFFSET_PARMS* p, int pattern);
void ofsp_set_radius(OFFSET_PARMS* p, double tool_dist);
void ofsp_set_step(OFFSET_PARMS* p, double stepover);
void ofsp_set_angle(OFFSET_PARMS* p, double radians);
void ofsp_set_finish(OFFSET_PARMS* p, double finish);
void ofsp_set_flag(OFFSET_PARMS* p, int centre_out);
void ofsp_set_tolerance(OFFSET_PARMS* p, double tolerance);
void ofsp_set_single(OFFSET_PARMS* p, int pass_count);
void ofsp_set_point(OFFSET_PARMS* p, const PT2* side_pt);  // also side_mode 3
