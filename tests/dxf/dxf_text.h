// Group text for drawings written out in tests: g(code, value) is one group of an ASCII DXF
// file, pt(code, x, y, z) the three groups of a point, comments(n) n bytes of comments.
#pragma once

#include <cstddef>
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
// Comment groups (999) of exactly n bytes (n >= 5), in lines of at most 1000 characters.
inline std::string comments(size_t n) {
  std::string s;
  while (n > 0) {
    const size_t len = n - 5 <= 1000 ? n - 5 : n - 5 - 1000 < 5 ? 990 : 1000;
    s += g(999, std::string(len, 'x'));
    n -= len + 5;
  }
  return s;
}

}  // namespace dxftext
