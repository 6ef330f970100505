// The box tree: items split at the median of their box centres along the longer side of the
// node's box, down to leaves of a few items.
#include "geometry/box_tree.h"

#include <cmath>

namespace {


// Union ignoring NaN bounds (an item with a NaN box is never reported: its distance is NaN).
void grow(BOX2* into, const BOX2& b) {
  into->xmin = std::fmin(into->xmin, b.xmin);
  into->ymin = std::fmin(into->ymin, b.ymin);
  into->xmax = std::fmax(into->xmax, b.xmax);
  into->ymax = std::fmax(into->ymax, b.ymax);
}

double finite_or_0(double c) { return std::isfinite(c) ? c : 0.0; }

}  // namespace

void BoxTree::build(const std::vector<BOX2>& boxes) {
  boxes_ = boxes;
  items_.resize(boxes_.size());
  centres_.resize(boxes_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    items_[i] = static_cast<int>(i);
    const BOX2& b = boxes_[i];
    centres_[i] = {finite_or_0((b.xmin + b.xmax) / 2), finite_or_0((b.ymin + b.ymax) / 2)};
  }
  nodes_.clear();
  if (boxes_.empty()) return;
  nodes_.reserve(2 * boxes_.size() / kMaxLeaf + 2);
  nodes_.push_back({});
  build_node(0, 0, static_cast<int>(items_.size()));
}

void BoxTree::build_node(int at, int first, int count) {
  BOX2 box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int k = first; k < first + count; ++k)
    grow(&box, boxes_[static_cast<size_t>(items_[static_cast<size_t>(k)])]);
  Node& nd = nodes_[static_cast<size_t>(at)];
  nd.box = box;
  if (count <= kMaxLeaf) {
    nd.first = first;
    nd.count = count;
    return;
  }
  const bool along_x = !(box.ymax - box.ymin > box.xmax - box.xmin);
  const int half = count / 2;
  auto b = items_.begin() + first;
  std::nth_element(b, b + half, b + count, [&](int i, int j) {
    const PT2& ci = centres_[static_cast<size_t>(i)];
    const PT2& cj = centres_[static_cast<size_t>(j)];
    const double ki = along_x ? ci.x : ci.y, kj = along_x ? cj.x : cj.y;
    return ki != kj ? ki < kj : i < j;
  });
  const int children = static_cast<int>(nodes_.size());
  nd.first = children;
  nd.count = 0;
  nodes_.push_back({});  // nd is not used past this point: the push may move it
  nodes_.push_back({});
  build_node(children, first, half);
  build_node(children + 1, first + half, count - half);
}
