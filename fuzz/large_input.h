// Large-input modes of the fuzz targets: an input that begins with the two bytes FF FE is a
// recipe for an input far larger than the fuzzer would make from its seeds (which stay
// small): each target grows the bytes after the tag to sizes and counts at its reader's
// limits. Any other input is fed as it is. The recipes are kept in fuzz/corpus_large/<target>/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz_large {

constexpr uint8_t kTag[2] = {0xff, 0xfe};

// True, with the bytes after the tag, for a large-input recipe.
inline bool recipe(const uint8_t* data, size_t size, const uint8_t** rest, size_t* rest_size) {
  if (size < sizeof kTag || data[0] != kTag[0] || data[1] != kTag[1]) return false;
  *rest = data + sizeof kTag;
  *rest_size = size - sizeof kTag;
  return true;
}

// When the input is a recipe, *big becomes grow(recipe bytes, their count) and the input
// that is fed becomes *big.
template <class Grow>
inline void grow_recipe(const uint8_t** data, size_t* size, std::string* big, Grow grow) {
  const uint8_t* rest;
  size_t n;
  if (!recipe(*data, *size, &rest, &n)) return;
  *big = grow(rest, n);
  *data = reinterpret_cast<const uint8_t*>(big->data());
  *size = big->size();
}

// The recipe's bytes one after another, never running out (zeros for an empty recipe).
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return size_ ? data_[at_++ % size_] : 0; }
  unsigned next16() { return next() | (static_cast<unsigned>(next()) << 8); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Copies of text until the whole is at least bytes long (at least one copy), each on lines of
// its own; with named, each after a line "; copy <i>" (a comment of an INI file).
inline std::string repeated(std::string_view text, size_t bytes, bool named = true) {
  std::string out;
  for (size_t i = 0; i == 0 || out.size() < bytes; ++i) {
    if (named) out += "; copy " + std::to_string(i) + "\n";
    out.append(text.data(), text.size());
    out += '\n';
  }
  return out;
}

}  // namespace fuzz_large
