// Fuzz target: the same bytes imported from a file, read through a window a few bytes wide,
// and from memory must give the same result: report, layers and every item. Any difference
// aborts.
#include <fcntl.h>
#include <unistd.h>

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

namespace {

// One file per process, rewritten for each input.
const std::string& scratch_path() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_dxf_window_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { std::remove(scratch_path().c_str()); });
    return std::string(name);
  }();
  return path;
}

void write_scratch(const uint8_t* data, size_t size) {
  int fd = ::open(scratch_path().c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  write_scratch(data, size);
  // The window width follows from the input, 1 to 16 bytes.
  g_dxf_window_bytes = 1 + (size ? data[size / 2] % 16 : 0);
  std::string results[2];
  for (int from_file = 0; from_file < 2; ++from_file) {
    LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
    int layer_count = 0;
    DML_LIST* items = nullptr;
    DXF_IMPORT_REPORT report;
    const int ok = from_file ? dxf_import_file(scratch_path().c_str(), &items, nullptr, layers,
                                               &layer_count, nullptr, 15, &report)
                             : dxf_import_memory(data, size, &items, layers, &layer_count, 15,
                                                 &report);
    results[from_file] = describe(ok, report, items, layers, layer_count);
    import_list_free(items);
    layer_free_all(layers, layer_count);
  }
  g_dxf_window_bytes = size_t{1} << 16;
  if (results[0] != results[1]) {
    std::fprintf(stderr, "file and memory differ\n--- memory\n%s--- file\n%s", results[0].c_str(),
                 results[1].c_str());
    std::abort();
  }
  return 0;
}
