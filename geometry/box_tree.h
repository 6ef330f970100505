// A static tree of boxes for repeated queries over a fixed set of items (element or loop
// boxes): the items whose boxes contain a point, and the items nearest first by box distance.
// Built once in O(n log n); a query costs about log n plus the items it reports.
// Sections: the tree, the queries.
#pragma once

#include <algorithm>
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

  // Calls fn(i, bd) for the items whose box distance bd from pt is at most r, in ascending
  // (bd, i), until fn returns false. bd is the Euclidean distance from pt to the box.
  template <class F>
  void nearest_first(const PT2* pt, double r, F&& fn) const {
    if (nodes_.empty()) return;
    heap_.clear();
    push(0, -1, box_dist(nodes_[0].box, pt), r);
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), later);
      const Entry en = heap_.back();
      heap_.pop_back();
      if (en.item >= 0) {
        if (!fn(en.item, en.bd)) return;
        continue;
      }
      const Node& nd = nodes_[static_cast<size_t>(en.node)];
      if (nd.count) {
        for (int k = nd.first; k < nd.first + nd.count; ++k) {
          const int i = items_[static_cast<size_t>(k)];
          push(-1, i, box_dist(boxes_[static_cast<size_t>(i)], pt), r);
        }
      } else {
        for (int c = nd.first; c <= nd.first + 1; ++c)
          push(c, -1, box_dist(nodes_[static_cast<size_t>(c)].box, pt), r);
      }
    }
  }

  static double box_dist(const BOX2& b, const PT2* pt);

 private:
  struct Node {
    BOX2 box;
    int first;  // leaf: first position in items_; inner: first child (the second follows)
    int count;  // items of a leaf, 0 for an inner node
  };
  // A node (item -1) or an item (node -1) waiting in the heap. Nodes come before items of the
  // same distance, so items leave the heap in ascending (bd, i).
  struct Entry {
    double bd;
    int node;
    int item;
  };
  static bool later(const Entry& a, const Entry& b) {
    if (a.bd != b.bd) return a.bd > b.bd;
    if ((a.item >= 0) != (b.item >= 0)) return a.item >= 0;
    return a.item > b.item;
  }
  void push(int node, int item, double bd, double r) const {
    if (!(bd <= r)) return;
    heap_.push_back({bd, node, item});
    std::push_heap(heap_.begin(), heap_.end(), later);
  }
  void build_node(int at, int first, int count);

  std::vector<BOX2> boxes_;
  std::vector<int> items_;
  std::vector<Node> nodes_;
  mutable std::vector<int> stack_;
  mutable std::vector<Entry> heap_;
};
