// Entity store: class and flag filters, list order under removal, the redraw flag, null
// handlers, destruction of entity data, drawing, picking, window selection, extents and
// session entity headers.
#include "document/entity_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/entity_kinds.h"
#include "geometry/curve3.h"
#include "machining/tp_entity.h"
#include "tests/document/fake_view.h"

namespace {

// --- fixtures ------------------------------------------------------------------------------

// Test kind data: an id, a pick distance (negative: no hit), a window-test answer and a
// destroy counter.
struct Probe {
  int id;
  double pick_dist;
  int inside;
  // May be null, as in probes made by probe_read, whose destruction is then not counted. Otherwise
  // the counter must outlive the probe.
  int* destroyed;
};

// The handlers are plain functions that keep no state of their own, so they report through
// globals. SetUp resets these before a test; a test that counts several draws resets them again in
// between.
int g_draw_calls = 0;
int g_draw_stop_at = -1;  // draw call index that reports "interrupted"
std::vector<int> g_drawn_visible;
int g_write_calls = 0;

// Answers from the stored distance and checks what the store passes in: a direction of unit length
// and a tolerance above 0. The tolerance does not decide the hit, so a probe at distance 5 is hit
// with tolerance 3 as well.
int probe_pick(const ENTITY* e, const PT3*, const PT3* dir, double tol, double* dist) {
  auto* p = static_cast<const Probe*>(e->data);
  EXPECT_NEAR(pt3_length(dir), 1.0, 1e-12);
  EXPECT_GT(tol, 0.0);
  if (p->pick_dist < 0) return 0;
  *dist = p->pick_dist;
  return 1;
}
int probe_window(const ENTITY* e, ES_WINDOW* w) {
  w->result = static_cast<const Probe*>(e->data)->inside;
  return w->result;
}
void probe_destroy(ENTITY* e) {
  auto* p = static_cast<Probe*>(e->data);
  if (p->destroyed) ++*p->destroyed;
  delete p;
}
int probe_draw(const ENTITY*, ES_VIEWPORT*, int visible) {
  g_drawn_visible.push_back(visible);
  // The count is compared before it goes up, so g_draw_stop_at is a zero-based index and the
  // interrupted call is counted too: with 1, the second call returns 0 and the count ends at 2.
  // The initial -1 matches no call.
  return g_draw_calls++ == g_draw_stop_at ? 0 : 1;
}
int probe_extents(const ENTITY* e, BOX3* box) {
  // Sets the box outright, from (id, id, id) to one more on each axis: id 2 gives 2 to 3.
  double v = static_cast<const Probe*>(e->data)->id;
  *box = BOX3{v, v, v, v + 1, v + 1, v + 1};
  return 1;
}
// Makes the data without touching the stream, so a null stream will do. The fixed id 77 shows that
// an entity's data came from here.
int probe_read(BSTREAM*, void** data) {
  *data = new Probe{77, -1, 0, nullptr};
  return 1;
}
int probe_read_fails(BSTREAM*, void**) { return 0; }
int probe_write(BSTREAM*, const ENTITY*) {
  ++g_write_calls;
  return 1;
}

const ENTITY_CLASS kProbeClass = {probe_pick, probe_window,  probe_destroy, probe_draw,
                                  probe_extents, probe_read, probe_write};
const ENTITY_CLASS kProbeNoRead = {probe_pick, probe_window,  probe_destroy, probe_draw,
                                   probe_extents, probe_read_fails, probe_write};
const ENTITY_CLASS kDestroyOnly = {nullptr, nullptr, probe_destroy, nullptr,
                                   nullptr, nullptr, nullptr};
// A table that can be registered but has no handler in its slots, which is a different case from a
// kind that was not registered.
const ENTITY_CLASS kAllNull = {};

using fakeview::FakeView;
const ES_VIEW_OPS& kFakeOps = fakeview::kOps;

// Gives each test a fresh store and cleared draw records, and frees the store afterwards; entities
// left in it are destroyed then. The helpers fill it with probes and read back their ids, by
// cursor or by callback, so a test can state its expectation as a list of ids in store order.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(es_init(&store_), 1);
    g_draw_calls = 0;
    g_draw_stop_at = -1;
    g_drawn_visible.clear();
    g_write_calls = 0;
  }
  void TearDown() override { es_free(&store_); }

  void register_probe_kinds() {
    for (int k = ENT_CURVE; k <= ENT_POINT; ++k)
      ASSERT_EQ(es_register_class(&store_, k, &kProbeClass), 1);
  }
  // The probe counts its destruction in destroyed_, and the flags replace the redraw mark of a new
  // entity, so tests can compare flags exactly. Without further arguments the probe misses picks
  // and window tests.
  ENTITY* add(int kind, int flags, int id, double pick = -1, int inside = 0) {
    ENTITY* e = ent_new(kind, new Probe{id, pick, inside, &destroyed_});
    EXPECT_NE(e, nullptr);
    e->flags = flags;
    EXPECT_EQ(es_add(&store_, e), 1);
    return e;
  }
  std::vector<int> ids_via_next(int mask, int filter) {
    std::vector<int> ids;
    // A second argument of 0 starts the walk and 1 continues it. The position is kept in the
    // store, so two such walks cannot be interleaved.
    for (ENTITY* e = es_next(&store_, 0, mask, filter); e; e = es_next(&store_, 1, mask, filter))
      ids.push_back(static_cast<Probe*>(e->data)->id);
    return ids;
  }
  std::vector<int> ids_via_for_each(int mask, int filter) {
    std::vector<int> ids;
    // The callback captures nothing, so that it can be passed as a plain function; the vector
    // travels through the user pointer. The walk returns how many entities it called back.
    int calls = es_for_each(
        &store_,
        [](ENTITY_STORE*, ENTITY* e, void* u) {
          static_cast<std::vector<int>*>(u)->push_back(static_cast<Probe*>(e->data)->id);
          return 0;
        },
        &ids, mask, filter);
    EXPECT_EQ(calls, static_cast<int>(ids.size()));
    return ids;
  }

  ENTITY_STORE store_;
  // Probes point here. It outlives those in the store because TearDown frees the store before the
  // fixture's members go.
  int destroyed_ = 0;
};

// --- filters -----------------------------------------------------------------------------------

TEST_F(StoreTest, ClassMaskAndFlagFilterSelectTheRightEntities) {
  register_probe_kinds();
  const int V = ENT_VISIBLE, S = ENT_SELECTED, H = ENT_HIDDEN, R = ENT_REDRAW;
  add(ENT_CURVE, V, 0);
  add(ENT_CURVE, V | S, 1);
  add(ENT_STOCK, V, 2);
  add(ENT_TOOLPATH, V | R, 3);
  add(ENT_POINT, V | S, 4);
  add(ENT_POINT, 0, 5);
  add(ENT_CURVE, H | S, 6);

  // mask picks kinds and filter asks for flags: V | S takes 1 and 4 but not 6, which lacks V.
  // ES_ANY as filter switches the flag test off rather than asking for each bit, and a mask of 0
  // matches nothing.
  struct Case {
    int mask, filter;
    std::vector<int> ids;
  } cases[] = {
      {ES_CLASS_CURVES, ES_ANY, {0, 1, 6}},
      {ES_CLASS_STOCK, ES_ANY, {2}},
      {ES_CLASS_TOOLPATHS, ES_ANY, {3}},
      {ES_CLASS_POINTS, ES_ANY, {4, 5}},
      {ES_CLASS_GEOMETRY, ES_ANY, {0, 1, 4, 5, 6}},
      {ES_CLASS_SESSION, ES_ANY, {0, 1, 3, 4, 5, 6}},
      {ES_ANY, ES_ANY, {0, 1, 2, 3, 4, 5, 6}},
      {ES_ANY, 0, {0, 1, 2, 3, 4, 5, 6}},  // no bit required
      {ES_ANY, V, {0, 1, 2, 3, 4}},
      {ES_ANY, V | S, {1, 4}},               // every bit of the filter
      {ES_CLASS_GEOMETRY, S, {1, 4, 6}},
      {ES_CLASS_CURVES, H | S, {6}},
      {ES_ANY, V | R, {3}},
      {ES_CLASS_STOCK | ES_CLASS_TOOLPATHS, S, {}},
      {0, ES_ANY, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mask " << c.mask << " filter " << c.filter);
    EXPECT_EQ(ids_via_next(c.mask, c.filter), c.ids);
    EXPECT_EQ(ids_via_for_each(c.mask, c.filter), c.ids);
    EXPECT_EQ(es_count_matching(&store_, c.mask, c.filter), static_cast<int>(c.ids.size()));
  }
  EXPECT_EQ(es_count(&store_), 7);
}

TEST_F(StoreTest, FindStopsAtFirstAcceptedMatch) {
  register_probe_kinds();
  // Odd ids are points and even ids curves, so the point mask shows the callback 1 and 3 alone.
  for (int i = 0; i < 5; ++i) add(i % 2 ? ENT_POINT : ENT_CURVE, ENT_VISIBLE, i);
  struct Seek {
    int want_id;
    int visited;
    ENTITY* found;
  } seek{3, 0, nullptr};
  auto fn = [](ENTITY_STORE*, ENTITY* e, void* u) {
    auto* s = static_cast<Seek*>(u);
    s->visited++;
    if (static_cast<Probe*>(e->data)->id != s->want_id) return 0;
    s->found = e;
    return 1;
  };
  EXPECT_EQ(es_find(&store_, fn, &seek, ES_CLASS_POINTS, ES_ANY), 1);
  EXPECT_EQ(seek.visited, 2);  // points 1 and 3 only
  ASSERT_NE(seek.found, nullptr);
  seek = {2, 0, nullptr};
  EXPECT_EQ(es_find(&store_, fn, &seek, ES_CLASS_POINTS, ES_ANY), 0);  // 2 is a curve
  EXPECT_EQ(seek.visited, 2);
}

// --- order, removal and the cursor ----------------------------------------------------------------

TEST_F(StoreTest, RemoveKeepsOrderAndHandsEntityBack) {
  register_probe_kinds();
  ENTITY* e[5];
  for (int i = 0; i < 5; ++i) e[i] = add(ENT_CURVE, ENT_VISIBLE, i);

  EXPECT_EQ(es_remove(&store_, e[2]), 1);
  EXPECT_EQ(es_remove(&store_, e[2]), 0);  // no longer linked: count stays right
  EXPECT_EQ(es_count(&store_), 4);
  EXPECT_EQ(ids_via_next(ES_ANY, ES_ANY), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(destroyed_, 0);  // removed, not destroyed

  EXPECT_EQ(es_add(&store_, e[2]), 1);  // re-added at the end
  EXPECT_EQ(ids_via_next(ES_ANY, ES_ANY), (std::vector<int>{0, 1, 3, 4, 2}));

  EXPECT_EQ(es_delete(&store_, e[0]), 1);
  EXPECT_EQ(es_delete(&store_, e[4]), 1);
  EXPECT_EQ(destroyed_, 2);
  EXPECT_EQ(ids_via_next(ES_ANY, ES_ANY), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(es_count(&store_), 3);
}

// An entity is in one store at a time: adding it again, here or to another store, is
// refused and leaves both lists as they were; only its own store removes it.
TEST_F(StoreTest, AnEntityIsInOneStoreAtATime) {
  register_probe_kinds();
  ENTITY* e[3];
  for (int i = 0; i < 3; ++i) e[i] = add(ENT_CURVE, 0, i);
  ENTITY_STORE other{};
  ASSERT_EQ(es_init(&other), 1);
  // The second store needs its own table: es_free goes through it to destroy the data of e[1].
  ASSERT_EQ(es_register_class(&other, ENT_CURVE, &kProbeClass), 1);
  EXPECT_EQ(es_add(&store_, e[1]), 0);
  EXPECT_EQ(es_add(&other, e[1]), 0);
  // A store that does not hold the entity refuses to remove or delete it, and the refusal must
  // leave the links and the data alone.
  EXPECT_EQ(es_remove(&other, e[1]), 0);
  EXPECT_EQ(es_delete(&other, e[1]), 0);
  EXPECT_EQ(ids_via_next(ES_ANY, ES_ANY), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(es_count(&store_), 3);
  EXPECT_EQ(es_count(&other), 0);
  EXPECT_EQ(destroyed_, 0);

  ASSERT_EQ(es_remove(&store_, e[1]), 1);
  EXPECT_EQ(es_add(&other, e[1]), 1);
  EXPECT_EQ(es_remove(&store_, e[1]), 0);
  EXPECT_EQ(ids_via_next(ES_ANY, ES_ANY), (std::vector<int>{0, 2}));
  es_free(&other);  // destroys what it holds
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(StoreTest, NextAtEndStaysAtEndAndSurvivesRemovalAtCursor) {
  register_probe_kinds();
  ENTITY* e[4];
  for (int i = 0; i < 4; ++i) e[i] = add(ENT_CURVE, 0, i);

  EXPECT_EQ(es_next(&store_, 0, ES_ANY, ES_ANY), e[0]);
  // The cursor now rests on e[1]; deleting it must not leave the cursor dangling.
  EXPECT_EQ(es_delete(&store_, e[1]), 1);
  // The deletion has moved the cursor on to e[2], so the walk goes on without a gap or a repeat.
  EXPECT_EQ(es_next(&store_, 1, ES_ANY, ES_ANY), e[2]);
  EXPECT_EQ(es_next(&store_, 1, ES_ANY, ES_ANY), e[3]);
  EXPECT_EQ(es_next(&store_, 1, ES_ANY, ES_ANY), nullptr);
  EXPECT_EQ(es_next(&store_, 1, ES_ANY, ES_ANY), nullptr);
  EXPECT_EQ(es_next(&store_, 0, ES_ANY, ES_ANY), e[0]);  // a fresh start works again
}

TEST_F(StoreTest, ForEachSurvivesCallbacksThatDeleteEntities) {
  register_probe_kinds();
  for (int i = 0; i < 6; ++i) add(ENT_CURVE, 0, i);

  struct Ctx {
    std::vector<int> seen;
    bool delete_next;
  };
  auto fn = [](ENTITY_STORE* s, ENTITY* e, void* u) {
    auto* c = static_cast<Ctx*>(u);
    c->seen.push_back(static_cast<Probe*>(e->data)->id);
    if (c->delete_next) {  // delete the entity after this one: it must not be visited
      ENTITY* after = nullptr;
      // Looks for the node holding e in the store's own list. The last entity has no successor, so
      // after stays null and nothing is deleted.
      for (DML_NODE* n = s->list->first; n; n = n->next)
        if (n->record == e && n->next) after = static_cast<ENTITY*>(n->next->record);
      if (after) es_delete(s, after);
    } else {
      es_delete(s, e);
    }
    return 0;
  };

  Ctx odd{{}, true};
  // Visiting 0 deletes 1, visiting 2 deletes 3 and visiting 4 deletes 5, which makes three calls
  // for six entities.
  EXPECT_EQ(es_for_each(&store_, fn, &odd, ES_ANY, ES_ANY), 3);
  EXPECT_EQ(odd.seen, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(ids_via_next(ES_ANY, ES_ANY), (std::vector<int>{0, 2, 4}));

  Ctx all{{}, false};
  // Here the entity being visited is deleted, so the walk cannot step on from it after the
  // callback. With the three deleted before, six probes are destroyed.
  EXPECT_EQ(es_for_each(&store_, fn, &all, ES_ANY, ES_ANY), 3);
  EXPECT_EQ(all.seen, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(es_count(&store_), 0);
  EXPECT_EQ(destroyed_, 6);
}

// --- the redraw flag ---------------------------------------------------------------------------------

TEST(EntityFlags, DisplayChangesSetRedraw) {
  enum Op { SET, CLEAR, COLOR };
  const int V = ENT_VISIBLE, S = ENT_SELECTED, R = ENT_REDRAW, H = ENT_HIDDEN;
  // before and after are whole flag words. A change to the selected, visible or hidden bit or to
  // the colour adds ENT_REDRAW; setting a bit already set, clearing one already clear, or marking
  // chain, plane or edge bits does not. Clearing ENT_REDRAW itself does not set it again.
  struct Case {
    const char* what;
    int before;
    Op op;
    int arg;
    int after;
  } cases[] = {
      {"select", V, SET, ENT_SELECT, V | S | R},
      {"select by bit 1 alone", V, SET, S, V | S | R},
      {"deselect", V | S, CLEAR, S, V | R},
      {"show", 0, SET, V, V | R},
      {"hide", V, CLEAR, V, R},
      {"hidden bit", V, SET, H, V | H | R},
      {"unhide", V | H, CLEAR, H, V | R},
      {"select again: no change", V | S, SET, S, V | S},
      {"deselect unselected", V, CLEAR, S, V},
      {"chain marks", V, SET, ENT_CHAINED | ENT_CHAIN_FWD, V | ENT_CHAINED | ENT_CHAIN_FWD},
      {"plane flags", V, SET, ENT_PLANE_XY, V | ENT_PLANE_XY},
      {"group direction", V, SET, ENT_EDGE_FWD, V | ENT_EDGE_FWD},
      {"clear redraw", V | S | R, CLEAR, R, V | S},
      {"colour change", V, COLOR, 4, V | R},
      {"same colour", V, COLOR, 0, V},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ENTITY e{.data = nullptr, .kind_bit = 1, .kind = ENT_CURVE, .flags = static_cast<uint16_t>(c.before), .color = 0, .layer = 0};
    if (c.op == SET) ent_set_flags(&e, c.arg);
    if (c.op == CLEAR) ent_clear_flags(&e, c.arg);
    if (c.op == COLOR) {
      // Returns 1 for the same colour too: the result tells whether the colour is valid, not
      // whether it changed.
      EXPECT_EQ(ent_set_color(&e, c.arg), 1);
    }
    EXPECT_EQ(e.flags, c.after);
  }
  ENTITY e{.data = nullptr, .kind_bit = 1, .kind = ENT_CURVE, .flags = V, .color = 3, .layer = 0};
  // Colours run from 0 to 15. A value outside is refused and leaves both colour and flags alone.
  EXPECT_EQ(ent_set_color(&e, 16), 0);
  EXPECT_EQ(ent_set_color(&e, -1), 0);
  EXPECT_EQ(e.color, 3);
  EXPECT_EQ(e.flags, V);
}

TEST_F(StoreTest, NewEntitiesStartChangedAndStoreClearsByClass) {
  register_probe_kinds();
  ENTITY* c = add(ENT_CURVE, 0, 0);
  ENTITY* t = ent_new(ENT_TOOLPATH, new Probe{1, -1, 0, &destroyed_});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags, ENT_REDRAW);
  // The kind bit is 1 shifted by the kind number, the same bit that the class masks are made of,
  // so a walk can match an entity against a mask.
  EXPECT_EQ(t->kind_bit, ES_CLASS_TOOLPATHS);
  EXPECT_EQ(t->color, 0);
  EXPECT_EQ(t->layer, 0);
  ent_set_flags(t, ENT_VISIBLE | ENT_SELECTED);
  ent_set_flags(c, ENT_VISIBLE | ENT_REDRAW);
  ASSERT_EQ(es_add(&store_, t), 1);

  // ent_set_flags has added to the redraw mark t was created with, so both entities carry it here;
  // the class mask limits the clearing to the tool path.
  es_clear_flags(&store_, ES_CLASS_TOOLPATHS, ENT_REDRAW);
  EXPECT_EQ(t->flags, ENT_VISIBLE | ENT_SELECTED);
  EXPECT_EQ(c->flags, ENT_VISIBLE | ENT_REDRAW);
  es_clear_flags(&store_, ES_ANY, ENT_REDRAW);  // after a partial redraw
  EXPECT_EQ(es_count_matching(&store_, ES_ANY, ENT_REDRAW), 0);
}

// --- registration and null handlers ----------------------------------------------------------------

TEST_F(StoreTest, RegistrationRules) {
  EXPECT_EQ(es_register_class(&store_, ENT_CURVE, &kAllNull), 1);
  EXPECT_EQ(es_register_class(&store_, ENT_CURVE, &kProbeClass), 0);  // already registered
  EXPECT_EQ(es_register_class(&store_, 31, &kAllNull), 1);
  EXPECT_EQ(es_register_class(&store_, 32, &kAllNull), 0);  // past the 32 slots
  EXPECT_EQ(es_register_class(&store_, -1, &kAllNull), 0);
  EXPECT_EQ(es_register_class(&store_, ENT_STOCK, nullptr), 0);
  // Bit k stands for kind k: kinds 0 and 31 were accepted, and the refused ones left no trace. The
  // cast is there because bit 31 is the sign bit of a 32-bit int.
  EXPECT_EQ(store_.registered, static_cast<int>(1u | (1u << 31)));
  EXPECT_EQ(ent_new(32, nullptr), nullptr);
  EXPECT_EQ(ent_new(-1, nullptr), nullptr);

  es_free(&store_);
  EXPECT_EQ(store_.registered, 0);
  EXPECT_EQ(store_.max_kind, 0);
  EXPECT_EQ(es_register_class(&store_, ENT_STOCK, &kAllNull), 0);  // freed store
  EXPECT_EQ(es_add(&store_, nullptr), 0);
  ASSERT_EQ(es_init(&store_), 1);  // usable again
  EXPECT_EQ(es_register_class(&store_, ENT_STOCK, &kAllNull), 1);
}

TEST_F(StoreTest, NullHandlersAndUnregisteredKindsAreSafe) {
  ASSERT_EQ(es_register_class(&store_, ENT_CURVE, &kAllNull), 1);
  es_set_view_ops(&store_, &kFakeOps);
  FakeView fv{0.01};
  // The fake travels under the real view type; the operations in kFakeOps are the ones that
  // interpret it.
  auto* view = reinterpret_cast<const vw_view*>(&fv);

  // Kind 0 has a table of null slots; kind 1 has none. The data are plain blocks, so the
  // store must leave them alone.
  static int blocks[2];
  ENTITY* a = ent_new(ENT_CURVE, &blocks[0]);
  ENTITY* b = ent_new(ENT_STOCK, &blocks[1]);
  ent_set_flags(a, ENT_VISIBLE);
  ent_set_flags(b, ENT_VISIBLE);
  ASSERT_EQ(es_add(&store_, a), 1);
  ASSERT_EQ(es_add(&store_, b), 1);

  // The viewport may be null because neither kind has a draw handler to use it. A walk that draws
  // nothing still counts as completed.
  EXPECT_EQ(es_draw_all(&store_, nullptr, ES_ANY, ES_ANY), 1);
  EXPECT_EQ(es_draw_entity(&store_, a, nullptr), 1);
  // Starts as a valid pointer so that the null after a failed pick is seen to be written.
  ENTITY* hit = a;
  EXPECT_EQ(es_pick(&store_, view, 5, 5, 3, ES_ANY, &hit), 0);
  EXPECT_EQ(hit, nullptr);
  EXPECT_EQ(es_pick_all(&store_, nullptr, view, 5, 5, 3, ES_ANY, ES_ANY), nullptr);
  EXPECT_EQ(es_window_select(&store_, view, 0, 0, 100, 100, ES_ANY, ES_WINDOW_CROSSING), 0);
  es_update_extents(&store_, ES_ANY);
  EXPECT_TRUE(es_box_is_empty(store_.extents));
  EXPECT_EQ(es_write_entity_data(&store_, nullptr, a), 0);
  int16_t hdr[ES_HEADER_WORDS];
  es_entity_header(a, hdr);
  EXPECT_EQ(es_entity_from_header(&store_, hdr, nullptr), nullptr);  // no read slot

  // The blocks are static, so deletion must release the entities alone; a null entity is refused
  // with 0.
  EXPECT_EQ(es_delete(&store_, a), 1);
  EXPECT_EQ(es_delete(&store_, b), 1);
  EXPECT_EQ(ent_destroy(&store_, nullptr), 0);
}

TEST_F(StoreTest, PickingNeedsViewOps) {
  register_probe_kinds();
  add(ENT_CURVE, ENT_VISIBLE, 0, 1.0);
  // kFakeOps is not installed in this test. The probe would report a hit at distance 1, so the 0
  // comes from the lack of view operations.
  FakeView fv{0.01};
  ENTITY* hit = nullptr;
  EXPECT_EQ(es_pick(&store_, reinterpret_cast<const vw_view*>(&fv), 1, 1, 3, ES_ANY, &hit), 0);
  EXPECT_EQ(es_window_select(&store_, nullptr, 0, 0, 9, 9, ES_ANY, 0), 0);
}

// --- destruction frees data (leaks and double frees show under the sanitizers) -------------------

TEST_F(StoreTest, FreeDestroysEveryEntityThroughItsKind) {
  const int kProbeKind = 4;  // a spare kind slot
  ASSERT_EQ(es_register_curves(&store_), 1);
  ASSERT_EQ(es_register_points(&store_), 1);
  ASSERT_EQ(es_register_toolpaths(&store_), 1);
  ASSERT_EQ(es_register_class(&store_, kProbeKind, &kDestroyOnly), 1);
  EXPECT_EQ(es_register_points(&store_), 0);  // once only

  PT3 c0{0, 0, 0}, c1{1, 2, 0}, n{0, 0, 1};
  ASSERT_EQ(es_add(&store_, ent_new(ENT_CURVE, cv3_new_line(&c0, &c1))), 1);
  ASSERT_EQ(es_add(&store_, ent_new(ENT_CURVE, cv3_new_circle(&c1, 2.0, &n))), 1);

  PT3 p{1, 2, 3};
  POINT_MARKER* m = point_marker_new(&p, POINT_MARKER_IMPORT_SIZE);
  ASSERT_NE(m, nullptr);
  ENTITY* pe = ent_new(ENT_POINT, m);
  ASSERT_EQ(es_add(&store_, pe), 1);
  POINT_MARKER* copy = point_marker_copy(m);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->size, 0.5);
  EXPECT_EQ(copy->z, 3.0);
  ASSERT_EQ(es_add(&store_, ent_new(ENT_POINT, copy)), 1);

  TP_DATA tp{};
  tp_data_init(&tp);
  DML_LIST* lists = tp_lists_new();
  DML_LIST* pass = tp_list_new();
  ASSERT_NE(lists, nullptr);
  ASSERT_NE(pass, nullptr);
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  PT2 start{1, 1};
  ASSERT_EQ(tp_begin_operation(pass, &start, &ctx), 1);
  // Ownership passes upwards: pass into lists, lists and the copied tool data into the path, the
  // path into the entity. Destroying the entity has to release the whole tree.
  ASSERT_EQ(tp_list_append(lists, pass), 1);
  TP_PATH* path = tp_path_new(tp_data_copy(&tp), lists, 0x7ffe);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(es_add(&store_, ent_new(ENT_TOOLPATH, path)), 1);

  add(kProbeKind, 0, 9);
  ENTITY* drop = add(kProbeKind, 0, 10);
  EXPECT_EQ(es_delete(&store_, drop), 1);  // destroyed at once
  EXPECT_EQ(destroyed_, 1);

  // A removed entity is the caller's: destroy it without unlinking.
  EXPECT_EQ(es_remove(&store_, pe), 1);
  EXPECT_EQ(ent_destroy(&store_, pe), 1);

  es_free(&store_);
  // drop made it 1; the probe with id 9, still in the store when it was freed, makes it 2.
  EXPECT_EQ(destroyed_, 2);
  EXPECT_EQ(es_count(&store_), 0);
  EXPECT_EQ(store_.nothing_to_draw, 1);
  es_free(&store_);  // twice is harmless
}

// --- drawing ---------------------------------------------------------------------------------------

TEST_F(StoreTest, DrawAllWalksMatchesAndStopsWhenInterrupted) {
  register_probe_kinds();
  EXPECT_EQ(es_draw_all(&store_, nullptr, ES_ANY, ES_ANY), 1);  // fresh: nothing to draw

  ENTITY* a = add(ENT_CURVE, ENT_VISIBLE, 0);
  add(ENT_CURVE, ENT_VISIBLE | ENT_HIDDEN, 1);
  add(ENT_POINT, 0, 2);
  add(ENT_TOOLPATH, ENT_VISIBLE, 3);
  add(ENT_CURVE, ENT_VISIBLE, 4);

  EXPECT_EQ(es_draw_all(&store_, nullptr, ES_ANY, ES_ANY & ~ENT_HIDDEN), 1);
  EXPECT_EQ(g_draw_calls, 0);  // that filter asks for bits nobody has all of

  // Filter 0: every flag pattern matches; the hidden entity is still skipped.
  EXPECT_EQ(es_draw_all(&store_, nullptr, ES_ANY, 0), 1);
  // The values belong to ids 0, 2, 3 and 4: 2 has no flags and is drawn as not visible, and the
  // hidden 1 is left out.
  EXPECT_EQ(g_drawn_visible, (std::vector<int>{1, 0, 1, 1}));

  // 0xffff holds the hidden bit: hidden entities are drawn, invisibly.
  g_drawn_visible.clear();
  g_draw_calls = 0;
  EXPECT_EQ(es_draw_all(&store_, nullptr, ES_CLASS_CURVES, ES_ANY), 1);
  EXPECT_EQ(g_drawn_visible, (std::vector<int>{1, 0, 1}));

  // The second draw reports pending input: the walk stops there.
  g_drawn_visible.clear();
  g_draw_calls = 0;
  g_draw_stop_at = 1;
  EXPECT_EQ(es_draw_all(&store_, nullptr, ES_ANY, 0), 0);
  EXPECT_EQ(g_draw_calls, 2);

  // A store emptied by deletions is walked and draws nothing.
  g_draw_stop_at = -1;
  while (ENTITY* e = es_next(&store_, 0, ES_ANY, ES_ANY)) es_delete(&store_, e);
  // Deleting the entities does not bring the flag back, so the result of 1 below comes from a walk
  // that finds nothing.
  EXPECT_EQ(store_.nothing_to_draw, 0);
  EXPECT_EQ(es_draw_all(&store_, nullptr, ES_ANY, ES_ANY), 1);
  (void)a;
}

// --- picking and window selection --------------------------------------------------------------------

TEST_F(StoreTest, PickNearestRules) {
  register_probe_kinds();
  es_set_view_ops(&store_, &kFakeOps);
  FakeView fv{0.01};
  auto* view = reinterpret_cast<const vw_view*>(&fv);
  const int V = ENT_VISIBLE;

  // The nearest visible hit within the mask wins: 3 at 0.5 is not visible and 4 misses, so
  // geometry gives 1 at 2.0, and once stock is allowed 5 at 1.0 is nearer.
  add(ENT_CURVE, V, 0, 5.0);
  ENTITY* first_near = add(ENT_CURVE, V, 1, 2.0);
  add(ENT_POINT, V, 2, 2.0);        // same distance, later: loses
  add(ENT_CURVE, 0, 3, 0.5);        // nearest but not visible
  add(ENT_CURVE, V | ENT_HIDDEN, 4, -1);  // misses
  ENTITY* stock = add(ENT_STOCK, V | ENT_SELECTED, 5, 1.0);

  ENTITY* hit = nullptr;
  EXPECT_EQ(es_pick(&store_, view, 10, 10, 3, ES_CLASS_GEOMETRY, &hit), 1);
  EXPECT_EQ(hit, first_near);
  EXPECT_EQ(es_pick(&store_, view, 10, 10, 3, ES_ANY, &hit), 1);
  EXPECT_EQ(hit, stock);
  // Picking filter: any shared bit.
  EXPECT_EQ(es_pick_nearest(&store_, nullptr, view, 10, 10, 3, ES_ANY, ENT_SELECTED, &hit), 1);
  EXPECT_EQ(hit, stock);
  EXPECT_EQ(es_pick_nearest(&store_, nullptr, view, 10, 10, 3, ES_ANY, ENT_CHAINED, &hit), 0);
  EXPECT_EQ(hit, nullptr);

  // A caller's list in place of the store's.
  DML_LIST* only = dml_create();
  dml_append(only, first_near);
  // The stock entity is nearer but not in this list, so it is not considered. Pixel (0, 0) will
  // do, as probes do not look at where the ray passes.
  EXPECT_EQ(es_pick_nearest(&store_, only, view, 0, 0, 3, ES_ANY, ES_ANY, &hit), 1);
  EXPECT_EQ(hit, first_near);
  dml_free(only);

  // The caller gets a new list in store order, not sorted by distance, and frees it; the entities
  // in it stay with the store.
  DML_LIST* all = es_pick_all(&store_, nullptr, view, 10, 10, 3, ES_ANY, ES_ANY);
  ASSERT_NE(all, nullptr);
  std::vector<int> ids;
  for (DML_NODE* n = all->first; n; n = n->next)
    ids.push_back(static_cast<Probe*>(static_cast<ENTITY*>(n->record)->data)->id);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 5}));
  dml_free(all);
  EXPECT_EQ(es_pick_all(&store_, nullptr, view, 10, 10, 3, ES_CLASS_TOOLPATHS, ES_ANY), nullptr);
}

TEST_F(StoreTest, WindowSelectMarksVisibleInsideEntities) {
  register_probe_kinds();
  es_set_view_ops(&store_, &kFakeOps);
  FakeView fv{0.01};
  auto* view = reinterpret_cast<const vw_view*>(&fv);
  ENTITY* in = add(ENT_CURVE, ENT_VISIBLE, 0, -1, 1);
  ENTITY* out = add(ENT_CURVE, ENT_VISIBLE, 1, -1, 0);
  ENTITY* unseen = add(ENT_CURVE, 0, 2, -1, 1);
  ENTITY* point = add(ENT_POINT, ENT_VISIBLE, 3, -1, 1);

  // Record contents seen by a handler.
  static ES_WINDOW seen;
  static const ENTITY_CLASS kRecord = {
      nullptr,
      [](const ENTITY*, ES_WINDOW* w) {
        seen = *w;
        return 0;
      },
      nullptr, nullptr, nullptr, nullptr, nullptr};
  const int kRecordKind = 5;  // a spare kind slot
  ASSERT_EQ(es_register_class(&store_, kRecordKind, &kRecord), 1);
  static int block;
  ENTITY* rec = ent_new(kRecordKind, &block);
  rec->flags = ENT_VISIBLE;
  ASSERT_EQ(es_add(&store_, rec), 1);

  // Class masks are made of kind bits, so the spare kind joins in as 1 << 5. Its handler returns
  // 0, which leaves in as the one entity selected.
  EXPECT_EQ(es_window_select(&store_, view, 10, 20, 60, 80, ES_CLASS_CURVES | 1 << kRecordKind,
                             ES_WINDOW_INSIDE),
            1);
  EXPECT_EQ(in->flags, ENT_VISIBLE | ENT_SELECT);
  EXPECT_EQ(out->flags, ENT_VISIBLE);
  EXPECT_EQ(unseen->flags, 0);
  EXPECT_EQ(point->flags, ENT_VISIBLE);  // not in the class mask
  EXPECT_EQ(seen.mode, ES_WINDOW_INSIDE);
  // At 0.01 per pixel the corners (10, 20) and (60, 80) become (0.1, 0.2) and (0.6, 0.8); the
  // pixel values are handed on as well.
  EXPECT_NEAR(seen.x0, 0.10, 1e-12);
  EXPECT_NEAR(seen.y0, 0.20, 1e-12);
  EXPECT_NEAR(seen.x1, 0.60, 1e-12);
  EXPECT_NEAR(seen.y1, 0.80, 1e-12);
  EXPECT_EQ(seen.px1, 60);
  EXPECT_EQ(seen.view, view);
  EXPECT_NEAR(seen.clip_extent, 2.0 * (0.5 + 0.5), 1e-12);
  // The kind has no destroy handler and block is static, so just the entity is freed. It is
  // unlinked first, or TearDown would reach a freed entity.
  es_remove(&store_, rec);
  geo_free(rec);
}

// --- extents ---------------------------------------------------------------------------------------

TEST_F(StoreTest, ExtentsMergeVisibleEntitiesOfTheMask) {
  ASSERT_EQ(es_register_points(&store_), 1);
  ASSERT_EQ(es_register_toolpaths(&store_), 1);
  ASSERT_EQ(es_register_curves(&store_), 1);
  auto add_point = [&](double x, double y, double z, int flags) {
    PT3 p{x, y, z};
    ENTITY* e = ent_new(ENT_POINT, point_marker_new(&p, 0.5));
    e->flags = flags;
    ASSERT_EQ(es_add(&store_, e), 1);
  };
  add_point(1, -2, 3, ENT_VISIBLE);
  add_point(-4, 5, 0, ENT_VISIBLE);
  add_point(100, 100, 100, 0);  // not visible: not counted
  PT3 l0{7, 7, 7}, l1{8, 6, 7.5};
  ENTITY* line = ent_new(ENT_CURVE, cv3_new_line(&l0, &l1));
  ASSERT_NE(line, nullptr);
  line->flags = ENT_VISIBLE;
  ASSERT_EQ(es_add(&store_, line), 1);

  es_update_extents(&store_, ES_CLASS_POINTS);
  // A reference into the store: later updates rewrite the same box, and b shows them.
  const BOX3& b = *store_.extents;
  EXPECT_EQ(b.xmin, -4);
  EXPECT_EQ(b.ymin, -2);
  EXPECT_EQ(b.zmin, 0);
  EXPECT_EQ(b.xmax, 1);
  EXPECT_EQ(b.ymax, 5);
  EXPECT_EQ(b.zmax, 3);

  es_update_extents(&store_, ES_CLASS_GEOMETRY);
  // The line raises the upper bounds to x = 8 and z = 7.5; the lower ones still come from the
  // points, x = -4 and z = 0.
  EXPECT_NEAR(b.xmax, 8, 1e-9);
  EXPECT_NEAR(b.zmax, 7.5, 1e-9);
  EXPECT_EQ(b.xmin, -4);
  EXPECT_EQ(b.zmin, 0);

  es_update_extents(&store_, ES_CLASS_TOOLPATHS);  // none: back to the empty box
  EXPECT_TRUE(es_box_is_empty(&b));
  // The empty box has its limits reversed, the lower one large and the upper one its negative, so
  // the first box merged in replaces both.
  EXPECT_EQ(b.xmin, ES_EMPTY_EXTENT);
  EXPECT_EQ(b.xmax, -ES_EMPTY_EXTENT);
}

// Tool paths: the walk from (0, 0, 0), TPE_START moving the position, the display curve of
// every motion whose type is visible merged into the box (which is widened, not replaced).
TEST_F(StoreTest, ToolPathExtentsFollowTheDrawingWalk) {
  ASSERT_EQ(es_register_toolpaths(&store_), 1);
  auto pt = [](double x, double y, double z) {
    // Allocated with geo_malloc because the motion takes the block over and it is released with
    // the path.
    auto* p = static_cast<PT3*>(geo_malloc(sizeof(PT3)));
    *p = PT3{x, y, z};
    return p;
  };
  auto make = [&](int mask) {
    DML_LIST* lists = tp_lists_new();
    DML_LIST* a = tp_list_new();
    DML_LIST* b = tp_list_new();
    EXPECT_EQ(tp_list_append(a, tpe_new(TPE_LINEAR, pt(1, 2, 3))), 1);  // from the origin
    auto* start = static_cast<TPE_START_DATA*>(geo_malloc(sizeof(TPE_START_DATA)));
    *start = TPE_START_DATA{};
    // TPE_START moves the position to (10, 10, 10) without drawing. The first motion of b starts
    // there, so the position has to carry over from one list to the next.
    start->pos = PT3{10, 10, 10};
    EXPECT_EQ(tp_list_append(a, tpe_new(TPE_START, start)), 1);
    EXPECT_EQ(tp_list_append(b, tpe_new(TPE_LINEAR, pt(11, -4, 10))), 1);
    // A half turn below the X axis from (11, -4) to (13, -4), reaching y = -5.
    TP_DATA tp{};
    tp_data_init(&tp);
    TP_CONTEXT ctx;
    tp_context_init(&tp, &ctx);
    PT3 a0{11, -4, 10}, am{12, -5, 10}, a1{13, -4, 10};
    // The centre is (12, -4) and the radius 1, so the lowest point lies outside the box of the end
    // points; a walk that merged the ends alone would stop at y = -4.
    CURVE3* arc = cv3_new_arc_3pt(&a0, &am, &a1);
    EXPECT_NE(arc, nullptr);
    EXPECT_EQ(tp_add_arc(arc, b, &ctx), 1);
    cv3_free(arc);
    EXPECT_EQ(tp_list_append(b, tpe_new(TPE_RAPID, pt(30, 0, 0))), 1);
    EXPECT_EQ(tp_list_append(lists, a), 1);
    EXPECT_EQ(tp_list_append(lists, b), 1);
    return tp_path_new(nullptr, lists, mask);
  };
  // A motion type's bit is 1 shifted by the type; taking it out hides that type. Without rapids
  // the move to x = 30 drops out and xmax is the arc's 13. Without arcs ymin is -4, and the rapid
  // still starts at the arc's end.
  const int all = 0x7ffe, no_rapid = all & ~(1 << TPE_RAPID), no_arc = all & ~(1 << TPE_ARC);
  const int V = ENT_VISIBLE, H = ENT_HIDDEN;
  struct Case {
    const char* what;
    int mask, flags;
    // What the handler returns: 1 when it merged the path, 0 when the entity is not visible, with
    // the box left alone. ENT_VISIBLE decides; adding ENT_HIDDEN makes no difference.
    bool given;
    BOX3 want;
  } cases[] = {
      {"every motion", all, V, true, {0, -5, 0, 30, 10, 10}},
      {"rapids not shown", no_rapid, V, true, {0, -5, 0, 13, 10, 10}},
      {"arcs not shown: position still moves", no_arc, V, true, {0, -4, 0, 30, 10, 10}},
      {"hidden but visible", all, V | H, true, {0, -5, 0, 30, 10, 10}},
      {"neither visible nor shown", all, H, false, {}},
  };
  const ENTITY_CLASS* cls = es_class_of(&store_, ENT_TOOLPATH);
  ASSERT_NE(cls, nullptr);
  ASSERT_NE(cls->extents, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ENTITY* e = ent_new(ENT_TOOLPATH, make(c.mask));
    e->flags = c.flags;
    BOX3 box;
    es_box_set_empty(&box);
    EXPECT_EQ(cls->extents(e, &box), c.given ? 1 : 0);
    if (c.given) {
      EXPECT_NEAR(box.xmin, c.want.xmin, 1e-9);
      EXPECT_NEAR(box.ymin, c.want.ymin, 1e-9);
      EXPECT_NEAR(box.zmin, c.want.zmin, 1e-9);
      EXPECT_NEAR(box.xmax, c.want.xmax, 1e-9);
      EXPECT_NEAR(box.ymax, c.want.ymax, 1e-9);
      EXPECT_NEAR(box.zmax, c.want.zmax, 1e-9);
    } else {
      EXPECT_TRUE(es_box_is_empty(&box));
    }
    // A box given in is widened.
    BOX3 wide{-50, -50, -50, -40, -40, -40};
    cls->extents(e, &wide);
    EXPECT_EQ(wide.xmin, -50);
    if (c.given) {
      EXPECT_NEAR(wide.xmax, c.want.xmax, 1e-9);
    }
    ent_destroy(&store_, e);
  }

  ENTITY* e = ent_new(ENT_TOOLPATH, make(all));
  e->flags = V;
  ASSERT_EQ(es_add(&store_, e), 1);
  es_update_extents(&store_, ES_CLASS_TOOLPATHS);
  EXPECT_NEAR(store_.extents->xmax, 30, 1e-9);
  EXPECT_NEAR(store_.extents->ymin, -5, 1e-9);
}

// --- session entity headers ------------------------------------------------------------------------

TEST_F(StoreTest, EntityHeaderRoundTripAndRejections) {
  ASSERT_EQ(es_register_class(&store_, ENT_CURVE, &kProbeClass), 1);
  ASSERT_EQ(es_register_class(&store_, ENT_POINT, &kProbeNoRead), 1);
  ASSERT_EQ(es_register_class(&store_, ENT_TOOLPATH, &kProbeClass), 1);
  ENTITY* e = add(ENT_CURVE, ENT_VISIBLE | ENT_SELECTED | ENT_PLANE_XY, 1);
  e->color = 12;
  e->layer = 5;
  // The words are kind, kind bit, flags, colour and layer. Code that reads or writes a header
  // depends on this order.
  int16_t hdr[ES_HEADER_WORDS];
  es_entity_header(e, hdr);
  EXPECT_EQ(hdr[0], ENT_CURVE);
  EXPECT_EQ(hdr[1], 1);
  EXPECT_EQ(hdr[2], ENT_VISIBLE | ENT_SELECTED | ENT_PLANE_XY);
  EXPECT_EQ(hdr[3], 12);
  EXPECT_EQ(hdr[4], 5);
  EXPECT_EQ(es_write_entity_data(&store_, nullptr, e), 1);
  EXPECT_EQ(g_write_calls, 1);

  // The stream may be null as probe_read does not use it. The new entity is handed to the caller
  // and is not added to the store.
  ENTITY* r = es_entity_from_header(&store_, hdr, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, ENT_CURVE);
  EXPECT_EQ(r->kind_bit, 1);
  EXPECT_EQ(r->flags, hdr[2]);
  EXPECT_EQ(r->color, 12);
  EXPECT_EQ(r->layer, 5);
  EXPECT_EQ(static_cast<Probe*>(r->data)->id, 77);
  ent_destroy(&store_, r);

  struct Case {
    const char* what;
    int16_t hdr[ES_HEADER_WORDS];
    bool made;
    // Values after reading: the kind bit is worked out from the kind, the colour is brought into 0
    // to 15 (99 becomes 15, -3 becomes 0), and a curve's layer outside the table becomes 0. A tool
    // path's layer word is kept as it is, so 'A', which is 65, survives where 64 on a curve does
    // not.
    int kind_bit, color, layer;
  } cases[] = {
      {"unregistered kind", {ENT_STOCK, 2, 2, 0, 0}, false, 0, 0, 0},
      {"kind past the table", {40, 0, 2, 0, 0}, false, 0, 0, 0},
      {"negative kind", {-1, 0, 2, 0, 0}, false, 0, 0, 0},
      {"read fails", {ENT_POINT, 8, 2, 0, 0}, false, 0, 0, 0},
      {"stored kind bit ignored", {ENT_CURVE, 4, 2, 3, 1}, true, 1, 3, 1},
      {"colour clamped high", {ENT_CURVE, 1, 2, 99, 0}, true, 1, 15, 0},
      {"colour clamped low", {ENT_CURVE, 1, 2, -3, 0}, true, 1, 0, 0},
      {"layer out of table", {ENT_CURVE, 1, 2, 0, 64}, true, 1, 0, 0},
      {"negative layer", {ENT_CURVE, 1, 2, 0, -1}, true, 1, 0, 0},
      {"tool path keeps its tag letter", {ENT_TOOLPATH, 4, 2, 12, 'A'}, true, 4, 12, 'A'},
      {"and any tag as stored", {ENT_TOOLPATH, 4, 2, 12, -300}, true, 4, 12, -300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ENTITY* got = es_entity_from_header(&store_, c.hdr, nullptr);
    ASSERT_EQ(got != nullptr, c.made);
    if (!got) continue;
    EXPECT_EQ(got->kind_bit, c.kind_bit);
    EXPECT_EQ(got->color, c.color);
    EXPECT_EQ(got->layer, c.layer);
    ent_destroy(&store_, got);
  }
  EXPECT_EQ(es_count(&store_), 1);  // nothing was added by reading
}

}  // namespace
