// Feeds arbitrary bytes to the command-line parser as arguments (split at NUL bytes, as the
// system hands them over): the flags stay 0 or 1, and a file switch always has its path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/app/quenvar_app.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  CMyCommandLineInfo info("/nonexistent-documents/");
  info.ParseCommandLine(args);
  for (int flag : {info.m_FileSwitch, info.m_AlwaysOnTop, info.m_ELearning})
    if (flag != 0 && flag != 1) std::abort();
  if (info.m_FileSwitch != (info.m_FilePath.empty() ? 0 : 1)) std::abort();
  return 0;
}
