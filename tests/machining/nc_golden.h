// Helpers of the golden NC tests: file contents and the moves a program makes, taken
// from a tool path's entities, for the interpreter check.
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "geometry/cv3_ops.h"
#include "machining/nc_writer.h"
#include "machining/tp_entity.h"

namespace nc_golden {

inline std::string read_file(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::string fmt(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// The moves of an entity list as the machine makes them: Z-only moves as "* * z", moves
// to where the tool already is left out (the writer writes nothing for them).
inline std::string moves_of(const DML_LIST* list, int metric) {
  std::string out = metric ? "units mm\n" : "units inch\n";
  PT3 last{};
  bool known = false;
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    PT3 p;
    if (e->etype == TPE_START || !tpe_position(e, &p)) continue;
    if (e->etype == TPE_ARC) {
      // end, centre and turn (+1 counter-clockwise seen from the positive end of the
      // normal's axis of the arc's plane: XY, XZ or YZ)
      const auto* a = static_cast<const TPE_ARC_DATA*>(e->data);
      PT3 n{0, 0, 0};
      cv3_arc_normal(a->curve, &n);
      const double w = std::fabs(n.x) > std::fabs(n.y) && std::fabs(n.x) > std::fabs(n.z) ? n.x
                       : std::fabs(n.y) > std::fabs(n.z)                                  ? n.y
                                                                                           : n.z;
      // An arc the writer finds too small for the interpreter is its chord.
      const double radius = std::hypot(std::hypot(a->end.x - a->centre.x, a->end.y - a->centre.y),
                                       a->end.z - a->centre.z);
      if (radius < (metric ? 0.0025 : 0.0001)) {
        out += "feed " + fmt(a->end.x) + " " + fmt(a->end.y) + " " + fmt(a->end.z) + "\n";
        last = a->end;
        known = true;
        continue;
      }
      out += "arc " + fmt(a->end.x) + " " + fmt(a->end.y) + " " + fmt(a->end.z) + " " +
             fmt(a->centre.x) + " " + fmt(a->centre.y) + " " + fmt(a->centre.z) +
             (w > 0 ? " 1\n" : " -1\n");
      last = a->end;
      known = true;
      continue;
    }
    const bool z_only =
        e->etype == TPE_RETRACT || e->etype == TPE_RPLUNGE || e->etype == TPE_PLUNGE;
    const char* kind = e->etype == TPE_RAPID || e->etype == TPE_RETRACT || e->etype == TPE_RPLUNGE
                           ? "rapid"
                           : "feed";
    if (known && p.z == last.z && (z_only || (p.x == last.x && p.y == last.y))) continue;
    if (z_only) {
      out += std::string(kind) + " * * " + fmt(p.z) + "\n";
      last.z = p.z;
    } else {
      out += std::string(kind) + " " + fmt(p.x) + " " + fmt(p.y) + " " + fmt(p.z) + "\n";
      last = p;
      known = true;
    }
  }
  return out;
}

// The arc geometry of real 3D arc curves, as the document hands it to the writer.
inline int arc_geometry(const CURVE3* curve, NC_ARC_GEOM* out) {
  return cv3_arc_normal(curve, &out->normal) && cv3_arc_sweep(curve, &out->sweep);
}

}  // namespace nc_golden
