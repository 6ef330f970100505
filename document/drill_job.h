// Drilling the job's point markers: collects the points of the point-marker entities of a
// list and hands them to the drilling generator.
#pragma once

#include "document/entity_store.h"
#include "machining/drill.h"

// entities: a list of ENTITY* (the selection, in store order). Entities of other kinds are
// passed over. Appends one entity list holding every hole and returns 1 when at least one
// hole was drilled; 0 with nothing appended otherwise (see gen_drill_points).
int gen_drill_toolpath(const DML_LIST* entities, const TP_DATA* tp, DML_LIST* lists);
