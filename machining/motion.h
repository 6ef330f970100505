// Motion lists: a flat, ordered list of 2D motions (plunge, retract, rapid, feed, cut along
// a profile) without Z values or feeds. The motion conversion repeats one list at every
// cutting level. The linking operations join a new cut to the end of a list.
//
// Sections: records, construction and release, point queries, linking.
#pragma once

#include <cstdint>

#include "geometry/dml.h"
#include "geometry/geo_vec.h"
#include "geometry/profile.h"
#include "machining/mot_point.h"

// Motion type codes; 2 and 8 to 12 are not assigned.
constexpr int MOT_PLUNGE = 0;        // MOT_POINT: plunge down to the cutting level
constexpr int MOT_RAPID_PLUNGE = 1;  // MOT_POINT: rapid to just above the level, then plunge
constexpr int MOT_RETRACT = 3;       // MOT_POINT: retract to the rapid height
constexpr int MOT_RETRACT_TO = 4;    // MOT_LINE: retract ending at the to-point
constexpr int MOT_FEED = 5;          // MOT_LINE: straight feed at the cutting level
constexpr int MOT_PROFILE = 6;       // owned PROFILE: cut from its start to its end
constexpr int MOT_RAPID = 7;         // MOT_LINE: rapid at the rapid height
constexpr int MOT_RAMP = 13;         // MOT_LINE: ramp plunge to the to-point

// Profile flag set by mot_append_profile_linked.
constexpr int PROF_USED = 4;

struct MOTION {
  int type;    // MOT_*
  void* data;  // owned: MOT_POINT, MOT_LINE or PROFILE by type
};

// Owns its list, which owns its motions.
struct MOT_LIST {
  DML_LIST* motions;
};

// --- construction and release: null when memory runs out ------------------------------------------
MOT_LIST* mot_list_new();
void mot_list_free(MOT_LIST* list);  // null ignored
void mot_free(MOTION* m);
void mot_free_rec(void* m);
// A null point gives valid 0; either line end may be null.
MOTION* mot_new_plunge(const PT2* pt);
MOTION* mot_new_rapid_plunge(const PT2* pt);
MOTION* mot_new_retract(const PT2* pt);
MOTION* mot_new_feed(const PT2* from, const PT2* to);
MOTION* mot_new_rapid(const PT2* from, const PT2* to);
MOTION* mot_new_profile(PROFILE* profile);  // takes ownership
// Build the motion and put it at the head (at_head non-zero) or the tail; nothing is added
// when it cannot be built.
void mot_add_plunge(MOT_LIST* list, int at_head, const PT2* pt);
void mot_add_rapid_plunge(MOT_LIST* list, int at_head, const PT2* pt);
void mot_add_retract(MOT_LIST* list, int at_head, const PT2* pt);
void mot_add_feed(MOT_LIST* list, int at_head, const PT2* from, const PT2* to);
void mot_add_rapid(MOT_LIST* list, int at_head, const PT2* from, const PT2* to);
// Takes ownership; the profile is freed when the motion cannot be built.
void mot_add_profile(MOT_LIST* list, int at_head, PROFILE* profile);

// --- point queries: 1 with the point filled, or 0 ---------------------------------------------------
// A retraction gives no point, so the last point after one is where it happened.
int mot_start_pt(const MOTION* m, PT2* out);
int mot_end_pt(const MOTION* m, PT2* out);
int mot_list_first_pt(const MOT_LIST* list, PT2* out);
int mot_list_last_pt(const MOT_LIST* list, PT2* out);

// --- linking ---------------------------------------------------------------------------------------
// Marks the profile used, starts it at start_pos (null: keeps its start) and appends it,
// linked from the list's last point by retract, rapid and plunge unless it starts there.
// 0 (nothing appended, the caller keeps the profile) when it cannot be started there.
int mot_append_profile_linked(PROFILE* profile, const PT2* start_pt, const PROF_POS* start_pos,
                              MOT_LIST* list);
// Ends the list with a retraction and a rapid away; 1.
int mot_close(MOT_LIST* list);
// Moves from the list's last point to next: a feed when close (or without dir), else down
// beside next at dist (to the right of dir when side is set) and a feed into it; with lift
// always over the top.
void mot_link_to(MOT_LIST* list, const PT2* next, const PT2* dir, double dist, int side, int lift);
