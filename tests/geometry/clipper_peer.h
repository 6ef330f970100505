// The peer of the offset comparisons: regions given as loops of (x, y, bulge) vertices are
// built into our regions and linearised at a chord error of 1 micrometre for Clipper, which
// offsets them with round joins. Shared by the comparison test and the offset benchmark.
#pragma once

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/profile.h"

namespace clip_peer {

constexpr double kScale = 1e6;      // Clipper units per millimetre
constexpr double kChord = 1e-3;     // linearisation error, millimetres

struct Vtx {
  double x, y, bulge;
};
using Loop = std::vector<Vtx>;

// Loops of a region text file: one loop a line of "x y bulge" triples, the outer first.
inline std::vector<Loop> read_loops(const std::string& path) {
  std::ifstream in(path);
  std::vector<Loop> loops;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Loop l;
    for (Vtx v; s >> v.x >> v.y >> v.bulge;) l.push_back(v);
    if (l.size() >= 2) loops.push_back(l);
  }
  return loops;
}

inline PROFILE* loop_profile(const Loop& l) {
  PROFILE* p = prof_new(nullptr, nullptr);
  for (size_t i = 0; i < l.size(); ++i) {
    const Vtx& a = l[i];
    const Vtx& b = l[(i + 1) % l.size()];
    PT2 p0{a.x, a.y}, p1{b.x, b.y};
    CURVE2* c = a.bulge == 0 ? cv2_new_line(&p0, &p1) : cv2_new_arc_bulge(&p0, &p1, a.bulge);
    prof_add_curve(p, c, 1, JOIN_NONE, 1);
  }
  return p;
}

inline REGION* make_region(const std::vector<Loop>& loops) {
  DML_LIST* ps = dml_create();
  for (const Loop& l : loops) dml_append(ps, loop_profile(l));
  return reg_new(ps);
}

// Points of the segment from a to b (a included, b not) with the chord error kept.
inline void linearise_segment(const Vtx& a, const Vtx& b, double chord, ClipperLib::Path* out) {
  auto put = [&](double x, double y) {
    out->push_back({static_cast<ClipperLib::cInt>(std::llround(x * kScale)),
                    static_cast<ClipperLib::cInt>(std::llround(y * kScale))});
  };
  put(a.x, a.y);
  if (a.bulge == 0) return;
  double th = 4 * std::atan(a.bulge);
  double vx = b.x - a.x, vy = b.y - a.y, L = std::hypot(vx, vy);
  double r = L / (2 * std::sin(std::fabs(th) / 2));
  double d = (L / 2) / std::tan(th / 2);
  double cx = (a.x + b.x) / 2 - vy / L * d, cy = (a.y + b.y) / 2 + vx / L * d;
  double step = 2 * std::acos(std::max(-1.0, 1 - chord / r));
  int n = std::max(1, static_cast<int>(std::ceil(std::fabs(th) / step)));
  double a0 = std::atan2(a.y - cy, a.x - cx);
  for (int k = 1; k < n; ++k) {
    double t = a0 + th * k / n;
    put(cx + r * std::cos(t), cy + r * std::sin(t));
  }
}

inline ClipperLib::Paths linearise(const std::vector<Loop>& loops, double chord = kChord) {
  ClipperLib::Paths out;
  for (const Loop& l : loops) {
    ClipperLib::Path p;
    for (size_t i = 0; i < l.size(); ++i) linearise_segment(l[i], l[(i + 1) % l.size()], chord, &p);
    out.push_back(p);
  }
  return out;
}

// Clipper rounds the step count of a round join to the nearest integer, so its chords sag
// up to 2.25 times the arc tolerance it is given; this tolerance keeps them within kChord.
constexpr double kTrueChord = kChord / 2.25;

// Offset by x millimetres (positive outward), round joins at the given arc tolerance.
inline ClipperLib::Paths offset(const ClipperLib::Paths& in, double x, double arc_tol = kTrueChord) {
  ClipperLib::ClipperOffset co(2.0, arc_tol * kScale);
  co.AddPaths(in, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::Paths out;
  co.Execute(out, x * kScale);
  return out;
}

// --- own regions ----------------------------------------------------------------------------------

inline Loop reversed(Loop l) {
  Loop r;
  for (size_t i = 0; i < l.size(); ++i) {
    const Vtx& v = l[(l.size() - i) % l.size()];
    const Vtx& prev = l[(l.size() - i - 1) % l.size()];  // segment prev -> v, walked backwards
    r.push_back({v.x, v.y, -prev.bulge});
  }
  return r;
}

inline Loop circle(double cx, double cy, double r, bool ccw = true) {
  double b = ccw ? 1 : -1;
  return {{cx + r, cy, b}, {cx - r, cy, b}};
}

// A slot of the given length and width along x from (x, y), rounded ends.
inline Loop slot(double x, double y, double len, double w) {
  return {{x, y - w / 2, 0}, {x + len, y - w / 2, 1}, {x + len, y + w / 2, 0}, {x, y + w / 2, 1}};
}

inline Loop star(double cx, double cy, double r_out, double r_in, int points) {
  Loop l;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 2 * points; ++i) {
    double r = i % 2 ? r_in : r_out, t = pi * i / points + pi / 2;
    l.push_back({cx + r * std::cos(t), cy + r * std::sin(t), 0});
  }
  return l;
}

// A bar 0..w x 0..5 with teeth of the given width and pitch standing up to y = 5 + h.
inline Loop comb(int teeth, double tooth, double pitch, double h) {
  double w = pitch * teeth;
  Loop l{{0, 0, 0}, {w, 0, 0}};
  for (int i = teeth - 1; i >= 0; --i) {
    double x0 = i * pitch + (pitch - tooth) / 2, x1 = x0 + tooth;
    if (i == teeth - 1) l.push_back({w, 5, 0});
    l.push_back({x1, 5, 0});
    l.push_back({x1, 5 + h, 0});
    l.push_back({x0, 5 + h, 0});
    l.push_back({x0, 5, 0});
  }
  l.push_back({0, 5, 0});
  return l;
}

// A gear of n teeth on a circle of radius r: each tooth a tip arc (radius r), a flank line
// down to the root circle (radius r - depth), a root arc and a flank back up, tip and root
// of equal angle; 4n elements.
inline Loop gear(int n, double r = 100, double depth = 2) {
  Loop l;
  const double pi = std::acos(-1.0), q = pi / n;  // half a pitch
  const double bulge = std::tan(q / 4);
  const double rr = r - depth;
  for (int i = 0; i < n; ++i) {
    double t = 2 * q * i;
    l.push_back({r * std::cos(t), r * std::sin(t), bulge});
    l.push_back({r * std::cos(t + q), r * std::sin(t + q), 0});
    l.push_back({rr * std::cos(t + q), rr * std::sin(t + q), bulge});
    l.push_back({rr * std::cos(t + 2 * q), rr * std::sin(t + 2 * q), 0});
  }
  return l;
}

// A rectangle with k round islands (radius 5 unless given) on a grid of pitch 20, as square
// as k allows.
inline std::vector<Loop> islands(int k, double radius = 5) {
  int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(k))));
  int rows = (k + cols - 1) / cols;
  double w = 20.0 * cols, h = 20.0 * rows;
  std::vector<Loop> loops{{{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}}};
  for (int i = 0; i < k; ++i) loops.push_back(circle(10 + 20 * (i % cols), 10 + 20 * (i / cols), radius, false));
  return loops;
}

}  // namespace clip_peer
