// Hatching: a family of equally spaced parallel scan lines laid across a closed profile,
// and, line by line, the points where each line crosses it, cleaned so that every line
// holds pairs of crossings between which it runs inside the profile.
//
// Line k of a family is the set w(P) = k s, with w(P) = n . (first - P), u = (cos, sin) the
// line direction and n = (sin, -cos) its right-hand normal; the lines are ref + m s n for
// whole m, so two hatchings with the same ref and spacing line up exactly. Each element
// finds its lines by floor arithmetic from its extreme values of w.
// Sections: records, line family and crossings, hatching.
#pragma once

#include <vector>

#include "geometry/profile.h"

// One crossing, kept per line while hatching.
struct HATCH_HIT {
  PT2 pt;
  CURVE_PARM parm;  // raw parameter on the element's curve
  PROF_ELEM* elem;
  int interior;  // 1 strictly inside the element's range, 0 on an element end
};

// The crossings of every line, line 0 first, each line's crossings in ascending order
// along the line; the three arrays run in parallel.
struct HATCH_HITS {
  PT2* pts;
  CURVE_PARM* parms;
  PROF_ELEM** elems;
  int n;
};

// Crossings of one line while hatching.
using HATCH_LINE = std::vector<HATCH_HIT>;

// --- records ---------------------------------------------------------------------------------
// Header and arrays (none when n is 0); null when memory runs out or n < 0.
HATCH_HITS* hatch_hits_new(int n);
void hatch_hits_free(HATCH_HITS* h);
// Reverses the order of lines and of crossings within each line, in place.
void hatch_hits_reverse(HATCH_HITS* h);

// --- line family and crossings ---------------------------------------------------------------
// Number of lines covering the profile's box and the first line's point (at or beyond the
// box); 0 for a spacing that is not positive and finite or a count no int holds.
int hatch_line_count(double s, double cos, double sin, PT2* first, const PROFILE* profile,
                     const PT2* ref);
// Adds the crossings of one curve (a line or an arc) with lines 0 .. count - 1 to lines;
// the number added, or -1 for another curve type.
int hatch_curve(const CURVE2* curve, const PT2* first, double s, double cos, double sin,
                PROF_ELEM* elem, HATCH_LINE* lines, int count);

// --- hatching --------------------------------------------------------------------------------
// Crossings of the lines at spacing s and angle (radians) through ref (null: the centre of
// the profile's box). Null for an element of another curve type, a spacing that is not
// positive and finite, a non-finite angle, or memory running out.
HATCH_HITS* hatch_region(PROFILE* profile, const PT2* ref, double s, double angle);
