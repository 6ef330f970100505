// Zigzag and transverse pocketing: a pocket region cleared with straight passes in one
// direction. The region is turned so that the passes are horizontal, cut into cells that a
// horizontal line crosses at most twice, and each cell is hatched at the stepover. Zigzag
// runs through a cell as one back-and-forth path (a pass, a move along the cell's side, the
// next pass the other way); transverse cuts every pass the same way (toward -x in the turned
// frame) and each strip between two passes as a loop of its own. Both close the two ends of
// a cell along its boundary (with a stepover within the tool distance, not an end against a
// cell not yet cut, and the passes of all cells then share one spacing); zigzag runs each
// side of a cell only between every other pair of passes (with such a stepover the stretch
// of wall that a pass would reach beyond its neighbour's end is run out and back first),
// and when the stepover exceeds the tool distance, or a side between two passes
// has a corner beyond the tool distance from both, it runs every boundary loop of the region
// once more after the cells, so that nothing stays between two unlinked pass ends on a
// slanted or curved side. The result is a
// list of open path profiles in cutting order, in the region's own orientation; a path that
// does not begin where the last one ended is reached by the caller with a lift.
//
// Cell order: the first cell is the one holding the start point, else the one nearest to
// it (without a start point, the first cell); each further cell is the nearest cell not yet
// cut that shares a cut edge with the one just cut, else the nearest of all. A cell next to
// the last one is reached along the two cells' boundaries at depth, without a lift.
// Entry: a start point inside a cell (or on its boundary) is where the cut begins: across to
// the cell's wall on the horizontal through it, along the wall to the first pass. A start
// point outside every cell only chooses the first cell; its first path begins on that cell's
// boundary, never with a move from the start point across the part.
// Sections: records and status, engines, pieces.
#pragma once

#include "geometry/profile.h"
#include "machining/hatch.h"

// Stepovers below this (or not finite) are refused: a pass count would not end.
constexpr double SCAN_MIN_STEP = 0.0001;

// Status of an engine run (status argument).
constexpr int SCAN_OK = 0;
constexpr int SCAN_FAILED = -4;  // refused, decomposition failed, or a cell failed
const char* scan_status_text(int status);  // null for SCAN_OK

// Path element flags.
constexpr int SCAN_LINK = 0x800;   // a move along the boundary that only links two cuts
constexpr int SCAN_PASS = 0x1000;  // a pass of the hatching

// State of a walk through the cells.
struct SCAN_WALK {
  DML_LIST* cells;  // the cells (PROFILE, in the turned frame)
  DML_LIST* paths;  // made so far
  double s;         // stepover
  PT2 cur;          // where the last path ended
  int have_cur;
  PT2 enter;  // where the first cell is entered
  int have_enter;
  int ok;      // 0 when memory ran out
  int status;  // SCAN_FAILED once a cell failed
  int dir_state = 2;   // zigzag: pass side of the cell holding the start, 2 undecided
  int exit_state = 2;  // zigzag: exit side of the last cell when its hits were exact, else 2
  const PT2* ref = nullptr;  // engines: a point on a pass of every cell (one spacing for all)
  int open_ends = 0;         // engines: 1 leaves a cell's ends beside cells not yet cut open
};

// --- engines ---------------------------------------------------------------------------------
// Paths of the region (a DML_LIST of PROFILE in cutting order; the region is not changed),
// or null when the stepover is refused or the cell decomposition fails. start: optional
// requested start point. When a cell cannot be hatched the walk ends there: the paths made
// so far are returned and status (optional) is SCAN_FAILED; else SCAN_OK. Zigzag with a
// stepover above tool_dist, or a cell side between two passes farther than tool_dist from
// both, ends with the region's boundary loops (not after a failed cell). Every cell is
// hatched at one spacing; with a stepover within tool_dist (transverse: a tool_dist given)
// a cell's end against a cell not yet cut is left open for that cell's passes, and the
// cells are taken in an order that begins each beside cut material where it can. A region
// that touches part into pieces joined at points (an island touching the wall on two sides,
// touching islands from wall to wall) is cut as those pieces, four length tolerances inward:
// always where the cells cannot be cut for those touches, else where the walk fails.
DML_LIST* pocket_zigzag(const REGION* region, double stepover, double tool_dist, double angle,
                        const PT2* start, int* status = nullptr);
DML_LIST* pocket_transverse(const REGION* region, double stepover, double angle, const PT2* start,
                            int* status = nullptr, double tool_dist = 0);
// Frees a path list and its paths.
void pocket_paths_free(DML_LIST* paths);

// --- pieces ----------------------------------------------------------------------------------
// Cut edges (flags 8, 0x10) of different cells of the list that run over the same stretch
// the opposite way become partners; edges that already have one are left.
void pocket_pair_cut_edges(DML_LIST* cells);
// Hits of one cell, two per pass, passes from the bottom up (dir 1) or top down (dir 0).
// entry and exit: cut edges through which the cell is entered and left (either may be null);
// when both are given at different heights the passes fall exactly on both (exact 1), with an
// odd (parity 1) or even (0) interval count, or either (-1). Null when the cell cannot be
// hatched or a pass does not cross it exactly twice. ref: a point on a pass when neither
// edge places them (null: the middle of the cell's box).
HATCH_HITS* pocket_cell_hits(PROFILE* cell, const PROF_ELEM* entry, const PROF_ELEM* exit, double s,
                             int parity, int* dir, int* exact, const PT2* ref = nullptr);
// Appends the stretch of a cell's boundary from (e1, pos1) to (e2, pos2) to the paths, along
// the profile (forward 1) or against it (0); elements copied whole get the mark bits. 1, or 0
// when memory runs out.
int pocket_boundary_move(PROF_ELEM* e1, const CURVE_PARM* pos1, PROF_ELEM* e2,
                         const CURVE_PARM* pos2, int forward, int mark, DML_LIST* paths);
// Marks a cut edge and its partner cut (WALK_DONE); in both cells the cut edge after it gets
// the entry mark and the one before it the exit mark.
void pocket_mark_used(PROF_ELEM* e);

// Zigzag through a cell in pieces. h: the cell's hits, passes in order away from the entry
// (pass k is hits 2k and 2k + 1). e: the entry element; c its pass side: 0 the first pass
// begins at its second hit and the entry move runs forward, 1 at its first hit and backward.
// Entry move: a cut edge not yet cut is cut (reversed for c 1) and marked used, then the
// boundary from its end forward to hit 1 (c 0) or from its start backward to hit 0 (c 1);
// another element: without hits it is cut itself, else the boundary from its start forward
// to hit 1 or backward to hit 0; without e, the boundary from hit 1 backward to hit 0,
// begun at the first horizontal boundary line (WALK_HORIZ) when the move has one. 1, or 0
// when memory runs out.
int pocket_zigzag_first(PROF_ELEM* e, int c, const HATCH_HITS* h, DML_LIST* paths);
// Pass k from hit 2k + 1 to 2k (flag 1) or the other way (0), then along the side where it
// ended to the same side of pass k + 1: forward from hit 2k + 1 (flag 0), backward from hit
// 2k (flag 1).
int pocket_zigzag_step(const HATCH_HITS* h, int k, int flag, DML_LIST* paths);
// The last pass, from its second hit to its first when side and exact are both set or both
// clear, and the move out: without hits round the cell from e back to e, or along to exit;
// exact hits along to exit, and an exit not yet cut is then cut (reversed for side 1) and
// marked used; else the cell's end beyond the last pass closed along the boundary. The move's last element, unless a cut edge,
// is a link (SCAN_LINK). Returns exit (its cut edge of that kind), or e without an exit; null
// with *ok 0 when memory runs out.
PROF_ELEM* pocket_zigzag_last(PROF_ELEM* e, PROF_ELEM* exit, int side, int exact,
                              const HATCH_HITS* h, DML_LIST* paths, int* ok);
// Transverse through a cell in pieces; passes run from hit 2k + 1 to hit 2k. Entry: a cut
// edge not yet cut is cut toward +x and marked used; with hits, forward from the entry
// edge's end (another element: its start) to hit 1, pass 0, forward from hit 0 to e's start.
int pocket_transverse_first(PROF_ELEM* e, const HATCH_HITS* h, DML_LIST* paths);
// Strip k (k >= 1): forward from hit 2k - 1 to 2k + 1, pass k, forward from hit 2k to 2k - 2.
int pocket_transverse_strip(const HATCH_HITS* h, int k, DML_LIST* paths);
// With hits forward from the last hit to the one before it (exact hits and an exit already
// cut: to the exit's start); without, forward round the cell from e's end to e's start, or
// to exit's end when exit and e are not yet cut.
int pocket_transverse_last(PROF_ELEM* e, PROF_ELEM* exit, int exact, const HATCH_HITS* h,
                           DML_LIST* paths);

// Appends a move: to the last path when it starts at that path's end, else as a new path; a
// link (SCAN_LINK) that ends the last path and starts where the move starts is dropped
// first. Takes the element; 1, or 0 when memory runs out (the element is then freed).
int pocket_path_add(DML_LIST* paths, PROF_ELEM* move);
// Joins paths whose ends meet (a later path reversed when its end meets), until none do.
DML_LIST* pocket_join_pieces(DML_LIST* paths);

// --- walk ------------------------------------------------------------------------------------
// Walks the cells (of cell_split_regions, turned frame) into paths: the cells are prepared
// (pocket_prepare_cells), the start set up (pocket_find_start, which splits the cell holding
// it), and the cells cleared one after another from the first start edge, each next cell
// entered through a shared cut edge where one leads to a cell not done. Zigzag: with
// start_found, entry_pt is an entry from pocket_zigzag_start and the first path begins with a
// move from start straight up or down to its height, then along to it. Null when memory runs
// out; when no start can be set up (a start point outside every cell, no cells) zigzag gives
// no paths and transverse null. status as for the engines.
DML_LIST* pocket_zigzag_walk(double s, double tool_dist, int start_found, const PT2* entry_pt,
                             const PT2* start, DML_LIST* cells, int* status = nullptr);
DML_LIST* pocket_transverse_walk(DML_LIST* cells, double s, const PT2* start,
                                 int* status = nullptr);
// Clears the cell of element (marked done) by the cell marks and returns the element the
// next cell is entered by, or null when all cells are done, a cell failed or memory ran out.
// Zigzag: the pass side from the element (pocket_pass_side), the exit the next cut edge of the
// other kind on that side (pocket_find_edge), hits exact between them with the interval
// parity that makes the pass side and the exit side agree. Transverse: the exit anywhere,
// hits with free parity, passes from the bottom up in every cell so that all run toward -x. After the cell the neighbours of its cut edges that are cut get
// their marks, and the next element is the partner of the edge reached when its cell is not
// done, else the nearest cut or marked element of a cell not done (it gets the preferred mark
// of the end it is reached by), else an element whose partner lies in a done cell, else the
// first element of the first cell not done.
PROF_ELEM* pocket_zigzag_cell(SCAN_WALK* walk, PROF_ELEM* element);
PROF_ELEM* pocket_transverse_cell(SCAN_WALK* walk, PROF_ELEM* element);
