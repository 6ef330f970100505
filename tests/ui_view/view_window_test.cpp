#include "ui/view/view_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "recording_canvas.h"

namespace {

using ui_view_test::RecordingCanvas;

struct ViewFree {
  void operator()(vw_view* v) const { std::free(v); }
};
using View = std::unique_ptr<vw_view, ViewFree>;

PT2 window_of(const vw_view* v, PT3 p) {
  PT2 w;
  vw_world_to_window(v, &p, &w);
  return w;
}

// One pixel covers the same world length across and down.
double pixel_across(const vw_view* v) {
  return pt3_length(&v->half_width) / (v->pixel_width * (0.5 - 2.0 / v->pixel_width));
}
double pixel_down(const vw_view* v) {
  return pt3_length(&v->half_height) / (v->pixel_height * (0.5 - 2.0 / v->pixel_height));
}

struct FrameCase {
  std::string name;
  PT3 c, hw, hh;
  int pw, ph;
};

std::vector<FrameCase> frame_cases() {
  return {
      {"top_square", {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, 400, 400},
      {"top_wide_surface", {5, -3, 0}, {10, 0, 0}, {0, 10, 0}, 800, 300},
      {"top_tall_surface", {5, -3, 2}, {10, 0, 0}, {0, 10, 0}, 200, 700},
      {"wide_frame", {1, 1, 1}, {100, 0, 0}, {0, 1, 0}, 640, 480},
      {"tilted", {3, 4, 5}, {3, 4, 0}, {-1.6, 1.2, 4}, 501, 333},
      {"front", {0, 0, 0}, {2, 0, 0}, {0, 0, 3}, 120, 90},
  };
}

TEST(ViewWindow, RebuildSquaresThePixelsAndMapsTheFrameOntoTheMargins) {
  for (const FrameCase& fc : frame_cases()) {
    View v(vw_create(&fc.c, &fc.hw, &fc.hh, fc.pw, fc.ph));
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(pixel_across(v.get()), pixel_down(v.get()), 1e-9 * pixel_across(v.get()))
        << fc.name;
    PT2 mid = window_of(v.get(), fc.c);
    EXPECT_NEAR(mid.x, 0.5, 1e-12) << fc.name;
    EXPECT_NEAR(mid.y, 0.5, 1e-12) << fc.name;
    PT3 right, top;
    pt3_add(&fc.c, &v->half_width, &right);
    pt3_add(&fc.c, &v->half_height, &top);
    EXPECT_NEAR(window_of(v.get(), right).x, 1 - 2.0 / fc.pw, 1e-12) << fc.name;
    EXPECT_NEAR(window_of(v.get(), top).y, 2.0 / fc.ph, 1e-12) << fc.name;
    // Only one half-axis is lengthened, and neither is shortened.
    EXPECT_GE(pt3_length(&v->half_width), pt3_length(&fc.hw) * (1 - 1e-12)) << fc.name;
    EXPECT_GE(pt3_length(&v->half_height), pt3_length(&fc.hh) * (1 - 1e-12)) << fc.name;
    // A rebuild of an unchanged record gives the identical matrix.
    double before[2][4];
    std::memcpy(before, v->world_to_window, sizeof before);
    vw_update(v.get());
    EXPECT_EQ(std::memcmp(before, v->world_to_window, sizeof before), 0) << fc.name;
    // Pixel to world and back lands on the same pixel.
    for (platform::Point px : {platform::Point{0, 0}, {fc.pw / 3, fc.ph - 1}, {fc.pw, 7}}) {
      PT3 w;
      vw_pixel_to_world(&px, v.get(), &w);
      platform::Point back;
      vw_world_to_pixel(&w, v.get(), &back);
      EXPECT_EQ(back.x, px.x) << fc.name;
      EXPECT_EQ(back.y, px.y) << fc.name;
    }
  }
}

TEST(ViewWindow, SizingEdgeCases) {
  // A 0 x 0 surface is 1 x 1 with ratio 1, and the projection stays finite.
  View v(vw_create_2d(0, 0, 10, 10, 0, 0));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->pixel_width, 1);
  EXPECT_EQ(v->pixel_height, 1);
  EXPECT_EQ(v->ratio, 1);
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(v->world_to_window[r][k]));
  EXPECT_TRUE(std::isfinite(v->pixel_size));
  EXPECT_EQ(vw_set_pixel_size(nullptr, 3, 3), 0);
  EXPECT_EQ(v->dc, nullptr);
  EXPECT_EQ(v->reserved, 0.01);

  // The window centre of a 101 x 51 surface is pixel (51, 26).
  View w(vw_create_2d(0, 0, 10, 10, 101, 51));
  const PT2 centre{0.5, 0.5};
  platform::Point px;
  vw_window_to_pixel(w.get(), &centre, &px);
  EXPECT_EQ(px.x, 51);
  EXPECT_EQ(px.y, 26);
  // Truncation toward zero left of the surface.
  const PT2 left{-0.01, -0.02};
  vw_window_to_pixel(w.get(), &left, &px);
  EXPECT_EQ(px.x, 0);
  EXPECT_EQ(px.y, 0);

  // Square top view: the pixel size is a quarter of the world length of one pixel.
  View s(vw_create_2d(0, 0, 10, 10, 400, 400));
  EXPECT_NEAR(s->pixel_size, pixel_across(s.get()) / 4, 1e-15);
}

TEST(ViewWindow, DegenerateFramesAreRefused) {
  View v(vw_create_2d(0, 0, 10, 10, 200, 100));
  double before[2][4];
  std::memcpy(before, v->world_to_window, sizeof before);
  const PT3 zero{0, 0, 0}, along{5, 0, 0}, nan{std::nan(""), 0, 0};
  struct Case {
    const char* name;
    PT3 hw, hh;
  } cases[] = {{"zero", zero, {0, 5, 0}}, {"parallel", {5, 0, 0}, along}, {"nan", nan, {0, 5, 0}}};
  for (const Case& c : cases) {
    vw_view copy = *v;
    copy.half_width = c.hw;
    copy.half_height = c.hh;
    EXPECT_EQ(vw_update(&copy), nullptr) << c.name;
    EXPECT_EQ(std::memcmp(before, copy.world_to_window, sizeof before), 0) << c.name;
  }
}

TEST(ViewWindow, ExtentsAndZooms) {
  View v(vw_create_2d(0, 0, 10, 10, 400, 400));
  double w, h;
  vw_set_extent(v.get(), 20, 0);  // a zero height keeps the old half-height
  vw_get_extent(v.get(), &w, &h);
  EXPECT_NEAR(w, 20, 1e-9);
  EXPECT_NEAR(h, 20, 1e-9);  // lengthened to the square surface
  vw_set_extent(v.get(), 0, 0);
  vw_get_extent(v.get(), &w, &h);
  EXPECT_NEAR(w, 20, 1e-9);

  // A point box zooms to a frame of at least the pixel size.
  const BOX2 pt{3, 4, 3, 4};
  double ps = v->pixel_size;
  vw_zoom_box(v.get(), &pt, 1);
  vw_get_extent(v.get(), &w, &h);
  EXPECT_GE(w, ps * (1 - 1e-12));
  EXPECT_GE(h, ps * (1 - 1e-12));
  EXPECT_TRUE(std::isfinite(v->world_to_window[0][0]));
  PT3 c;
  vw_get_center(v.get(), &c);
  EXPECT_EQ(c.x, 3);
  EXPECT_EQ(c.y, 4);

  // Fit a box: the box is inside the window box, which is the box lengthened one way.
  const BOX2 box{-5, 0, 15, 5};
  vw_fit_box(v.get(), &box);
  BOX2 win;
  vw_get_window_box(v.get(), &win);
  EXPECT_NEAR(win.xmin, -5, 1e-9);
  EXPECT_NEAR(win.xmax, 15, 1e-9);
  EXPECT_NEAR(win.ymin, 2.5 - 10, 1e-9);
  EXPECT_NEAR(win.ymax, 2.5 + 10, 1e-9);

  // Fit a 3D box in the top view: the projection of the diagonals.
  const BOX3 b3{0, 0, -4, 8, 2, 4};
  vw_fit_box3(v.get(), &b3, 1);
  vw_get_center(v.get(), &c);
  EXPECT_NEAR(c.z, 0, 1e-12);
  vw_get_extent(v.get(), &w, &h);
  EXPECT_NEAR(w, 8, 1e-9);
  EXPECT_NEAR(h, 8, 1e-9);
}

TEST(ViewWindow, AnglesGiveTheStandardViews) {
  struct Case {
    const char* name;
    double az, el;
    PT3 across, up;
  } cases[] = {
      {"top", 0, 0, {1, 0, 0}, {0, 1, 0}},      {"front", 0, 90, {1, 0, 0}, {0, 0, 1}},
      {"right", 90, 90, {0, 1, 0}, {0, 0, 1}},  {"back", 180, 90, {-1, 0, 0}, {0, 0, 1}},
      {"left", 270, 90, {0, -1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    View v(vw_create_2d(1, 2, 6, 4, 300, 200));
    double w0, h0;
    vw_get_extent(v.get(), &w0, &h0);
    vw_set_angles(v.get(), c.az, c.el);
    PT3 u = v->half_width, up = v->half_height;
    pt3_scale(&u, 1 / pt3_length(&u), &u);
    pt3_scale(&up, 1 / pt3_length(&up), &up);
    EXPECT_NEAR(pt3_dist(&u, &c.across), 0, 1e-6) << c.name;
    EXPECT_NEAR(pt3_dist(&up, &c.up), 0, 1e-6) << c.name;
    double w, h;
    vw_get_extent(v.get(), &w, &h);
    EXPECT_NEAR(w, w0, 1e-9) << c.name;
    EXPECT_NEAR(h, h0, 1e-9) << c.name;
  }
  // Isometric from +X, -Y, +Z: the eye direction is half-width x half-height.
  View v(vw_create_2d(0, 0, 4, 4, 200, 200));
  vw_set_angles(v.get(), 45, 45);
  PT3 eye;
  pt3_cross(&v->half_width, &v->half_height, &eye);
  pt3_scale(&eye, 1 / pt3_length(&eye), &eye);
  EXPECT_NEAR(eye.x, 0.5, 1e-6);
  EXPECT_NEAR(eye.y, -0.5, 1e-6);
  EXPECT_NEAR(eye.z, std::sqrt(0.5), 1e-6);
}

TEST(ViewWindow, DrawingGoesThroughTheHeldCanvasOnly) {
  View v(vw_create_2d(50, 25, 100, 50, 200, 100));
  RecordingCanvas canvas;
  const PT3 a{0, 0, 0}, b{100, 50, 0};
  const PT2 wmid{0.5, 0.5};
  const platform::Point px{3, 4};
  // Without a canvas nothing is drawn and nothing fails.
  vw_move_to_3d(&a, v.get());
  vw_line_to_3d(&b, v.get());
  vw_move_to(v.get(), &wmid);
  vw_line_to_pixel(v.get(), &px);
  vw_draw_points(&a, 1, v.get());
  vw_move_to(nullptr, &wmid);
  EXPECT_EQ(vw_set_dc(v.get(), &canvas), nullptr);
  EXPECT_TRUE(canvas.ops.empty());

  vw_move_to_3d(&a, v.get());
  vw_line_to_3d(&b, v.get());
  vw_move_to(v.get(), &wmid);
  ASSERT_EQ(canvas.ops.size(), 3u);
  platform::Point pa, pb;
  vw_world_to_pixel(&a, v.get(), &pa);
  vw_world_to_pixel(&b, v.get(), &pb);
  EXPECT_EQ(canvas.ops[0].pts[0].x, pa.x);
  EXPECT_EQ(canvas.ops[1].pts[0].y, pb.y);
  EXPECT_EQ(canvas.ops[2].pts[0].x, 100);
  EXPECT_EQ(canvas.ops[2].pts[0].y, 50);
  // The 2-pixel margin: the frame's bottom and top edges land 2 pixels inside the surface
  // (the frame is lengthened across to square the pixels).
  EXPECT_EQ(pa.y, 98);
  EXPECT_EQ(pb.y, 2);
  EXPECT_GT(pa.x, 2);
  EXPECT_EQ(vw_set_dc(v.get(), nullptr), &canvas);
}

TEST(ViewWindow, LongPointRunsAreDrawnInConnectedBatches) {
  View v(vw_create_2d(50, 25, 100, 50, 200, 100));
  RecordingCanvas canvas;
  vw_set_dc(v.get(), &canvas);
  std::vector<PT3> pts;
  for (int i = 0; i < 120; ++i) pts.push_back(PT3{i * 0.8, (i % 7) * 5.0, 0});
  vw_draw_points(pts.data(), 120, v.get());
  ASSERT_EQ(canvas.ops.size(), 3u);  // 50 + 50 + 22 points, each batch from the last point
  size_t total = 0;
  for (size_t k = 0; k < canvas.ops.size(); ++k) {
    EXPECT_LE(canvas.ops[k].pts.size(), 50u);
    total += canvas.ops[k].pts.size();
    if (k > 0) {
      EXPECT_EQ(canvas.ops[k].pts.front().x, canvas.ops[k - 1].pts.back().x);
      EXPECT_EQ(canvas.ops[k].pts.front().y, canvas.ops[k - 1].pts.back().y);
    }
  }
  EXPECT_EQ(total, 120u + 2);
  platform::Point last;
  vw_world_to_pixel(&pts.back(), v.get(), &last);
  EXPECT_EQ(canvas.ops.back().pts.back().x, last.x);
}

TEST(ViewWindow, CurvesAreDrawnThroughThePolyliner) {
  View v(vw_create_2d(0, 0, 20, 20, 300, 300));
  RecordingCanvas canvas;
  vw_set_dc(v.get(), &canvas);
  const PT3 c{0, 0, 0}, n{0, 0, 1};
  CURVE3* circle = cv3_new_circle(&c, 5, &n);
  vw_draw_curve(circle, nullptr, nullptr, v.get());
  ASSERT_FALSE(canvas.ops.empty());
  double scale = 1 / v->world_to_window[0][0] / v->pixel_width;  // world per pixel
  for (const auto& op : canvas.ops) {
    ASSERT_EQ(op.what, "polyline");
    for (const platform::Point& p : op.pts) {
      PT3 w;
      vw_pixel_to_world(&p, v.get(), &w);
      EXPECT_NEAR(std::hypot(w.x, w.y), 5, 1.5 * scale);
    }
  }
  // Half of it: from parameter 0 to 1.
  canvas.ops.clear();
  double end = 1;
  vw_draw_curve(circle, nullptr, &end, v.get());
  platform::Point p1;
  const PT3 pt1 = static_cast<const ARC3*>(circle->geometry)->p1;
  vw_world_to_pixel(&pt1, v.get(), &p1);
  EXPECT_EQ(canvas.ops.back().pts.back().x, p1.x);
  EXPECT_EQ(canvas.ops.back().pts.back().y, p1.y);
  cv3_free(circle);
}

TEST(ViewWindow, EntityStoreMappingIsTheViewsOwn) {
  View v(vw_create_2d(10, 20, 40, 30, 320, 240));
  const ES_VIEW_OPS* ops = vw_es_view_ops();
  PT3 w;
  ops->pixel_to_world(v.get(), 160, 120, &w);
  EXPECT_NEAR(w.x, 10, 1e-9);
  EXPECT_NEAR(w.y, 20, 1e-9);
  double wx, wy;
  const PT3 p{10, 20, 0};
  ops->world_to_window(v.get(), &p, &wx, &wy);
  EXPECT_NEAR(wx, 0.5, 1e-12);
  EXPECT_NEAR(wy, 0.5, 1e-12);
  PT3 hw;
  ops->get_frame(v.get(), nullptr, &hw, nullptr);
  EXPECT_EQ(hw.x, v->half_width.x);
  EXPECT_EQ(ops->pixel_world_size(v.get()), v->pixel_size);
}

}  // namespace
