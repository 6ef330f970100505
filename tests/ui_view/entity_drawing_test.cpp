// The entity store's kinds through the real viewport and Qt canvas on the offscreen platform:
// a curve, a point marker, the stock and a tool path drawn (checked by their pixels),
// picked within the pick tolerance and selected by window in crossing and inside mode, and
// a tool-path redraw given way to waiting input.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../qt_test_app.h"
#include "document/chain.h"
#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "document/job_records.h"
#include "geometry/curve3.h"
#include "machining/tp_display.h"
#include "machining/tp_entity.h"
#include "platform/input_probe.h"
#include "platform/qt/qt_surface.h"
#include "tests/document/path_fixture.h"
#include "tests/ui_view/recording_canvas.h"
#include "ui/view/es_surface.h"
#include "ui/view/viewport.h"

namespace {

constexpr int kLine = 1;     // blue
constexpr int kMarker = 13;  // light magenta
constexpr int kStock = 2;    // green
constexpr int kPath = 12;    // light red

QRgb rgb(int index) { return platform::qt_palette_color(index).rgb(); }

bool colour_near(const QImage& img, platform::Point p, QRgb c, int reach = 1) {
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const int x = p.x + dx, y = p.y + dy;
      if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && img.pixel(x, y) == c)
        return true;
    }
  return false;
}

struct WaitingInput : platform::InputProbe {
  int polls = 0;
  bool input_pending() override {
    ++polls;
    return true;
  }
};

class EntityDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    widget_.resize(400, 300);
    const BOX2 box{0, 0, 40, 30};
    ASSERT_EQ(vp_.Create(&widget_, &box, 15), 1);
    vp_install_es_draw_ops();
    es_init(&store_);
    es_register_curves(&store_);
    es_register_stock(&store_);
    es_register_toolpaths(&store_);
    es_register_points(&store_);
    es_set_view_ops(&store_, vw_es_view_ops());

    const PT3 a{5, 25, 0}, b{35, 25, 0};
    line_ = add(ENT_CURVE, cv3_new_line(&a, &b), kLine);
    const PT3 p{10, 15, 0};
    marker_ = add(ENT_POINT, point_marker_new(&p, 0.5), kMarker);
    const StockDim dim{20, 5, 0, 15, 15, 3};
    MATERIAL_REC mat{};
    stock_ = add(ENT_STOCK, stock_data_new(&mat, &dim), kStock);

    // From (2, 2) a rapid to (2, 12), then 30 feed moves along a zigzag near x = 2..4.
    std::vector<pathfix::Motion> motions{{TPE_RAPID, PT3{2, 12, 0}}};
    for (int i = 0; i < 30; ++i)
      motions.emplace_back(TPE_LINEAR, PT3{i % 2 ? 2.0 : 4.0, 12 - 0.3 * (i + 1), 0});
    path_ = add(ENT_TOOLPATH, pathfix::path(OP_POCKET, PT3{2, 2, 0}, motions), kPath);
  }
  void TearDown() override {
    es_free(&store_);
    es_set_draw_ops(nullptr);
  }

  ENTITY* add(int kind, void* data, int colour) {
    ENTITY* e = ent_new(kind, data);
    e->flags = ENT_VISIBLE;
    e->color = colour;
    es_add(&store_, e);
    return e;
  }

  platform::Point pixel(double x, double y) const {
    const PT3 w{x, y, 0};
    platform::Point p;
    vw_world_to_pixel(&w, vp_.View(), &p);
    return p;
  }

  // Everything drawn on white; the result of es_draw_all and the picture.
  int draw(QImage* out) {
    EXPECT_NE(vp_.GetDC(), nullptr);
    vp_.Clear(nullptr, 15);
    const int done = es_draw_all(&store_, &vp_, ES_ANY, ES_ANY);
    vp_.ReleaseDC();
    *out = widget_.back_buffer().copy();
    return done;
  }

  // Coloured pixels on the row of the line between its ends.
  int line_pixels(const QImage& img) const {
    const platform::Point a = pixel(6, 25), b = pixel(34, 25);
    int n = 0;
    for (int x = a.x; x <= b.x; ++x) n += img.pixel(x, a.y) == rgb(kLine);
    return n;
  }

  bool app_ = qt_test_app() != nullptr;  // before any widget
  platform::SurfaceWidget widget_;
  CCamViewport vp_;
  ENTITY_STORE store_{};
  ENTITY *line_ = nullptr, *marker_ = nullptr, *stock_ = nullptr, *path_ = nullptr;
};

TEST_F(EntityDrawing, EachKindDrawsInItsColourAndPen) {
  QImage img;
  ASSERT_EQ(draw(&img), 1);
  EXPECT_TRUE(colour_near(img, pixel(20, 25), rgb(kLine)));
  const int solid = line_pixels(img);
  EXPECT_GT(solid, 250);  // 28 world units at 10 pixels each, every one drawn
  // The marker's cross: its centre and 6 pixels out along both arms, nothing beyond.
  const platform::Point m = pixel(10, 15);
  EXPECT_TRUE(colour_near(img, m, rgb(kMarker), 0));
  EXPECT_TRUE(colour_near(img, {m.x + 5, m.y}, rgb(kMarker), 0));
  EXPECT_TRUE(colour_near(img, {m.x, m.y - 5}, rgb(kMarker), 0));
  EXPECT_FALSE(colour_near(img, {m.x + 9, m.y}, rgb(kMarker), 1));
  // The stock's top rectangle and its outline.
  EXPECT_TRUE(colour_near(img, pixel(27, 5), rgb(kStock)));
  EXPECT_TRUE(colour_near(img, pixel(35, 12), rgb(kStock)));
  // The tool path's feed moves.
  EXPECT_TRUE(colour_near(img, pixel(3, 8), rgb(kPath)));

  // Selected: the curve dotted, the marker still solid.
  line_->flags |= ENT_SELECTED;
  marker_->flags |= ENT_SELECTED;
  ASSERT_EQ(draw(&img), 1);
  const int dotted = line_pixels(img);
  EXPECT_GT(dotted, 50);
  EXPECT_LT(dotted, solid * 3 / 4);
  EXPECT_TRUE(colour_near(img, {m.x + 5, m.y}, rgb(kMarker), 0));
  EXPECT_TRUE(colour_near(img, {m.x + 4, m.y}, rgb(kMarker), 0));

  // Hidden: the full redraw leaves it out.
  line_->flags |= ENT_HIDDEN;
  ASSERT_EQ(draw(&img), 1);
  EXPECT_EQ(line_pixels(img), 0);
}

TEST_F(EntityDrawing, PickedWithinThePickTolerance) {
  struct Case {
    const char* name;
    platform::Point px;
    int mask;
    ENTITY* want;
  };
  const platform::Point on_line = pixel(20, 25), m = pixel(10, 15), edge = pixel(27, 20);
  const Case cases[] = {
      {"the line, 2 pixels off", {on_line.x, on_line.y + 2}, ES_ANY, line_},
      {"the line, 5 pixels off: nothing", {on_line.x, on_line.y + 5}, ES_ANY, nullptr},
      {"the marker, 2 pixels off", {m.x + 2, m.y - 2}, ES_ANY, marker_},
      {"the stock on its outline", {edge.x, edge.y + 1}, ES_ANY, stock_},
      {"inside the stock: not on the outline", pixel(27, 12), ES_ANY, nullptr},
      {"the tool path is never picked", pixel(2, 7), ES_ANY, nullptr},
      {"the class mask leaves the line out", {on_line.x, on_line.y + 2}, ES_CLASS_POINTS,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ENTITY* got = nullptr;
    EXPECT_EQ(es_pick(&store_, vp_.View(), c.px.x, c.px.y, 3, c.mask, &got), c.want ? 1 : 0);
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(EntityDrawing, SelectedByWindow) {
  struct Case {
    const char* name;
    double x0, y0, x1, y1;  // world corners: top left, bottom right
    int mode;
    bool line, marker;
  };
  const Case cases[] = {
      {"crossing over half the line and the marker", 0, 30, 20, 10, ES_WINDOW_CROSSING, true,
       true},
      {"inside: half the line is not enough", 0, 30, 20, 10, ES_WINDOW_INSIDE, false, true},
      {"inside around the whole line", 0, 30, 38, 20, ES_WINDOW_INSIDE, true, false},
      {"crossing beside both", 30, 20, 38, 16, ES_WINDOW_CROSSING, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    es_clear_flags(&store_, ES_ANY, ENT_SELECTED);
    const platform::Point a = pixel(c.x0, c.y0), b = pixel(c.x1, c.y1);
    es_window_select(&store_, vp_.View(), a.x, a.y, b.x, b.y, ES_CLASS_GEOMETRY, c.mode);
    EXPECT_EQ((line_->flags & ENT_SELECTED) != 0, c.line);
    EXPECT_EQ((marker_->flags & ENT_SELECTED) != 0, c.marker);
  }
}

TEST_F(EntityDrawing, ToolPathRedrawGivesWayToInput) {
  WaitingInput probe;
  platform::InputProbe* old_probe = redraw_set_input_probe(&probe);
  const int old_flag = redraw_set_no_interrupt(0);
  QImage img;
  EXPECT_EQ(draw(&img), 0);  // the path is stopped at its first poll, before its 11th entity
  EXPECT_EQ(probe.polls, 1);
  EXPECT_TRUE(colour_near(img, pixel(20, 25), rgb(kLine)));  // drawn before the path
  redraw_set_no_interrupt(1);
  EXPECT_EQ(draw(&img), 1);  // the no-interrupt switch keeps it going
  EXPECT_EQ(probe.polls, 1);
  redraw_set_no_interrupt(old_flag);
  redraw_set_input_probe(old_probe);
}

// A path of straight moves, an arc, a move far off the window and back, drawn by the tool
// path's handler, gives the same pixels as each motion's own curve drawn in its pen.
TEST_F(EntityDrawing, ToolPathMotionsDrawAsTheirCurves) {
  for (ENTITY* e : {line_, marker_, stock_, path_}) e->flags |= ENT_HIDDEN;
  TP_PATH* arcs = pathfix::line_arc_path("arcs", 10);
  const std::vector<pathfix::Motion> moves{{TPE_RAPID, PT3{12, 12, 0}}, {TPE_LINEAR, PT3{30, 14, 0}},
                                           {TPE_LINEAR, PT3{1e6, 20, 0}}, {TPE_LINEAR, PT3{25, 28, 0}},
                                           {TPE_PLUNGE, PT3{25, 28, -1}}, {TPE_RETRACT, PT3{20, 5, 1}}};
  for (TP_PATH* path : {arcs, pathfix::path(OP_POCKET, PT3{5, 5, 0}, moves)}) {
    ENTITY* e = add(ENT_TOOLPATH, path, kPath);
    QImage drawn;
    ASSERT_EQ(draw(&drawn), 1);

    ASSERT_NE(vp_.GetDC(), nullptr);
    vp_.Clear(nullptr, 15);
    vp_.SetColor(kPath);
    PT3 pos{0, 0, 0};
    for (DML_NODE* ln = path->lists->first; ln; ln = ln->next)
      for (DML_NODE* n = static_cast<DML_LIST*>(ln->record)->first; n; n = n->next) {
        auto* te = static_cast<const TP_ENTITY*>(n->record);
        if (te->etype == TPE_START) {
          pos = static_cast<const TPE_START_DATA*>(te->data)->pos;
          continue;
        }
        if (te->etype == TPE_RAPID || te->etype == TPE_RPLUNGE) vp_.SetDotted(1);
        if (te->etype == TPE_ARC || te->etype == TPE_LINEAR || te->etype == TPE_PLUNGE || te->etype == TPE_RETRACT)
          vp_.SetDotted(0);
        CURVE3* c = tpe_to_curve3(te, &pos, &pos);
        if (c) es_vp_draw_curve(&vp_, c);
        cv3_free(c);
      }
    vp_.SetDotted(0);
    vp_.ReleaseDC();
    const QImage want = widget_.back_buffer().copy();
    EXPECT_TRUE(drawn == want);
    QImage blank = drawn;
    blank.fill(rgb(15));
    EXPECT_FALSE(drawn == blank);
    e->flags |= ENT_HIDDEN;
  }
}

TEST_F(EntityDrawing, GroupHighlightedWithItsMarkers) {
  // An open group of two lines: highlighted in the group colour with square end markers.
  const PT3 a{5, 5, 0}, b{15, 5, 0}, c{15, 10, 0};
  ENTITY* l1 = add(ENT_CURVE, cv3_new_line(&a, &b), kLine);
  add(ENT_CURVE, cv3_new_line(&b, &c), kLine);
  DML_LIST* chain = dml_create();
  ASSERT_EQ(chain_from_store(&store_, l1, chain, 0), 2);
  const EDGE_ATTR attr{1, es_circle_marker, 14, 1};
  EDGE* g = edge_from_list(chain, nullptr, ENT_EDGE_FWD, &attr);
  dml_free(chain);
  g->flags |= EDGE_END_MARKERS;
  ASSERT_NE(vp_.GetDC(), nullptr);
  vp_.Clear(nullptr, 15);
  edge_draw(&vp_, &store_, g, EDGE_DRAW_HIGHLIGHT);
  vp_.ReleaseDC();
  const QImage img = widget_.back_buffer().copy();
  EXPECT_TRUE(colour_near(img, pixel(10, 5), rgb(14)));
  const platform::Point s = pixel(5, 5), e = pixel(15, 10);
  EXPECT_TRUE(colour_near(img, {s.x + 5, s.y}, rgb(14)));  // square and circle at the start
  EXPECT_TRUE(colour_near(img, {e.x, e.y - 5}, rgb(14)));  // square at the open end
  edge_free(g);
}

// A tool path on a recording canvas, drawn through the real viewport.
class ToolPathPolylines : public ::testing::Test {
 protected:
  // A polyline drawn: its pen's style and its pixels.
  using Line = std::pair<int, std::vector<std::pair<int, int>>>;

  void SetUp() override {
    surface_.canvas.dims = {400, 300};
    const BOX2 box{0, -1, 8, 5};
    ASSERT_EQ(vp_.Create(&surface_, &box, 15), 1);
    vp_install_es_draw_ops();
    es_init(&store_);
    es_register_toolpaths(&store_);
  }
  void TearDown() override {
    es_free(&store_);
    es_set_draw_ops(nullptr);
  }
  void add(TP_PATH* path) {
    ENTITY* e = ent_new(ENT_TOOLPATH, path);
    e->flags = ENT_VISIBLE;
    e->color = kPath;
    es_add(&store_, e);
  }
  std::vector<Line> draw(int expected = 1) {
    surface_.canvas.ops.clear();
    EXPECT_NE(vp_.GetDC(), nullptr);
    EXPECT_EQ(es_draw_all(&store_, &vp_, ES_ANY, ES_ANY), expected);
    vp_.ReleaseDC();
    std::vector<Line> lines;
    for (const auto& op : surface_.canvas.ops)
      if (op.what == "polyline") {
        lines.emplace_back(static_cast<int>(op.pen.style), std::vector<std::pair<int, int>>{});
        for (const platform::Point& p : op.pts) lines.back().second.emplace_back(p.x, p.y);
      }
    return lines;
  }

  ui_view_test::FakeSurface surface_;
  CCamViewport vp_;
  ENTITY_STORE store_{};
};

// A tool path reaches the canvas as one polyline for each run of motions in one pen; the
// points of its arcs are kept between redraws at the same zoom and made again when the arc's
// curve holds another arc or the zoom changes.
TEST_F(ToolPathPolylines, JoinedMotionsAndKeptArcs) {
  TP_PATH* path = pathfix::line_arc_path("joined", 1);
  add(path);

  // The runs of one pen along the path, and its arc.
  int runs = 0, pen = -1;
  CURVE3* arc = nullptr;
  for (DML_NODE* n = static_cast<DML_LIST*>(path->lists->first->record)->first; n; n = n->next) {
    const auto* te = static_cast<const TP_ENTITY*>(n->record);
    if (te->etype < TPE_FIRST_MOTION || te->etype > TPE_LAST_MOTION) continue;
    const int p = te->etype == TPE_RAPID || te->etype == TPE_RPLUNGE ? 1 : 0;
    runs += p != pen;
    pen = p;
    if (te->etype == TPE_ARC) arc = static_cast<TPE_ARC_DATA*>(te->data)->curve;
  }
  ASSERT_NE(arc, nullptr);
  const auto first = draw();
  EXPECT_EQ(static_cast<int>(first.size()), runs);
  EXPECT_EQ(vp_.Paths().ArcsPolylined(), 1u);
  EXPECT_GT(vp_.Paths().KeptPoints(), 2u);
  EXPECT_EQ(draw(), first);
  EXPECT_EQ(vp_.Paths().ArcsPolylined(), 1u);
  // Another arc in the same curve (the path's motions shown anew, so that it is walked
  // again), then another zoom: polylined again.
  static_cast<ARC3*>(arc->geometry)->bulge_vec.x += 0.2;
  tp_path_set_visible(path, TPE_RAPID, 0);
  tp_path_set_visible(path, TPE_RAPID, 1);
  const auto bent = draw();
  EXPECT_EQ(vp_.Paths().ArcsPolylined(), 2u);
  EXPECT_NE(bent, first);
  vw_set_extent(vp_.View(), 16, 12);
  draw();
  EXPECT_EQ(vp_.Paths().ArcsPolylined(), 3u);
}

// Gives way to input from its n-th poll on.
struct InputFrom : platform::InputProbe {
  int from, polls = 0;
  explicit InputFrom(int n) : from(n) {}
  bool input_pending() override { return ++polls >= from; }
};

// A path's drawing is kept for the view it was drawn in: drawn again without a walk (what
// was changed in its motions behind its back does not show) until its visible motions or
// the view change. Stopped by input, the kept drawing stops where the walk stopped and
// draws what the walk had drawn; a stopped walk is not kept.
TEST_F(ToolPathPolylines, KeptDrawingIsTheWalksUntilThePathOrViewChanges) {
  std::vector<pathfix::Motion> moves;
  for (int i = 0; i < 40; ++i)
    moves.push_back({i % 7 == 3 ? TPE_RAPID : TPE_LINEAR, PT3{0.15 * i, 1 + (i % 2) * 0.5, 0}});
  TP_PATH* path = pathfix::path(OP_POCKET, PT3{0, 1, 0}, moves);
  add(path);

  const auto first = draw();
  ASSERT_GT(first.size(), 4u);
  EXPECT_EQ(vp_.Paths().KeptPaths(), 1u);
  EXPECT_EQ(draw(), first);

  // Moved behind the path's back: still the kept drawing.
  auto* last = static_cast<PT3*>(static_cast<TP_ENTITY*>(
                                     static_cast<DML_LIST*>(path->lists->first->record)->last->record)
                                     ->data);
  last->y += 2;
  EXPECT_EQ(draw(), first);

  // Stopped at the 3rd poll, kept and walked alike.
  const int old_flag = redraw_set_no_interrupt(0);
  std::vector<Line> kept_stop, walk_stop;
  {
    InputFrom probe(3);
    platform::InputProbe* old_probe = redraw_set_input_probe(&probe);
    kept_stop = draw(0);
    redraw_set_input_probe(old_probe);
  }
  tp_path_set_visible(path, TPE_RAPID, 0);
  tp_path_set_visible(path, TPE_RAPID, 1);  // the same motions shown, walked again
  {
    InputFrom probe(3);
    platform::InputProbe* old_probe = redraw_set_input_probe(&probe);
    walk_stop = draw(0);
    redraw_set_input_probe(old_probe);
  }
  redraw_set_no_interrupt(old_flag);
  EXPECT_EQ(kept_stop, walk_stop);
  EXPECT_GT(kept_stop.size(), 0u);
  EXPECT_LT(kept_stop.size(), first.size());
  EXPECT_EQ(vp_.Paths().KeptPaths(), 0u);  // a stopped walk is not kept

  // Walked again, the moved motion shows; the rapids hidden, or another zoom, walk again.
  const auto moved = draw();
  EXPECT_NE(moved, first);
  EXPECT_EQ(vp_.Paths().KeptPaths(), 1u);
  tp_path_set_visible(path, TPE_RAPID, 0);
  const auto no_rapids = draw();
  EXPECT_LT(no_rapids.size(), moved.size());
  for (const Line& line : no_rapids) EXPECT_EQ(line.first, static_cast<int>(platform::PenStyle::solid));
  last->y -= 1;  // behind its back again: shows when another zoom walks it again
  EXPECT_EQ(draw(), no_rapids);
  vw_set_extent(vp_.View(), 16, 12);
  const auto zoomed = draw();
  platform::Point end{};
  vw_world_to_pixel(last, vp_.View(), &end);
  ASSERT_FALSE(zoomed.empty());
  EXPECT_EQ(zoomed.back().second.back(), std::make_pair(end.x, end.y));
}

}  // namespace

namespace {

// The plate region imported from its DXF and shown whole: a click beside any element, within
// the pick tolerance, chains that element's whole loop.
TEST(PlateChaining, AClickOnAnElementChainsItsLoop) {
  qt_test_app();
  platform::SurfaceWidget widget;
  widget.resize(800, 600);
  CCamViewport vp;
  const BOX2 box{-5, -5, 305, 205};
  ASSERT_EQ(vp.Create(&widget, &box, 15), 1);
  ENTITY_STORE store{};
  es_init(&store);
  es_register_curves(&store);
  es_register_points(&store);
  es_set_view_ops(&store, vw_es_view_ops());
  std::ifstream in(std::string(MC_TEST_DATA) + "/regions/plate.dxf", std::ios::binary);
  const std::string dxf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  DML_LIST* items = nullptr;
  ASSERT_TRUE(dxf_import_memory(dxf.data(), dxf.size(), &items, layers, &layer_count, 15));
  dxf_import_to_store(&store, items, 1, 15);
  import_list_free(items);
  chain_set_tol(CHAIN_TOL_MM);

  struct Case {
    const char* name;
    PT3 world;  // a point on an element
    int loop;   // elements of its loop
  };
  const Case cases[] = {
      {"outer boundary, bottom edge", {11.5, 0, 0}, 1000},
      {"outer boundary, rounded corner", {300 - 10 + 10 * std::sqrt(0.5), 10 - 10 * std::sqrt(0.5), 0},
       1000},
      {"round island", {17, 28 + 5.5, 0}, 2},
      {"rounded square island", {17, 124 - 6.5, 0}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Point px;
    vw_world_to_pixel(&c.world, vp.View(), &px);
    ENTITY* picked = nullptr;
    ASSERT_EQ(es_pick(&store, vp.View(), px.x + 1, px.y + 1, 3, ES_CLASS_CURVES, &picked), 1);
    DML_LIST* chain = dml_create();
    EXPECT_EQ(chain_from_store(&store, picked, chain, 0), c.loop);
    EDGE* g = edge_from_list(chain, nullptr, ENT_EDGE_FWD, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags & EDGE_CLOSED, EDGE_CLOSED);
    edge_free(g);
    dml_free(chain);
  }
  chain_set_tol(CHAIN_TOL_INCH);
  es_free(&store);
  layer_free_all(layers, layer_count);
}

}  // namespace
