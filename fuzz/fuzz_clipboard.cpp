// Fuzz target: the clipboard block reader over arbitrary bytes, pasted twice into one store
// so that the second paste runs the duplicate tests against the first.
#include <cstddef>
#include <cstdint>

#include "document/clipboard.h"
#include "document/entity_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ENTITY_STORE store;
  es_init(&store);
  es_register_curves(&store);
  es_register_points(&store);
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  const int background = size > 0 ? data[0] & 15 : 15;
  CLIP_REPORT report;
  for (int pass = 0; pass < 2; ++pass)
    clip_paste_geometry(data, size, &store, layers, &layer_count, background, &report);
  es_free(&store);
  layer_free_all(layers, layer_count);
  return 0;
}
