// Helpers shared by the DXF tests: test data, in-memory reading, entity counts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dxf/dxf_entity.h"
#include "dxf/dxf_file.h"
#include "dxf/dxf_record.h"

namespace dxft {

inline std::string data_path(const std::string& name) {
  return std::string(MC_TEST_DATA) + "/dxf/" + name;
}

// Binary mode keeps line ends and the bytes of binary drawings as stored. A file that cannot be
// opened gives an empty string, which corpus() reports as a failure.
inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// EXPECT rather than ASSERT, since a function returning a value cannot use ASSERT; the test goes
// on with the empty string.
inline std::string corpus(const std::string& name) {
  std::string s = read_bytes(data_path(name));
  EXPECT_FALSE(s.empty()) << name;
  return s;
}

// unique_ptr skips the deleter for null, so a failed open needs no check here. The result of
// dxf_close is dropped; write_to_string closes by hand because it needs it.
struct FileCloser {
  void operator()(DXF_FILE* f) const { dxf_close(f); }
};
using FilePtr = std::unique_ptr<DXF_FILE, FileCloser>;

struct EntityFree {
  void operator()(DXF_ENTITY* e) const { dxf_free_entity(e); }
};
using EntityPtr = std::unique_ptr<DXF_ENTITY, EntityFree>;

inline FilePtr open_mem(const std::string& bytes) {
  return FilePtr(dxf_open_memory(bytes.data(), bytes.size()));
}

// Every entity of the current section or block, owned.
inline std::vector<EntityPtr> read_all(DXF_FILE* f) {
  std::vector<EntityPtr> out;
  while (DXF_ENTITY* e = dxf_read_entity(f, nullptr)) out.emplace_back(e);
  return out;
}

// Keyed by entity name; a type that does not occur has no entry at all.
inline std::map<std::string, int> count_types(const std::vector<EntityPtr>& es) {
  std::map<std::string, int> m;
  for (const EntityPtr& e : es) ++m[dxf_entity_name(e->type)];
  return m;
}

inline int vertex_count(const DXF_ENTITY* e) { return dml_count(dxf_entity_sublist(e)); }

// Zero-based walk along the list: i = 2 takes two steps from the first node. Null when there is no
// sub-list or i is past its end; the record stays owned by e.
inline const DXF_ENTITY* sub(const DXF_ENTITY* e, int i) {
  DML_NODE* n = dxf_entity_sublist(e) ? dxf_entity_sublist(e)->first : nullptr;
  while (n && i-- > 0) n = n->next;
  return n ? static_cast<const DXF_ENTITY*>(n->record) : nullptr;
}

// Text written to a temporary file by fn(file), as bytes; empty when closing failed.
template <class Fn>
std::string write_to_string(int mode, Fn fn) {
  // The path carries the name of the running test, so this works only inside a test:
  // current_test_info() is null elsewhere.
  std::string path = ::testing::TempDir() + "dxf_out_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dxf";
  DXF_FILE* f = dxf_open(path.c_str(), DXF_MODE_WRITE | mode);
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  fn(f);
  // Close before reading back, so that buffered output has reached the file.
  if (!dxf_close(f)) return {};
  std::string s = read_bytes(path);
  std::remove(path.c_str());
  return s;
}

// Values of two records of one template are equal (reals within tol); why names the first
// difference. Handles (group 5) are compared only when with_handles.
inline bool values_equal(const void* a, const void* b, const DXF_TEMPLATE* t, double tol,
                         bool with_handles, std::string* why);

inline bool entities_equal(const DXF_ENTITY* a, const DXF_ENTITY* b, double tol,
                           bool with_handles, std::string* why) {
  // Types come first because b's values are read below through a's template.
  if (a->type != b->type) {
    *why = std::string("type ") + dxf_entity_name(a->type) + " vs " + dxf_entity_name(b->type);
    return false;
  }
  if (a->no_linetype != b->no_linetype || a->no_color != b->no_color) {
    *why = std::string(dxf_entity_name(a->type)) + ": no_linetype/no_color differ";
    return false;
  }
  if (!values_equal(dxf_entity_values(a), dxf_entity_values(b), dxf_entity_tmpl(a), tol,
                    with_handles, why)) {
    *why = std::string(dxf_entity_name(a->type)) + ": " + *why;
    return false;
  }
  // Equal counts keep sub() from returning null for just one side in the loop below.
  int n = vertex_count(a);
  if (n != vertex_count(b)) {
    *why = std::string(dxf_entity_name(a->type)) + ": sub-list sizes " + std::to_string(n) +
           " vs " + std::to_string(vertex_count(b));
    return false;
  }
  // Sub-entities are paired by position, so the same ones in another order count as different.
  for (int i = 0; i < n; ++i)
    if (!entities_equal(sub(a, i), sub(b, i), tol, with_handles, why)) return false;
  return true;
}

// Both records must be laid out by t, as slots are read at raw offsets. The walk stops at the
// first difference, and why is left alone when there is none.
inline bool values_equal(const void* a, const void* b, const DXF_TEMPLATE* t, double tol,
                         bool with_handles, std::string* why) {
  const DXF_LAYOUT* L = dxf_template_layout(t);
  auto pa = static_cast<const unsigned char*>(a);
  auto pb = static_cast<const unsigned char*>(b);
  for (const DXF_SLOT& s : L->slots) {
    const unsigned char* x = pa + s.offset;
    const unsigned char* y = pb + s.offset;
    std::string code = "group " + std::to_string(s.code);
    switch (s.kind) {
      case DXF_SLOT_STRING: {
        // This break leaves only the switch; the loop goes on with the next slot.
        if (s.code == 5 && !with_handles) break;
        auto sx = reinterpret_cast<const std::string*>(x);
        auto sy = reinterpret_cast<const std::string*>(y);
        if (*sx != *sy) {
          *why = code + " \"" + *sx + "\" vs \"" + *sy + "\"";
          return false;
        }
        break;
      }
      case DXF_SLOT_REAL: {
        double dx, dy;
        std::memcpy(&dx, x, 8);
        std::memcpy(&dy, y, 8);
        // Written as a negated <= so that a NaN on either side counts as a difference. The message
        // prints six decimals, so values differing by 1e-9 can look the same in it.
        if (!(std::fabs(dx - dy) <= tol)) {
          *why = code + " " + std::to_string(dx) + " vs " + std::to_string(dy);
          return false;
        }
        break;
      }
      case DXF_SLOT_INT: {
        int32_t ix, iy;
        std::memcpy(&ix, x, 4);
        std::memcpy(&iy, y, 4);
        if (ix != iy) {
          *why = code + " " + std::to_string(ix) + " vs " + std::to_string(iy);
          return false;
        }
        break;
      }
      case DXF_SLOT_ARRAY: {
        auto ax = reinterpret_cast<const DXF_ARRAY*>(x);
        auto ay = reinterpret_cast<const DXF_ARRAY*>(y);
        if (ax->count != ay->count) {
          *why = code + " array sizes differ";
          return false;
        }
        // Elements are 8 bytes wide when s.first is set, otherwise 4: element 2 starts at byte 16
        // or 8. They are compared byte for byte, so tol plays no part here.
        for (int i = 0; i < ax->count; ++i)
          if (std::memcmp(static_cast<const char*>(ax->data) + (s.first ? 8 : 4) * i,
                          static_cast<const char*>(ay->data) + (s.first ? 8 : 4) * i,
                          s.first ? 8 : 4) != 0) {
            *why = code + " array element " + std::to_string(i) + " differs";
            return false;
          }
        break;
      }
      default: break;
    }
  }
  return true;
}

}  // namespace dxft
