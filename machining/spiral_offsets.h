// Offsets shared within one step of the spiral offset tree: the step's next regions grown by
// the clean-up distance, made on first use and handed to every clean-up of the step.
#pragma once

#include "geometry/profile.h"

// The next regions of a step grown by b. Owns grown; next is the caller's.
struct SPIRAL_GROWN {
  DML_LIST* next = nullptr;
  double b = 0;
  DML_LIST* grown = nullptr;  // null until made
  int ok = 0;                 // every region of next could be offset
};

void spiral_grown_init(SPIRAL_GROWN* g, DML_LIST* next, double b);
// The grown regions, made on the first call (each region of next by reg_offset, in order; a
// region that cannot be offset adds nothing, see ok). Null when the list cannot be made.
// Callers may append to it for their own use but must take their records off again.
DML_LIST* spiral_grown(SPIRAL_GROWN* g);
// Frees the grown regions.
void spiral_grown_free(SPIRAL_GROWN* g);
