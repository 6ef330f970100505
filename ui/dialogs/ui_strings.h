// String ids of the dialogs' and the NC browser's messages and labels (resources/strings.cpp
// holds the texts).
#pragma once

namespace uistr {

// The numbers are keys into the string table, so a value changed here must change there too. None
// may be 0: with_unit in value_limits.cpp takes 0 as "no unit".
constexpr int kProgramTitle = 2;  // the caption of their message boxes
constexpr int kLayersFull = 92;
constexpr int kCopyNeedsLayer = 93;
constexpr int kLayerExists = 94;
constexpr int kMm = 100;
constexpr int kInch = 127;
constexpr int kFpm = 128;
constexpr int kMPerMin = 130;
constexpr int kMaterialExists = 131;
constexpr int kUndefinedMaterial = 132;
constexpr int kMaterialsFull = 133;
constexpr int kUndefinedTool = 136;
constexpr int kToolsFull = 137;
constexpr int kToolPathExists = 140;
constexpr int kToolExists = 212;
constexpr int kInches = 3000;
constexpr int kMillimeters = 3001;
constexpr int kSpindleRange = 3002;
constexpr int kZFinishQuestion = 3003;
constexpr int kNoTool = 3004;
constexpr int kToolDiameter = 3005;
constexpr int kXYStepTooSmall = 3008;
constexpr int kXYStepOverTool = 3009;
constexpr int kZStepTooSmall = 3010;
constexpr int kPeckTooSmall = 3011;
constexpr int kNcBrowser = 3012;
constexpr int kNoNcFile = 3013;
constexpr int kNcOpenFailed = 3014;
constexpr int kNcReadBytes = 3015;
// This text and the next three are formats filled by value_limits.cpp. The arguments go by
// position: the field first, then the limit, or for kBetween the lower and upper limits. A
// reworded text must keep that order.
constexpr int kNotPositive = 3016;
constexpr int kAtMost = 3017;
constexpr int kBetween = 3018;
constexpr int kWholeNumber = 3019;
constexpr int kLayerNameLength = 3020;
// The unit words from here to kSeconds are put after a limit in those messages, as number, space,
// word.
constexpr int kInchesWord = 3021;
constexpr int kMillimetersWord = 3022;
constexpr int kInchesPerMinute = 3023;
constexpr int kMillimetersPerMinute = 3024;
constexpr int kSeconds = 3025;
constexpr int kRapidBelowStart = 3026;
constexpr int kFinalNotBelowStart = 3027;
constexpr int kStartAboveStock = 3028;
constexpr int kStockTopNote = 3029;
constexpr int kOnePassQuestion = 3030;

}  // namespace uistr
