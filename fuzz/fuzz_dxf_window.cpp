// Fuzz target: the same bytes imported from a file, read through a window a few bytes wide,
// and from memory must give the same result: report, layers and every item; and so must a
// text drawing made larger than the program's 64 KiB window, read through that window, and
// the bytes imported from memory with every entity read as a record (no plain reader).
// Any difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/dxf_import.h"
#include "dxf/dxf_file.h"
#include "dxf/dxf_testing.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "scratch_file.h"

namespace {

constexpr size_t kWindow = size_t{1} << 16;  // the program's window

// Everything an import produced, as text.
std::string describe(int ok, const DXF_IMPORT_REPORT& r, DML_LIST* items, LAYER_REC** layers,
                     int count) {
  std::string s = std::to_string(ok) + "|" + r.error + "|" + r.warning + "|" +
                  std::to_string(r.entities_read) + "|" + std::to_string(r.paper_space) + "|" +
                  std::to_string(r.drawing_units) + "\n";
  for (const std::string& n : r.notices) s += n + "\n";
  for (const DXF_SKIPPED& k : r.skipped)
    s += k.type + " " + std::to_string(k.reason) + " " + std::to_string(k.count) + "\n";
  for (int i = 0; i < count; ++i)
    if (layers[i])
      s += std::string(layer_name(layers[i])) + " " + std::to_string(layers[i]->colour) + " " +
           std::to_string(layers[i]->count) + "\n";
  char buf[256];
  for (DML_NODE* n = dml_first(items); n; n = dml_next(n)) {
    const auto* it = static_cast<const IMPORT_ITEM*>(dml_record(n));
    s += std::to_string(it->kind) + " " + std::to_string(it->colour) + " " +
         std::to_string(it->layer) + " " + (it->source ? it->source : "") + "\n";
    if (it->kind != IMPORT_CURVE || !it->data) continue;
    const auto* c = static_cast<const CURVE3*>(it->data);
    PT3 a{0, 0, 0}, b{0, 0, 0};
    cv3_start_pt(c, &a);
    cv3_end_pt(c, &b);
    std::snprintf(buf, sizeof buf, "%d %a %a %a %a %a %a %a %a %a %a %a %a\n", c->type, a.x, a.y,
                  a.z, b.x, b.y, b.z, c->box.xmin, c->box.ymin, c->box.zmin, c->box.xmax,
                  c->box.ymax, c->box.zmax);
    s += buf;
  }
  return s;
}

// Imports the bytes from memory, through a window of the given width from a file, and (text
// only: a binary drawing is read as records anyway) from memory as records only; any
// difference aborts.
void compare(const uint8_t* data, size_t size, size_t window) {
  fuzz_scratch::write(fuzz_scratch::path(), data, size);
  g_dxf_window_bytes = window;
  const bool binary = size >= DXF_SENTINEL_SIZE && std::memcmp(data, g_dxf_sentinel, DXF_SENTINEL_SIZE) == 0;
  const int ways = binary ? 2 : 3;
  std::string results[3];
  for (int way = 0; way < ways; ++way) {
    LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
    int layer_count = 0;
    DML_LIST* items = nullptr;
    DXF_IMPORT_REPORT report;
    g_dxf_plain_reader = way == 2 ? 0 : 1;
    const int ok = way == 1 ? dxf_import_file(fuzz_scratch::path().c_str(), &items, nullptr, layers,
                                              &layer_count, nullptr, 15, &report)
                            : dxf_import_memory(data, size, &items, layers, &layer_count, 15,
                                                &report);
    g_dxf_plain_reader = 1;
    results[way] = describe(ok, report, items, layers, layer_count);
    import_list_free(items);
    layer_free_all(layers, layer_count);
  }
  g_dxf_window_bytes = kWindow;
  for (int way = 1; way < ways; ++way)
    if (results[0] != results[way]) {
      std::fprintf(stderr, "%s differ (window %zu, %zu bytes)\n--- memory\n%s--- %s\n%s",
                   way == 1 ? "file and memory" : "plain and record readers", window, size,
                   results[0].c_str(), way == 1 ? "file" : "records", results[way].c_str());
      std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two inputs in three: a window a few bytes wide (1 to 16, from the input), so that every
  // group crosses its edges.
  if (size % 3 != 0) {
    compare(data, size, 1 + (size ? data[size / 2] % 16 : 0));
    return 0;
  }
  // The others: the program's own window on a file larger than it. A text drawing goes
  // behind a comment that puts the window's edge at an offset of the drawing the input picks.
  if (size >= DXF_SENTINEL_SIZE && std::memcmp(data, g_dxf_sentinel, DXF_SENTINEL_SIZE) == 0) {
    compare(data, size, kWindow);
    return 0;
  }
  const size_t edge = size ? (data[0] * 131u + data[size - 1] * 7u + size) % size : 0;
  const size_t pad = kWindow > edge + 5 ? kWindow - edge - 5 : 1;
  std::string big = "999\n" + std::string(pad, 'x') + "\n";
  big.append(reinterpret_cast<const char*>(data), size);
  compare(reinterpret_cast<const uint8_t*>(big.data()), big.size(), kWindow);
  return 0;
}
