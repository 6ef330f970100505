// Feeds arbitrary bytes to both post-processor readers, in memory and through a file's path
// (which must agree), expands every block read and writes a small job's program through the
// definition.
//
// Large-input mode (large_input.h): the recipe with the lines of every block repeated to
// about 16 KB a block, fed as above.
#include <cstddef>
#include <cstdint>
#include <string>

#include <cstdlib>
#include <cstring>

#include "large_input.h"
#include "machining/nc_writer.h"
#include "scratch_file.h"

namespace {

NC_ARC_GEOM g_arc{{0, 0, 1}, 3.141592653589793};

int arc_geometry(const CURVE3*, NC_ARC_GEOM* out) {
  *out = g_arc;
  return 1;
}

// Lines, an arc, plunges, retracts, a dwell and a port, built once and kept.
const DML_LIST* job() {
  static DML_LIST* paths = [] {
    TP_DATA tp;
    tp_data_init(&tp);
    tp.rapid_depth = 0.5;
    tp.final_depth = -0.1;
    tp.linear_rate = 10;
    tp.plunge_rate = 4;
    tp.speed = 1500;
    TP_CONTEXT ctx;
    tp_context_init(&tp, &ctx);
    DML_LIST* lists = tp_lists_new();
    DML_LIST* list = tp_list_new();
    tp_list_append(lists, list);
    PT2 s{1, 1};
    tp_begin_operation(list, &s, &ctx);
    tp_rapid_plunge(list, &ctx);
    PT2 a{2, 1};
    tp_add_linear(&a, list, &ctx);
    auto* d = static_cast<TPE_ARC_DATA*>(geo_malloc(sizeof(TPE_ARC_DATA)));
    *d = TPE_ARC_DATA{{2.5, 1, -0.1}, {3, 1, -0.1}, 0.5, 0, reinterpret_cast<CURVE3*>(&g_arc)};
    tp_list_append(list, tpe_new(TPE_ARC, d));
    tp_add_dwell(0.5, list, &ctx);
    tp_list_append(list, tpe_new_auxillary(0, 1, &ctx));
    tp_add_retract(list, &ctx);
    DML_LIST* l = dml_create();
    dml_append(l, tp_path_new(tp_data_copy(&tp), lists, 0xffff));
    return l;  // kept for the process: its arc curve is not a real curve to free
  }();
  return paths;
}

// The recipe with each block's lines (after a line holding '{', up to one starting with
// '}') repeated to about 16 KB; the words block (quoted words) as it is.
std::string grown(std::string_view recipe) {
  std::string out, block;
  bool in_block = false;
  for (size_t pos = 0; pos < recipe.size();) {
    size_t end = recipe.find('\n', pos);
    end = end == std::string_view::npos ? recipe.size() : end + 1;
    const std::string_view line = recipe.substr(pos, end - pos);
    pos = end;
    if (in_block && !line.empty() && line[0] == '}') {
      out += block.find('"') != std::string::npos ? block : fuzz_large::repeated(block, size_t{1} << 14, false);
      block.clear();
      in_block = false;
    }
    if (in_block) {
      block += line;
      continue;
    }
    out += line;
    in_block = line.find('{') != std::string_view::npos;
  }
  return out + block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string big;
  fuzz_large::grow_recipe(&data, &size, &big, [](const uint8_t* rest, size_t n) {
    return grown(std::string_view(reinterpret_cast<const char*>(rest), n));
  });
  const char* text = reinterpret_cast<const char*>(data);
  MACHINE_REC mach{};
  const int head = pst_read_machine_mem(text, size, &mach);

  POST_DEF def;
  post_def_init(&def);
  const int read = post_read_mem(text, size, &def);

  // The same file through its path.
  const std::string& path = fuzz_scratch::path();
  fuzz_scratch::write(path, data, size);
  MACHINE_REC mach2{};
  const size_t slash = path.rfind('/');
  if (pst_read_machine(path.substr(0, slash).c_str(), path.c_str() + slash + 1, &mach2) != head ||
      (head == 0 && std::memcmp(&mach, &mach2, sizeof mach) != 0))
    std::abort();
  POST_DEF def2;
  post_def_init(&def2);
  if (post_read_file(path.c_str(), &def2) != read || def2.decimals != def.decimals) std::abort();
  for (int b = 0; b < PB_COUNT; ++b)
    if (post_block_count(&def2, b) != post_block_count(&def, b)) std::abort();
  post_def_free(&def2);

  if (read == 1) {
    TOOL_REC tool{1, 1, 0.25, 2, TOOL_HSS, "tool"};
    StockDim stock{0, 0, 0, 1, 1, 1};
    POST_STATE st{};
    post_state_reset(&st, &def);
    st.tools = &tool;
    st.tool_count = 1;
    st.stock = &stock;
    st.used_tools = {{1, &tool}};
    st.pos = PT3{1, 2, 3};
    st.pos_known[0] = st.pos_known[1] = st.pos_known[2] = 1;
    st.f = 10;
    st.s = 1000;
    for (int b = 0; b < PB_COUNT; ++b) post_emit_block(&st, b);

    NC_POST_PARAMS p{};
    p.tools = &tool;
    p.tool_count = 1;
    p.stock = &stock;
    p.arc_geometry = arc_geometry;
    std::string out;
    post_write_nc_text(job(), &def, &p, &out);
  }
  post_def_free(&def);
  return 0;
}
