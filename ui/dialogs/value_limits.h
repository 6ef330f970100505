// The values no machine can take, refused by every dialog that takes them: one limit per
// kind of field, in the job's units (inches, or millimeters in a metric job).
//
//   lengths (heights, steps, amounts, coordinates)  -1000 to 1000 inches (-25400 to 25400 mm)
//   positive lengths (tool diameters, stock sizes)  above 0, at most 1000 inches (25400 mm)
//   feeds                                           above 0, at most 10000 inches (254000 mm)
//                                                   per minute
//   spindle speeds                                  above 0, at most 1000000 rpm
//   times (dwell)                                   0 to 3600 seconds
//   tool numbers, offsets and teeth                 whole numbers 1 to 32767 (the tool table
//                                                   keeps 16 bits)
//   layer names                                     at most 79 characters (what a session keeps)
//
// Numbers that are not finite lie outside every limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class ValueKind { none, length, positive_length, feed, speed, time };

constexpr double kMaxLengthInches = 1000;
constexpr double kMaxFeedInchesPerMinute = 10000;
constexpr double kMaxSpindleRpm = 1000000;
constexpr double kMaxDwellSeconds = 3600;
constexpr int kMaxToolCount = 32767;
constexpr size_t kMaxLayerName = 79;

// The message refusing the value of the field (named as the user reads it, "Z Start");
// empty when the value lies within the limit of its kind.
std::string value_refusal(std::string_view field, ValueKind kind, double value, bool metric);
// The same for the whole numbers of a tool.
std::string count_refusal(std::string_view field, int value);
// The message refusing a layer name longer than kMaxLayerName; empty for one that fits.
std::string layer_name_refusal(std::string_view name);
