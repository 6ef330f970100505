// Scan-line pocketing walk pieces: preparing the cells of a decomposition for a walk (partners
// across shared cut edges, cell and preferred-direction marks), setting up the start (a cell
// split at the start point or restarted on its boundary), and the choices a walk makes per
// cell (pass side, exit edge). The cells are the closed profiles of cell_split_regions, in the
// turned frame where the passes are horizontal.
// Sections: flags, preparing, start, choices.
#pragma once

#include "geometry/profile.h"

// Cell profile flags.
constexpr int WALK_DONE = 4;       // cleared (on an element: cut)
constexpr int WALK_UPPER = 8;      // has upper cut edges (element: an upper cut edge)
constexpr int WALK_LOWER = 0x10;   // has lower cut edges (element: a lower cut edge)
constexpr int WALK_HORIZ = 0x200;  // has horizontal boundary lines (element: one of them)
constexpr int WALK_START = 0x400;  // holds the start (element: a start edge)
// Element flags.
constexpr int WALK_ENTRY = 0x20;    // entry mark
constexpr int WALK_EXIT = 0x40;     // exit mark
constexpr int WALK_PREF_B = 0x80;   // preferred-direction mark: pass side 1
constexpr int WALK_PREF_F = 0x100;  // preferred-direction mark: pass side 0
constexpr int WALK_CUT_EDGE = WALK_UPPER | WALK_LOWER | WALK_HORIZ;

// Results of pocket_find_start.
constexpr int WALK_START_INSIDE = 0;
constexpr int WALK_START_OUTSIDE = 1;
constexpr int WALK_START_ON = 2;
constexpr int WALK_START_NONE = 3;

// --- preparing -------------------------------------------------------------------------------
// 1 for an element a walk may cross or enter by (an upper or lower cut edge, or a horizontal
// boundary line).
int pocket_is_cut_edge(const PROF_ELEM* e);
// Cell marks: a cell gets 8 / 0x10 when an element has it, 0x200 with its horizontal boundary
// lines (which get 0x200 too); the neighbours of each cut edge that are of the same kind get
// the preferred marks, 0x100 before and 0x80 after (their partners the other one).
void pocket_cell_flags(DML_LIST* cells);
// Pairs the cut edges and sets the cell marks.
void pocket_prepare_cells(DML_LIST* cells);

// --- start -----------------------------------------------------------------------------------
// Splits the cell (a node's record of cells) by the horizontal through pt, which lies between
// (or on one of) the boundary positions left and right at its height: the upper half goes to
// the head of the list, the lower half to the tail, the cell is freed. The two halves' lines
// are start edges (upper half 0x410, lower half 0x408) and partners across the halves, the
// line from pt toward the right hit carries the entry mark. 1, or 0 when memory runs out (the
// list is then unchanged).
int pocket_split_cell_at(DML_LIST* cells, PROFILE* cell, const PT2* pt, const PROF_POS* left,
                         const PROF_POS* right);
// Restarts the cell at the boundary position (its element split there), marks its first and
// last elements as start edges (first with the entry mark, last with the exit mark), the cell
// with 0x400, and moves it to the head of the list. 1, or 0 when memory runs out.
int pocket_start_on_boundary(DML_LIST* cells, PROFILE* cell, const PROF_POS* pos);
// A start on a cut edge (pos on the cell's element that has a partner): the cell and its
// neighbour across the edge are both restarted at that point (the edge and its partner split
// there and paired again); the pieces that start there are start edges with the entry mark,
// the pieces that end there start edges with the exit mark; both cells get 0x400 and the
// cell goes to the head of the list. Without a partner the cell alone is restarted
// (pocket_start_on_boundary). 1, or 0 when memory runs out.
int pocket_start_on_edge(DML_LIST* cells, PROFILE* cell, const PROF_POS* pos);
// Sets up the start: WALK_START_INSIDE when start lies inside a cell (that cell has been
// split at it; without a start point the first cell at its interior point), WALK_START_ON on
// a cell's boundary (the cell split or restarted there), WALK_START_NONE without cells, for a
// point outside every cell, or when memory runs out. out (optional): the point set up.
int pocket_find_start(DML_LIST* cells, const PT2* start, PT2* out);
// The start set up at a position of a cell's boundary (foot: its point), as pocket_find_start
// does for a start on the boundary: at an element end the flatter neighbour (a cut edge
// first) is taken; on a cut edge with a partner both cells restart there; on a rising or
// falling element the cell is split by the horizontal through the point; else the cell
// restarts there. WALK_START_ON, or WALK_START_NONE when memory runs out.
int pocket_start_at_pos(DML_LIST* cells, PROFILE* cell, const PROF_POS* pos, const PT2* foot);
// Looks among the region's outer boundary elements that carry flag 2 for the one whose start
// is nearest to start (without one, the lowest), the boundary split at its extremes along y;
// the cell whose boundary carries that point is restarted there. When no cell carries it, the
// boundary split at its extremes along x is tried, then at the middles of its flag-2 elements.
// 1 with the point in entry, else 0.
int pocket_zigzag_start(const REGION* region, DML_LIST* cells, const PT2* start, PT2* entry);

// --- choices ---------------------------------------------------------------------------------
// Pass side of a cell entered by e: 0 the first pass runs forward, 1 backward, 2 undecided.
// exit_state and dir_state: 0, 1 or 2 (undecided).
int pocket_pass_side(const PROF_ELEM* e, int exit_state, int dir_state);
// The next cut edge of kind (8 or 0x10) in from's cell searching forward from from (side 0),
// backward (1) or anywhere (2), else any other cut edge of the cell; null when there is none.
PROF_ELEM* pocket_find_edge(PROF_ELEM* from, int kind, int side);
