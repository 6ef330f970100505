// Clipboard reader over QClipboard: a format name is looked up as given and in the form Qt
// gives formats registered by name on Windows.
#pragma once

#include "platform/clipboard.h"

namespace platform {

class QtClipboard final : public Clipboard {
 public:
  bool has_format(const std::string& format) override;
  bool read(const std::string& format, std::vector<uint8_t>* bytes) override;
};

}  // namespace platform
