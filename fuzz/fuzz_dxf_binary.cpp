// Fuzz target: the binary DXF reader. Inputs without the binary sentinel get it in front,
// so that every input exercises binary groups.
#include <cstring>
#include <vector>

#include "fuzz/dxf_fuzz_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= DXF_SENTINEL_SIZE && std::memcmp(data, g_dxf_sentinel, DXF_SENTINEL_SIZE) == 0) {
    dxf_fuzz_read_all(data, size, 0);
    return 0;
  }
  std::vector<uint8_t> buf(g_dxf_sentinel, g_dxf_sentinel + DXF_SENTINEL_SIZE);
  buf.insert(buf.end(), data, data + size);
  dxf_fuzz_read_all(buf.data(), buf.size(), size && (data[0] & 1) ? DXF_ST_VERTEX_ONE : 0);
  return 0;
}
