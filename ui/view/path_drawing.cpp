// The drawing of tool paths on a viewport: joined polylines and kept arc points.
#include "ui/view/path_drawing.h"

#include <cmath>

#include "geometry/polyline3.h"
#include "ui/view/view_window.h"

namespace {

// Joins the segments and arcs of tool paths into long polylines for the canvas and keeps results
// for later redraws. Segment and Arc feed Append, which extends the current run or has Flush draw
// it and starts another. Between BeginPath and EndPath, Flush also copies its runs into walk_,
// which EndPath stores if the walk was completed and nothing is missing; Kept returns it only for
// the same serial and view. Arcs have a second cache of world points, emptied when the view's
// pixel size changes.
bool same_parm(const CURVE_PARM& a, const CURVE_PARM& b) { return a.t == b.t && a.piece == b.piece; }

bool same_point(const PT3& a, const PT3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Exact comparison is intended for the arc cache: it is keyed by the curve's address, and the
// geometry there may have changed since.
bool same_arc(const ARC3& a, const ARC3& b) {
  return same_point(a.p0, b.p0) && same_point(a.p1, b.p1) && same_point(a.bulge_vec, b.bulge_vec) &&
         a.point_circle == b.point_circle;
}

// The polyliner's batches as one line: each batch after the first starts on the last point
// of the one before.
int collect(const PT3* pts, int n, void* user) {
  auto* out = static_cast<std::vector<PT3>*>(user);
  out->insert(out->end(), pts + (out->empty() ? 0 : 1), pts + n);
  return 1;
}

double l1(const PT3& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

// What a view's pixels of a world point, its chord tolerance and its clip box depend on.
void view_key(const vw_view* view, double key[PathDrawing::kViewKeySize]) {
  // Writes 2 * 4 + 3 * 3 + 3 = 20 values, so kViewKeySize has to change along with anything added
  // here.
  double* k = key;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) *k++ = view->world_to_window[r][c];
  for (const PT3* p : {&view->center, &view->half_width, &view->half_height}) {
    *k++ = p->x;
    *k++ = p->y;
    *k++ = p->z;
  }
  *k++ = view->pixel_size;
  *k++ = view->pixel_width;
  *k++ = view->pixel_height;
}

constexpr size_t kLongestRun = 4096;  // points of one polyline handed to the canvas

}  // namespace

void PathDrawing::Append(platform::Canvas* dc, const platform::Point* p, size_t n, int dotted) {
  if (n < 2) return;
  // A run goes on only with the same canvas and dotted flag and from its own last point.
  // (0,0)-(5,0) followed by (5,0)-(5,5) makes one run of 3 points, and gathered_ grows by 2 and
  // then by 1.
  if (run_dc_ != dc || run_dotted_ != dotted || run_.empty() || run_.back().x != p[0].x ||
      run_.back().y != p[0].y) {
    Flush(run_dc_);
    run_dc_ = dc;
    run_dotted_ = dotted;
    run_.push_back(p[0]);
    ++gathered_;
  }
  run_.insert(run_.end(), p + 1, p + n);
  gathered_ += n - 1;
  if (run_.size() >= kLongestRun) {  // drawn now, so that the window shows a long path growing
    // Copied before Flush empties the run. It opens the next run so that the line stays unbroken,
    // and is counted again because both runs contain it.
    const platform::Point last = run_.back();
    Flush(dc);
    run_dc_ = dc;
    run_dotted_ = dotted;
    run_.push_back(last);
    ++gathered_;
  }
}

void PathDrawing::Segment(platform::Canvas* dc, platform::Point a, platform::Point b, int dotted) {
  const platform::Point p[2] = {a, b};
  Append(dc, p, 2, dotted);
}

void PathDrawing::Flush(platform::Canvas* dc) {
  if (run_.empty()) return;
  // A lone point, such as the one left after a long run was cut, is not drawn but is still kept,
  // so that walk_.pixels stays in step with gathered_.
  if (run_.size() > 1) {
    if (dc && dc == run_dc_)
      dc->polyline(run_.data(), static_cast<int>(run_.size()));
    else
      keeping_ = false;  // not drawn where the walk drew
  }
  if (keeping_) {
    walk_.runs.push_back(Run{walk_.pixels.size(), run_.size(), run_dotted_});
    walk_.pixels.insert(walk_.pixels.end(), run_.begin(), run_.end());
  }
  run_.clear();
  run_dc_ = nullptr;
}

const PathDrawing::KeptPath* PathDrawing::Kept(const void* path, uint64_t serial, const vw_view* view) const {
  if (!view) return nullptr;
  auto it = paths_.find(path);
  if (it == paths_.end() || it->second.serial != serial) return nullptr;
  double key[kViewKeySize];
  view_key(view, key);
  // Any difference in the view, however small, rules out the stored pixels.
  for (size_t i = 0; i < kViewKeySize; ++i)
    if (key[i] != it->second.view_key[i]) return nullptr;
  return &it->second;
}

void PathDrawing::BeginPath(const void* path, uint64_t serial, const vw_view* view) {
  walked_ = path;
  keeping_ = view != nullptr;
  // A run left from before must be flushed first, as begin_path does; its points would otherwise
  // enter walk_.pixels without being counted here.
  gathered_ = 0;
  walk_ = KeptPath{};
  walk_.serial = serial;
  if (view) view_key(view, walk_.view_key);
}

void PathDrawing::MarkPoll() {
  // gathered_ is the number of points up to now, hence an index into the kept pixels, at which
  // draw_kept_path polls again.
  if (keeping_) walk_.polls.push_back(gathered_);
}

void PathDrawing::EndPath(platform::Canvas* dc, bool completed) {
  Flush(dc);
  auto it = paths_.find(walked_);
  if (it != paths_.end()) {
    // The former drawing goes even when the new walk turns out not to be kept.
    kept_path_points_ -= it->second.pixels.size();
    paths_.erase(it);
  }
  // The sizes differ when some gathered points never reached walk_, and such a walk is not stored.
  if (keeping_ && completed && walk_.pixels.size() == gathered_) {
    if (kept_path_points_ + walk_.pixels.size() > kMaxKeptPathPoints) {
      paths_.clear();  // paths long gone may be among them
      kept_path_points_ = 0;
    }
    // A path that alone exceeds the limit is not kept, even with the store just emptied.
    if (walk_.pixels.size() <= kMaxKeptPathPoints) {
      // The size must be read before walk_ is moved away.
      kept_path_points_ += walk_.pixels.size();
      paths_[walked_] = std::move(walk_);
    }
  }
  walk_ = KeptPath{};
  walked_ = nullptr;
  keeping_ = false;
}

bool PathDrawing::Arc(vw_view* view, const CURVE3* curve, int dotted) {
  // On false nothing has been drawn, and draw_motion_arc falls back to draw_curve.
  if (!view || !view->dc || !curve || curve->type != CRV_ARC || !curve->geometry) return false;
  // The clip box of vw_draw_curve: an arc that large is polylined only near the view.
  const double size = 2 * (l1(view->half_width) + l1(view->half_height));
  // Arcs measuring more than ten times the clip size are refused: with size 100, those over 1000.
  if (0.1 * box3_l1_size(&curve->box) > size) return false;
  // The points were computed with pixel_size as tolerance, so none of them fit another value.
  if (view->pixel_size != tolerance_) {
    arcs_.clear();
    kept_points_ = 0;
    tolerance_ = view->pixel_size;
  }
  const auto* arc = static_cast<const ARC3*>(curve->geometry);
  const std::vector<PT3>* points = nullptr;
  auto it = arcs_.find(curve);
  if (it != arcs_.end() && same_arc(it->second.arc, *arc) && same_parm(it->second.start, curve->start) &&
      same_parm(it->second.end, curve->end)) {
    points = &it->second.points;
  } else {
    if (it != arcs_.end()) {
      // The outdated entry's points leave the total before the arc is polylined anew.
      kept_points_ -= it->second.points.size();
      arcs_.erase(it);
    }
    // collect takes an empty vector as the sign of the first batch, so old points must be gone.
    scratch_.clear();
    cv3_polyline(curve, nullptr, nullptr, view->pixel_size, &view->center, size, collect, &scratch_);
    ++polylined_;
    points = &scratch_;
    // With the cache full, the arc is still drawn from scratch_ but not stored.
    if (kept_points_ + scratch_.size() <= kMaxKeptPoints) {
      KeptArc& kept = arcs_[curve];
      kept = KeptArc{*arc, curve->start, curve->end, scratch_};
      kept_points_ += scratch_.size();
      points = &kept.points;
    }
  }
  // World points are cached, not pixels, so they are projected for the present view on each call.
  pixels_.resize(points->size());
  for (size_t i = 0; i < points->size(); ++i) vw_world_to_pixel(&(*points)[i], view, &pixels_[i]);
  Append(view->dc, pixels_.data(), pixels_.size(), dotted);
  return true;
}
