// Bulk entity operations over the store and over lists, plane flags and duplicate tests.
#include "document/entity_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "document/entity_kinds.h"
#include "document/entity_store.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "machining/tp_data.h"
#include "machining/tp_entity.h"

namespace {

// Checks the bulk operations on entities, both those that walk a store by class, flags or layer
// and those that take a list. line, arc and poly make the curves; Store puts them in a live store,
// which then owns them, while curves kept out of it are freed by the test itself. LayerJob adds a
// fixed set of entities with the redraw flag cleared, so the flags compared afterwards show what
// an operation changed. The plane and duplicate tests call the curve functions directly, then
// their list or store forms.
CURVE3* line(double x0, double y0, double z0, double x1, double y1, double z1) {
  PT3 a{x0, y0, z0}, b{x1, y1, z1};
  return cv3_new_line(&a, &b);
}

// The bulge vector stands square to the chord, for a positive bulge on its right going from a to
// b: for (0, 0) to (2, 0) and 0.5 it is (0, -0.5, 0). The ends must differ, as the chord length
// divides.
CURVE3* arc(double x0, double y0, double x1, double y1, double bulge) {
  PT3 a{x0, y0, 0}, b{x1, y1, 0};
  const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
  PT3 w{bulge * dy / len, -bulge * dx / len, 0};
  return cv3_new_arc_bulge(&a, &b, &w);
}

CURVE3* poly(const std::vector<PT3>& pts) {
  return cv3_new_polycurve_pts(pts.data(), static_cast<int>(pts.size()));
}

struct Store {
  ENTITY_STORE s{};
  Store() {
    es_init(&s);
    es_register_curves(&s);
    es_register_points(&s);
    es_register_toolpaths(&s);
  }
  ~Store() { es_free(&s); }

  // The flags are assigned over the redraw mark that ent_new sets, so the entity starts with what
  // the caller passes.
  ENTITY* add(int kind, void* data, int layer, int flags = ENT_VISIBLE, int colour = 0) {
    ENTITY* e = ent_new(kind, data);
    e->layer = layer;
    e->flags = flags;
    e->color = colour;
    es_add(&s, e);
    return e;
  }
  ENTITY* curve(CURVE3* c, int layer, int flags = ENT_VISIBLE) {
    return add(ENT_CURVE, c, layer, flags);
  }
  ENTITY* point(double x, double y, int layer, int flags = ENT_VISIBLE) {
    PT3 p{x, y, 0};
    return add(ENT_POINT, point_marker_new(&p, 0.5), layer, flags);
  }
  ENTITY* toolpath(const char* name) {
    TP_DATA tp;
    tp_data_init(&tp);
    std::strncpy(tp.Name, name, TP_NAME_LEN - 1);
    // The path outlives tp, which is a local, so it is given a block made by tp_data_copy; the
    // entity then owns that block and the lists.
    return add(ENT_TOOLPATH, tp_path_new(tp_data_copy(&tp), tp_lists_new(), 0), 0);
  }
};

// Layer 1 holds a visible curve, a selected curve and a hidden marker; layer 2 a curve; a
// tool path sits on layer 1 as well (tool paths have no layer and are never visited).
struct LayerJob : Store {
  ENTITY *c1, *c2, *p1, *c3, *tp;
  LayerJob() {
    c1 = curve(line(0, 0, 0, 1, 0, 0), 1);
    c2 = curve(line(0, 0, 0, 2, 0, 0), 1, ENT_VISIBLE | ENT_SELECTED);
    p1 = point(5, 5, 1, 0);
    c3 = curve(line(0, 0, 0, 3, 0, 0), 2);
    tp = toolpath("Pocket 1");
    // Set to layer 1 so that a layer operation that fails to skip tool paths would show.
    tp->layer = 1;
    for (ENTITY* e : {c1, c2, p1, c3, tp}) e->flags &= ~ENT_REDRAW;
  }
};

TEST(EntityOps, ByLayer) {
  struct Case {
    const char* name;
    int (*op)(ENTITY_STORE*);
    // Not the number of entities changed: select, show and hide report the 3 on the layer,
    // deselect just the one that was selected. Select also marks c2 for redraw although it was
    // selected before, while show marks p1 alone.
    int result;
    int c1, c2, p1, c3;  // flags afterwards
  };
  const int V = ENT_VISIBLE, S = ENT_SELECTED, R = ENT_REDRAW;
  const Case cases[] = {
      {"select", [](ENTITY_STORE* s) { return es_select_layer(s, 1); }, 3, V | S | R, V | S | R,
       S | R, V},
      {"deselect", [](ENTITY_STORE* s) { return es_deselect_layer(s, 1); }, 1, V, V | R, 0, V},
      {"show (only what changes is redrawn)",
       [](ENTITY_STORE* s) { return es_show_layer(s, 1, 1); }, 3, V, V | S, V | R, V},
      {"hide", [](ENTITY_STORE* s) { return es_show_layer(s, 1, 0); }, 3, R, S | R, 0, V},
      {"count", [](ENTITY_STORE* s) { return es_count_layer(s, 1); }, 3, V, V | S, 0, V},
      {"count selected", [](ENTITY_STORE* s) { return es_count_layer_flags(s, 1, ENT_SELECTED); },
       1, V, V | S, 0, V},
      {"select all curves", [](ENTITY_STORE* s) { return es_select_all(s, ES_CLASS_CURVES); }, 3,
       V | S | R, V | S | R, 0, V | S | R},
      {"deselect all", [](ENTITY_STORE* s) { return es_deselect_all(s, ES_ANY); }, 1, V, V | R, 0,
       V},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LayerJob j;
    EXPECT_EQ(k.op(&j.s), k.result);
    EXPECT_EQ(j.c1->flags, k.c1);
    EXPECT_EQ(j.c2->flags, k.c2);
    EXPECT_EQ(j.p1->flags, k.p1);
    EXPECT_EQ(j.c3->flags, k.c3);
    EXPECT_EQ(j.tp->flags, ENT_VISIBLE);  // untouched
  }
  LayerJob j;
  j.c1->color = 4;
  // The result counts the three on the layer, c1 included, although c1 already has colour 4.
  EXPECT_EQ(es_color_layer(&j.s, 1, 4), 3);
  EXPECT_EQ(j.c1->flags, ENT_VISIBLE);  // already that colour: not redrawn
  EXPECT_EQ(j.c2->color, 4);
  EXPECT_TRUE(j.c2->flags & ENT_REDRAW);
  EXPECT_EQ(j.c3->color, 0);
}

TEST(EntityOps, CollectArrayAndDelete) {
  LayerJob j;
  ENTITY* three[3];
  int n = -1;
  // The result says whether the array was large enough, and n how many curves were stored, in
  // store order. With two slots for three curves the result is 0.
  EXPECT_EQ(es_to_array(&j.s, three, 3, ES_CLASS_CURVES, &n), 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(three[2], j.c3);
  ENTITY* two[2];
  EXPECT_EQ(es_to_array(&j.s, two, 2, ES_CLASS_CURVES, &n), 0);
  EXPECT_EQ(es_next(&j.s, 0, ES_CLASS_CURVES, ES_ANY), j.c1);  // a fresh walk starts over

  DML_LIST* list = dml_create();
  EXPECT_EQ(es_collect(&j.s, nullptr, ES_ANY, ES_ANY), 0);
  EXPECT_EQ(es_collect(&j.s, list, ES_CLASS_GEOMETRY, ES_ANY), 4);
  dml_clear(list);
  j.p1->flags |= ENT_SELECTED;
  EXPECT_EQ(es_collect_selected(&j.s, list, &n), 1);
  EXPECT_EQ(n, 2);
  dml_clear(list);
  EXPECT_EQ(es_collect_selected_points(&j.s, list, &n), 1);
  // For points the list holds the entities; for curves, below, it holds the geometry.
  EXPECT_EQ(dml_first_record(list), j.p1);
  dml_clear(list);
  EXPECT_EQ(es_collect_selected_curves(&j.s, list, &n), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(dml_first_record(list), j.c2->data);  // the curve itself
  dml_free(list);

  EXPECT_EQ(es_set_point_size(&j.s, 2.5), 1);
  EXPECT_DOUBLE_EQ(static_cast<POINT_MARKER*>(j.p1->data)->size, 2.5);
  // c2 is the selected curve and goes first, then c1 and c3. The marker is selected too but
  // outside the class mask, so it stays with the tool path, which leaves 2. The curve pointers in
  // j must not be used after this.
  EXPECT_EQ(es_delete_matching(&j.s, ES_CLASS_CURVES, ENT_SELECTED), 1);
  EXPECT_EQ(es_delete_kind(&j.s, ENT_CURVE), 2);
  EXPECT_EQ(es_count(&j.s), 2);
}

TEST(EntityOps, ToolPaths) {
  Store s;
  ENTITY* a = s.toolpath("Pocket 1");
  ENTITY* b = s.toolpath("Contour 1");
  s.curve(line(0, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(es_find_toolpath(&s.s, "Contour 1"), b);
  EXPECT_EQ(es_find_toolpath(&s.s, "contour 1"), nullptr);
  EXPECT_STREQ(es_toolpath_name(a), "Pocket 1");
  EXPECT_EQ(es_toolpath_name(nullptr), nullptr);
  a->flags = ENT_VISIBLE;
  // Name, visibility and colour equal the current ones, so no redraw is asked for. The next call
  // changes the three of them, which clears ENT_VISIBLE and leaves the redraw bit alone in the
  // flags.
  es_update_toolpath(a, "Pocket 1", 1, 0);
  EXPECT_EQ(a->flags, ENT_VISIBLE);  // nothing changed
  es_update_toolpath(a, "Roughing", 0, 3);
  EXPECT_EQ(a->flags, ENT_REDRAW);
  EXPECT_EQ(a->color, 3);
  EXPECT_EQ(es_find_toolpath(&s.s, "Roughing"), a);
}

TEST(EntityOps, ListsMoveCopyAndFree) {
  Store s;
  ENTITY* c = s.curve(line(0, 0, 0, 1, 0, 0), 1);
  ENTITY* p = s.point(2, 3, 1);
  ENTITY* t = s.toolpath("T");
  DML_LIST* list = dml_create();
  for (ENTITY* e : {c, p, t}) dml_append(list, e);
  list_set_layer(list, 4);
  EXPECT_EQ(c->layer, 4);
  const PT3 v{1, 2, 3};
  list_translate(list, &v);
  PT3 q;
  cv3_end_pt(static_cast<CURVE3*>(c->data), &q);
  EXPECT_DOUBLE_EQ(q.x, 2);
  EXPECT_DOUBLE_EQ(q.z, 3);
  // The curve's stored box has to move with its points: zmin goes from 0 to 3.
  EXPECT_DOUBLE_EQ(static_cast<CURVE3*>(c->data)->box.zmin, 3);
  EXPECT_DOUBLE_EQ(static_cast<POINT_MARKER*>(p->data)->y, 5);
  EXPECT_TRUE(p->flags & ENT_REDRAW);

  DML_LIST* copies = list_copy_entities(list);
  ASSERT_EQ(dml_count(copies), 2);  // the tool path is left out
  auto* cc = static_cast<ENTITY*>(dml_first_record(copies));
  EXPECT_NE(cc->data, c->data);
  EXPECT_EQ(cc->layer, 4);
  EXPECT_EQ(cc->flags, c->flags);
  list_translate(copies, &v);
  cv3_end_pt(static_cast<CURVE3*>(c->data), &q);
  EXPECT_DOUBLE_EQ(q.x, 2);  // the original did not move

  list_add_to_store(&s.s, copies);
  EXPECT_EQ(es_count(&s.s), 5);
  // Unlinked before they are destroyed, since the store would otherwise keep pointers to freed
  // entities. Removal destroys nothing, so the copies list still leads to them.
  list_remove_from_store(&s.s, copies);
  EXPECT_EQ(es_count(&s.s), 3);
  list_destroy_entities(&s.s, copies);  // freed here, checked by the sanitizers
  list_select(list);
  EXPECT_EQ(c->flags & ENT_SELECT, ENT_SELECT);
  list_deselect(list);
  EXPECT_FALSE(c->flags & ENT_SELECTED);
  dml_free(list);
}

TEST(EntityOps, PlaneFlags) {
  struct Case {
    const char* name;
    CURVE3* curve;
    int flags, count;
  };
  // A flag means the curve is parallel to that plane at whatever offset, and count is the number
  // of flags. The line along Z keeps x and y fixed, so it fits XZ and YZ; a zero-length line fits
  // the three.
  const int XY = ENT_PLANE_XY, XZ = ENT_PLANE_XZ, YZ = ENT_PLANE_YZ;
  const Case cases[] = {
      {"line in XY", line(0, 0, 1, 3, 4, 1), XY, 1},
      {"line along Z", line(1, 2, 0, 1, 2, 5), XZ | YZ, 2},
      {"line along X", line(0, 2, 3, 5, 2, 3), XY | XZ, 2},
      {"zero-length line", line(1, 1, 1, 1, 1, 1), XY | XZ | YZ, 3},
      {"arc in XY", arc(0, 0, 2, 0, 0.5), XY, 1},
      {"line in no such plane", line(0, 0, 0, 1, 2, 3), 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int f = -1;
    EXPECT_EQ(curve_plane_flags(k.curve, &f), k.count);
    EXPECT_EQ(f, k.flags);
    cv3_free(k.curve);
  }

  struct ListCase {
    const char* name;
    std::vector<CURVE3*> curves;
    // In these rows a single flag in common gives its plane's code, 0 for XY, 1 for XZ and 2 for
    // YZ; two or three flags give -1. An empty list keeps the three flags, as no curve rules one
    // out.
    int code, flags;
  };
  const ListCase lists[] = {
      {"two lines along Z share no single plane",
       {line(0, 0, 0, 0, 0, 5), line(3, 4, 0, 3, 4, 5)},
       -1,
       XZ | YZ},
      {"a line and an arc in XY", {line(0, 0, 0, 3, 4, 0), arc(0, 0, 2, 0, 0.5)}, 0, XY},
      {"lines in one XZ plane", {line(0, 2, 0, 5, 2, 3), line(5, 2, 3, 1, 2, 7)}, 1, XZ},
      {"lines in one YZ plane", {line(1, 0, 0, 1, 5, 3), line(1, 5, 3, 1, 2, 7)}, 2, YZ},
      {"no curves", {}, -1, XY | XZ | YZ},
  };
  for (const ListCase& k : lists) {
    SCOPED_TRACE(k.name);
    Store s;
    DML_LIST* list = dml_create();
    // The store takes these curves, so they are not freed here; the list holds the entities around
    // them.
    for (CURVE3* c : k.curves) dml_append(list, s.curve(c, 0));
    dml_append(list, s.point(9, 9, 0));  // markers do not count
    int f = 0;
    EXPECT_EQ(list_common_plane(list, &f), k.code);
    EXPECT_EQ(f, k.flags);
    dml_free(list);
  }
  PT3 n{7, 7, 7};
  plane_normal(1, &n);
  EXPECT_DOUBLE_EQ(n.y, -1);
  plane_normal(5, &n);
  EXPECT_DOUBLE_EQ(n.y, -1);
  Store s;
  ENTITY* e = s.curve(line(0, 0, 0, 1, 1, 0), 0, ENT_VISIBLE | XY | XZ);
  // The plane bits are replaced, not added to: XY and XZ go, and ENT_VISIBLE stays.
  ent_set_plane_flags(e, YZ);
  EXPECT_EQ(e->flags, ENT_VISIBLE | YZ);
}

TEST(EntityOps, DuplicateTests) {
  struct Case {
    const char* name;
    CURVE3 *a, *b;
    // Equal means the same direction and shape, not just the same ends. The closed polycurves
    // share start, end and vertex count, so the inner vertices have to be compared; the collinear
    // pair traces the same path but has 3 vertices against 2.
    bool equal;
  };
  const Case cases[] = {
      {"same line", line(0, 0, 0, 1, 1, 0), line(0, 0, 0, 1, 1, 0), true},
      {"within the length tolerance", line(0, 0, 0, 1, 1, 0), line(4e-6, 0, 0, 1, 1, -4e-6), true},
      {"reversed line", line(0, 0, 0, 1, 1, 0), line(1, 1, 0, 0, 0, 0), false},
      {"same arc", arc(0, 0, 2, 0, 0.5), arc(0, 0, 2, 0, 0.5), true},
      {"same ends, other bulge", arc(0, 0, 2, 0, 0.5), arc(0, 0, 2, 0, 0.6), false},
      {"line and arc with the same ends", line(0, 0, 0, 2, 0, 0), arc(0, 0, 2, 0, 0.5), false},
      {"same polycurve", poly({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 0, 0}}),
       poly({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 0, 0}}), true},
      {"closed polycurves from the same corner", poly({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 0, 0}}),
       poly({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 0, 0}}), false},
      {"polycurves with other vertex counts", poly({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}}),
       poly({{0, 0, 0}, {8, 0, 0}}), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(curve_equal(k.a, k.b) != 0, k.equal);
    cv3_free(k.a);
    cv3_free(k.b);
  }

  Store s;
  CURVE3* probe = line(0, 0, 0, 1, 0, 0);
  s.curve(line(0, 0, 0, 1, 0, 0), 1, ENT_VISIBLE | ENT_HIDDEN);
  EXPECT_FALSE(es_has_curve(&s.s, probe, 1));  // hidden: not a duplicate
  s.curve(line(0, 0, 0, 1, 0, 0), 2);
  EXPECT_FALSE(es_has_curve(&s.s, probe, 1));  // another layer
  EXPECT_TRUE(es_has_curve(&s.s, probe, 2));
  s.point(3, 4, 1);
  const PT3 p{3, 4, 0}, q{3, 4.1, 0};
  EXPECT_TRUE(es_has_point(&s.s, &p, 1));
  EXPECT_FALSE(es_has_point(&s.s, &p, 2));
  EXPECT_FALSE(es_has_point(&s.s, &q, 1));

  DML_LIST* list = dml_create();
  CURVE3* c[5] = {line(0, 0, 0, 1, 0, 0), line(0, 0, 0, 2, 0, 0), line(0, 0, 0, 1, 0, 0),
                  line(0, 0, 0, 2, 0, 0), line(0, 0, 0, 1, 0, 0)};
  for (CURVE3* x : c) dml_append(list, x);
  // Repeats drop out in favour of the first: c[2] and c[4] repeat c[0], and c[3] repeats c[1].
  // Just the list entries go, so the five curves are freed below.
  curve_list_remove_duplicates(list);
  ASSERT_EQ(dml_count(list), 2);
  EXPECT_EQ(dml_first_record(list), c[0]);
  EXPECT_EQ(dml_last_record(list), c[1]);
  dml_free(list);
  for (CURVE3* x : c) cv3_free(x);
  cv3_free(probe);
}

}  // namespace
