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
//
// A whole tool path's drawing is kept too, for the view it was drawn in: its polylines in
// pixels, with their pens and the places where the walk asked for input, so that a redraw of
// the same path (by pointer and serial) in the same view draws them again without walking
// the path. Only a walk that completed, and drew nothing but its polylines, is kept; at most
// kMaxKeptPathPoints pixels in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/curve3.h"
#include "platform/canvas.h"

struct vw_view;

class PathDrawing {
 public:
  static constexpr size_t kMaxKeptPoints = size_t{1} << 20;
  static constexpr size_t kMaxKeptPathPoints = size_t{1} << 22;
  static constexpr size_t kViewKeySize = 20;

  // A polyline of a kept path: pixels [start, start + count) in one pen.
  struct Run {
    size_t start, count;
    int dotted;
  };
  struct KeptPath {
    uint64_t serial = 0;
    double view_key[kViewKeySize] = {};
    std::vector<platform::Point> pixels;
    std::vector<Run> runs;
    std::vector<size_t> polls;  // pixels gathered when the walk asked for input, in order
  };

  // The segment between two pixels in the pen that is on (dotted or not), joined to the
  // gathered polyline when it starts where that ends.
  void Segment(platform::Canvas* dc, platform::Point a, platform::Point b, int dotted);
  // An arc of a tool path through the view, joined as a segment is. False (nothing drawn)
  // when it is not one this keeps.
  bool Arc(vw_view* view, const CURVE3* curve, int dotted);
  // Draws what has been gathered (before the pen changes).
  void Flush(platform::Canvas* dc);

  // The kept drawing of the path as it is (serial) for the view; null when there is none.
  const KeptPath* Kept(const void* path, uint64_t serial, const vw_view* view) const;
  // A walk of the path begins: what it draws is gathered for keeping.
  void BeginPath(const void* path, uint64_t serial, const vw_view* view);
  // Something was drawn that is not kept: the walk's drawing is not kept.
  void Spoil() { keeping_ = false; }
  // The walk asks for input here.
  void MarkPoll();
  // The walk has ended; what it drew is kept when it completed.
  void EndPath(platform::Canvas* dc, bool completed);
  size_t KeptPaths() const { return paths_.size(); }

  size_t KeptPoints() const { return kept_points_; }
  size_t ArcsPolylined() const { return polylined_; }

 private:
  struct KeptArc {
    ARC3 arc;
    CURVE_PARM start, end;
    std::vector<PT3> points;
  };
  void Append(platform::Canvas* dc, const platform::Point* p, size_t n, int dotted);

  std::vector<platform::Point> run_;
  platform::Canvas* run_dc_ = nullptr;
  int run_dotted_ = 0;
  std::unordered_map<const CURVE3*, KeptArc> arcs_;
  double tolerance_ = 0;
  size_t kept_points_ = 0;
  size_t polylined_ = 0;
  std::vector<PT3> scratch_;
  std::vector<platform::Point> pixels_;
  // The walk being kept.
  const void* walked_ = nullptr;
  bool keeping_ = false;
  size_t gathered_ = 0;  // points gathered by the walk so far, its run's included
  KeptPath walk_;
  std::unordered_map<const void*, KeptPath> paths_;
  size_t kept_path_points_ = 0;
};
