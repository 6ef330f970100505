// A static tree of boxes for repeated queries over a fixed set of items (element or loop
// boxes): the items whose boxes meet a box or hold a point, and the items within a distance
// that shrinks as the search finds nearer ones (branch and bound, nearer subtrees first).
// Built once in O(n log n); a query costs about log n plus the items it reports.
// Sections: the tree, the queries.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/geo_vec.h"

class BoxTree {
 public:
  // Items are numbered 0 .. boxes.size() - 1 in the given order.
  void build(const std::vector<BOX2>& boxes);
  bool empty() const { return nodes_.empty(); }

  // Calls fn(i) for every item whose box meets q grown by the margin m (in no set order).
  template <class F>
  void each_meeting(const BOX2& q, double m, F&& fn) const {
    if (nodes_.empty()) return;
    auto meets = [&](const BOX2& b) {
      return q.xmin - m <= b.xmax && q.xmax + m >= b.xmin && q.ymin - m <= b.ymax &&
             q.ymax + m >= b.ymin;
    };
    stack_.clear();
    stack_.push_back(0);
    while (!stack_.empty()) {
      const Node& nd = nodes_[static_cast<size_t>(stack_.back())];
      stack_.pop_back();
      if (!meets(nd.box)) continue;
      if (nd.count) {
        for (int k = nd.first; k < nd.first + nd.count; ++k) {
          const int i = items_[static_cast<size_t>(k)];
          if (meets(boxes_[static_cast<size_t>(i)])) fn(i);
        }
      } else {
        stack_.push_back(nd.first);
        stack_.push_back(nd.first + 1);
      }
    }
  }
  // Items whose box contains pt with the margin m.
  template <class F>
  void each_containing(const PT2* pt, double m, F&& fn) const {
    each_meeting(BOX2{pt->x, pt->y, pt->x, pt->y}, m, fn);
  }

  // Calls fn(i, bd) for the items whose box distance bd from pt is at most limit(), nearer
  // subtrees first, until fn returns false; limit() may shrink as the search goes. bd is the
  // Euclidean distance from pt to the item's box.
  template <class L, class F>
  void each_within(const PT2* pt, L&& limit, F&& fn) const {
    if (nodes_.empty()) return;
    auto within = [&](double bd2) {
      const double l = limit();
      return bd2 <= l * l;
    };
    near_stack_.clear();
    near_stack_.push_back({box_dist2(nodes_[0].box, pt), 0});
    while (!near_stack_.empty()) {
      const Pending top = near_stack_.back();
      near_stack_.pop_back();
      if (!within(top.bd2)) continue;
      const Node& nd = nodes_[static_cast<size_t>(top.node)];
      if (nd.count) {
        // The leaf's items nearest first (insertion into a few slots).
        Pending near[kMaxLeaf];
        int m = 0;
        for (int k = nd.first; k < nd.first + nd.count; ++k) {
          const int i = items_[static_cast<size_t>(k)];
          const Pending q{box_dist2(boxes_[static_cast<size_t>(i)], pt), i};
          int at = m++;
          for (; at > 0 && (q.bd2 < near[at - 1].bd2 || (q.bd2 == near[at - 1].bd2 && q.node < near[at - 1].node)); --at)
            near[at] = near[at - 1];
          near[at] = q;
        }
        for (int k = 0; k < m; ++k)
          if (within(near[k].bd2) && !fn(near[k].node, std::sqrt(near[k].bd2))) return;
        continue;
      }
      const double d0 = box_dist2(nodes_[static_cast<size_t>(nd.first)].box, pt);
      const double d1 = box_dist2(nodes_[static_cast<size_t>(nd.first + 1)].box, pt);
      if (d0 <= d1) {
        near_stack_.push_back({d1, nd.first + 1});
        near_stack_.push_back({d0, nd.first});
      } else {
        near_stack_.push_back({d0, nd.first});
        near_stack_.push_back({d1, nd.first + 1});
      }
    }
  }

  // Calls fn(i) for the items of the leaf reached by always stepping into the child whose
  // box is nearer pt: a cheap first guess at the nearest items.
  template <class F>
  void each_in_nearest_leaf(const PT2* pt, F&& fn) const {
    if (nodes_.empty()) return;
    const Node* nd = &nodes_[0];
    while (!nd->count) {
      const Node& a = nodes_[static_cast<size_t>(nd->first)];
      const Node& b = nodes_[static_cast<size_t>(nd->first + 1)];
      nd = box_dist2(b.box, pt) < box_dist2(a.box, pt) ? &b : &a;
    }
    for (int k = nd->first; k < nd->first + nd->count; ++k) fn(items_[static_cast<size_t>(k)]);
  }

  // Squared distance from pt to the box; NaN for a box with a NaN bound.
  static double box_dist2(const BOX2& b, const PT2* pt) {
    const double dx = gap(b.xmin - pt->x, pt->x - b.xmax), dy = gap(b.ymin - pt->y, pt->y - b.ymax);
    return dx * dx + dy * dy;
  }


 private:
  static constexpr int kMaxLeaf = 6;  // items of a leaf at most
  struct Node {
    BOX2 box;
    int first;  // leaf: first position in items_; inner: first child (the second follows)
    int count;  // items of a leaf, 0 for an inner node
  };
  // The larger of the two signed gaps and 0, NaN when either is NaN.
  static double gap(double lo, double hi) {
    if (lo != lo || hi != hi) return lo + hi;
    const double g = lo > hi ? lo : hi;
    return g > 0 ? g : 0;
  }
  // A subtree (or a leaf's item) waiting in the search, with its squared box distance.
  struct Pending {
    double bd2;
    int node;
  };
  void build_node(int at, int first, int count);

  std::vector<BOX2> boxes_;
  std::vector<PT2> centres_;  // split keys, non-finite ones 0
  std::vector<int> items_;
  std::vector<Node> nodes_;
  mutable std::vector<int> stack_;
  mutable std::vector<Pending> near_stack_;
};
