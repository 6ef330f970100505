// Pocket regions for the machining and document tests: built from the cutting check's
// loops, or read from the region files under tests/data/regions.
#pragma once

#include <string>

#include "geometry/dml.h"
#include "geometry/profile.h"
#include "tests/support/cut_check.h"

// A closed profile of the loop's lines and arcs; null for an empty loop.
PROFILE* pocket_profile_of(const CutLoop& loop);
// The first loop as the outer boundary (made counter-clockwise), the rest as islands
// (clockwise).
REGION* pocket_region_of(const CutLoops& loops);
// A list holding one region per set of loops.
DML_LIST* pocket_regions_of(const std::vector<CutLoops>& sets);
// The loops of a region file (x y bulge triples a line, '#' comments); empty when unreadable.
CutLoops pocket_read_loops(const std::string& path);
// A C-shape: a square of side s with a channel of width w cut in from the right edge to
// depth d, the channel centred on the square's middle.
CutLoop pocket_c_shape(double s, double w, double d);
