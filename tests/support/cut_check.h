// Cutting check for the machining tests: a tool path is proved by cutting it.
//
// A flat end mill of the given radius runs the motions of a list of entity lists in order,
// as the NC writer writes them: TPE_RAPID moves Z first, then X and Y at the new Z;
// TPE_PLUNGE, TPE_RPLUNGE and TPE_RETRACT move Z only, at the current X, Y; TPE_LINEAR is a
// straight 3D feed; TPE_ARC runs its own 3D circle exactly (XY, XZ or YZ plane) from the
// arc's start point; TPE_START gives the first position only. Lines and arcs come from the
// entity geometry, never from display polylines. Every move lowers a grid of material
// heights (cell centres, exact per cell) to the lowest point of the tool's flat end above
// that cell. Motions the writer cannot write (codes 2-6, 9, 13, 14, arcs off the principal
// planes) are counted as unsupported. Several tool paths cut in turn: put all their entity
// lists into one list of lists.
//
// Two checks:
// - cut_check_floor: a 2D region cut down to a floor. The reachable area is the region
//   opened by the tool's disc, the part grown by the allowance (an exact Euclidean distance
//   transform of the grid, eroded conservatively by one cell diagonal more so that grid
//   rounding never reports a false spot);
//   reported are the uncut area inside it, the largest uncut spot, the deepest gouge into
//   the part (exact, from the curves of the path and the region, for every move below the
//   stock top), cuts below the floor, rapids through standing material and feed plunges
//   into it, and what one feed move took at most: its radial engagement beside material
//   already cut and its depth. Moves at or above the stock top never cut.
// - cut_check_surface: the grid of heights compared with an intended surface z(x, y)
//   plus a finish amount: the deepest point below it (gouge) and the highest above it
//   (scallop or uncut stock), at cell centres. With ball_end the tool is a ball-end mill of
//   the same radius whose tip runs the moves (sampled densely, see grid_sweep_ball).
// Both report where the tool stands at the end against the rapid plane (cut_ends_retracted).
//
// Cost: the floor grid covers the window grown by the tool diameter on every side (when
// there is a part to keep), about 20 bytes and a few passes per cell; a 30 x 30 window and
// a tool of radius 2 at 0.02 is 3.6 million cells, about 0.2 s. Larger regions take a
// coarser cell or a window over the part that matters.
//
// Usage (a pocket of 60 x 40 with a round island, 3 deep, tool radius 3):
//   CutFloorInput input;
//   input.region = {cut_loop_rect(0, 0, 60, 40), cut_loop_circle({30, 20}, 5)};
//   input.floor_z = -3;
//   input.stock_top = 0;
//   input.tool_radius = 3;
//   CutFloorResult res;
//   ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
//   EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
//
// Sections: loops, floor check, surface check.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "geometry/dml.h"
#include "geometry/geo_vec.h"

struct CURVE2;

// Heights closer than this are equal (the tool at a level cuts that level).
constexpr double CUT_Z_TOL = 1e-6;

// --- loops -----------------------------------------------------------------------------------
// A vertex and the segment from it to the next vertex: bulge = tan(sweep / 4), positive
// counter-clockwise, 0 straight.
struct CutSeg {
  PT2 p;
  double bulge;
};

// Closed: the last segment returns to the first vertex. Sets of loops are filled even-odd,
// so an outer boundary and its islands make one region whatever their directions.
struct CutLoop {
  std::vector<CutSeg> segs;
};
using CutLoops = std::vector<CutLoop>;

CutLoop cut_loop_rect(double x0, double y0, double x1, double y1);
CutLoop cut_loop_circle(PT2 centre, double r);
// Counter-clockwise, with corner arcs of radius r.
CutLoop cut_loop_rounded_rect(double x0, double y0, double x1, double y1, double r);
// A chain of CURVE2 lines, arcs and polycurves, each starting where the last ended, as one
// loop. 0 (out unchanged) for another curve type or a gap above tol between curves.
int cut_loop_from_curves(const CURVE2* const* curves, int n, double tol, CutLoop* out);

// --- floor check -----------------------------------------------------------------------------
struct CutFloorInput {
  CutLoops region;  // material to clear down to floor_z
  int walls = 1;    // 1: the region's edges are walls, all outside is part (a pocket);
                    // 0: open edges, outside is air (facing, a contour around a part)
  CutLoops keep;    // part standing inside the region (a boss, the part of a contour)
  double floor_z = 0;
  double stock_top = 0;  // the material's top
  double tool_radius = 0;
  double allowance = 0;  // stock meant to stay on the part's walls (a finish allowance)
  double cell = 0.02;    // grid spacing
  // Results are counted over this window; by default the box of the region.
  int has_window = 0;
  BOX2 window{0, 0, 0, 0};
  // Engagement and pass depth are measured from this entity on (counted over all lists
  // from 0), so that one pass after the others can be measured alone.
  int measure_from = 0;
};

struct CutFloorResult {
  std::string error;    // why the check could not run; empty on success
  int moves = 0;        // motions cut
  int unsupported = 0;  // motions the NC writer cannot write
  double arc_gap = 0;   // largest distance from the tool to the start of an arc it runs

  double reachable_area = 0;     // inside the window
  double uncut_area = 0;         // inside the reachable area
  int spots = 0;                 // connected uncut components (8-neighbours)
  double largest_spot = 0;       // box diagonal of the largest spot, cell edge to cell edge
  double largest_spot_area = 0;  // area of that spot
  PT2 spot_at{0, 0};             // a cell of it

  double gouge = 0;           // deepest reach of the tool's disc into the part grown by the
                              // allowance, 0 for none
  PT2 gouge_at{0, 0};         // tool centre there
  int gouge_entity = -1;      // entity of it, counted over all lists from 0
  double wall_clearance = 0;  // least distance from the tool's edge to the part while below
                              // the stock top (negative: a gouge); infinity when never near
  double below_floor = 0;     // deepest cut below the floor inside the region
  // How far a feed move below the stock top took the tool's axis out of the tool-centre
  // area (into the part grown by the tool radius and the allowance), also far from the
  // part's walls, where the gouge is not measured; 0 for none.
  double feed_outside = 0;
  PT2 feed_outside_at{0, 0};
  int feed_outside_entity = -1;

  int rapids_in_material = 0;   // rapid motions whose tool met standing material
  double rapid_depth = 0;       // deepest such meeting: material height above the tool
  int rapid_entity = -1;        // first such entity
  int plunges_in_material = 0;  // vertical feed moves that went down into material

  // Radial engagement: the width across a feed move (XY line, ramp or XY arc) of the
  // material it took beside material already cut, at one place along it (the cells of one
  // strip about a cell wide across the path). Places where it took material on both sides
  // of its path (more than half the tool's width, as in a slot) do not count, so this is
  // at most the tool radius.
  double engagement = 0;
  PT2 engagement_at{0, 0};
  // Depth of cut: the most material one feed move took off a cell under the middle of the
  // tool (within half its radius of the path), as a plunge or a slot takes it; a pass along
  // a wall that takes the finish allowance at full depth takes it at the tool's edge.
  double pass_depth = 0;
  PT2 pass_depth_at{0, 0};

  // The tool's height after the last motion and the rapid plane (WalkStats): a program
  // ends with the tool retracted to the rapid plane.
  double end_z = 0;
  double rapid_z = 0;
};

// 1 when the check ran (res filled), 0 with res->error set for a input it cannot use.
// lists: a list of entity lists, as gen_*_toolpath append them or TP_PATH::lists.
int cut_check_floor(const CutFloorInput& input, const DML_LIST* lists, CutFloorResult* res);
// All motions supported and cut, no arc gap beyond CUT_Z_TOL, largest spot at most
// max_spot, gouge, below_floor and feed_outside at most max_gouge, no rapid through material,
// and the tool retracted at the end.
bool cut_floor_clean(const CutFloorResult& res, double max_spot, double max_gouge);
std::string cut_floor_text(const CutFloorResult& res);

// --- surface check ---------------------------------------------------------------------------
struct CutSurfaceInput {
  BOX2 grid{0, 0, 0, 0};  // all of it starts at stock_top
  double cell = 0.05;
  double stock_top = 0;
  double tool_radius = 0;
  std::function<double(double x, double y)> surface;  // the intended surface
  double finish = 0;                                  // stock left on the surface on purpose
  int ball_end = 0;  // 1: a ball-end tool of tool_radius with its tip at the programmed point
  CutLoops area;                                      // cells compared; empty: the whole grid
};

struct CutSurfaceResult {
  std::string error;
  int moves = 0;
  int unsupported = 0;
  double arc_gap = 0;
  double gouge = 0;  // deepest point below surface + finish, 0 for none
  PT2 gouge_at{0, 0};
  double scallop = 0;  // highest point above surface + finish, 0 for none
  PT2 scallop_at{0, 0};
  int rapids_in_material = 0;
  double rapid_depth = 0;
  int rapid_entity = -1;
  double end_z = 0;  // as in CutFloorResult
  double rapid_z = 0;
};

int cut_check_surface(const CutSurfaceInput& input, const DML_LIST* lists, CutSurfaceResult* res);
std::string cut_surface_text(const CutSurfaceResult& res);

// Whether the tool ends at the rapid plane (within CUT_Z_TOL), not in the cut.
bool cut_ends_retracted(const CutFloorResult& res);
bool cut_ends_retracted(const CutSurfaceResult& res);
