// Feeds arbitrary bytes to both post-processor readers and expands every block read.
#include <cstddef>
#include <cstdint>

#include "machining/post.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  MACHINE_REC mach{};
  pst_read_machine_mem(text, size, &mach);

  POST_DEF def;
  post_def_init(&def);
  if (post_read_mem(text, size, &def) == 1) {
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
  }
  post_def_free(&def);
  return 0;
}
