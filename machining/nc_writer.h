// NC writer: turns the job's tool paths into one G-code program through a post-processor
// file.
//
// A run reads the post-processor file, writes the program start block, then every entity
// of every tool path through one handler per entity code (words with modal suppression of
// unchanged values), then the program end block. The program is written to a temporary
// file beside the target and renamed over it only when complete, so a failed run leaves the
// previous NC file as it was. Numbers are written in the "C" locale.
//
// The writer takes the tool paths as a list, not the document's entity store: the caller
// passes the TP_PATH records it accepts, in store order.
//
// Sections: records, run entry points, handlers and words.
#pragma once

#include <string>

#include "geometry/dml.h"
#include "machining/post.h"
#include "machining/tp_entity.h"

// What the writer needs of an arc's 3D curve: the unit normal of its plane, about which
// the arc runs counter-clockwise, and its sweep in radians (0 < sweep <= 2 pi).
struct NC_ARC_GEOM {
  PT3 normal;
  double sweep;
};

// Fills *out for the curve of a TPE_ARC; 0 when the curve gives no plane (not an arc, or
// too flat or too small for a normal), and the writer then feeds to the arc's end.
using NC_ARC_GEOMETRY = int (*)(const CURVE3* curve, NC_ARC_GEOM* out);

// Run results.
enum NcResult : int {
  NC_DONE = 0,
  NC_POST_UNREADABLE = -1,  // post-processor file missing or not readable as one
  NC_FILE_UNWRITABLE = -2,  // NC file could not be created, written, closed or renamed
  NC_BAD_ENTITY = -3,       // an entity the writer cannot write: nothing was replaced
  NC_UNITS_MISMATCH = -4,   // the post file selects inches for a metric job or the reverse
  NC_EMPTY_PLACEHOLDER = -5,  // a placeholder of the post file had no value to write (@O or
                              // @N of a tool missing from the table, @X/@Y/@Z of an unknown
                              // position): nothing was replaced
};

// The message for a run result, without the details the params hold; null for NC_DONE.
const char* nc_result_text(int result);

// The block the caller fills for one run.
struct NC_POST_PARAMS {
  const char* nc_file;    // the NC program to write
  const char* post_file;  // post-processor folder, '/', file name
  const TOOL_REC* tools;  // tool table
  int tool_count;
  const MATERIAL_REC* material;  // current material, null for none
  const StockDim* stock;         // stock box, null for none
  int metric;                    // 1 millimetres
  int result;                    // set to -1 on entry and to 0 when the run completes
  NC_ARC_GEOMETRY arc_geometry;  // needed as soon as a tool path holds an arc
  int bad_path;    // on NC_BAD_ENTITY: index of the tool path in the list
  int bad_entity;  // and the entity's code
  char bad_placeholder;  // on NC_EMPTY_PLACEHOLDER: the placeholder's letter
  std::string file_error;  // on NC_FILE_UNWRITABLE: what failed, when known ("" otherwise)
  char post_error[256];    // on NC_POST_UNREADABLE: the reader's reason (post_read_error)
};

// --- run entry points ----------------------------------------------------------------------

// Writes the NC program of `paths` (a DML_LIST of const TP_PATH*, in store order) to
// params->nc_file. Returns an NcResult.
int post_write_nc(const DML_LIST* paths, NC_POST_PARAMS* params);

// The same run into *out, with a definition read already (params->nc_file and post_file
// are not used). Returns NC_DONE, NC_BAD_ENTITY, NC_UNITS_MISMATCH or NC_EMPTY_PLACEHOLDER.
int post_write_nc_text(const DML_LIST* paths, POST_DEF* def, NC_POST_PARAMS* params,
                       std::string* out);

// --- handlers and words (used by the run; exposed for tests) ----------------------------------

// Fills the definition's handler slots.
void gc_install_handlers(POST_DEF* def);

// Prepares a run: post_state_reset plus the tables, material, stock and metric flag of
// params and the used tools of `paths` in order of first use. The current tool is the first
// used tool (1 when there is none), so that the start block's tool change is the job's
// first one and its first tool path changes tools only when it uses another.
void post_state_init(POST_STATE* st, const POST_DEF* def, const NC_POST_PARAMS* params,
                     const DML_LIST* paths);

// Calls the slot of an entity's code; an empty slot writes nothing. Returns 1, or 0 when
// the entity cannot be written (code outside 1-14 and 101-126, missing payload, a value
// that is not finite, an arc the writer cannot place).
int post_dispatch_entity(POST_STATE* st, const TP_ENTITY* e);
