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

#include <memory>

#include "geometry/profile.h"

constexpr int SIDE_LEFT = 0;
constexpr int SIDE_RIGHT = 1;
constexpr int SIDE_ON = 2;
constexpr int SIDE_UNDECIDED = 3;

constexpr int ORIENT_CCW = 0;
constexpr int ORIENT_CW = 1;
constexpr int ORIENT_NONE = 2;

// --- element terms -------------------------------------------------------------------------------
// Signed area term about ref in profile direction (cv2_area_term, negated for direction -1).
double prof_elem_area_term(const PROF_ELEM* e, const PT2* ref);
// cv2_project on the element's curve within its range.
int prof_elem_project(const PROF_ELEM* e, const PT2* pt, CURVE_PARM* parm, PT2* foot);

// --- orientation and area ------------------------------------------------------------------------
int prof_orientation(const PROFILE* p);
double prof_area(const PROFILE* p);  // signed, positive counter-clockwise
double reg_area(const DML_LIST* profiles);

// --- closest points: 1 with position and foot, 0 (outputs untouched) without a candidate ---------
int prof_closest(const PROFILE* p, const PT2* pt, int with_ends, PROF_POS* pos, PT2* foot);
int prof_closest_flagged(const PROFILE* p, const PT2* pt, int mask, int with_ends, PROF_POS* pos,
                         PT2* foot);
// The list node of the profile whose closest point is nearest (ties keep the earlier one).
DML_NODE* prof_list_closest(const DML_LIST* profiles, const PT2* pt, int with_ends, PROF_POS* pos,
                            PT2* foot);
PROFILE* reg_closest(const REGION* r, const PT2* pt, int with_ends, PROF_POS* pos, PT2* foot);

// --- side tests ----------------------------------------------------------------------------------
// Crossings of the +x ray from pt with an element (box pre-screen first), and of the ray in the
// unit direction (c, s) (no pre-screen): n >= 0, RAY_ON_ELEMENT, or RAY_AMBIGUOUS.
int prof_elem_ray_count(const PROF_ELEM* e, const PT2* pt);
int prof_elem_ray_count_dir(const PROF_ELEM* e, const PT2* pt, double c, double s);
// Ray parity over every profile of the region: 0 inside, 1 outside, 2 on, 3 undecided.
int reg_inside(const REGION* r, const PT2* pt);
int reg_list_inside(const DML_LIST* regions, const PT2* pt);
int prof_inside(const PROFILE* p, const PT2* pt);
// Ray parity alone, whatever the orientation: 1 odd (geometrically inside), 0 even, 2 on,
// 3 undecided.
int prof_crossing_parity(const PROFILE* p, const PT2* pt);
int prof_point_side(const PROFILE* p, const PT2* pt);
// After a run of queries with no edit between them (g_geo_edits) the region keeps a side
// index of its own and answers through it while nothing it was built from moves; so the
// region is not to be queried from two threads at once.
int reg_point_side(const REGION* r, const PT2* pt);
// reg_point_side for many points against one region that does not change meanwhile: the
// outer boundary's orientation found once and copies of the lines and arcs in bands of y, so
// a point meets only the elements beside its ray. Null when memory runs out.
struct REG_SIDE_INDEX;
REG_SIDE_INDEX* reg_side_index_new(const REGION* r);
int reg_side_index_side(const REG_SIDE_INDEX* index, const PT2* pt);  // as reg_point_side
const REGION* reg_side_index_region(const REG_SIDE_INDEX* index);
// The same bands over one profile that does not change meanwhile, for prof_crossing_parity
// and prof_inside; its region is null.
REG_SIDE_INDEX* prof_side_index_new(const PROFILE* p);
int reg_side_index_parity(const REG_SIDE_INDEX* index, const PT2* pt);  // as prof_crossing_parity
int prof_side_index_inside(const REG_SIDE_INDEX* index, const PT2* pt);  // as prof_inside
void reg_side_index_free(REG_SIDE_INDEX* index);
struct RegSideIndexFree {
  void operator()(REG_SIDE_INDEX* index) const { reg_side_index_free(index); }
};
using RegSideIndexPtr = std::unique_ptr<REG_SIDE_INDEX, RegSideIndexFree>;
// Winding number of the profile about pt (an open profile is closed by its chord); only
// meaningful for points off the boundary.
int prof_winding(const PROFILE* p, const PT2* pt);

// --- re-starting and splitting closed profiles ---------------------------------------------------
// 1 on success and when pos or its element is null or not in p; 0 for a null, open or empty profile
// or when memory runs out.
int prof_set_start(PROFILE* p, const PROF_POS* pos);
// Splits pos's element at its parameter: the new first part (inserted before it), or the
// element itself when the parameter lies at one of its ends; null for a null, open or
// empty profile or when memory runs out.
PROF_ELEM* prof_split_at(PROFILE* p, const PROF_POS* pos);
int prof_start_at_mid(PROFILE* p, PROF_ELEM* e, const PT2* pt);
int prof_start_at_point(PROFILE* p, const PT2* pt, int with_ends, PT2* foot);
PROF_ELEM* prof_split_at_point(PROFILE* p, const PT2* pt, PT2* foot);
// Cuts every element (carrying any bit of flags) at the extreme points of its curve along
// axis (0 x, 1 y); 0 when memory runs out.
int prof_split_at_extremes(PROFILE* p, int axis);
int prof_split_at_extremes_flagged(PROFILE* p, int axis, int flags);

// --- interior and near points --------------------------------------------------------------------
int prof_interior_point(const PROFILE* p, PT2* out);
// Samples p until a sample lies within dist of other: 1 with the sample point, its foot on
// other and both positions (each output optional).
int prof_find_near_point(const PROFILE* p, const PROFILE* other, double dist, int with_ends,
                         PT2* pt, PT2* foot, PROF_POS* pos, PROF_POS* other_pos);
