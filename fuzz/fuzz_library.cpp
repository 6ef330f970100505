// Feeds arbitrary bytes to the tool and material library readers in both unit systems;
// a read that fails must leave the table alone, one that succeeds is written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/libraries.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
