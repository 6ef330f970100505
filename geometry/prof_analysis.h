// Questions asked of profiles and regions: side of a point (ray parity, bounded by an
// exact winding test), orientation and area, closest points, re-starting and splitting
// closed profiles, interior points and near-point search.
//
// Side codes, common to every side test: 0 left of the direction of travel (inside a
// counter-clockwise profile), 1 right (outside it, inside a clockwise one), 2 on the
// boundary, 3 undecided. Orientation codes: 0 counter-clockwise, 1 clockwise, 2 open or
// of zero area.
// Sections: side tests, element terms, orientation and area, closest points, re-starting
// and splitting, interior and near points.
#pragma once

#include "geometry/profile.h"

constexpr int SIDE_LEFT = 0;
constexpr int SIDE_RIGHT = 1;
constexpr int SIDE_ON = 2;
constexpr int SIDE_UNDECIDED = 3;

constexpr int ORIENT_CCW = 0;
constexpr int ORIENT_CW = 1;
constexpr int ORIENT_NONE = 2;

// --- element terms ---------------------------------------------------------------------------------
// Signed area term about ref in profile direction (cv2_area_term, negated for direction -1).
double prof_elem_area_term(const PROF_ELEM* e, const PT2* ref);
// cv2_project on the element's curve within its range.
int prof_elem_project(const PROF_ELEM* e, const PT2* pt, CURVE_PARM* parm, PT2* foot);

// --- orientation and area --------------------------------------------------------------------------
int prof_orientation(const PROFILE* p);
double prof_area(const PROFILE* p);  // signed, positive counter-clockwise
double reg_area(const DML_LIST* profiles);

// --- closest points: 1 with position and foot, 0 (outputs untouched) without a candidate ---------
int prof_closest(const PROFILE* p, const PT2* pt, int with_ends, PROF_POS* pos, PT2* foot);
int prof_closest_flagged(const PROFILE* p, const PT2* pt, int mask, int with_ends, PROF_POS* pos,
                         PT2* foot);
