// Chaining, ordering, gap closing and nesting of profiles.
#include "geometry/prof_chain.h"

#include "geometry/join.h"

// --- gap closing -------------------------------------------------------------------------------

double prof_elem_join(PROF_ELEM* a, PROF_ELEM* b) {
  PT2 pa, pb;
  if (!prof_elem_end(a, &pa) || !prof_elem_start(b, &pb)) return 0;
  double gap = pt2_dist(&pa, &pb);
  cv2_join_ends(a->curve, a->direction, b->curve, b->direction);
  return gap;
}
