// Point and line payloads of motion-list records, shared by the motion lists and the
// tool-path entity constructors that convert them.
#pragma once

#include <cstdint>

#include "geometry/geo_vec.h"

struct MOT_POINT {
  PT2 pt;         // unset when valid is 0
  int32_t valid;  // 1 when a point was supplied
};

// An absent end leaves its point unset and its flag 0. A MOT_RAPID without a to-point ends
// a list; one without a from-point is the first approach.
struct MOT_LINE {
  PT2 from;
  PT2 to;
  int32_t has_from;
  int32_t has_to;
};
