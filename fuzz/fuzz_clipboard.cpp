// Fuzz target: the clipboard block reader over arbitrary bytes, pasted twice into one store
// so that the second paste runs the duplicate tests against the first.
//
// Large-input mode (large_input.h): a block of 5,000 records made from the recipe's bytes
// (lines, arcs, circles, points and skipped types on a coarse grid, so that many repeat, on
// more layer names than the table holds), pasted twice as above.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/clipboard.h"
#include "document/entity_kinds.h"
#include "large_input.h"
#include "tests/document/clip_block.h"

namespace {

std::string grown(const uint8_t* rest, size_t n) {
  fuzz_large::Bytes b(rest, n);
  clipblock::Block block;
  auto grid = [&] { return (b.next() % 64) * 0.25; };
  for (int i = 0; i < 5000; ++i) {
    const int colour = b.next() & 15;
    const std::string layer = "L" + std::to_string(b.next() % 80);
    switch (b.next() % 5) {
      case 0: block.line(colour, layer, grid(), grid(), grid(), grid()); break;
      case 1: block.arc(colour, layer, grid(), grid(), 0.25 + grid(), grid(), grid(), b.next() & 1); break;
      case 2: block.circle(colour, layer, grid(), grid(), grid()); break;
      case 3: block.point(colour, layer, grid(), grid()); break;
      default: block.record(7 + (b.next() & 7), colour, layer, {grid()}); break;
    }
  }
  return block.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string big;
  fuzz_large::grow_recipe(&data, &size, &big, grown);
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
