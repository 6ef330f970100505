// Golden NC programs of the operation tests: a job's lists written through a shipped post
// and compared with tests/data/nc/<name>.nc and its moves sidecar (nc_golden.h; arcs with their
// end, centre and turn). After a reviewed change, regenerate both with
//   MC_UPDATE_GOLDEN=1 ./test_machining --gtest_filter='*Golden*'
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "machining/nc_writer.h"
#include "tests/machining/nc_golden.h"
#include "tests/support/nc_job.h"

// The moves of every list of lists, one after the other.
inline std::string golden_moves(const DML_LIST* lists, int metric) {
  DML_LIST* all = dml_create();
  for (DML_NODE* l = dml_first(lists); l; l = dml_next(l))
    for (DML_NODE* n = dml_first(static_cast<const DML_LIST*>(dml_record(l))); n; n = dml_next(n))
      dml_append(all, dml_record(n));
  std::string moves = nc_golden::moves_of(all, metric);
  dml_free(all);
  return moves;
}

// Writes the lists (taken over) as one tool path through the shipped RS274 post of the
// units; returns the NC text, with the moves of the lists in moves.
inline std::string golden_write(DML_LIST* lists, const TP_DATA* tp, int metric, NcJob* setup,
                                const std::string& nc_file, std::string* moves) {
  *moves = golden_moves(lists, metric);
  TP_PATH* path = tp_path_new(tp_data_copy(tp), lists, -1);
  DML_LIST* paths = dml_create();
  dml_append(paths, path);
  NC_POST_PARAMS params = setup->params(metric, nc_file);
  params.arc_geometry = nc_golden::arc_geometry;
  EXPECT_EQ(post_write_nc(paths, &params), NC_DONE)
      << params.bad_entity << " " << tpe_name(params.bad_entity);
  EXPECT_EQ(params.result, 0);
  dml_free_with(paths, tp_path_free_v);
  std::string nc = nc_golden::read_file(nc_file);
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
  EXPECT_EQ(nc, nc_golden::read_file(name)) << "regenerate with MC_UPDATE_GOLDEN=1 after review";
  EXPECT_EQ(moves, nc_golden::read_file(name + ".moves"));
}
