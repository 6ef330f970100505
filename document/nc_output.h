// NC output of the job: hands the entity store's tool paths, in store order, to the NC
// writer (which knows nothing of the store) and supplies the arc geometry it asks for.
#pragma once

#include "document/entity_store.h"
#include "geometry/dml.h"
#include "machining/nc_writer.h"

// Appends the TP_PATH of every tool-path entity that matches the flag filter (ES_ANY:
// every one) to list, in store order; entities without data are left out. Returns the
// number appended, or -1 when the list is null or memory runs out.
int nc_collect_toolpaths(ENTITY_STORE* store, int flag_filter, DML_LIST* list);

// Normal (the arc runs counter-clockwise about it) and sweep of a 3D arc; 0 when the curve
// is not an arc with a plane.
int nc_arc_geometry(const CURVE3* curve, NC_ARC_GEOM* out);

// Writes the NC program of the store's matching tool paths through post_write_nc; fills in
// params->arc_geometry when it is null. Returns an NcResult; NC_FILE_UNWRITABLE also when
// the list of paths cannot be built (nothing is written then).
int nc_write_store(ENTITY_STORE* store, int flag_filter, NC_POST_PARAMS* params);
