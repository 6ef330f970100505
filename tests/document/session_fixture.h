// Helpers of the session tests: a store with the session's kinds, writing sections into
// memory and reading them back, and the NC program of a store through the shipped post.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "document/bstream.h"
#include "document/entity_kinds.h"
#include "document/entity_store.h"
#include "document/nc_output.h"

namespace sessfix {

// A store with the four kinds registered (the stock too, which a session never stores).
struct Store {
  ENTITY_STORE s{};
  Store() {
    EXPECT_EQ(es_init(&s), 1);
    es_register_curves(&s);
    es_register_stock(&s);
    es_register_toolpaths(&s);
    es_register_points(&s);
  }
  ~Store() { es_free(&s); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  ENTITY* add(int kind, void* data, int flags = ENT_VISIBLE, int colour = 0, int layer = 0) {
    ENTITY* e = ent_new(kind, data);
    e->flags = flags;
    e->color = colour;
    e->layer = layer;
    EXPECT_EQ(es_add(&s, e), 1);
    return e;
  }
};

// The bytes fn writes after the header (the stream's own failure is fn's result).
template <typename Fn>
std::string write_body(Fn fn, int* result = nullptr) {
  std::string out;
  BSTREAM s{};
  EXPECT_EQ(bstream_open_write_mem(&s, &out), 1);
  const size_t header = static_cast<size_t>(s.cursor - s.buffer);
  const int r = fn(&s);
  if (result) *result = r;
  else EXPECT_EQ(r, 1) << s.message;
  bstream_close_write(&s);
  return out.size() >= header ? out.substr(header) : std::string();
}

// A read stream over the header followed by body.
struct Reader {
  std::string bytes;
  BSTREAM s{};
  explicit Reader(const std::string& body) {
    BSTREAM w{};
    bstream_open_write_mem(&w, &bytes);
    bstream_close_write(&w);
    bytes += body;
    EXPECT_EQ(bstream_open_read_mem(&s, bytes.data(), bytes.size()), 1);
  }
  ~Reader() { bstream_close_read(&s); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The NC program of every tool path of the store through the shipped inch post.
inline std::string nc_of(ENTITY_STORE* store, const std::string& name) {
  TOOL_REC tools[2]{};
  for (int i = 0; i < 2; ++i) {
    tools[i].tool_number = static_cast<short>(i + 1);
    tools[i].offset_number = static_cast<short>(i + 1);
    tools[i].diameter = 0.25 * (i + 1);
    std::snprintf(tools[i].description, sizeof tools[i].description, "end mill %d", i + 1);
  }
  MATERIAL_REC mat{};
  std::snprintf(mat.material_name, sizeof mat.material_name, "Aluminium");
  StockDim stock{0, 0, 0, 20, 20, 2};
  const std::string out = ::testing::TempDir() + name + ".nc";
  const std::string post = std::string(MC_SOURCE_DIR) + "/data/Posts/RS274_INCH.PST";
  NC_POST_PARAMS params{};
  params.nc_file = out.c_str();
  params.post_file = post.c_str();
  params.tools = tools;
  params.tool_count = 2;
  params.material = &mat;
  params.stock = &stock;
  EXPECT_EQ(nc_write_store(store, ES_ANY, &params), NC_DONE);
  std::string nc = slurp(out);
  std::remove(out.c_str());
  return nc;
}

}  // namespace sessfix
