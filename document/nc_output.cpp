// NC output of the job: the store's tool paths handed to the NC writer.
#include "document/nc_output.h"


#include "geometry/cv3_ops.h"

// Copies pointers to the tool paths' data into a temporary list and runs post_write_nc over it.
// The -1 of a failed collection stops nc_write_store before the writer starts. nc_arc_geometry
// serves as the arc callback when the caller set none.
int nc_collect_toolpaths(ENTITY_STORE* store, int flag_filter, DML_LIST* list) {
  if (!list) return -1;
  int n = 0;
  for (ENTITY* e = es_next(store, 0, ES_CLASS_TOOLPATHS, flag_filter); e;
       e = es_next(store, 1, ES_CLASS_TOOLPATHS, flag_filter)) {
    if (!e->data) continue;
    if (!dml_append(list, e->data)) return -1;
    n++;
  }
  return n;
}

int nc_arc_geometry(const CURVE3* curve, NC_ARC_GEOM* out) {
  if (!curve || !out) return 0;
  PT3 n;
  double sweep = 0;
  if (!cv3_arc_normal(curve, &n) || !cv3_arc_sweep(curve, &sweep)) return 0;
  out->normal = n;
  out->sweep = sweep;
  return 1;
}

int nc_write_store(ENTITY_STORE* store, int flag_filter, NC_POST_PARAMS* params) {
  if (!params) return NC_FILE_UNWRITABLE;
  // Set ahead of the first allocation, so both early returns below leave a reason in params
  // although post_write_nc never ran.
  params->result = -1;
  params->file_error = "out of memory";
  DML_LIST* paths = dml_create();
  if (!paths) return NC_FILE_UNWRITABLE;
  if (nc_collect_toolpaths(store, flag_filter, paths) < 0) {
    dml_free(paths);
    return NC_FILE_UNWRITABLE;
  }
  if (!params->arc_geometry) params->arc_geometry = nc_arc_geometry;
  int r = post_write_nc(paths, params);
  dml_free(paths);
  return r;
}
