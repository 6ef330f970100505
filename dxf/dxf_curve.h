// The geometric side of the DXF library: DXF entities to 3D curves and points and back,
// the object coordinate system (OCS) of planar entities, and the expansion of an INSERT
// into transformed copies of its block's entities.
//
// Sections: OCS, entity to curve, block insertion, curve to entity.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/dml.h"
#include "geometry/geo_vec.h"

struct CURVE3;
struct DXF_ENTITY;
struct DXF_PLAIN_ENTITY;
struct DXF_FILE;
struct DXF_FILTER;
struct DXF_PROPS;

constexpr double DXF_DEG_TO_RAD = 0.0174532925199433;

// --- OCS (the arbitrary axis algorithm) ---------------------------------------------------------

// Unit x and y axes of the OCS of an extrusion and the unit extrusion itself (az may be
// null). A zero extrusion stands for (0, 0, 1).
void dxf_ocs_axes(const PT3* extrusion, PT3* ax, PT3* ay, PT3* az);
void dxf_ocs_to_wcs(const PT3* extrusion, const PT3* p, PT3* out);
void dxf_wcs_to_ocs(const PT3* extrusion, const PT3* p, PT3* out);

// --- entity to curve -------------------------------------------------------------------------

// New point at groups 10, 20, 30 of a POINT; null for other types.
PT3* dxf_entity_to_point(const DXF_ENTITY* entity);
// New curve of a LINE, 3DLINE, CIRCLE, ARC, TRACE, SOLID, 3DFACE or POLYLINE (curve type
// 0 only); null for other types and when no curve can be built (a polyline with fewer than
// two distinct points, a zero radius).
CURVE3* dxf_entity_to_curve(const DXF_ENTITY* entity);
// The same curve from the plain values of a LINE, CIRCLE, ARC or POLYLINE (dxf_entity.h);
// null for a POINT.
CURVE3* dxf_plain_to_curve(const DXF_PLAIN_ENTITY* entity);

// Points of a polycurve are kept in blocks of at most this many.
constexpr int DXF_POLY_BLOCK = 200;

// --- block insertion -------------------------------------------------------------------------

constexpr int DXF_INSERT_MAX_DEPTH = 16;       // nested insertions below a drawing's INSERT
constexpr int DXF_INSERT_MAX_ARRAY = 100000;   // columns x rows of one INSERT
constexpr long DXF_INSERT_MAX_WORK = 1000000;  // work units of one expansion (see below)

enum : int {
  DXF_EXPAND_OK = 0,
  DXF_EXPAND_NO_BLOCK = 1,   // a block named by an INSERT is not in the drawing
  DXF_EXPAND_RECURSIVE = 2,  // a block inserts itself, directly or through others
  DXF_EXPAND_TOO_DEEP = 3,   // nesting deeper than DXF_INSERT_MAX_DEPTH
  DXF_EXPAND_TOO_MANY = 4,   // an array over its cap, or the work budget used up (the rest
                             // is left out)
  DXF_EXPAND_FAILED = 5,     // a copy could not be made (memory) or the block is unreadable
  DXF_EXPAND_ZERO_SCALE = 6,  // an X or Y scale of 0: the block would collapse to a point
};

// A short word for an expansion status ("missing", "too deep"); null for DXF_EXPAND_OK.
const char* dxf_expand_text(int status);

// What an expansion met, for the caller's report. Every problem but a used-up budget leaves
// out only the insertion concerned; the rest of the block is expanded. The work of an
// expansion is one unit per insertion (refused, empty and nested ones included), one per
// array cell, one per block entity visited in each cell (also those that yield nothing)
// and one per vertex copied; at max_work everything stops. paper_space and not_copied
// count block entities as the drawing holds them: each once for all the expansions that
// share a DXF_BLOCK_CACHE, however many copies were asked for.
struct DXF_EXPAND_INFO {
  int status = DXF_EXPAND_OK;           // the first problem met
  std::string block;                    // the block it concerns
  int problems = 0;                     // insertions left out (or cut short), as the drawing holds them
  bool out_of_work = false;             // the work budget was used up (whatever the first problem)
  std::string out_of_work_block;        // the block being expanded then
  long copies = 0;                      // entity copies handed out
  long work = 0;                        // work units spent
  long max_work = DXF_INSERT_MAX_WORK;  // work units at the most
  long work_per_read = 0;               // max_work grows by this per block entity and vertex read
  int paper_space = 0;                  // block entities left out as paper space
  std::map<std::string, int> not_copied;  // block entities of types that are not copied
};

// Transformed copies of the block's entities appended to list (a new list when null).
// Nested insertions are expanded here with the composed transform, so that the copies are
// final: no INSERT is returned. Mirrored insertions reflect arcs and flip bulge signs,
// non-uniform scales turn arcs into polylines through points on the scaled curve, a block
// entity's own extrusion is honoured, the columns and rows of an array turn with the
// insertion's rotation. Types without geometry to copy (SHAPE, ATTDEF, DIMENSION,
// VIEWPORT) are counted in info->not_copied; paper space (block entities with group 67 = 1
// and the contents of the *Paper_Space blocks) in info->paper_space. Block names are found
// without regard to case. The file position is kept. Null when the
// entity is not an INSERT or the INSERT's own block cannot be found (info says why); info
// may be null.
DML_LIST* dxf_expand_insert(DXF_FILE* file, const DXF_ENTITY* insert, const DXF_FILTER* filter,
                            DML_LIST* list, DXF_EXPAND_INFO* info = nullptr);

// Receives each copy (the receiver owns it); false stops the expansion.
using DXF_EXPAND_SINK = bool (*)(DXF_ENTITY* copy, void* user);

// Blocks read by expansions, kept for the next ones of the same drawing (an import
// expands many insertions of a few blocks), by dxf_name_key of their names. Belongs to one
// open file; a block keeps what the filter of the call that read it let through.
struct DXF_BLOCK_CACHE {
  struct Block {
    PT3 base{0, 0, 0};
    std::vector<DXF_ENTITY*> entities;  // owned
  };
  std::unordered_map<std::string, Block> blocks;  // (nodes stay put as blocks are added)
  std::unordered_set<std::string> missing;        // names looked up and not found
  std::unordered_set<const DXF_ENTITY*> counted;  // block entities already in an info's counts
  // Blocks that yield nothing (no copy, no problem): the work of one cell of an insertion,
  // valid for insertions at most depth levels deep.
  struct Hollow {
    long work;
    size_t depth;
  };
  std::unordered_map<const Block*, Hollow> hollow;
  DXF_BLOCK_CACHE() = default;
  DXF_BLOCK_CACHE(const DXF_BLOCK_CACHE&) = delete;
  DXF_BLOCK_CACHE& operator=(const DXF_BLOCK_CACHE&) = delete;
  ~DXF_BLOCK_CACHE();
};

// The same, handing each copy to sink as it is made instead of collecting them: 1, or 0
// when the entity is not an INSERT or its own block cannot be found. cache (may be null)
// keeps the blocks read for later calls on the same file.
int dxf_expand_insert_to(DXF_FILE* file, const DXF_ENTITY* insert, const DXF_FILTER* filter,
                         DXF_EXPAND_SINK sink, void* user, DXF_EXPAND_INFO* info = nullptr,
                         DXF_BLOCK_CACHE* cache = nullptr);

// --- curve to entity -------------------------------------------------------------------------

// LINE, ARC, CIRCLE or POLYLINE record of a curve; null when none can be made.
DXF_ENTITY* dxf_curve_to_entity(DXF_FILE* file, const CURVE3* curve);
// POLYLINE of the part of a polycurve between parameters t0 and t1.
DXF_ENTITY* dxf_polyline_entity(DXF_FILE* file, const CURVE3* curve, double t0, double t1);
// Makes the curve's entity, applies the properties, writes and frees it: 1, or 0 when no
// entity can be made or writing fails.
int dxf_write_curve(DXF_FILE* file, const CURVE3* curve, const DXF_PROPS* props);
