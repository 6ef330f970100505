// Spiral pocketing: the offset tree of a pocket region (loops offset inward by the stepover
// again and again, branching where the region falls apart, closing in on islands, with
// corner clean-up), its linking (where every loop starts) and its walk into motions.
//
// Sections: tree record and operations, building, linking, walking.
#pragma once

#include "geometry/dml.h"
#include "geometry/geo_vec.h"
#include "geometry/profile.h"
#include "machining/motion.h"
#include "machining/offset_parms.h"

// Loop flag words used by linking and the walk.
constexpr int OTREE_CUT = 4;
constexpr int OTREE_LINKED = 0x20;

struct OTREE_NODE {
  DML_LIST* loops;     // of PROFILE: the chain, outermost first; owned
  DML_LIST* children;  // of OTREE_NODE; owned
  DML_LIST* cleanups;  // of PROFILE: corner and island clean-up pieces; owned
  OTREE_NODE* parent;  // null on the root and on nodes made for islands
  PROFILE* start_loop; // root only: where the cut begins (null: the outermost loop)
  PT2 entry;           // where the walk enters this node
  int32_t reserved_i[3];
  double reserved_d[3];
};

// --- tree record and operations ----------------------------------------------------------------
// Loops are owned by their node (owner) and point at the loop they were offset from (source;
// for a child's first loop the parent's last loop).
OTREE_NODE* otree_node_new();
void otree_node_free(OTREE_NODE* node);  // children, loops, clean-ups, then the node
int otree_add_loop(OTREE_NODE* node, PROFILE* loop);
int otree_add_child(OTREE_NODE* node, OTREE_NODE* child);
void otree_adopt(OTREE_NODE* node);
PROFILE* otree_first_loop(const OTREE_NODE* node);
PROFILE* otree_last_loop(const OTREE_NODE* node);
OTREE_NODE* otree_deepest(OTREE_NODE* node);       // following first children
OTREE_NODE* otree_deepest_last(OTREE_NODE* node);  // following last children
void otree_mark(OTREE_NODE* node, int v);          // ORs v into loop flags; 0 clears them
int otree_start_point(OTREE_NODE* node, PT2* out);
int otree_end_point(const OTREE_NODE* node, PT2* out);
// Counts of a tree, for tests and diagnosis.
int otree_loop_count(const OTREE_NODE* node);
int otree_node_count(const OTREE_NODE* node);

// --- building ----------------------------------------------------------------------------------
// The linked tree of a region (already shrunk by the tool distance): a the stepover, b the
// tool distance, start optional. Null when the tree cannot be built or a or b is not usable
// (a below TP_MIN_STEP or not finite, b not positive or not finite). The region is unchanged.
OTREE_NODE* pocket_spiral(const REGION* region, double a, double b, const PT2* start,
                          int centre_out, int cleanup);
OTREE_NODE* otree_build(REGION* region, double a, double b, int cleanup);
int otree_grow(REGION* region, double a, double b, int cleanup, OTREE_NODE* node);
DML_LIST* otree_shrink_retry(REGION* region, double r, double d, DML_LIST* into);
// t_in, t_out are normalised in place.
int otree_corner_needs_cleanup(double a, double b, PT2* t_in, PT2* t_out);

// --- linking -----------------------------------------------------------------------------------
void otree_link(OTREE_NODE* tree, double a, int centre_out, const PT2* start);
int otree_start_at_flagged(PROFILE* loop, const PT2* pt);
// Starts an innermost loop: with f, at its smooth flagged point nearest target when that
// lies within a, else at the middle of the flagged element nearest target (without f, the
// last flagged element); a loop without flagged elements keeps its start.
void otree_start_inner_loop(PROFILE* loop, const PT2* target, int f, double a);

// --- walking -----------------------------------------------------------------------------------
int pocket_spiral_walk(OTREE_NODE* tree, const OFFSET_PARMS* parms, MOT_LIST* out);
int pocket_walk_tree(OTREE_NODE* tree, double a, double b, MOT_LIST* out);
// The root's start loop and every loop outside it up to the boundary, reversed, inside-out.
int pocket_walk_start_chain(OTREE_NODE* tree, double a, double b, MOT_LIST* out);
// The node's loops not yet cut (entered with a lift when it has a parent), then its
// children and clean-up profiles.
int pocket_walk_node(OTREE_NODE* node, double a, double b, MOT_LIST* out);
// Children nearest the list's end first, then the clean-up profiles nearest first.
int pocket_walk_mixed(OTREE_NODE* node, double a, double b, MOT_LIST* out);
// A loop as one profile motion, or (a above b, a loop with a previous one) cut at its
// corner links: each piece runs out to its link point and feeds back.
void pocket_append_loop(MOT_LIST* out, const PROFILE* loop, double a, double b);
