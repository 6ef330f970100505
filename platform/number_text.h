// Numbers in text files, locale-free: the 10-significant-digit general form the library and
// profile writers use, and the text-to-real rule their readers use.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Significant digits of the reals written to library and profile files.
constexpr int kGcvtDigits = 10;

// v with `digits` (1..17) significant digits: fixed notation when the decimal exponent is
// -1 .. digits-1, else "d.ddde+XXX" (sign and three exponent digits); trailing zeros after the
// point are dropped, the point itself stays ("250.", "0.25", "2.5e-003", "1.e+012").
// Values that are not finite are written as "0.".
std::string format_gcvt(double v, int digits = kGcvtDigits);

// The leading real of text: blanks, sign, digits with an optional point, an optional
// exponent; the rest is ignored. False (and *out = 0) when no number starts the text; a
// number out of the double range also reads as 0 (false), so the result is always finite.
bool parse_real_prefix(std::string_view text, double* out);

}  // namespace platform
