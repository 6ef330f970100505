// Entity kinds: the handlers of curves, point markers and tool paths as the store calls
// them.
#include "document/entity_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/polyline3.h"
#include "document/entity_ops.h"
#include "document/job_records.h"
#include "machining/tp_entity.h"
#include "tests/document/fake_view.h"
#include "tests/document/path_fixture.h"
#include "tests/document/recording_surface.h"

namespace {

// Drives the handlers of curves, point markers, tool paths and stock through a real store. Kinds
// registers the four kinds, takes over the data passed to add, and sends a pick straight to a
// kind's handler. The drawing tests give es_draw_entity a recording surface and read back strokes,
// pens and polls; the window tests install a fake view that maps pixels by a fixed scale. The
// store owns the entities and destroys them when Kinds goes out of scope.
struct Kinds {
  ENTITY_STORE store{};
  Kinds() {
    // es_init comes first because an uninitialised store refuses registrations, and the kinds come
    // before the first add so that es_class_of has a table to return.
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
    es_register_toolpaths(&store);
    es_register_stock(&store);
  }
  ~Kinds() { es_free(&store); }
  // The destructor frees the store, so a copy would free the same entities a second time.
  Kinds(const Kinds&) = delete;
  Kinds& operator=(const Kinds&) = delete;

  // ent_new marks a new entity for redraw; the plain assignment replaces that with ENT_VISIBLE
  // alone, so a test knows the exact flags it starts from.
  ENTITY* add(int kind, void* data) {
    ENTITY* e = ent_new(kind, data);
    e->flags = ENT_VISIBLE;
    es_add(&store, e);
    return e;
  }
  // The kind's pick along -z through (x, y).
  int pick(const ENTITY* e, double x, double y, double tol, double* dist) {
    // The direction has unit length. With a vertical ray the distance is the one in the plane:
    // from (0, 0) to a marker at (3, 4) it is 5.
    const PT3 o{x, y, 10}, d{0, 0, -1};
    return es_class_of(&store, e->kind)->pick(e, &o, &d, tol, dist);
  }
};

TEST(EntityKinds, Picks) {
  Kinds k;
  const PT3 pts[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  // The segments run along y = 0 and x = 10. A ray through (5, 1) is 1 from the first and 5 from
  // the second, so tolerance 6 catches both and tolerance 2 just the first.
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

// --- drawing -----------------------------------------------------------------------------------

namespace {

using recsurf::Stroke;
using recsurf::Surface;

TEST(EntityKinds, CurvesAndMarkersDraw) {
  Kinds k;
  const PT3 a{0, 0, 0}, b{4, 0, 0}, p{1, 2, 0};
  ENTITY* line = k.add(ENT_CURVE, cv3_new_line(&a, &b));
  line->color = 12;
  ENTITY* marker = k.add(ENT_POINT, point_marker_new(&p, 0.5));
  marker->color = 4;
  marker->flags |= ENT_SELECTED;

  struct Case {
    const char* name;
    int flags;  // of the line
    int colour, dotted;
  };
  const Case cases[] = {
      {"visible", ENT_VISIBLE, 12, 0},
      {"selected: dotted", ENT_VISIBLE | ENT_SELECTED, 12, 1},
      {"hidden: erased in the background colour", ENT_VISIBLE | ENT_HIDDEN, 15, 0},
      {"not visible: erased", 0, 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s;
    s.colour = 3;
    line->flags = c.flags;
    EXPECT_EQ(es_draw_entity(&k.store, line, &s), 1);
    ASSERT_EQ(s.strokes.size(), 1u);
    EXPECT_EQ(s.strokes[0].kind, Stroke::CURVE);
    EXPECT_EQ(s.strokes[0].colour, c.colour);
    EXPECT_EQ(s.strokes[0].dotted, c.dotted);
    EXPECT_EQ(s.colour, 3);  // restored
    EXPECT_EQ(s.dotted, 0);
  }

  Surface s;
  // Starting with a dotted pen means the marker has to switch to solid itself for its strokes to
  // be recorded that way.
  s.dotted = 1;
  EXPECT_EQ(es_draw_entity(&k.store, marker, &s), 1);
  ASSERT_EQ(s.strokes.size(), 2u);  // a cross, with the solid pen although selected
  for (const Stroke& st : s.strokes) {
    EXPECT_EQ(st.kind, Stroke::LINE);
    EXPECT_EQ(st.colour, 4);
    EXPECT_EQ(st.dotted, 0);
  }
  // The cross reaches 0.6 to either side of the centre (1, 2) for a marker of size 0.5: the first
  // stroke spans x from 0.4 to 1.6, the second y from 1.4 to 2.6.
  EXPECT_NEAR(s.strokes[0].a.x, 1 - 0.6, 1e-12);
  EXPECT_NEAR(s.strokes[0].b.x, 1 + 0.6, 1e-12);
  EXPECT_NEAR(s.strokes[1].a.y, 2 - 0.6, 1e-12);
  EXPECT_NEAR(s.strokes[1].b.y, 2 + 0.6, 1e-12);
}

// A path: TPE_START at (1, 1, 1), then `n` motions cycling rapid, plunge, linear, retract.
TP_PATH* path_of(int n, int op_type, int mask = ~0) {
  const int codes[] = {TPE_RAPID, TPE_PLUNGE, TPE_LINEAR, TPE_RETRACT};
  std::vector<pathfix::Motion> motions;
  // Motion i runs from x = i + 1 to x = i + 2. It ends at z = -1 for a plunge or a linear move and
  // at z = 1 for a rapid or a retract, so the first plunge ends at (3, 1, -1).
  for (int i = 0; i < n; ++i)
    motions.emplace_back(codes[i % 4], PT3{i + 2.0, 1, (i % 4 == 1 || i % 4 == 2) ? -1.0 : 1.0});
  return pathfix::path(op_type, PT3{1, 1, 1}, motions, mask);
}

TEST(EntityKinds, ToolPathsDrawWithPollsAndPens) {
  struct Case {
    const char* name;
    int entities;      // after TPE_START
    int pending_from;  // poll from which input waits
    // result is 1 for a path drawn to its end and 0 for one broken off. curves is one less than
    // the entities walked, since TPE_START draws nothing: 10 entities before the first poll give 9
    // curves.
    int result, polls, curves;
  };
  // The start counts as the first entity: polls before entity 11, 22, ...
  const Case cases[] = {
      {"10 entities: no poll", 9, 0, 1, 0, 9},
      {"11: one poll, before the last", 10, -1, 1, 1, 10},
      {"21: still one", 20, -1, 1, 1, 20},
      {"25: polls before the 11th and the 22nd", 24, -1, 1, 2, 24},
      {"input waiting at the first poll ends it after 10", 24, 0, 0, 1, 9},
      {"input waiting at the second ends it after 21", 24, 1, 0, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kinds k;
    ENTITY* e = k.add(ENT_TOOLPATH, path_of(c.entities, OP_POCKET));
    e->color = 2;
    Surface s;
    s.pending_from = c.pending_from;
    EXPECT_EQ(es_draw_entity(&k.store, e, &s), c.result);
    EXPECT_EQ(s.polls, c.polls);
    EXPECT_EQ(s.count(Stroke::CURVE), c.curves);
    EXPECT_EQ(s.dotted, 0);
    EXPECT_EQ(s.colour, 0);
  }

  // Pens: rapids dotted, the rest solid; the first motion starts at TPE_START's point.
  Kinds k;
  ENTITY* e = k.add(ENT_TOOLPATH, path_of(4, OP_POCKET));
  Surface s;
  // Input is waiting from the first poll on, but TPE_START and four motions make five entities,
  // short of the 11 that bring a poll, so the drawing still completes.
  s.pending_from = 0;
  ASSERT_EQ(es_draw_entity(&k.store, e, &s), 1);
  ASSERT_EQ(s.strokes.size(), 4u);
  EXPECT_EQ(s.strokes[0].dotted, 1);
  EXPECT_EQ(s.strokes[1].dotted, 0);
  EXPECT_EQ(s.strokes[2].dotted, 0);
  EXPECT_EQ(s.strokes[3].dotted, 0);
  EXPECT_EQ(s.strokes[0].a.x, 1);
  EXPECT_EQ(s.strokes[0].b.x, 2);
  EXPECT_EQ(s.strokes[1].a.x, 2);
}

TEST(EntityKinds, ToolPathMotionTypesAndDrillMarks) {
  Kinds k;
  // Rapids hidden: not drawn, but the position still moves past them.
  ENTITY* e = k.add(ENT_TOOLPATH, path_of(4, OP_POCKET, ~(1 << TPE_RAPID)));
  Surface s;
  ASSERT_EQ(es_draw_entity(&k.store, e, &s), 1);
  ASSERT_EQ(s.count(Stroke::CURVE), 3);
  EXPECT_EQ(s.strokes[0].a.x, 2);

  // Drill: a cross at (x, y, 0) after every plunge.
  ENTITY* d = k.add(ENT_TOOLPATH, path_of(8, OP_DRILL));
  d->color = 5;
  Surface t;
  ASSERT_EQ(es_draw_entity(&k.store, d, &t), 1);
  EXPECT_EQ(t.count(Stroke::CURVE), 8);
  // Eight motions hold two plunges, at i = 1 and i = 5, and a cross has two strokes, which makes 4
  // lines. They lie at z = 0 although the plunges end at z = -1.
  ASSERT_EQ(t.count(Stroke::LINE), 4);
  for (const Stroke& st : t.strokes)
    if (st.kind == Stroke::LINE) {
      EXPECT_EQ(st.a.z, 0);
      EXPECT_EQ(st.colour, 5);
    }

  // Not visible: everything in the background colour.
  d->flags = 0;
  Surface u;
  es_draw_entity(&k.store, d, &u);
  for (const Stroke& st : u.strokes) EXPECT_EQ(st.colour, 15);
}

}  // namespace

namespace {

TEST(EntityKinds, Stock) {
  Kinds k;
  // A corner on the top face, then the sizes, with the depth going down: x runs from 1 to 11, y
  // from 2 to 22 and z from 3 down to -1.
  const StockDim dim{1, 2, 3, 10, 20, 4};
  MATERIAL_REC mat{};
  ENTITY* e = k.add(ENT_STOCK, stock_data_new(&mat, &dim));
  e->color = 6;

  double d = -1;
  EXPECT_EQ(k.pick(e, 11, 12, 0.5, &d), 1);  // near the far corner of the outline
  // x = 11 is the outline's edge at 1 + 10, so the ray meets it. The next pick, at (6, 12), is 5
  // from the nearest edge.
  EXPECT_NEAR(d, 0, 1e-12);
  EXPECT_EQ(k.pick(e, 6, 12, 0.5, &d), 0);   // inside the top face: not on the outline

  es_update_extents(&k.store, ES_CLASS_STOCK);
  const BOX3& b = *k.store.extents;
  EXPECT_EQ(b.xmin, 1);
  EXPECT_EQ(b.ymax, 22);
  EXPECT_EQ(b.zmin, -1);
  EXPECT_EQ(b.zmax, 3);

  for (int selected = 0; selected < 2; ++selected) {
    SCOPED_TRACE(selected);
    e->flags = ENT_VISIBLE | (selected ? ENT_SELECTED : 0);
    Surface s;
    ASSERT_EQ(es_draw_entity(&k.store, e, &s), 1);
    // The box gives 12 edges as lines and the outline gives one curve. Selection dots the outline
    // alone; the edges stay solid.
    ASSERT_EQ(s.count(Stroke::LINE), 12);
    ASSERT_EQ(s.count(Stroke::CURVE), 1);
    int verticals = 0;
    for (const Stroke& st : s.strokes) {
      EXPECT_EQ(st.colour, 6);
      if (st.kind == Stroke::LINE) {
        EXPECT_EQ(st.dotted, 0);
        verticals += st.a.z != st.b.z;
      } else {
        EXPECT_EQ(st.dotted, selected);
      }
    }
    EXPECT_EQ(verticals, 4);
    EXPECT_EQ(s.dotted, 0);
  }
  // The bulk operations see its outline; the session never stores it.
  DML_LIST* curves = dml_create();
  e->flags = ENT_VISIBLE | ENT_SELECTED;
  EXPECT_EQ(es_collect_selected_curves(&k.store, curves, nullptr), 1);
  EXPECT_EQ(dml_first_record(curves), static_cast<STOCK_DATA*>(e->data)->outline);
  dml_free(curves);
  EXPECT_EQ(es_write_entity_data(&k.store, nullptr, e), 0);
}

}  // namespace

namespace {

// --- window selection ---------------------------------------------------------------------------

// Pixels map to window coordinates / 100 and to world (px, -py) / 100.
TEST(EntityKinds, PointMarkersInAWindow) {
  Kinds k;
  es_set_view_ops(&k.store, &fakeview::kOps);
  const fakeview::FakeView fv{0.01};
  // The window from (10, 10) to (30, 40) covers x from 0.1 to 0.3 and y from -0.1 to -0.4.
  // on_bound sits exactly on its corner and counts as inside, whatever its height; outside is 0.01
  // too far in x.
  const PT3 inside{0.2, -0.3, 0}, on_bound{0.3, -0.4, 5}, outside{0.31, -0.2, 0};
  ENTITY* a = k.add(ENT_POINT, point_marker_new(&inside, 0.5));
  ENTITY* b = k.add(ENT_POINT, point_marker_new(&on_bound, 0.5));
  ENTITY* c = k.add(ENT_POINT, point_marker_new(&outside, 0.5));
  for (int mode : {ES_WINDOW_CROSSING, ES_WINDOW_INSIDE}) {
    SCOPED_TRACE(mode);
    es_deselect_all(&k.store, ES_ANY);
    // Two markers are selected, yet the result is 1: it says whether something was hit, not how
    // many.
    EXPECT_EQ(es_window_select(&k.store, fakeview::as_view(&fv), 10, 10, 30, 40, ES_CLASS_POINTS,
                               mode),
              1);
    EXPECT_TRUE(a->flags & ENT_SELECTED);
    EXPECT_TRUE(b->flags & ENT_SELECTED);
    EXPECT_FALSE(c->flags & ENT_SELECTED);
  }
}

}  // namespace

namespace {

// Pixel (px, py) is world (px, -py) / 10000 and window (px, py) / 100; one pixel is the
// chord tolerance, so the unit half circle gives some 110 points in three batches.
TEST(EntityKinds, CurvesInAWindow) {
  Kinds k;
  es_set_view_ops(&k.store, &fakeview::kOps);
  const fakeview::FakeView fv{1e-4, 1};
  auto arc = [&](double from) {
    const PT3 a{from, 0, 0}, m{0, 1, 0}, b{-from, 0, 0};
    return k.add(ENT_CURVE, cv3_new_arc_3pt(&a, &m, &b));
  };
  ENTITY* ccw = arc(1);    // starts at (1, 0): its part right of x = 0.5 comes first
  ENTITY* cw = arc(-1);    // the same part comes last
  const PT3 a{0.6, 0.1, 0}, b{0.9, 0.2, 0};
  ENTITY* small = k.add(ENT_CURVE, cv3_new_line(&a, &b));
  const PT3 far0{100, 100, 0}, far1{200, 100, 0};
  ENTITY* far = k.add(ENT_CURVE, cv3_new_line(&far0, &far1));  // beyond the clip region
  int batches = 0;
  const PT3 origin{0, 0, 0};
  cv3_polyline(static_cast<const CURVE3*>(ccw->data), nullptr, nullptr, 1e-4, &origin, 4,
               [](const PT3*, int, void* n) { return ++*static_cast<int*>(n); }, &batches);
  // Guards the premise of the test: if the half circle came in a single batch, a handler that
  // forgets what earlier batches showed would pass as well.
  ASSERT_GE(batches, 3);

  struct Case {
    const char* name;
    // Corners in pixels. The first window, 5000, -11000 to 11000, 1000, is x from 0.5 to 1.1 and y
    // from 1.1 down to -0.1 in the world; it holds the short line but cuts both arcs at x = 0.5.
    int px0, py0, px1, py1, mode;
    int ccw, cw, small, far;
  };
  const Case cases[] = {
      {"crossing: the right end of both arcs", 5000, -11000, 11000, 1000, ES_WINDOW_CROSSING, 1,
       1, 1, 0},
      {"window: only the line wholly inside", 5000, -11000, 11000, 1000, ES_WINDOW_INSIDE, 0, 0,
       1, 0},
      {"window around everything but the far line's part", -11000, -11000, 11000, 1000,
       ES_WINDOW_INSIDE, 1, 1, 1, 0},
      {"window around everything, the far line too: it gives no points", -20000000, -20000000,
       20000000, 1000, ES_WINDOW_INSIDE, 1, 1, 1, 0},
      {"crossing beside everything", 20000, 0, 30000, 100, ES_WINDOW_CROSSING, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    es_deselect_all(&k.store, ES_ANY);
    es_window_select(&k.store, fakeview::as_view(&fv), c.px0, c.py0, c.px1, c.py1,
                     ES_CLASS_CURVES, c.mode);
    EXPECT_EQ((ccw->flags & ENT_SELECTED) != 0, c.ccw != 0);
    EXPECT_EQ((cw->flags & ENT_SELECTED) != 0, c.cw != 0);
    EXPECT_EQ((small->flags & ENT_SELECTED) != 0, c.small != 0);
    EXPECT_EQ((far->flags & ENT_SELECTED) != 0, c.far != 0);
  }
}

}  // namespace
