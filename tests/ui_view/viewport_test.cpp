/*
 * Exercises viewports on a fake surface whose canvas records the drawing calls, pen and
 * background, and which counts how often its canvas is taken and given back. Drawing goes through
 * an acquire and release pair: the outermost pair reaches the surface, inner ones only change the
 * nesting count. The shared pens and the redraw switch are global state, so a test has to leave no
 * viewport alive and put the switch back before it ends.
 */
#include "ui/view/viewport.h"

#include <gtest/gtest.h>

#include <memory>

#include "recording_canvas.h"

namespace {

using platform::PenStyle;
using ui_view_test::FakeSurface;

// The opening check for 0 viewports holds only if tests run earlier have destroyed theirs. Pen
// lookups give null both before the first viewport exists and after the last is gone.
TEST(ViewportPens, SharedByTheLiveViewportsAndDeletedWithTheLast) {
  ASSERT_EQ(vp_live_viewports(), 0);
  EXPECT_EQ(vp_solid_pen(0), nullptr);
  auto a = std::make_unique<CViewport>();
  auto b = std::make_unique<CCamViewport>();
  EXPECT_EQ(vp_live_viewports(), 2);
  const platform::Pen* red = vp_solid_pen(12);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->color, 12);
  EXPECT_EQ(red->style, PenStyle::solid);
  EXPECT_EQ(vp_dotted_pen(3)->style, PenStyle::dotted);
  // An index outside the palette gives null even while a viewport is alive, so callers must check
  // the result.
  EXPECT_EQ(vp_dotted_pen(16), nullptr);
  EXPECT_EQ(vp_solid_pen(-1), nullptr);
  a.reset();
  EXPECT_EQ(vp_solid_pen(12), red);  // one viewport left: the pens survive
  b.reset();
  EXPECT_EQ(vp_live_viewports(), 0);
  EXPECT_EQ(vp_solid_pen(12), nullptr);
  EXPECT_EQ(vp_dotted_pen(0), nullptr);
  // Palette colours need no live viewport, unlike the pens.
  EXPECT_EQ(vp_palette_color(12), 0x0000ffu);
  EXPECT_EQ(vp_palette_color(1), 0x800000u);
  EXPECT_EQ(vp_palette_color(6), 0x008080u);
}

TEST(Viewport, AttachSizesTheViewToTheWindowAndFitsTheBox) {
  FakeSurface win;
  win.canvas.dims = {400, 300};
  CCamViewport vp;
  EXPECT_EQ(vp.Background(), VP_BACKGROUND_DEFAULT);
  EXPECT_EQ(vp.View(), nullptr);
  const BOX2 box{0, 0, 4, 3};
  ASSERT_EQ(vp.Create(&win, &box, 15), 1);
  ASSERT_NE(vp.View(), nullptr);
  EXPECT_EQ(vp.View()->pixel_width, 400);
  EXPECT_EQ(vp.View()->pixel_height, 300);
  EXPECT_EQ(vp.Background(), 15);
  // The view keeps a 2-pixel margin per side, leaving 396 by 296 pixels for the 4 by 3 box. Height
  // needs the larger scale, 3/296 per pixel, so the width grows to 396 * 3/296, about 4.0135. Each
  // x edge moves by about 0.007, hence the loose tolerance, while y stays exact.
  EXPECT_NEAR(vp.m_home_window.xmin, 0, 0.05);
  EXPECT_NEAR(vp.m_home_window.ymin, 0, 1e-9);
  EXPECT_NEAR(vp.m_home_window.xmax, 4, 0.05);
  EXPECT_EQ(vp.m_current_window.ymax, vp.m_home_window.ymax);
  win.canvas.dims = {200, 300};
  vp.Resize(nullptr);
  EXPECT_EQ(vp.View()->pixel_width, 200);
  // A given rectangle wins over the surface, which still reports 200 by 300 here. Null makes
  // Resize ask the surface.
  const platform::Rect r{0, 0, 50, 60};
  vp.Resize(&r);
  EXPECT_EQ(vp.View()->pixel_height, 60);
}

TEST(Viewport, NestedAcquireTouchesTheCanvasOnceAndRestoresItsPen) {
  FakeSurface win;
  CViewport vp;
  const BOX2 box{0, 0, 10, 5};
  vp.Attach(&win, &box, 8);
  vp.SetColor(4);
  // Colour 4 was chosen before any canvas was held, so this first acquire has to select it along
  // with the background.
  platform::Canvas* dc = vp.GetDC();
  ASSERT_EQ(dc, &win.canvas);
  EXPECT_EQ(vp.GetDC(), dc);
  EXPECT_EQ(vp.GetDC(), dc);
  EXPECT_EQ(vp.Nesting(), 3);
  EXPECT_EQ(win.acquired, 1);
  EXPECT_EQ(vp.View()->dc, dc);
  EXPECT_EQ(win.canvas.pen.color, 4);
  EXPECT_EQ(win.canvas.background, 8);
  vp.ReleaseDC();
  vp.ReleaseDC();
  EXPECT_EQ(win.released, 0);
  vp.SetColor(9);  // held: at once
  EXPECT_EQ(win.canvas.pen.color, 9);
  vp.SetDotted(1);
  EXPECT_EQ(win.canvas.pen.style, PenStyle::dotted);
  vp.ReleaseDC();
  EXPECT_EQ(win.released, 1);
  EXPECT_EQ(vp.Nesting(), 0);
  EXPECT_EQ(vp.View()->dc, nullptr);
  EXPECT_EQ(win.canvas.pen.color, 7);  // the canvas's own pen is back
  EXPECT_EQ(win.canvas.pen.style, PenStyle::solid);
  // Not held: the change waits for the next acquire.
  int selects = win.canvas.selects;
  vp.SetColor(2);
  EXPECT_EQ(win.canvas.selects, selects);
  // The dotted style set during the earlier hold is kept by the viewport, so this acquire selects
  // colour 2 and dotted together.
  vp.GetDC();
  EXPECT_EQ(win.canvas.pen.color, 2);
  EXPECT_EQ(win.canvas.pen.style, PenStyle::dotted);
  vp.ReleaseDC();
  vp.ReleaseDC();  // one too many: nothing happens
  EXPECT_EQ(vp.Nesting(), 0);
  EXPECT_EQ(win.released, 2);
}

TEST(Viewport, MonochromeDrawsBlackOnWhiteButKeepsTheColour) {
  FakeSurface win;
  CViewport vp;
  vp.Attach(&win, nullptr, 8);
  vp.SetMonochrome(1);
  vp.GetDC();
  EXPECT_EQ(win.canvas.background, VP_WHITE);
  EXPECT_EQ(vp.SetColor(12), 0);
  EXPECT_EQ(win.canvas.pen.color, VP_BLACK);
  EXPECT_EQ(vp.Color(), 12);
  vp.ReleaseDC();
  // Changed while no canvas is held, so it shows at the next acquire. Colour 12 and background 8
  // were kept all along and come back without being set again.
  vp.SetMonochrome(0);
  vp.GetDC();
  EXPECT_EQ(win.canvas.pen.color, 12);
  EXPECT_EQ(win.canvas.background, 8);
  vp.ReleaseDC();
}

// The entity store's draw handlers get the viewport as its ES_VIEWPORT and draw through it.
int draw_line_handler(const ENTITY*, ES_VIEWPORT* vp, int) {
  // The handler pairs its own acquire and release, since the view draws nothing without a held
  // canvas. A missed release would leave the nesting above 0, which the test below checks.
  CViewport* v = vp_of(vp);
  v->GetDC();
  const PT3 a{0, 0, 0}, b{1, 1, 0};
  vw_move_to_3d(&a, v->View());
  vw_line_to_3d(&b, v->View());
  v->ReleaseDC();
  return 1;
}

TEST(Viewport, EntityStoreDrawsThroughTheViewport) {
  FakeSurface win;
  CViewport vp;
  vp.Attach(&win, nullptr, 8);
  ENTITY_STORE store;
  ASSERT_EQ(es_init(&store), 1);
  // Only the draw slot is filled. The move and the line from that handler are the two recorded
  // operations.
  static const ENTITY_CLASS cls = {nullptr, nullptr, nullptr, draw_line_handler,
                                   nullptr, nullptr, nullptr};
  ASSERT_EQ(es_register_class(&store, ENT_CURVE, &cls), 1);
  es_set_view_ops(&store, vw_es_view_ops());
  ENTITY* e = ent_new(ENT_CURVE, nullptr);
  ASSERT_EQ(es_add(&store, e), 1);
  ent_set_flags(e, ENT_VISIBLE);
  EXPECT_EQ(es_draw_all(&store, &vp, ES_ANY, ES_ANY), 1);
  EXPECT_EQ(win.canvas.ops.size(), 2u);
  EXPECT_EQ(vp.Nesting(), 0);
  es_free(&store);
}

TEST(Viewport, HandedInCanvasIsNotReleasedToTheWindow) {
  FakeSurface win;
  CViewport vp;
  vp.Attach(&win, nullptr, 8);
  ui_view_test::RecordingCanvas paint;
  // The handed-in canvas counts as the outermost hold, so the acquire inside it returns the same
  // canvas and the surface's counters stay at 0.
  vp.AttachDC(&paint);
  EXPECT_EQ(vp.GetDC(), &paint);  // nested inside the paint
  EXPECT_EQ(vp.View()->dc, &paint);
  vp.ReleaseDC();
  vp.DetachDC(&paint);
  EXPECT_EQ(vp.Nesting(), 0);
  EXPECT_EQ(win.acquired, 0);
  EXPECT_EQ(win.released, 0);
  EXPECT_EQ(vp.View()->dc, nullptr);
}

TEST(Viewport, NoCanvasFromTheWindowMeansNothingDrawnAndNothingCounted) {
  FakeSurface win;
  win.gives_canvas = false;
  CViewport vp;
  vp.Attach(&win, nullptr, 8);
  EXPECT_EQ(vp.GetDC(), nullptr);
  EXPECT_EQ(vp.Nesting(), 0);
  // A failed acquire is not counted, so a release after it does nothing and callers may pair the
  // calls without checking.
  vp.ReleaseDC();
  EXPECT_EQ(vp.Nesting(), 0);
  vp.Clear(nullptr, 3);
  EXPECT_TRUE(win.canvas.ops.empty());
}

TEST(Viewport, ClearFillsInsideAnAcquirePair) {
  FakeSurface win;
  CViewport vp;
  vp.Attach(&win, nullptr, 8);
  // Null fills the whole surface, 200 wide by default in the fake. Each Clear takes and returns
  // the canvas itself, hence two of each.
  vp.Clear(nullptr, 15);
  const platform::Rect part{5, 6, 7, 8};
  vp.Clear(&part, 4);
  ASSERT_EQ(win.canvas.ops.size(), 2u);
  EXPECT_EQ(win.canvas.ops[0].what, "fill");
  EXPECT_EQ(win.canvas.ops[0].rect.right, 200);
  EXPECT_EQ(win.canvas.ops[0].brush, 15);
  EXPECT_EQ(win.canvas.ops[1].rect.left, 5);
  EXPECT_EQ(win.acquired, 2);
  EXPECT_EQ(win.released, 2);
}

TEST(Markers, OutlinesAroundThePointWithTheBrushRestored) {
  ui_view_test::RecordingCanvas c;
  const platform::Point p{40, 30};
  draw_circle_marker(&c, &p, 4);
  draw_square_marker(&c, &p, 3);
  ASSERT_EQ(c.ops.size(), 2u);
  EXPECT_EQ(c.ops[0].what, "ellipse");
  EXPECT_EQ(c.ops[0].brush, platform::NO_BRUSH);
  // The size is a half-width: 4 around (40, 30) gives left 36 and bottom 34, and 3 gives top 27
  // and right 43.
  EXPECT_EQ(c.ops[0].rect.left, 36);
  EXPECT_EQ(c.ops[0].rect.bottom, 34);
  EXPECT_EQ(c.ops[1].what, "rectangle");
  EXPECT_EQ(c.ops[1].rect.top, 27);
  EXPECT_EQ(c.ops[1].rect.right, 43);
  EXPECT_EQ(c.brush, 3);
}

struct ScriptedProbe : platform::InputProbe {
  bool answer = true;
  int asked = 0;
  bool input_pending() override {
    // Counting the calls tells a probe that answered no from one that was never asked.
    ++asked;
    return answer;
  }
};

TEST(RedrawSwitch, AsksTheProbeOnlyWhileInterruptsAreAllowed) {
  ScriptedProbe probe;
  EXPECT_EQ(redraw_set_input_probe(&probe), nullptr);
  EXPECT_EQ(redraw_input_pending(), 0);  // no interrupts at start
  EXPECT_EQ(probe.asked, 0);
  EXPECT_EQ(redraw_set_no_interrupt(0), 1);
  EXPECT_EQ(redraw_input_pending(), 1);
  probe.answer = false;
  EXPECT_EQ(redraw_input_pending(), 0);
  EXPECT_EQ(probe.asked, 2);
  EXPECT_EQ(redraw_set_no_interrupt(1), 0);
  // The probe is a local object, so it has to be unhooked before the test returns. Both setters
  // return the previous value.
  EXPECT_EQ(redraw_set_input_probe(nullptr), &probe);
  redraw_set_no_interrupt(0);
  EXPECT_EQ(redraw_input_pending(), 0);  // no probe: never
  redraw_set_no_interrupt(1);
}

}  // namespace
