// String ids of the document's messages and names (resources/strings.cpp holds the texts).
#pragma once

namespace docstr {

// Names the numeric text ids that the document's code passes to res_string, res_format and
// PromptFileName. Each value has to match the number under which its text is stored, so a changed
// number shows another text without a compile error.
constexpr int kProgramTitle = 2;
constexpr int kCadFilter = 6;
constexpr int kMaterialLibMissing = 14;
constexpr int kNcFilter = 16;
// LoadColorNames adds 0 to 15 to this id, so the sixteen names must stay consecutive: colour 3
// reads text 20.
constexpr int kColorFirst = 17;  // 17-32: the palette's colour names
constexpr int kLibIsMetric = 45;
constexpr int kLibIsInch = 46;
constexpr int kToolLibMissing = 47;
constexpr int kDxfUnreadable = 50;
constexpr int kFileError = 51;
constexpr int kProfileMissing = 96;
constexpr int kNoPost = 102;
constexpr int kNotSupported = 125;
constexpr int kUndefinedMaterial = 132;
constexpr int kUndefinedTool = 136;
constexpr int kPostUnreadable = 149;
constexpr int kNcUnwritable = 150;
constexpr int kUnitsLocked = 159;
constexpr int kMaterialNotInLibrary = 160;
constexpr int kDxfWritten = 161;
constexpr int kSaveFilter = 168;
constexpr int kOpenFilter = 169;
constexpr int kSessionSaved = 170;
constexpr int kChangeMaterialQuestion = 171;
// OnNewDocument appends ".NC" to this text, so it has to be usable in a file name.
constexpr int kUntitled = 182;
constexpr int kReadError = 201;
constexpr int kMetricToolLib = 203;
constexpr int kInchToolLib = 204;
constexpr int kMetricMaterialLib = 205;
constexpr int kInchMaterialLib = 206;
constexpr int kPlotFilter = 211;
constexpr int kPostFileMissing = 215;
constexpr int kNewerSession = 1013;
constexpr int kExportTitle = 32796;
constexpr int kImportTitle = 32840;
constexpr int kNcTitle = 32866;
constexpr int kOpenTitle = 61440;
constexpr int kSaveTitle = 61441;
constexpr int kAllFiles = 61442;

}  // namespace docstr
