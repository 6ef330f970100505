// String ids of the document's messages and names (resources/strings.cpp holds the texts).
#pragma once

namespace docstr {

constexpr int kProgramTitle = 2;
constexpr int kMaterialLibMissing = 14;
constexpr int kColorFirst = 17;  // 17-32: the palette's colour names
constexpr int kLibIsMetric = 45;
constexpr int kLibIsInch = 46;
constexpr int kToolLibMissing = 47;
constexpr int kProfileMissing = 96;
constexpr int kUndefinedMaterial = 132;
constexpr int kUndefinedTool = 136;
constexpr int kChangeMaterialQuestion = 171;
constexpr int kUntitled = 182;
constexpr int kMetricToolLib = 203;
constexpr int kInchToolLib = 204;
constexpr int kMetricMaterialLib = 205;
constexpr int kInchMaterialLib = 206;
constexpr int kPostFileMissing = 215;

}  // namespace docstr
