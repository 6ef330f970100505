// Reads everything a drawing holds through the in-memory entry point: every table entry,
// the entities of every block and of the ENTITIES section, until the end or an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dxf/dxf_entity.h"
#include "dxf/dxf_file.h"
#include "dxf/dxf_record.h"

inline void dxf_fuzz_read_all(const uint8_t* data, size_t size, int state_bits) {
  DXF_FILE* f = dxf_open_memory(data, size);
  if (!f) return;
  f->state |= state_bits;
  for (const char* t : {"VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS", "APPID", "DIMSTYLE",
                        "BLOCK_RECORD"}) {
    if (!dxf_seek(f, t, DXF_SEEK_TABLE)) continue;
    while (DXF_TABLE_ENTRY* e = dxf_read_table_entry(f)) dxf_free_table_entry(e);
  }
  std::vector<std::string> blocks;
  dxf_seek(f, "", DXF_SEEK_ENTITIES);  // builds the block index
  for (const DXF_BLOCK_POS& b : f->blocks) blocks.push_back(b.name);
  for (const std::string& b : blocks) {
    if (!dxf_seek(f, b.c_str(), DXF_SEEK_ENTITIES)) continue;
    while (DXF_ENTITY* e = dxf_read_entity(f, nullptr)) dxf_free_entity(e);
  }
  if (dxf_seek(f, nullptr, DXF_SEEK_ENTITIES))
    while (DXF_ENTITY* e = dxf_read_entity(f, nullptr)) dxf_free_entity(e);
  (void)dxf_error_message(f);
  dxf_close(f);
}
