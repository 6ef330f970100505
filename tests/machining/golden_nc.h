// Golden NC programs of the operation tests: a job's lists written through a shipped post
// and compared with tests/data/nc/<name>.nc, with a sidecar <name>.nc.moves holding the end
// points of the job's motions, taken from the tool path's entities (the form the
// interpreter check reads). After a reviewed change, regenerate both with
//   MC_UPDATE_GOLDEN=1 ./test_machining --gtest_filter='*Golden*'
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "geometry/cv3_ops.h"
#include "machining/nc_writer.h"

inline std::string golden_read(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// +1 when the arc turns counter-clockwise seen from the positive end of its plane's normal
// axis, -1 clockwise.
inline int golden_arc_turn(const TPE_ARC_DATA* a) {
  PT3 s, m;
  cv3_start_pt(a->curve, &s);
  cv3_eval(a->curve, 0.5, &m);
  const PT3 u = {s.x - a->centre.x, s.y - a->centre.y, s.z - a->centre.z};
  const PT3 v = {m.x - a->centre.x, m.y - a->centre.y, m.z - a->centre.z};
  PT3 n;
  pt3_cross(&u, &v, &n);
  const double w = std::fabs(n.x) > std::fabs(n.y) && std::fabs(n.x) > std::fabs(n.z) ? n.x
                   : std::fabs(n.y) > std::fabs(n.z)                                  ? n.y
                                                                                       : n.z;
  return w > 0 ? 1 : -1;
}

// The arc geometry of real 3D arc curves, as the document hands it to the writer.
inline int golden_arc_geometry(const CURVE3* curve, NC_ARC_GEOM* out) {
  return cv3_arc_normal(curve, &out->normal) && cv3_arc_sweep(curve, &out->sweep);
}

// The moves of every entity list of lists as the machine makes them: Z-only moves as
// "* * z", moves to where the tool already is left out (the writer writes nothing for them),
// arcs with their end, centre and turn.
inline std::string golden_moves(const DML_LIST* lists, int metric) {
  auto fmt = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return std::string(buf);
  };
  std::string out = metric ? "units mm\n" : "units inch\n";
  PT3 last{};
  bool known = false;
  for (DML_NODE* l = dml_first(lists); l; l = dml_next(l)) {
    for (DML_NODE* n = dml_first(static_cast<const DML_LIST*>(dml_record(l))); n; n = dml_next(n)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
      if (e->etype == TPE_ARC) {
        const auto* a = static_cast<const TPE_ARC_DATA*>(e->data);
        out += "arc " + fmt(a->end.x) + " " + fmt(a->end.y) + " " + fmt(a->end.z) + " " + fmt(a->centre.x) +
               " " + fmt(a->centre.y) + " " + fmt(a->centre.z) + " " + std::to_string(golden_arc_turn(a)) + "\n";
        last = a->end;
        known = true;
        continue;
      }
      PT3 p;
      if (e->etype == TPE_START || !tpe_position(e, &p)) continue;
      const bool z_only = e->etype == TPE_RETRACT || e->etype == TPE_RPLUNGE || e->etype == TPE_PLUNGE;
      const char* kind =
          e->etype == TPE_RAPID || e->etype == TPE_RETRACT || e->etype == TPE_RPLUNGE ? "rapid" : "feed";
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
  }
  return out;
}

// A job's setting for the NC header: one tool and the material.
struct GoldenSetup {
  TOOL_REC tool{};
  MATERIAL_REC mat{};
  StockDim stock{};
  GoldenSetup(double diameter, const char* tool_text) {
    tool.tool_number = 1;
    tool.offset_number = 1;
    tool.diameter = diameter;
    tool.teeth = 2;
    tool.tool_material = TOOL_CARBIDE;
    std::snprintf(tool.description, sizeof tool.description, "%s", tool_text);
    std::snprintf(mat.material_name, sizeof mat.material_name, "%s", "Aluminium");
  }
};

// Writes the lists (taken over) as one tool path through the shipped RS274 post of the
// units; returns the NC text, with the moves of the lists in moves.
inline std::string golden_write(DML_LIST* lists, const TP_DATA* tp, int metric, GoldenSetup* setup,
                                const std::string& nc_file, std::string* moves) {
  *moves = golden_moves(lists, metric);
  TP_PATH* path = tp_path_new(tp_data_copy(tp), lists, -1);
  DML_LIST* paths = dml_create();
  dml_append(paths, path);
  const std::string post =
      std::string(MC_SOURCE_DIR) + "/data/Posts/" + (metric ? "RS274_MM.PST" : "RS274_INCH.PST");
  NC_POST_PARAMS params{};
  params.nc_file = nc_file.c_str();
  params.post_file = post.c_str();
  params.tools = &setup->tool;
  params.tool_count = 1;
  params.material = &setup->mat;
  params.stock = &setup->stock;
  params.metric = metric;
  params.arc_geometry = golden_arc_geometry;
  EXPECT_EQ(post_write_nc(paths, &params), NC_DONE);
  EXPECT_EQ(params.result, 0);
  dml_free_with(paths, tp_path_free_v);
  std::string nc = golden_read(nc_file);
  std::remove(nc_file.c_str());
  return nc;
}

// Compares (or with MC_UPDATE_GOLDEN set, first rewrites) tests/data/nc/<file> and its moves.
inline void golden_compare(const char* file, const std::string& nc, const std::string& moves) {
  ASSERT_FALSE(nc.empty());
  const std::string name = std::string(MC_TEST_DATA) + "/nc/" + file;
  if (std::getenv("MC_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(name, std::ios::binary) << nc;
    std::ofstream(name + ".moves", std::ios::binary) << moves;
  }
  EXPECT_EQ(nc, golden_read(name)) << "regenerate with MC_UPDATE_GOLDEN=1 after review";
  EXPECT_EQ(moves, golden_read(name + ".moves"));
}
