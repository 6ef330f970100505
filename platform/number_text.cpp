// Number text: general form with trailing point, then the text-to-real prefix reader.
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

// Converts between doubles and text without using the locale. Writing lets to_chars round the
// value to scientific form, then lays out the resulting digits again in fixed or exponent
// notation. Reading first measures how much of the text is a number and passes just that part to
// from_chars.
std::string format_gcvt(double v, int digits) {
  if (!std::isfinite(v)) return "0.";
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;
  // "d.ddddde+XX": the rounded digits and the exponent after rounding.
  char sci[64];
  auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, digits - 1);
  std::string_view s(sci, static_cast<size_t>(r.ptr - sci));
  std::string out;
  if (!s.empty() && s[0] == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  // The exponent is taken after rounding, so a carry is already in it: 9.999 with 3 digits gives
  // "1.00e+01", digits "100" and exponent 1, written as "10.".
  const size_t e_pos = s.find('e');
  std::string d;  // the significant digits
  for (size_t i = 0; i < e_pos; ++i)
    if (s[i] != '.') d += s[i];
  const int exp = std::atoi(std::string(s.substr(e_pos + 1)).c_str());
  auto strip = [](std::string t) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    return t;
  };
  if (exp >= -1 && exp < digits) {
    // The leading zero is not among the digits: 0.25 arrives as 2.5e-01 and becomes "0." plus
    // "25".
    if (exp == -1) {
      out += "0.";
      out += strip(d);
    } else {
      out.append(d, 0, static_cast<size_t>(exp) + 1);
      out += '.';
      out += strip(d.substr(static_cast<size_t>(exp) + 1));
    }
    return out;
  }
  out += d[0];
  out += '.';
  out += strip(d.substr(1));
  char ebuf[16];
  const int a = exp < 0 ? -exp : exp;
  std::snprintf(ebuf, sizeof ebuf, "e%c%03d", exp < 0 ? '-' : '+', a);
  out += ebuf;
  return out;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parse_real_prefix(std::string_view text, double* out) {
  *out = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && is_blank(text[i])) ++i;
  bool neg = false;
  // The sign is consumed here because from_chars accepts no leading '+'.
  if (i < n && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  const size_t start = i;
  size_t mant_digits = 0;
  while (i < n && is_digit(text[i])) ++i, ++mant_digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++mant_digits;
  }
  // The digits may stand on either side of the point, so "5." and ".5" pass while "." and "-"
  // fail.
  if (mant_digits == 0) return false;
  // An exponent counts only with at least one digit.
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    // j looks ahead and i moves only when a digit follows, so "1.5e+" reads as 1.5.
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && is_digit(text[j])) {
      while (j < n && is_digit(text[j])) ++j;
      i = j;
    }
  }
  std::string_view num = text.substr(start, i - start);
  double v = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  *out = neg ? -v : v;
  return true;
}

}  // namespace platform
