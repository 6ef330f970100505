// Group text for drawings written out in tests: g(code, value) is one group of an ASCII DXF
// file, pt(code, x, y, z) the three groups of a point.
#pragma once

#include <cstdio>
#include <string>

namespace dxftext {

inline std::string g(int code, const std::string& v) {
  return std::to_string(code) + "\n" + v + "\n";
}
inline std::string g(int code, double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return g(code, std::string(b));
}
inline std::string gi(int code, int v) {
  return g(code, std::to_string(v));
}
inline std::string pt(int code, double x, double y, double z = 0) {
  return g(code, x) + g(code + 10, y) + g(code + 20, z);
}

}  // namespace dxftext
