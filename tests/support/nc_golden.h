// Golden NC programs of the machining tests: the moves sidecar of a tool path (the form
// tools/rs274_check.py reads), the arc geometry of real arc curves, and the comparison
// with the files under tests/data/nc (rewritten instead when MC_UPDATE_GOLDEN is set).
#pragma once

#include <string>

#include "geometry/dml.h"
#include "machining/nc_writer.h"

// The moves of a list of entity lists as the machine makes them: Z-only moves as "* * z",
// arcs as "arc X Y Z CX CY CZ ROT", moves to where the tool already is left out.
std::string nc_golden_moves(const DML_LIST* lists, int metric);
// The arc geometry of 3D arc curves, as the document hands it to the writer.
int nc_golden_arc_geometry(const CURVE3* curve, NC_ARC_GEOM* out);
std::string nc_golden_read(const std::string& path);
// With MC_UPDATE_GOLDEN set: writes text to path. 1 when text equals the file's content.
int nc_golden_check(const std::string& path, const std::string& text);
