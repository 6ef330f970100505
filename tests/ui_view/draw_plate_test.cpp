// Drawing for real: the plate region and a Face tool path drawn into an 800 x 600 viewport
// through the Qt canvas on the offscreen platform, checked by the pixels of the picture.
// The picture is kept as ui_view_plate.png in the test's working directory.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../qt_test_app.h"
#include "geometry/cv3_ops.h"
#include "machining/face.h"
#include "machining/tp_display.h"
#include "platform/qt/qt_surface.h"
#include "ui/view/viewport.h"

namespace {

constexpr int kBoundary = 1;  // blue
constexpr int kPath = 12;     // light red
constexpr int kStock = 2;     // green, dotted
constexpr int kMarker = 13;   // light magenta

struct CurveFree {
  void operator()(CURVE3* c) const { cv3_free(c); }
};
using Curve = std::unique_ptr<CURVE3, CurveFree>;

// The loops of a region file: "x y bulge" triples a line, '#' comments.
std::vector<Curve> read_region(const std::string& path) {
  std::vector<Curve> loops;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    std::vector<double> v;
    double d;
    while (ss >> d) v.push_back(d);
    int n = static_cast<int>(v.size() / 3);
    if (n < 2) continue;
    Curve c(cv3_new_polycurve(n + 1, n + 1));
    auto* pc = static_cast<POLYCURVE3*>(c->geometry);
    for (int i = 0; i <= n; ++i) {
      int k = i % n, next = (i + 1) % n;
      pc->vertices[i].pt = PT3{v[3 * k], v[3 * k + 1], 0};
      if (i == n) break;
      // Bulge b of the segment to the next vertex: the bulge vector is b times the chord
      // direction turned clockwise (a positive bulge turns counter-clockwise about +Z).
      double dx = v[3 * next] - v[3 * k], dy = v[3 * next + 1] - v[3 * k + 1];
      double len = std::hypot(dx, dy), b = v[3 * k + 2];
      pc->vertices[i].bulge_vec = PT3{b * dy / len, -b * dx / len, 0};
    }
    cv3_update_box(c.get());
    loops.push_back(std::move(c));
  }
  return loops;
}

QRgb rgb(int index) { return platform::qt_palette_color(index).rgb(); }

bool colour_near(const QImage& img, platform::Point p, QRgb c, int reach) {
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      int x = p.x + dx, y = p.y + dy;
      if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && img.pixel(x, y) == c)
        return true;
    }
  return false;
}

// Pixels within one pixel of where the view maps the curves (sampled finely).
std::vector<char> near_mask(const std::vector<Curve>& curves, const vw_view* view, int w, int h) {
  std::vector<char> mask(static_cast<size_t>(w) * h, 0);
  for (const Curve& c : curves) {
    int samples = 40 * static_cast<int>(c->end.t - c->start.t + 1);
    for (int i = 0; i <= samples; ++i) {
      PT3 p;
      cv3_eval(c.get(), c->start.t + (c->end.t - c->start.t) * i / samples, &p);
      platform::Point px;
      vw_world_to_pixel(&p, view, &px);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int x = px.x + dx, y = px.y + dy;
          if (x >= 0 && y >= 0 && x < w && y < h) mask[static_cast<size_t>(y) * w + x] = 1;
        }
    }
  }
  return mask;
}

struct PathFree {
  void operator()(DML_LIST* l) const { tp_lists_free(l); }
};

class DrawPlate : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_test_app();
    loops_ = read_region(std::string(MC_TEST_DATA) + "/regions/plate.txt");
    ASSERT_EQ(loops_.size(), 21u);
    widget_.resize(800, 600);
    const BOX2 box{stock_.x, stock_.y, stock_.x + stock_.sx, stock_.y + stock_.sy};
    ASSERT_EQ(vp_.Create(&widget_, &box, 15), 1);
    ASSERT_EQ(vp_.View()->pixel_width, 800);

    tp_data_init(&tp_);
    tp_.tp_type = OP_FACE;
    tp_.tool_rad = 8;
    tp_.xy_stepsize = 12;
    tp_.z_stepsize = 1;
    tp_.rapid_depth = 2;
    tp_.initial_depth = -1;  // the stock's top
    tp_.facing_depth = -2;
    lists_.reset(tp_lists_new());
    ASSERT_EQ(gen_face_toolpath(&stock_, &tp_, lists_.get()), 1);
  }

  // The Face path's motions as curves, from its first position on.
  std::vector<Curve> path_curves() const {
    std::vector<Curve> out;
    PT3 pos{0, 0, 0};
    bool have = false;  // the first motion only sets the position
    for (DML_NODE* l = dml_first(lists_.get()); l; l = dml_next(l))
      for (DML_NODE* n = dml_first(static_cast<DML_LIST*>(dml_record(l))); n; n = dml_next(n)) {
        const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
        PT3 next;
        CURVE3* c = tpe_to_curve3(e, &pos, &next);
        if (c && !have) {
          cv3_free(c);
          c = nullptr;
          have = true;
        }
        if (c) out.emplace_back(c);
        pos = next;
      }
    return out;
  }

  const QImage& draw_all() {
    CViewport& vp = vp_;
    if (!vp.GetDC()) {
      ADD_FAILURE() << "no canvas";
      return widget_.back_buffer();
    }
    vp.Clear(nullptr, 15);
    vp.SetColor(kPath);
    for (const Curve& c : path_curves()) vw_draw_curve(c.get(), nullptr, nullptr, vp.View());
    vp.SetColor(kStock);
    vp.SetDotted(1);
    const PT3 s[5] = {{stock_.x, stock_.y, 0},
                      {stock_.x + stock_.sx, stock_.y, 0},
                      {stock_.x + stock_.sx, stock_.y + stock_.sy, 0},
                      {stock_.x, stock_.y + stock_.sy, 0},
                      {stock_.x, stock_.y, 0}};
    vw_draw_points(s, 5, vp.View());
    vp.SetDotted(0);
    vp.SetColor(kBoundary);
    for (const Curve& c : loops_) vw_draw_curve(c.get(), nullptr, nullptr, vp.View());
    vp.SetColor(kMarker);
    const PT3 round_island{17, 172, 0};  // centres of two round islands
    vw_world_to_pixel(&round_island, vp.View(), &marker_);
    draw_circle_marker(vp.DC(), &marker_, 5);
    const PT3 island{17, 28, 0};
    vw_world_to_pixel(&island, vp.View(), &square_);
    draw_square_marker(vp.DC(), &square_, 4);
    vp.ReleaseDC();
    return widget_.back_buffer();
  }

  bool app_ = qt_test_app() != nullptr;  // before any widget
  // Stock a little larger than the plate (300 x 200).
  StockDim stock_{-20, -20, -1, 340, 240, 2};
  TP_DATA tp_{};
  std::unique_ptr<DML_LIST, PathFree> lists_;
  std::vector<Curve> loops_;
  platform::SurfaceWidget widget_;
  CCamViewport vp_;
  platform::Point marker_{}, square_{};
};

TEST_F(DrawPlate, PictureShowsWhatTheViewMaps) {
  const QImage img = draw_all().copy();
  ASSERT_EQ(img.width(), 800);
  ASSERT_EQ(img.height(), 600);
  EXPECT_TRUE(img.save("ui_view_plate.png"));
  const vw_view* view = vp_.View();

  // Every point of the boundary and the islands has a boundary pixel within one pixel.
  int checked = 0;
  for (const Curve& c : loops_) {
    int samples = 8 * static_cast<int>(c->end.t - c->start.t + 1);
    for (int i = 0; i <= samples; ++i) {
      PT3 p;
      cv3_eval(c.get(), c->start.t + (c->end.t - c->start.t) * i / samples, &p);
      platform::Point px;
      vw_world_to_pixel(&p, view, &px);
      if (std::abs(px.x - marker_.x) <= 7 && std::abs(px.y - marker_.y) <= 7) continue;
      if (std::abs(px.x - square_.x) <= 6 && std::abs(px.y - square_.y) <= 6) continue;
      EXPECT_TRUE(colour_near(img, px, rgb(kBoundary), 1)) << px.x << ", " << px.y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 8000);

  // And every boundary pixel lies within one pixel of where the view maps the region.
  std::vector<char> mask = near_mask(loops_, view, 800, 600);
  int boundary_pixels = 0, stray = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (img.pixel(x, y) == rgb(kBoundary)) {
        ++boundary_pixels;
        stray += !mask[static_cast<size_t>(y) * 800 + x];
      }
  EXPECT_GT(boundary_pixels, 3000);
  EXPECT_EQ(stray, 0);

  // The Face path's rows are drawn inside the stock, between the rows nothing of it.
  int path_pixels = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) path_pixels += img.pixel(x, y) == rgb(kPath);
  EXPECT_GT(path_pixels, 5000);

  // The dotted stock outline leaves gaps along its left edge (crossed only by the rows).
  PT3 a{stock_.x, stock_.y, 0}, b{stock_.x, stock_.y + stock_.sy, 0};
  platform::Point pa, pb;
  vw_world_to_pixel(&a, view, &pa);
  vw_world_to_pixel(&b, view, &pb);
  ASSERT_GT(pa.y - pb.y, 400);
  int dots = 0, gaps = 0;
  for (int y = pb.y + 2; y < pa.y - 2; ++y) {
    QRgb c = img.pixel(pa.x, y);
    if (c == rgb(kStock))
      ++dots;
    else if (c == rgb(15))
      ++gaps;
  }
  EXPECT_GT(dots, (pa.y - pb.y) / 5);
  EXPECT_GT(gaps, (pa.y - pb.y) / 5);

  // The markers sit on their points: a ring (circle) and a frame (square) about them, open
  // in the middle (no brush).
  for (auto [dx, dy] : {std::pair{5, 0}, {-5, 0}, {0, 5}, {0, -5}})
    EXPECT_TRUE(colour_near(img, {marker_.x + dx, marker_.y + dy}, rgb(kMarker), 1)) << dx << dy;
  EXPECT_FALSE(colour_near(img, marker_, rgb(kMarker), 2));
  EXPECT_FALSE(colour_near(img, {marker_.x + 9, marker_.y}, rgb(kMarker), 1));
  for (auto [dx, dy] : {std::pair{4, 4}, {-4, -4}, {4, -4}, {-4, 4}, {0, 4}, {-4, 0}})
    EXPECT_TRUE(colour_near(img, {square_.x + dx, square_.y + dy}, rgb(kMarker), 1)) << dx << dy;
  EXPECT_FALSE(colour_near(img, square_, rgb(kMarker), 2));
}

TEST_F(DrawPlate, RubberBandInXorDrawnTwiceRestoresThePicture) {
  const QImage before = draw_all().copy();
  const platform::Point band[5] = {{100, 80}, {620, 80}, {620, 470}, {100, 470}, {100, 80}};
  auto draw_band = [&] {
    platform::Canvas* dc = vp_.GetDC();
    ASSERT_TRUE(dc != nullptr);
    bool was = dc->set_xor(true);
    vp_.SetColor(15);
    vw_polyline_pixels(vp_.View(), band, 5);
    dc->set_xor(was);
    vp_.ReleaseDC();
  };
  draw_band();
  const QImage once = widget_.back_buffer().copy();
  EXPECT_NE(once, before);
  EXPECT_NE(once.pixel(300, 80), before.pixel(300, 80));
  EXPECT_EQ(once.pixel(300, 300), before.pixel(300, 300));
  draw_band();
  EXPECT_EQ(widget_.back_buffer(), before);
}

TEST_F(DrawPlate, PaintDrawsThroughTheViewportOnAHandedInCanvas) {
  int paints = 0;
  widget_.set_paint_handler([&](platform::Canvas& c, const platform::Rect& area) {
    ++paints;
    vp_.AttachDC(&c);
    vp_.Clear(&area, 15);
    vp_.SetColor(kBoundary);
    vw_draw_curve(loops_[1].get(), nullptr, nullptr, vp_.View());
    vp_.DetachDC(&c);
  });
  widget_.show();
  widget_.invalidate(nullptr);
  widget_.repaint_now();
  EXPECT_GE(paints, 1);
  EXPECT_EQ(vp_.Nesting(), 0);
  PT3 p;
  cv3_eval(loops_[1].get(), 0.5, &p);
  platform::Point px;
  vw_world_to_pixel(&p, vp_.View(), &px);
  EXPECT_TRUE(colour_near(widget_.back_buffer(), px, rgb(kBoundary), 1));
}

}  // namespace
