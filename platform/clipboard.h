// Clipboard reader: the data of a named format (as another program registered it, e.g.
// "TAVCLIP") as one block of bytes. The bytes come from another program: whoever reads them
// checks every offset and size against the block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool has_format(const std::string& format) = 0;
  // True and the bytes (possibly none) when the clipboard holds the format; false otherwise.
  virtual bool read(const std::string& format, std::vector<uint8_t>* bytes) = 0;
};

}  // namespace platform
