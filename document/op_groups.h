// Geometry groups handed to the operation generators: the group record turned into the
// generators' plain OP_GROUP, the generators of the group operations over groups, and the
// Swept Surface section placed upright for display.
#pragma once

#include "document/chain.h"
#include "machining/op_group.h"
#include "machining/tp_entity.h"

// The group's planar profile with its side point, plane, start, end and the side vector at
// the start (with the group's normal). 1, or 0 (out cleared) for an invalid group or one
// without a planar profile. The caller releases out with op_group_release.
int op_group_from_edge(const EDGE* group, OP_GROUP* out);

// Transforms the curves of the section group in place so that the section stands upright
// at the start of the path group (gen_swept_section_xform); its entities are marked for
// redraw. 1, or 0 (nothing moved) when either group gives no placement.
int gen_swept_place_section(const EDGE* path, EDGE* section);

// The group operations over the document's groups: each group made into an OP_GROUP for
// the call and released after it. 0 with nothing appended when a group gives none.
int gen_contour_toolpath(const EDGE* group, const TP_DATA* tp, DML_LIST* lists);
int gen_surfrev_toolpath(const EDGE* chain, const TP_DATA* tp, DML_LIST* lists);
int gen_ruled_toolpath(const EDGE* primary, const EDGE* secondary, const TP_DATA* tp,
                       DML_LIST* lists);
int gen_swept_toolpath(const EDGE* primary, const EDGE* secondary, const TP_DATA* tp,
                       DML_LIST* lists);
