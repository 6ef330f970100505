// Feeds arbitrary bytes to the tool and material library readers in both unit systems;
// a read that fails must leave the table alone, one that succeeds is written and read again.
// Through files: the reader by path agrees with the one in memory, and writing the table over
// the file twice gives the same file (the sections kept stay as they are), in which every
// tool the table had no slot for is still there.
//
// Large-input mode (large_input.h): a library of a thousand tool sections and 60 materials,
// past both tables' sizes, with numbers up to and past the largest the reader takes and
// diameters from the recipe (some of no use), then the recipe's bytes; fed as above.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/libraries.h"
#include "large_input.h"
#include "platform/file_ops.h"
#include "scratch_file.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

template <class Rec, int N, class Read, class Text>
void run(const char* text, size_t size, int metric, Read read, Text to_text) {
  static Rec table[N], before[N];
  std::memset(table, 0x33, sizeof table);
  std::memcpy(before, table, sizeof table);
  int count = -5;
  int r = read(table, N, nullptr, text, size, metric, &count);
  if (r != LIB_OK) {
    check(r == LIB_UNREADABLE || r == LIB_UNITS);
    check(count == -5 && std::memcmp(table, before, sizeof table) == 0);
    return;
  }
  check(count >= 0 && count <= N);
  const std::string again = to_text(table, count, nullptr, metric);
  int count2 = -5;
  check(read(table, N, nullptr, again.data(), again.size(), metric, &count2) == LIB_OK);
  check(count2 >= 0 && count2 <= count);
}

// The file readers and writers over the bytes as a file.
void files(const uint8_t* data, size_t size, int metric) {
  const std::string& path = fuzz_scratch::path();
  fuzz_scratch::write(path, data, size);
  static TOOL_REC mem[50], file[50];
  int n_mem = -1, n_file = -1;
  std::vector<short> past_mem, past;
  const int r = toollib_read_mem(mem, 50, nullptr, reinterpret_cast<const char*>(data), size, metric, &n_mem,
                                 nullptr, &past_mem);
  check(toollib_read(file, 50, nullptr, path.c_str(), metric, &n_file, nullptr, &past) == r && n_file == n_mem);
  if (r != LIB_OK) return;
  check(past == past_mem);
  std::string once, twice;
  check(toollib_write(file, n_file, nullptr, path.c_str(), metric, nullptr, &past) == LIB_OK);
  check(platform::read_file(path, size_t{64} << 20, &once) == platform::READ_OK);
  check(toollib_write(file, n_file, nullptr, path.c_str(), metric, nullptr, &past) == LIB_OK);
  check(platform::read_file(path, size_t{64} << 20, &twice) == platform::READ_OK);
  check(once == twice);
  std::vector<TOOL_REC> all(50 + past.size());
  int n_all = 0;
  check(toollib_read_mem(all.data(), static_cast<int>(all.size()), nullptr, once.data(), once.size(), metric, &n_all) ==
        LIB_OK);
  for (short n : past)
    check(std::any_of(all.begin(), all.begin() + n_all, [n](const TOOL_REC& t) { return t.tool_number == n; }));
}

// A library grown from a recipe: its first byte the units, then sections from its bytes.
std::string grown(const uint8_t* rest, size_t n) {
  fuzz_large::Bytes b(rest, n);
  std::string text = std::string("[General]\nUnits=") + (b.next() & 1 ? "Millimeters" : "Inches") + "\n";
  for (int i = 0; i < 1000; ++i) {
    const unsigned number = i % 3 ? i * 31u : 32700u + b.next16() % 200;  // some past 32767
    const unsigned diam = b.next();
    text += "[Tool_" + std::to_string(number) + "]\nDiam=" + (diam % 9 ? std::to_string(diam / 16.0) : "-1") +
            "\nDisc=tool " + std::to_string(i) + "\n";
    if (i < 60) text += "[Material_" + std::to_string(i) + "]\nMaterial=m" + std::to_string(b.next()) +
                        "\nAdvancePerTooth=" + std::to_string(b.next() / 1000.0) + "\n";
  }
  text.append(reinterpret_cast<const char*>(rest), n);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string big;
  fuzz_large::grow_recipe(&data, &size, &big, grown);
  files(data, size, size % 2);
  const char* text = reinterpret_cast<const char*>(data);
  for (int metric : {0, 1}) {
    auto read_tools = [](TOOL_REC* t, int n, const LIB_STRINGS* r, const char* p, size_t len, int m, int* c) {
      std::string notice;
      return toollib_read_mem(t, n, r, p, len, m, c, &notice);
    };
    run<TOOL_REC, 50>(text, size, metric, read_tools, toollib_text);
    run<MATERIAL_REC, 40>(text, size, metric, matlib_read_mem, matlib_text);
  }
  return 0;
}
