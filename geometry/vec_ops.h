// Inline value operations on 2D and 3D points and vectors, for the kernel's own files.
//
// Pointer-free counterparts of the geo_vec.h functions for use inside expressions: sums,
// differences, scaling, dot and cross products, lengths. Internal to geometry/; nothing
// outside the kernel includes it.
#pragma once

#include <climits>
#include <cmath>

#include "geometry/geo_vec.h"

namespace geo_ops {

// --- 2D ------------------------------------------------------------------------------------

inline PT2 sub(const PT2& a, const PT2& b) { return {a.x - b.x, a.y - b.y}; }
inline PT2 add(const PT2& a, const PT2& b) { return {a.x + b.x, a.y + b.y}; }
inline PT2 mul(const PT2& a, double k) { return {a.x * k, a.y * k}; }
inline PT2 mid(const PT2& a, const PT2& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
inline double dot(const PT2& a, const PT2& b) { return a.x * b.x + a.y * b.y; }
inline double cross(const PT2& a, const PT2& b) { return a.x * b.y - a.y * b.x; }
inline double len(const PT2& a) { return std::hypot(a.x, a.y); }
inline double dist(const PT2& a, const PT2& b) { return std::hypot(a.x - b.x, a.y - b.y); }
inline double norm1(const PT2& a) { return std::fabs(a.x) + std::fabs(a.y); }
inline bool finite(const PT2& a) { return std::isfinite(a.x) && std::isfinite(a.y); }
inline bool finite(const PT2* a, int n) {
  for (int i = 0; i < n; ++i)
    if (!finite(a[i])) return false;
  return true;
}
inline bool finite(const BOX2& b) {
  return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) &&
         std::isfinite(b.ymax);
}

// --- parameters to integers -------------------------------------------------------------

// v truncated toward zero and clamped into [lo, hi]; NaN gives lo. Safe for any double,
// where a plain conversion of a value beyond the int range (or NaN) is undefined.
inline int trunc_clamp(double v, int lo = INT_MIN, int hi = INT_MAX) {
  if (!(v > lo)) return lo;  // also NaN
  if (!(v < hi)) return hi;
  return static_cast<int>(v);
}

// The piece of a curve parameter: its integer part, clamped to the int range; NaN gives 0.
inline int piece_of(double t) { return std::isnan(t) ? 0 : trunc_clamp(t); }

// --- 3D ------------------------------------------------------------------------------------

inline PT3 sub(const PT3& a, const PT3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline PT3 add(const PT3& a, const PT3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline PT3 mul(const PT3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double dot(const PT3& a, const PT3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline PT3 cross(const PT3& a, const PT3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double len(const PT3& a) { return std::sqrt(dot(a, a)); }
inline double norm1(const PT3& a) { return std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z); }
inline bool finite(const PT3& a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}
inline bool finite(const PT3* a, int n) {
  for (int i = 0; i < n; ++i)
    if (!finite(a[i])) return false;
  return true;
}
inline bool finite(const BOX3& b) {
  return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.zmin) &&
         std::isfinite(b.xmax) && std::isfinite(b.ymax) && std::isfinite(b.zmax);
}

}  // namespace geo_ops
