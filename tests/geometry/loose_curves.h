// Loose curves to regions: shuffles and partly reverses a set of loop elements, chains and
// nests them, and checks what comes back against the expected loop areas.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/elem.h"
#include "geometry/prof_chain.h"

namespace loose_fx {

// Loops of a region text file: one loop a line of "x y bulge" triples.
inline std::vector<std::vector<double>> read_loops(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<double>> loops;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::vector<double> v;
    for (double x; s >> x;) v.push_back(x);
    if (v.size() >= 6) loops.push_back(v);
  }
  return loops;
}

// Expected signed areas of a named region from areas.txt.
inline std::vector<double> read_areas(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key != name) continue;
    std::vector<double> v;
    for (double x; s >> x;) v.push_back(x);
    return v;
  }
  return {};
}

// The elements of the loops, moved by (dx, dy), appended to curves.
inline void append_loop_curves(const std::vector<std::vector<double>>& loops, double dx, double dy,
                               DML_LIST* curves) {
  for (const auto& v : loops) {
    size_t n = v.size() / 3;
    for (size_t i = 0; i < n; ++i) {
      size_t j = (i + 1) % n;
      PT2 a{v[3 * i] + dx, v[3 * i + 1] + dy}, b{v[3 * j] + dx, v[3 * j + 1] + dy};
      double bulge = v[3 * i + 2];
      dml_append(curves, bulge == 0 ? cv2_new_line(&a, &b) : cv2_new_arc_bulge(&a, &b, bulge));
    }
  }
}

// Shuffles the list and reverses every third curve (lines and arcs).
inline void shuffle_and_reverse(DML_LIST* curves, unsigned seed) {
  std::vector<void*> recs;
  for (DML_NODE* n = curves->first; n; n = n->next) recs.push_back(n->record);
  std::mt19937 rng(seed);
  std::shuffle(recs.begin(), recs.end(), rng);
  int i = 0;
  for (DML_NODE* n = curves->first; n; n = n->next, ++i) {
    n->record = recs[i];
    if (i % 3 == 0) cv2_reverse(static_cast<CURVE2*>(n->record));
  }
}

inline std::set<const CURVE2*> curve_set(const DML_LIST* curves) {
  std::set<const CURVE2*> s;
  for (DML_NODE* n = curves->first; n; n = n->next) s.insert(static_cast<CURVE2*>(n->record));
  return s;
}

struct Expected {
  int regions;
  std::vector<double> areas;  // signed: outers positive, islands negative
  double rel_tol;
  size_t open_curves = 0;  // input curves of chains that do not close
};

// Chains the curves (which it consumes) and checks regions, orientations, areas and that
// every input curve of a closing chain ends up in exactly one loop element.
inline void check_regions(DML_LIST* curves, double tol, const Expected& ex) {
  std::set<const CURVE2*> input = curve_set(curves);
  size_t input_count = input.size();
  DML_LIST* regions = reg_from_curves(curves, nullptr, tol, nullptr);
  ASSERT_NE(regions, nullptr);
  EXPECT_EQ(dml_count(regions), ex.regions);
  EXPECT_EQ(dml_count(curves), 0);
  std::vector<double> areas;
  std::set<const CURVE2*> seen;
  size_t elements = 0;
  for (DML_NODE* r = regions->first; r; r = r->next) {
    const REGION* reg = static_cast<REGION*>(r->record);
    bool outer = true;
    for (DML_NODE* pn = reg->profiles->first; pn; pn = pn->next, outer = false) {
      const PROFILE* p = static_cast<PROFILE*>(pn->record);
      EXPECT_EQ(p->closed, 1);
      EXPECT_EQ(p->owner, reg);
      double a = prof_area(p);
      EXPECT_EQ(prof_orientation(p), outer ? ORIENT_CCW : ORIENT_CW);
      areas.push_back(a);
      for (DML_NODE* en = p->elements->first; en; en = en->next) {
        ++elements;
        seen.insert(static_cast<PROF_ELEM*>(en->record)->curve);
      }
    }
  }
  // Chaining explodes circles; every other element is one input curve.
  EXPECT_GE(elements + ex.open_curves, input_count);
  size_t kept = 0;
  for (const CURVE2* c : input) kept += seen.count(c);
  EXPECT_EQ(kept, input_count - ex.open_curves);
  EXPECT_EQ(seen.size(), elements);
  std::vector<double> want = ex.areas;
  std::sort(areas.begin(), areas.end());
  std::sort(want.begin(), want.end());
  ASSERT_EQ(areas.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(areas[i], want[i], ex.rel_tol * std::fabs(want[i])) << i;
  dml_free_with(regions, reg_free_rec);
}

}  // namespace loose_fx
