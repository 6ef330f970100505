// Lead-in and lead-out: short approach and departure moves added to a profile pass as
// ordinary profile elements, so that the pass and its leads are cut as one profile.
//
// Kinds: 0 none; 1 a quarter arc of radius |a| tangent to the profile; 2 a line of length |a|
// square to the profile; 3 a line of length |a| along the end tangent; 4 and 5 as 1 and 2
// after a straight extension of length b along the end tangent. The leads lie on the right
// of the cutting direction for side 1 (any side but -1) and a > 0; side -1 or a < 0 puts
// them on the left (both: right again). A lead that crosses the profile is cut back to the
// crossing nearest the profile's end it belongs to.
#pragma once

#include "geometry/profile.h"

constexpr int LEAD_NONE = 0;
constexpr int LEAD_ARC = 1;
constexpr int LEAD_SQUARE = 2;
constexpr int LEAD_TANGENT = 3;
constexpr int LEAD_EXT_ARC = 4;
constexpr int LEAD_EXT_SQUARE = 5;

// Adds the lead-in before the profile's start and the lead-out after its end (open form).
//
// Closed form, used when the profile is closed and in_elem is one of its elements: the
// profile is restarted where the tool enters, at the point of in_elem nearest near_pt (its
// start when near_pt is null); when out_elem is given and does not end the loop there, the
// loop is followed on past the entry through the end of out_elem (an overlap that leaves no
// witness mark at the entry); then both leads are added as in the open form. The profile
// is open afterwards. An in_elem that is not in the profile leaves it unchanged.
//
// Kind 0, an unknown kind or a of 0 adds nothing; an extension b at or below the length
// tolerance is left out. Returns 1, or 0 when memory ran out (the profile then holds the
// leads made so far).
int lead_add(PROFILE* profile, int kind, double a, double b, PROF_ELEM* in_elem,
             PROF_ELEM* out_elem, int side, const PT2* near_pt);
