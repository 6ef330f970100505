// The limits of the values the dialogs take, and the messages that refuse the others.
#include "ui/dialogs/value_limits.h"

#include <cmath>

#include "resources/strings.h"
#include "ui/dialogs/ui_strings.h"

namespace {

constexpr double kMmPerInch = 25.4;

// Limits are shown without decimals, rounded to the nearest whole number.
std::string whole(double v) { return std::to_string(std::llround(v)); }

// A unit_id of 0 gives the bare number, as for the spindle speed.
std::string with_unit(double v, int unit_id) {
  return unit_id ? whole(v) + " " + std::string(res_string(unit_id)) : whole(v);
}

}  // namespace

// An empty result means the value is accepted; otherwise it is the message to show. The value is
// compared in the units it was entered in, so the limit is converted, not the value.
std::string value_refusal(std::string_view field, ValueKind kind, double value, bool metric) {
  // Length and feed limits are held in inches; a limit of 10 would become 254 in metric. Speed and
  // time do not use the scale.
  const double scale = metric ? kMmPerInch : 1;
  const int length_unit = metric ? uistr::kMillimetersWord : uistr::kInchesWord;
  double max = 0;
  int unit = 0;
  bool signed_range = false;
  switch (kind) {
    case ValueKind::none:
      return {};
    case ValueKind::length:
      // A plain length may be negative, so it shares the maximum below but is tested by magnitude.
      signed_range = true;
      [[fallthrough]];
    case ValueKind::positive_length:
      max = kMaxLengthInches * scale;
      unit = length_unit;
      break;
    case ValueKind::feed:
      max = kMaxFeedInchesPerMinute * scale;
      unit = metric ? uistr::kMillimetersPerMinute : uistr::kInchesPerMinute;
      break;
    case ValueKind::speed:
      max = kMaxSpindleRpm;
      break;
    case ValueKind::time:
      // Zero is allowed for a time, unlike for a feed or speed, so this kind returns before the
      // test for positive values. A NaN fails both comparisons and is refused.
      if (value >= 0 && value <= kMaxDwellSeconds) return {};
      return res_format_args(uistr::kBetween, {field, "0", with_unit(kMaxDwellSeconds, uistr::kSeconds)});
  }
  if (signed_range) {
    if (std::fabs(value) <= max) return {};
    return res_format_args(uistr::kBetween, {field, "-" + whole(max), with_unit(max, unit)});
  }
  // Written so that a NaN fails.
  if (!(value > 0)) return res_format_args(uistr::kNotPositive, {field});
  if (!(value <= max)) return res_format_args(uistr::kAtMost, {field, with_unit(max, unit)});
  return {};
}

std::string count_refusal(std::string_view field, int value) {
  // Both ends are included: 1 and kMaxToolCount pass, 0 is refused.
  if (value >= 1 && value <= kMaxToolCount) return {};
  return res_format_args(uistr::kWholeNumber, {field, std::to_string(kMaxToolCount)});
}

std::string layer_name_refusal(std::string_view name) {
  // The length is counted in bytes, and an empty name passes here.
  if (name.size() <= kMaxLayerName) return {};
  return res_format_args(uistr::kLayerNameLength, {std::to_string(kMaxLayerName)});
}
