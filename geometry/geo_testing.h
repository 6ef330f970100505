// Hooks of the geometry kernel for tests only; the product never sets them.
#pragma once

// Out-of-memory paths: when k >= 0, the allocation after k more successful ones fails
// (once; the countdown then stays at -1).
extern long g_geo_alloc_fail_countdown;
