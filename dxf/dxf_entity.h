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
#include <vector>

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

// The values a curve is made from, of the common entities read without a record: POINT,
// LINE, CIRCLE, ARC, POLYLINE with its VERTEX sequence, and LWPOLYLINE (as the equivalent
// POLYLINE). Values absent from the file are the records' defaults.
struct DXF_PLAIN_VERTEX {
  PT3 p;         // groups 10, 20, 30 (an LWPOLYLINE vertex: the elevation as 30)
  double bulge;  // group 42
};

struct DXF_PLAIN_ENTITY {
  int type = 0;          // DXF_POINT, DXF_LINE, DXF_CIRCLE, DXF_ARC or DXF_POLYLINE
  int from_lw = 0;       // 1 for a POLYLINE read from an LWPOLYLINE
  std::string layer;     // group 8, decoded
  int no_color = 1;      // 1 when the entity had no group 62
  int color = DXF_NO_COLOR;
  int space = 0;         // group 67
  PT3 p10{0, 0, 0}, p11{0, 0, 0}, extrusion{0, 0, 0};  // 10/20/30, 11/21/31, 210/220/230
  double radius = 0, angle0 = 0, angle1 = 0;           // 40, 50, 51
  int flags = 0;                                       // 70
  std::vector<DXF_PLAIN_VERTEX> vertices;              // of a POLYLINE
};

// Reads the next entity of an ASCII file into plain values when it is one of those types
// and holds nothing the record reader would treat otherwise (extended data, a curve-fit or
// mesh polyline, a group it would refuse): 1, and the file is after it (and its SEQEND).
// Otherwise 0 with the file where it was, for dxf_read_entity to read it; no error is
// recorded either way, nor the file's last layer set. Read as records, the same entities
// give the same curves.
int dxf_read_plain_entity(DXF_FILE* file, DXF_PLAIN_ENTITY* out);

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
