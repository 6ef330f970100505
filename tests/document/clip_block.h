// Clipboard blocks written out in tests: records appended one by one, the header's end
// offset filled in by bytes(). Offsets of the last record are kept so that a test can
// damage it in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace clipblock {

class Block {
 public:
  Block() { bytes_.assign(8, '\0'); put32(4, 8); }

  // A record of the type with the given numbers (doubles, then an int32 direction for
  // arcs) and a data size of its own (-1: exactly its fields).
  Block& record(int type, int colour, const std::string& layer, std::initializer_list<double> v,
                int direction = 1, int size = -1) {
    last_record = bytes_.size();
    append32(0);
    append16(colour);
    bytes_ += layer;
    bytes_ += '\0';
    last_data = bytes_.size();
    put32(last_record, static_cast<uint32_t>(last_data - last_record));
    append16(type);
    const size_t size_at = bytes_.size();
    append32(0);
    for (double d : v) {
      uint64_t u;
      std::memcpy(&u, &d, 8);
      for (int i = 0; i < 8; ++i) bytes_ += static_cast<char>(u >> (8 * i));
    }
    if (type == 2) append32(static_cast<uint32_t>(direction));
    put32(size_at, static_cast<uint32_t>(size >= 0 ? static_cast<size_t>(size)
                                                    : bytes_.size() - last_data));
    return *this;
  }
  Block& line(int colour, const std::string& layer, double x0, double y0, double x1, double y1) {
    return record(1, colour, layer, {x0, y0, x1, y1});
  }
  Block& arc(int colour, const std::string& layer, double cx, double cy, double r, double a,
             double sweep, int direction) {
    return record(2, colour, layer, {cx, cy, r, a, sweep}, direction);
  }
  Block& circle(int colour, const std::string& layer, double cx, double cy, double r) {
    return record(3, colour, layer, {cx, cy, r});
  }
  Block& point(int colour, const std::string& layer, double x, double y) {
    return record(5, colour, layer, {x, y});
  }

  // The block with its end offset set.
  std::string bytes() const {
    std::string b = bytes_;
    const size_t n = b.size();
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
    return b;
  }

  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  }

  size_t last_record = 0, last_data = 0;

 private:
  void append16(int v) {
    bytes_ += static_cast<char>(v);
    bytes_ += static_cast<char>(v >> 8);
  }
  void append32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>(v >> (8 * i));
  }
  std::string bytes_;
};

inline void put32(std::string* b, size_t at, int64_t v) {
  for (int i = 0; i < 4; ++i)
    (*b)[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
}

}  // namespace clipblock
