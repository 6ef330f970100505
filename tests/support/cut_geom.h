// Plane geometry of the cutting check: lines and arcs with exact distances, regions made
// of them (fill, inside test), and the 3D moves of a tool path with the grid cells each
// one sweeps.
//
// Sections: primitives and distances, shapes, grid and moves.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/cut_check.h"

namespace cut {

// --- primitives and distances ------------------------------------------------------------------
enum PrimKind : int { PRIM_POINT = 0, PRIM_LINE = 1, PRIM_ARC = 2 };

// A point, a segment a-b, or an arc from a to b about c: angle a0 + t sweep for t in [0, 1]
// (sweep signed, positive counter-clockwise).
struct Prim {
  int kind;
  PT2 a, b;
  PT2 c;
  double radius, a0, sweep;
  BOX2 box;
};

Prim prim_point(PT2 p);
Prim prim_line(PT2 a, PT2 b);                 // a point when a and b coincide
Prim prim_bulge(PT2 a, PT2 b, double bulge);  // a line when the bulge is straight
Prim prim_arc(PT2 c, double radius, double a0, double sweep);
PT2 prim_eval(const Prim& p, double t);
// Whether the direction of q from an arc's centre lies on the arc.
bool prim_arc_has_pt(const Prim& p, PT2 q);
double prim_length(const Prim& p);
// Distance from q to the primitive; foot optional.
double prim_point_dist(const Prim& p, PT2 q, PT2* foot);
// Least distance between two primitives; at (optional) gets the point of m where it occurs.
double prim_dist(const Prim& m, const Prim& w, PT2* at);

// --- shapes: sets of loops, filled even-odd ----------------------------------------------------
// A y-monotone piece of a loop; it counts for the rows ylo <= y < yhi.
struct MonoEdge {
  double ylo, yhi;
  int arc;  // 0 line from a to b, 1 half-circle side of c
  PT2 a, b;
  PT2 c;
  double radius;
  int side;  // +1 right of c, -1 left
  double x_at(double y) const;
};

struct Shape {
  std::vector<Prim> prims;
  std::vector<MonoEdge> edges;
  BOX2 box{0, 0, 0, 0};
  bool empty() const { return prims.empty(); }
};

void shape_build(const CutLoops& loops, Shape* out);
bool shape_inside(const Shape& s, PT2 q);
// Least distance from q to the shape's loops; infinity for an empty shape.
double shape_dist(const Shape& s, PT2 q);

// --- grid and moves ----------------------------------------------------------------------------
struct Grid {
  double x0 = 0, y0 = 0, cell = 1;  // corner and spacing; cell (i, j) has its centre at
  int nx = 0, ny = 0;               // (x0 + (i + 0.5) cell, y0 + (j + 0.5) cell)
  double cx(int i) const { return x0 + (i + 0.5) * cell; }
  double cy(int j) const { return y0 + (j + 0.5) * cell; }
  size_t index(int i, int j) const { return static_cast<size_t>(j) * nx + i; }
};

// Sets grid to cover box with cells of the given size; 0 when it would exceed max_cells.
int grid_make(const BOX2& box, double cell, double max_cells, Grid* grid);
// Toggles mask cells whose centre lies inside the shape (even-odd over its loops).
void grid_fill(const Grid& g, const Shape& s, std::vector<uint8_t>* mask);

enum MoveKind : int { MOVE_LINE = 0, MOVE_ARC = 1 };

// A straight 3D move a-b, or an arc c + cos(t) u + sin(t) v for t in [0, sweep] whose
// plane is XY (plane 2, the normal's axis), XZ (1) or YZ (0).
struct Move {
  int kind;
  int rapid;   // 1 at rapid, 0 at feed
  int entity;  // counted over all lists
  PT3 a, b;
  PT3 c, u, v;
  double radius, sweep;
  int plane;
};

struct WalkStats {
  int moves = 0;
  int unsupported = 0;
  double arc_gap = 0;
  // Where the tool stands after the last motion, and the rapid plane: the height of the last
  // TPE_START (the prologue puts it at Z Rapid), else the highest position reached.
  double end_z = 0;
  double rapid_z = 0;
};

// Runs the motions of a list of entity lists as the NC writer writes them.
void walk_moves(const DML_LIST* lists, WalkStats* stats, const std::function<void(const Move&)>& f);
double move_min_z(const Move& m);
// The part of the move's XY trace that lies below z (a line is clipped; an arc in XZ or
// YZ counts whole, as its projection); 0 when none of it does.
int move_trace_below(const Move& m, double z, Prim* out);
// Calls f(cell index, lowest tool height over that cell) for every cell whose centre lies
// within r of the tool axis during the move.
void grid_sweep(const Grid& g, const Move& m, double r,
                const std::function<void(size_t, double)>& f);

// The same for a ball-end tool of radius r whose tip runs the move: f(cell, height of the
// ball over it) at sample positions a sixteenth of min(cell, r) apart (a cell's depth is
// missed by at most that spacing squared over 8 r between samples).
void grid_sweep_ball(const Grid& g, const Move& m, double r,
                     const std::function<void(size_t, double)>& f);

// Squared Euclidean distance (in cells, exact) of every cell to the nearest cell with
// feature set; CUT_EDT_NONE where there is none.
constexpr int32_t CUT_EDT_NONE = INT32_MAX;
void grid_edt(const Grid& g, const std::vector<uint8_t>& feature, std::vector<int32_t>* out);

}  // namespace cut
