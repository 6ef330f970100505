// Spiral pocketing: the offset tree of a pocket region (the whole region offset inward by the
// stepover again and again, walls and islands together, branching where the region falls
// apart, with corner clean-up), its linking (where every loop starts) and its walk into
// motions.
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
  DML_LIST* cleanups;  // of PROFILE: corner clean-up pieces; owned
  // Of OTREE_NODE, owned: the rings round each island that was last an island in this
  // node's chain, outermost first (ring nodes; islands merged into a ring are its
  // children). Cut toward their island after the node.
  DML_LIST* rings;
  OTREE_NODE* parent;  // null on the root and on ring nodes
  PROFILE* start_loop; // root only: where the cut begins (null: the outermost loop)
  PT2 entry;           // where the walk enters this node
  int32_t piece;       // 1: a one-loop child cutting what the loops leave, cut after them
  // Of PROFILE, owned: open paths down the bands the step after one of this node's loops
  // (each path's source) closes, where a band's sides lie more than 1.5 stepovers apart;
  // each is cut there and back from the first point of that loop near it.
  DML_LIST* centres;
  int32_t reserved_i[3];
  double reserved_d[3];
};

// --- tree record and operations ----------------------------------------------------------------
// Loops are owned by their node (owner) and point at the loop they were offset from (source;
// for a child's first loop the parent's last loop).
OTREE_NODE* otree_node_new();
void otree_node_free(OTREE_NODE* node);  // children, rings, loops, clean-ups, then the node
int otree_add_loop(OTREE_NODE* node, PROFILE* loop);
int otree_add_child(OTREE_NODE* node, OTREE_NODE* child);
void otree_adopt(OTREE_NODE* node);
PROFILE* otree_first_loop(const OTREE_NODE* node);
PROFILE* otree_last_loop(const OTREE_NODE* node);
OTREE_NODE* otree_deepest(OTREE_NODE* node);       // following first children
OTREE_NODE* otree_deepest_last(OTREE_NODE* node);  // following last children
void otree_mark(OTREE_NODE* node, int v);  // ORs v into loop flags (rings too); 0 clears them
int otree_start_point(OTREE_NODE* node, PT2* out);
int otree_end_point(const OTREE_NODE* node, PT2* out);
// Counts of a tree with its rings, for tests and diagnosis.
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
// Chooses where every loop starts so that each step between loops is a feed of at most a;
// where no short step exists the chain is cut into a child node that the walk enters with
// a lift. start may be null.
void otree_link(OTREE_NODE* tree, double a, int centre_out, const PT2* start);
// From p outward through the loops it was offset from, each linked to the one inside; pt
// ends as the start of the outermost loop reached. 0 without p.
int otree_link_outward(PROFILE* p, double a, int f, PT2* pt);
// Starts prev near the start pt of loop (inside it) and gives the link point q on prev.
// Without a step of at most a: with f a link pair elsewhere on the loops, without f the
// chain inside loop restarted toward q (pt moves with it); loop is then split off into a
// child node of its own when both lie in one node.
PT2 otree_link_loop_to_prev(PROFILE* loop, PROFILE* prev, double a, int f, PT2* pt);
// A point q (position pos) of prev within a of loop: near loop's point closest to q, else
// near the mid point of loop's element nearest pt. 0 (q, pos unchanged) without one.
int otree_find_link_pair(const PROFILE* loop, const PROFILE* prev, double a, const PT2* pt,
                         PT2* q, PROF_POS* pos);
// When loop's point r nearest q lies within a of it and every loop inside can be started
// within a of the one outside it, starts them so and gives pt = r; else 0, nothing changed.
int otree_restart_inner_chain(PROFILE* loop, const PT2* q, double a, PT2* pt);
// Moves loop into a new child node (entry q) and the loops inside it into a node under
// that one (entry pt), which takes over the node's children. The new child, or null.
OTREE_NODE* otree_split_at_loop(OTREE_NODE* node, PROFILE* loop, const PT2* q, const PT2* pt);
// The last loop of the first leaf (children in order) whose last loop has a flagged element
// to start at, started there; every child on the way is moved to the front. Null: none.
PROFILE* otree_pick_start_leaf(OTREE_NODE* node);
// Children first, sorted by their entry's distance from the node's last loop; the node's
// own chain toward the first child; the other children greedily nearest the one before.
void otree_link_tree(OTREE_NODE* tree, double a, const PT2* target, int f);
// The node's chain from its innermost loop outward, each loop starting nearest the start
// of the loop inside; a longer step cuts the loops inside into a new child node.
void otree_link_chain(OTREE_NODE* node, double a, const PT2* target, int f);
// Starts the loop at the first sample (ever finer subdivisions of its elements) whose
// closest point on the loop it was offset from lies within a. 0 when none does.
int otree_start_near_prev(PROFILE* loop, double a);
int otree_start_at_flagged(PROFILE* loop, const PT2* pt);
// Starts an innermost loop: with f, at its smooth flagged point nearest target when that
// lies within a, else at the middle of the flagged element nearest target (without f, the
// last flagged element); a loop without flagged elements keeps its start.
void otree_start_inner_loop(PROFILE* loop, const PT2* target, int f, double a);

// --- walking -----------------------------------------------------------------------------------
int pocket_spiral_walk(OTREE_NODE* tree, const OFFSET_PARMS* parms, MOT_LIST* out);
// Where the region r (the tool centre's) has bands that its inward offset p by d (the
// regions the spiral clears) leaves out, their sides between 1.5 d and 2.1 d apart (an
// island standing about two steps from the wall), the passes along their sides would take up
// to 2 d: a path 0.75 d inside one side of each, cut as a slot of its own (a plunge at one
// end, a lift before the next motion), is appended to out.
void pocket_band_centres(const REGION* r, DML_LIST* p, double d, MOT_LIST* out);
// 1 when the straight move from p to q stays inside area (on its boundary counts as inside).
int pocket_segment_inside(const REGION* area, const PT2* p, const PT2* q);
// Every feed of out after `after` (null: from the first motion) that leaves area, the
// region the tool centre may visit, becomes a retract, a rapid beside its target (a away,
// across the tangent of the motion that follows, where that approach stays inside area),
// a rapid plunge and the feed from there; else a retract, a rapid and a rapid plunge at
// the target. When the feed came from a rapid and a rapid plunge outside area (a side
// approach), that rapid and plunge go to the new start of the feed instead.
void pocket_guard_feeds(MOT_LIST* out, DML_NODE* after, const REGION* area, double a);
// The start chain (when the root's start loop is not where the walk starts anyway), then
// every node inside-out: its branches in list order, its loops not
// yet cut from the innermost outward (reversed), its rings nearest first (each by the node
// walk), then its pieces and clean-up profiles nearest first. Every loop is cut after the
// loops inside it, so it takes a stepover beside cut material.
int pocket_walk_tree(OTREE_NODE* tree, double a, double b, MOT_LIST* out);
// The root's start loop and every loop outside it up to the boundary, reversed, inside-out.
int pocket_walk_start_chain(OTREE_NODE* tree, double a, double b, MOT_LIST* out);
// Outside-in, for rings and pieces: the node's loops not yet cut (entered with a lift when it
// has a parent), then its children in list order, or, when it has clean-up profiles, the
// mixed walk.
int pocket_walk_node(OTREE_NODE* node, double a, double b, MOT_LIST* out);
// Children nearest the list's end first, then the clean-up profiles nearest first.
int pocket_walk_mixed(OTREE_NODE* node, double a, double b, MOT_LIST* out);
// A loop as one profile motion, or (a above b, a loop with a previous one) cut at its
// corner links: each piece runs out to its link point and feeds back.
void pocket_append_loop(MOT_LIST* out, const PROFILE* loop, double a, double b);
