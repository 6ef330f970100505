// Drawings of the DXF corpus as loose curves: their closed curves exploded into elements,
// shuffled and partly reversed, chain and nest back into the drawn regions.
#include <gtest/gtest.h>

#include "dxf/dxf_curve.h"
#include "dxf_test_util.h"
#include "geometry/curve3.h"
#include "tests/geometry/loose_curves.h"

using namespace dxft;
using namespace loose_fx;

namespace {

// Every entity of the drawing as a 2D curve in the XY plane, exploded into elements.
DML_LIST* drawing_curves(const std::string& file) {
  DML_LIST* curves = dml_create();
  std::string bytes = corpus(file);
  FilePtr f = open_mem(bytes);
  EXPECT_TRUE(f);
  if (!f || !dxf_seek(f.get(), nullptr, DXF_SEEK_ENTITIES)) return curves;
  PT3 origin{0, 0, 0}, u{1, 0, 0}, v{0, 1, 0};
  for (EntityPtr& e : read_all(f.get())) {
    CURVE3* c3 = dxf_entity_to_curve(e.get());
    if (!c3) continue;
    CURVE2* c2 = cv3_to_cv2(c3, &origin, &u, &v);
    cv3_free(c3);
    if (c2) dml_append(curves, c2);
  }
  cv2_explode_list(curves);
  return curves;
}

}  // namespace

TEST(DxfRegions, PocketDrawingsNestThreeDeep) {
  // The outer with its three islands, and the pocket inside the ring as a region of its own.
  Expected ex{
      2, {9514.159265359, -449.097335529, -1578.53981634, -201.06192983, 392.274333882}, 1e-9};
  for (const char* file : {"pocket_r12.dxf", "pocket_r12_bin.dxf", "pocket_r2000.dxf"}) {
    SCOPED_TRACE(file);
    DML_LIST* curves = drawing_curves(file);
    ASSERT_GT(dml_count(curves), 10);
    shuffle_and_reverse(curves, 5);
    check_regions(curves, 1e-5, ex);
    dml_free(curves);
  }
}

TEST(DxfRegions, ChainsCloseAtTheirTolerances) {
  for (const char* file : {"chains_r12.dxf", "chains_r12_bin.dxf", "chains_r2000.dxf"}) {
    SCOPED_TRACE(file);
    // Inch tolerance: both triangles stay open; millimetre: the one with the 1e-4 gap closes.
    DML_LIST* curves = drawing_curves(file);
    ASSERT_EQ(dml_count(curves), 16);
    shuffle_and_reverse(curves, 11);
    check_regions(curves, 1e-5, {3, {900, 714.159265, 1.409141}, 1e-6, 6});
    dml_free(curves);
    curves = drawing_curves(file);
    shuffle_and_reverse(curves, 12);
    // Closing the 1e-4 gap moves the triangle's area by about the gap times a side.
    check_regions(curves, 0.000254, {4, {900, 714.159265, 1.409141, 375}, 1e-5, 3});
    dml_free(curves);
  }
  EXPECT_EQ(dxf_live_entities(), 0);
}
