// Run-time invariant checks of profiles and regions, on in every build.
//
// GEO_CHECK(cond, what) tests an invariant a header states; a violation goes to the check
// handler (by default a line on stderr) and the expression is false, so the caller fails
// cleanly instead of working on broken geometry. Tests and fuzz targets install a handler
// that aborts. prof_validate and reg_validate name the first violation of a profile's or a
// region's invariants.
//
// Sections: the check macro, validation.
#pragma once

#include <string>

#include "geometry/profile.h"

// --- the check macro ---------------------------------------------------------------------------
using GEO_CHECK_HANDLER = void (*)(const char* file, int line, const char* what);

// Reports a violated invariant to the handler; always false.
bool geo_check_failed(const char* file, int line, const char* what);
// Installs a handler (null: the default one); returns the previous one.
GEO_CHECK_HANDLER geo_set_check_handler(GEO_CHECK_HANDLER handler);

#define GEO_CHECK(cond, what) ((cond) ? true : geo_check_failed(__FILE__, __LINE__, (what)))

// --- validation: 1 when valid; else 0 with *why (may be null) naming the first violation ------
// Every element has a curve with finite ends, direction +1 or -1 and the profile as its
// owner; each element ends where the next one starts (within the gap tolerance), and on a
// profile marked closed the last one ends where the first starts.
int prof_validate(const PROFILE* p, std::string* why);
// Every loop valid, closed and non-empty; the outer boundary counter-clockwise, the islands
// clockwise (a loop of zero or no finite area has no orientation), and each island starting
// inside the outer boundary.
int reg_validate(const REGION* r, std::string* why);
