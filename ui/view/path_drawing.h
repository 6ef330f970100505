// What the drawing of tool paths keeps on a viewport: straight motions and arcs that join end
// to start go to the canvas as one polyline, gathered until the pen changes or something
// else is drawn; and the points of each arc, kept between redraws at the same chord
// tolerance (the same zoom), so that a redraw projects them instead of polylining the arc
// again.
//
// A kept arc is found by its curve and used only while the curve still holds the same arc
// and range, so that a curve freed and another made in its place is polylined anew. Arcs
// large enough to be clipped to the view (more than ten times its size) are not kept: the
// caller draws them as any curve. At most kMaxKeptPoints points are kept.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "geometry/curve3.h"
#include "platform/canvas.h"

struct vw_view;

class PathDrawing {
 public:
  static constexpr size_t kMaxKeptPoints = size_t{1} << 20;

  // The segment between two pixels, joined to the gathered polyline when it starts where
  // that ends.
  void Segment(platform::Canvas* dc, platform::Point a, platform::Point b);
  // An arc of a tool path through the view, joined as a segment is. False (nothing drawn)
  // when it is not one this keeps.
  bool Arc(vw_view* view, const CURVE3* curve);
  // Draws what has been gathered.
  void Flush(platform::Canvas* dc);

  size_t KeptPoints() const { return kept_points_; }
  size_t ArcsPolylined() const { return polylined_; }

 private:
  struct KeptArc {
    ARC3 arc;
    CURVE_PARM start, end;
    std::vector<PT3> points;
  };
  void Append(platform::Canvas* dc, const platform::Point* p, size_t n);

  std::vector<platform::Point> run_;
  platform::Canvas* run_dc_ = nullptr;
  std::unordered_map<const CURVE3*, KeptArc> arcs_;
  double tolerance_ = 0;
  size_t kept_points_ = 0;
  size_t polylined_ = 0;
  std::vector<PT3> scratch_;
  std::vector<platform::Point> pixels_;
};
