// The program's file version: compiled into the program (there is no version resource on
// Linux), given for the running program's file only.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Results of GetFileVersionString.
constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr int32_t E_UNEXPECTED = static_cast<int32_t>(0x8000FFFFu);

// The file-version text of the program ("1, 0, 0, 0").
const char* program_file_version();

// *out = the file-version text of the module at module_path, 0. A module other than the
// running program, or a program built without a version, has none: *out empty and
// E_INVALIDARG.
int32_t GetFileVersionString(const std::string& module_path, std::string* out);

}  // namespace platform
