// The set-ups the operation and NC tests share: a job's TP_DATA from its numbers, and one
// tool with its material and stock written through a shipped RS274 post.
#pragma once

#include <cstdio>
#include <string>

#include "machining/nc_writer.h"
#include "machining/tp_data.h"

// The numbers of a job; the rest of the record stays as tp_data_init leaves it.
struct JobNumbers {
  int type = OP_POCKET;
  const char* name = nullptr;  // null: the initial name
  double tool_rad = 0;
  double xy_step = 0;
  double z_step = 0;
  double rapid = 0.07;
  double top = 0;  // initial depth
  double bottom = 0;  // final depth
  double feed = 0;
  double plunge = 0;
  double speed = 0;
  int flavor = 0;  // 0: the initial one
};

inline TP_DATA tp_job(const JobNumbers& j) {
  TP_DATA tp;
  tp_data_init(&tp);
  if (j.name) std::snprintf(tp.Name, sizeof tp.Name, "%s", j.name);
  tp.tp_type = j.type;
  if (j.flavor) tp.tp_flavor = j.flavor;
  tp.tool_id = 1;
  tp.tool_rad = j.tool_rad;
  tp.xy_stepsize = j.xy_step;
  tp.z_stepsize = j.z_step;
  tp.rapid_depth = j.rapid;
  tp.initial_depth = j.top;
  tp.final_depth = j.bottom;
  tp.linear_rate = j.feed;
  tp.plunge_rate = j.plunge;
  tp.speed = j.speed;
  return tp;
}

// Tool 1 (carbide, two teeth) with its material and stock, and the writer's parameters for
// a run through the shipped post of the units.
struct NcJob {
  TOOL_REC tool{};
  MATERIAL_REC mat{};
  StockDim stock{};
  std::string post;
  std::string nc_file;

  NcJob(double diameter, const char* tool_text, StockDim stock_box = {}) : stock(stock_box) {
    tool.tool_number = 1;
    tool.offset_number = 1;
    tool.diameter = diameter;
    tool.teeth = 2;
    tool.tool_material = TOOL_CARBIDE;
    std::snprintf(tool.description, sizeof tool.description, "%s", tool_text);
    std::snprintf(mat.material_name, sizeof mat.material_name, "%s", "Aluminium");
  }

  // Parameters writing file (kept here) through RS274_MM.PST or RS274_INCH.PST.
  NC_POST_PARAMS params(int metric, const std::string& file) {
    post = std::string(MC_SOURCE_DIR) + "/data/Posts/" +
           (metric ? "RS274_MM.PST" : "RS274_INCH.PST");
    nc_file = file;
    NC_POST_PARAMS p{};
    p.nc_file = nc_file.c_str();
    p.post_file = post.c_str();
    p.tools = &tool;
    p.tool_count = 1;
    p.material = &mat;
    p.stock = &stock;
    p.metric = metric;
    return p;
  }
};
