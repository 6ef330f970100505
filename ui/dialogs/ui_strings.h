// String ids of the dialogs' and the NC browser's messages and labels (resources/strings.cpp
// holds the texts).
#pragma once

namespace uistr {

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
constexpr int kFeedNotPositive = 3006;
constexpr int kPlungeNotPositive = 3007;
constexpr int kXYStepTooSmall = 3008;
constexpr int kXYStepOverTool = 3009;
constexpr int kZStepTooSmall = 3010;
constexpr int kPeckTooSmall = 3011;
constexpr int kNcBrowser = 3012;
constexpr int kNoNcFile = 3013;
constexpr int kNcOpenFailed = 3014;
constexpr int kNcReadBytes = 3015;

}  // namespace uistr
