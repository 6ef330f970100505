// Clipboard paste: the geometry block of the companion CAD program (clipboard format
// "TAVCLIP") turned into curve and point-marker entities of the store, on layers found or
// made by name in the document's layer table. Pasted geometry lies in the XY plane at Z 0.
//
// The block comes from another program, so it is read as untrusted bytes: the paste sees
// only the bytes and their size (never a clipboard handle), every read is checked against
// the block, every record must lie wholly inside it and move the walk forward, and a
// record that does not fit stops the paste with an error that names it (the records
// before it stay pasted, nothing of it is).
//
// Sections: the block layout, the paste report, pasting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/entity_store.h"
#include "document/layers.h"

class DupIndex;

// --- the block layout ------------------------------------------------------------------------
//
// Little-endian. Header: int32 end offset (first byte after the last record), int32 offset
// of the first record. Record at r: int32 offset from r to its data d, uint16 colour
// (palette index), the layer name ending in a zero. Data at d: int16 type, int32 size (the
// next record starts at d + size), then by type:
//   line   (1): start x, y; end x, y                               (4 doubles)
//   arc    (2): centre x, y; radius; start angle; sweep (radians,  (5 doubles, int32)
//                magnitude); direction (below 1: clockwise)
//   circle (3): centre x, y; radius                                (3 doubles)
//   point  (5): x, y                                               (2 doubles)
// Other types are skipped.

enum : int { CLIP_LINE = 1, CLIP_ARC = 2, CLIP_CIRCLE = 3, CLIP_POINT = 5 };

constexpr size_t CLIP_HEADER_SIZE = 8;   // end offset, first-record offset
constexpr size_t CLIP_RECORD_HEAD = 6;   // data offset, colour; the layer name follows
constexpr size_t CLIP_DATA_HEAD = 6;     // type, size; the type's fields follow

// Bytes of a type's fields after the data head (0 for types that are skipped).
size_t clip_data_size(int type);

// The bytes handed over by the platform's clipboard reader.
struct CLIP_BLOCK {
  const unsigned char* data;
  size_t size;
};

// --- the paste report ----------------------------------------------------------------------------

struct CLIP_REPORT {
  int ok = 0;          // 1 when every record of the block was read
  std::string error;   // what was damaged and at which offset
  int records = 0;     // records read whole
  int curves = 0;      // curve entities added
  int points = 0;      // point markers added
  int unknown = 0;     // records of a type that is not pasted
  int duplicates = 0;  // records equal to an entity already on their layer
  int failed = 0;      // records whose curve could not be built
  int layers_full = 0; // records put on layer 0 because the layer table is full
};

// --- pasting ---------------------------------------------------------------------------------

// Pastes the block into the store; layers: the document's LAYER_TABLE_CAPACITY layer
// pointers, *layer_count in and out. 1 when the whole block was read; 0 when the block or
// one of its records is damaged (report->error says what and where; the records before
// the damaged one are pasted). report may be null.
int clip_paste_geometry(const void* data, size_t size, ENTITY_STORE* store, LAYER_REC** layers,
                        int* layer_count, int background, CLIP_REPORT* report = nullptr);

// Walks the block's records into the store through the table. 1 / 0 as above.
int clip_paste_block(const CLIP_BLOCK* block, ENTITY_STORE* store, LAYER_TABLE* table,
                     int background, CLIP_REPORT* report = nullptr);

// Outcome of one record.
enum : int {
  CLIP_RECORD_DAMAGED = -1,  // does not fit the block: nothing made, *cursor unchanged
  CLIP_RECORD_SKIPPED = 0,   // read, nothing made (unknown type, duplicate, no curve)
  CLIP_RECORD_ENTITY = 1,    // read, *out is a new entity (not yet in the store)
};

// Reads the record at *cursor (end: the block's end offset, already checked against its
// size) and makes its entity; *cursor moves to the next record unless the record is
// damaged. index (may be null) answers the duplicate tests in place of a store walk.
int clip_read_record(const CLIP_BLOCK* block, size_t end, size_t* cursor, ENTITY_STORE* store,
                     LAYER_TABLE* table, ENTITY** out, int background, CLIP_REPORT* report,
                     const DupIndex* index = nullptr);
