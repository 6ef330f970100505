// Entity kinds: the handlers of curves, point markers and tool paths as the store calls
// them.
#include "document/entity_kinds.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"

namespace {

struct Kinds {
  ENTITY_STORE store{};
  Kinds() {
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
    es_register_toolpaths(&store);
  }
  ~Kinds() { es_free(&store); }
  Kinds(const Kinds&) = delete;
  Kinds& operator=(const Kinds&) = delete;

  ENTITY* add(int kind, void* data) {
    ENTITY* e = ent_new(kind, data);
    e->flags = ENT_VISIBLE;
    es_add(&store, e);
    return e;
  }
  // The kind's pick along -z through (x, y).
  int pick(const ENTITY* e, double x, double y, double tol, double* dist) {
    const PT3 o{x, y, 10}, d{0, 0, -1};
    return es_class_of(&store, e->kind)->pick(e, &o, &d, tol, dist);
  }
};

TEST(EntityKinds, Picks) {
  Kinds k;
  const PT3 pts[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  ENTITY* poly = k.add(ENT_CURVE, cv3_new_polycurve_pts(pts, 3));
  const PT3 a{0, 20, 0}, b{4, 20, 0};
  ENTITY* line = k.add(ENT_CURVE, cv3_new_line(&a, &b));
  const PT3 p{3, 4, 0};
  ENTITY* marker = k.add(ENT_POINT, point_marker_new(&p, 0.5));

  struct Case {
    const char* name;
    const ENTITY* e;
    double x, y, tol;
    int hit;
    double dist;
  };
  const Case cases[] = {
      {"polycurve crossed in two segments: the later one's distance", poly, 5, 1, 6, 1, 5},
      {"polycurve, first segment only", poly, 5, 1, 2, 1, 1},
      {"polycurve missed", poly, 5, 5, 2, 0, 0},
      {"line", line, 2, 21, 1.5, 1, 1},
      {"line missed", line, 2, 22, 1.5, 0, 0},
      {"marker exactly at the tolerance", marker, 0, 0, 5, 1, 5},
      {"marker just beyond it", marker, 0, 0, 4.999, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double d = -1;
    EXPECT_EQ(k.pick(c.e, c.x, c.y, c.tol, &d), c.hit);
    if (c.hit) {
      EXPECT_NEAR(d, c.dist, 1e-12);
    }
  }
  EXPECT_EQ(es_class_of(&k.store, ENT_TOOLPATH)->pick, nullptr);  // tool paths are not picked
}

}  // namespace
