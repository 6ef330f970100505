// Golden NC programs of the machining tests.
#include "tests/support/nc_golden.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "geometry/cv3_ops.h"
#include "machining/tp_entity.h"

namespace {

// Turns entity lists into text, one line a move, and compares text with a stored file.
// nc_golden_moves carries the last position across the lists to drop moves that go nowhere.
// nc_golden_check works on whole files through nc_golden_read and, on request, stores the text
// first.
std::string fmt(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

}  // namespace

std::string nc_golden_moves(const DML_LIST* lists, int metric) {
  std::string out = metric ? "units mm\n" : "units inch\n";
  PT3 last{};
  bool known = false;
  for (DML_NODE* ln = dml_first(lists); ln; ln = dml_next(ln)) {
    const auto* list = static_cast<const DML_LIST*>(dml_record(ln));
    for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
      if (e->etype == TPE_ARC) {
        const auto* a = static_cast<const TPE_ARC_DATA*>(e->data);
        PT3 normal{0, 0, 1};
        cv3_arc_normal(a->curve, &normal);
        // Arcs skip the test against last, so a full circle ending where it began is still
        // written.
        out += "arc " + fmt(a->end.x) + " " + fmt(a->end.y) + " " + fmt(a->end.z) + " " +
               fmt(a->centre.x) + " " + fmt(a->centre.y) + " " + fmt(a->centre.z) + " " +
               (normal.z > 0 ? "1" : "-1") + "\n";
        last = a->end;
        known = true;
        continue;
      }
      PT3 p;
      if (e->etype == TPE_START || !tpe_position(e, &p)) continue;
      const bool z_only =
          e->etype == TPE_RETRACT || e->etype == TPE_RPLUNGE || e->etype == TPE_PLUNGE;
      const char* kind =
          e->etype == TPE_RAPID || e->etype == TPE_RETRACT || e->etype == TPE_RPLUNGE ? "rapid"
                                                                                       : "feed";
      // Compares exact doubles, not the printed digits. With last at (1, 2, 5), a plunge to -1
      // writes "feed * * -1.000000", and a linear move to (1, 2, -1) after it is dropped.
      if (known && p.z == last.z && (z_only || (p.x == last.x && p.y == last.y))) continue;
      if (z_only) {
        out += std::string(kind) + " * * " + fmt(p.z) + "\n";
        // Leaves known alone: until a move gives X and Y, nothing is dropped.
        last.z = p.z;
      } else {
        out += std::string(kind) + " " + fmt(p.x) + " " + fmt(p.y) + " " + fmt(p.z) + "\n";
        last = p;
        known = true;
      }
    }
  }
  return out;
}

int nc_golden_arc_geometry(const CURVE3* curve, NC_ARC_GEOM* out) {
  return cv3_arc_normal(curve, &out->normal) && cv3_arc_sweep(curve, &out->sweep);
}

std::string nc_golden_read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

int nc_golden_check(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the read below sees the complete
  // text.
  if (std::getenv("MC_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  return nc_golden_read(path) == text;
}
