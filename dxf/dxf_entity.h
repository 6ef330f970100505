// Reading and writing DXF entities and tables: the next entity of a section or block with
// its VERTEX or ATTRIB sequence, table entries, and the writers of sections, tables, table
// entries and entities with their sequences.
//
// Sections: reading; skipped entity types; writing tables; writing entities.
//
// Drawings from DXF 2000 on hold their polylines as LWPOLYLINE; the reader hands each one
// out as the equivalent POLYLINE with its VERTEX list. Entity types without a template are
// skipped and counted by name (dxf_skipped_types), so an import can report them.
#pragma once

#include <map>
#include <string>

#include "dxf/dxf_file.h"
#include "dxf/dxf_record.h"
#include "geometry/geo_vec.h"

// --- reading ------------------------------------------------------------------------------
// The next entity of the current section or block that passes the filter (null: all), with
// its layer kept as the file's last layer; null at the end of the section or block or on
// failure (then DXF_ERR_READ and dxf_error_message tell why).
DXF_ENTITY* dxf_read_entity(DXF_FILE* file, const DXF_FILTER* filter);
// The next entity record (null for an unknown type); more = 0 when the section or block has
// ended or the entity could not be read.
DXF_ENTITY* dxf_read_next_entity(DXF_FILE* file, int* more);
// The next entry of the table the file is positioned in; null at ENDTAB or on failure.
// BLOCK_RECORD entries are skipped.
DXF_TABLE_ENTRY* dxf_read_table_entry(DXF_FILE* file);

// Entity type name -> how many were skipped so far.
const std::map<std::string, int>& dxf_skipped_types(const DXF_FILE* file);

// --- writing tables ---------------------------------------------------------------------------
// Each returns 1, or 0 when refused by the section state or when writing fails.
int dxf_begin_table(DXF_FILE* file, int table, int count);  // count < 0: no group 70
int dxf_write_table_entry(DXF_FILE* file, const DXF_TABLE_ENTRY* entry);
int dxf_end_table(DXF_FILE* file);
DXF_TABLE_ENTRY* dxf_new_layer_entry(DXF_FILE* file, const char* name, int color, int flags,
                                     const char* linetype);

// --- writing entities -----------------------------------------------------------------------
int dxf_write_entity(DXF_FILE* file, const DXF_ENTITY* entity);
// A POINT record at the point.
DXF_ENTITY* dxf_point_entity(DXF_FILE* file, const PT3* point);
int dxf_write_point(DXF_FILE* file, const PT3* point, const DXF_PROPS* props);
