// Fuzz target: the DXF reader over arbitrary bytes (ASCII drawings as seeds).
#include "fuzz/dxf_fuzz_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last byte's low bit also tries the one-by-one VERTEX and ATTRIB modes.
  int bits = size && (data[size - 1] & 1) ? DXF_ST_VERTEX_ONE | DXF_ST_ATTRIB_ONE : 0;
  dxf_fuzz_read_all(data, size, bits);
  return 0;
}
