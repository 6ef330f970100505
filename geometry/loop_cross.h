// Which closed loops of a set cross themselves or each other. Loops cross where one passes
// from one side of the other to its other side: inside two elements, or where an element end
// (a vertex) lies on the other loop and the loop's two sides at it separate the other's.
// Touching, tangent or overlapping stretches are no crossing. Only the element pairs whose
// boxes meet are intersected, found through trees of the loop and element boxes.
// Sections: results, search.
#pragma once

#include <utility>
#include <vector>

#include "geometry/profile.h"

// --- results -------------------------------------------------------------------------------------
struct LOOP_CROSSINGS {
  std::vector<char> self;                  // by loop: it crosses itself
  std::vector<std::pair<int, int>> pairs;  // loops k < q that cross each other, by k, then q
};

// --- search --------------------------------------------------------------------------------------
// The crossings of the loops (null or empty loops cross nothing); without self, crossings of
// a loop with itself are not looked for. 1, or 0 when memory runs out (out then incomplete).
int loop_find_crossings(const std::vector<const PROFILE*>& loops, LOOP_CROSSINGS* out,
                        bool self = true);
// Groups of loops joined by crossings (through a chain of them): group[k] is the smallest
// loop index of k's group.
std::vector<int> loop_crossing_groups(int loops, const LOOP_CROSSINGS& crossings);
