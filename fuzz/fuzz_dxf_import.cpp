// Fuzz target: the whole DXF import over arbitrary bytes: layers, block insertion, curves,
// the store with its duplicate tests, and the curves back to DXF records.
#include <cstddef>
#include <cstdint>

#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "dxf/dxf_curve.h"
#include "dxf/dxf_file.h"
#include "dxf/dxf_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  DML_LIST* items = nullptr;
  DXF_IMPORT_REPORT report;
  if (dxf_import_memory(data, size, &items, layers, &layer_count, 15, &report)) {
    ENTITY_STORE store;
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
    dxf_import_to_store(&store, items, size % 2, 15, &report);
    dxf_import_summary(&report);
    // Every curve back to a record, as the export does.
    static const char empty[] = "0\nEOF\n";
    DXF_FILE* scratch = dxf_open_memory(empty, sizeof empty - 1);
    for (DML_NODE* n = dml_first(store.list); n; n = dml_next(n)) {
      auto* e = static_cast<ENTITY*>(dml_record(n));
      if (e->kind == ENT_CURVE)
        dxf_free_entity(dxf_curve_to_entity(scratch, static_cast<CURVE3*>(e->data)));
    }
    dxf_close(scratch);
    es_free(&store);
    import_list_free(items);
  }
  layer_free_all(layers, layer_count);
  return 0;
}
