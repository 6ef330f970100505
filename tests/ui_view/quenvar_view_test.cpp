// The CAM view without a window: camera, zoom, the saved state, the interruptible redraw,
// captions and printing, on a job document of the scripted host drawn into an image.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui_view/view_fixture.h"

namespace {

using viewfix::ViewFixture;

double extent_width(CQuenvarView& v) {
  double w = 0;
  vw_get_extent(v.Viewport().View(), &w, nullptr);
  return w;
}

TEST_F(ViewFixture, AnglesAreClampedAndWrappedAsStored) {
  viewfix::add_square(*doc, 0, 0, 2);
  CQuenvarView& v = open();
  struct Case {
    int elevation, azimuth;
    double want_elevation, want_azimuth;
  } cases[] = {{95, 0, 90, 0}, {-5, 10, 0, 10}, {30, 365, 30, 5}, {90, -90, 90, 270}, {45, 721, 45, 361}};
  for (const Case& c : cases) {
    v.on_message(WMU_SET_VIEW, static_cast<uintptr_t>(static_cast<intptr_t>(c.elevation)), c.azimuth);
    EXPECT_EQ(v.Elevation(), c.want_elevation) << c.elevation << " " << c.azimuth;
    EXPECT_EQ(v.Azimuth(), c.want_azimuth) << c.elevation << " " << c.azimuth;
  }
  // The rotate commands start from whole degrees: 355.7 + 10 is 365, stored as 5.
  v.m_Camera[3] = 355.7;
  ASSERT_TRUE(v.RouteCommand(ID_VIEW_ROTATE_CW));
  EXPECT_EQ(v.Azimuth(), 5);
  ASSERT_TRUE(v.RouteCommand(ID_VIEW_ROTATE_AWAY));
  EXPECT_EQ(v.Elevation(), 35);
}

TEST_F(ViewFixture, ZoomStepsStopAtTheirLimits) {
  viewfix::add_square(*doc, 0, 0, 2);
  CQuenvarView& v = open();
  struct Case {
    double zoom;
    unsigned msg;
    double want;
  } cases[] = {{0.00009, WMU_ZOOM_IN, 0.00009}, {201, WMU_ZOOM_OUT, 201}, {200, WMU_ZOOM_OUT, 250},
               {1, WMU_ZOOM_IN, 0.8},          {0.0001, WMU_ZOOM_IN, 0.00008}};
  for (const Case& c : cases) {
    v.m_Zoom = c.zoom;
    v.on_message(c.msg, 0, 0);
    EXPECT_NEAR(v.m_Zoom, c.want, 1e-12) << c.zoom;
  }
  // Zoom Out through the command recomputes the extents first; the view then shows more.
  v.m_Zoom = 1;
  v.OnPaint();
  const double before = extent_width(v);
  ASSERT_TRUE(v.RouteCommand(ID_VIEW_ZOOM_OUT));
  v.OnPaint();
  EXPECT_NEAR(extent_width(v), before * 1.25, before * 1e-9);
}

TEST_F(ViewFixture, ZoomBoxZoomsToTheRectangleAndAFlatBoxKeepsTheZoom) {
  viewfix::add_square(*doc, 0, 0, 10);
  CQuenvarView& v = open();
  v.OnPaint();
  const double base = extent_width(v);
  // Half the window across: half the extent, centred on the box's middle.
  v.m_RubberRect = platform::Rect{200, 150, 600, 450};
  v.on_message(WMU_ZOOM_BOX, 0, 0);
  v.OnPaint();
  EXPECT_NEAR(extent_width(v), base * 0.5, base * 0.01);
  // A click without a drag: the zoom stays, the centre moves to the click.
  const double zoom = v.m_Zoom;
  PT3 target;
  const platform::Point at{100, 100};
  vw_pixel_to_world(&at, v.Viewport().View(), &target);
  v.m_RubberRect = platform::Rect{100, 100, 100, 100};
  v.on_message(WMU_ZOOM_BOX, 0, 0);
  v.OnPaint();
  EXPECT_EQ(v.m_Zoom, zoom);
  PT3 c;
  vw_get_center(v.Viewport().View(), &c);
  EXPECT_NEAR(c.x, target.x, 1e-9);
  EXPECT_NEAR(c.y, target.y, 1e-9);
  // Zooming still works afterwards.
  v.on_message(WMU_ZOOM_IN, 0, 0);
  EXPECT_LT(v.m_Zoom, zoom);
}

TEST_F(ViewFixture, ZoomAllWithNothingDisplayedKeepsTheView) {
  viewfix::add_square(*doc, 0, 0, 10);
  CQuenvarView& v = open();
  v.OnPaint();
  const double before = extent_width(v);
  for (int cmd : {ID_VIEW_SHOW_STOCK, ID_VIEW_SHOW_TOOLPATH, ID_VIEW_SHOW_GEOMETRY}) v.RouteCommand(cmd);
  ASSERT_EQ(v.m_DisplayMask, 0);
  ASSERT_TRUE(v.RouteCommand(ID_VIEW_ZOOM_ALL));
  v.OnPaint();
  EXPECT_NEAR(extent_width(v), before, before * 1e-9);
  EXPECT_EQ(v.m_RefitPending, 0);
}

TEST_F(ViewFixture, ViewStateRoundTripsAndAStateWithoutProjectionIsRefitted) {
  viewfix::add_square(*doc, 0, 0, 10);
  CQuenvarView& v = open();
  v.on_message(WMU_SET_VIEW, 45, 45);
  v.m_Zoom = 0.5;
  v.OnPaint();
  ViewState saved;
  v.SaveViewState(&saved);
  const PT3 probe_pt{3, 4, 0};
  const platform::Point want = pixel_of(probe_pt);

  v.on_message(WMU_SET_VIEW, 0, 0);
  v.m_Zoom = 1;
  v.OnPaint();
  v.RestoreViewState(saved);
  v.OnPaint();
  EXPECT_EQ(v.Azimuth(), 45);
  EXPECT_EQ(v.m_Zoom, 0.5);
  const platform::Point got = pixel_of(probe_pt);
  EXPECT_NEAR(got.x, want.x, 1);
  EXPECT_NEAR(got.y, want.y, 1);

  const double nan = std::nan("");
  struct Bad {
    const char* what;
    PT3 hw, hh;
  } bad[] = {{"zero", {0, 0, 0}, {0, 5, 0}},
             {"parallel", {5, 0, 0}, {10, 0, 0}},
             {"not finite", {nan, 0, 0}, {0, 5, 0}},
             {"huge", {1e300, 0, 0}, {0, 1e300, 0}}};
  for (const Bad& b : bad) {
    ViewState s = saved;
    s.view.half_width = b.hw;
    s.view.half_height = b.hh;
    v.RestoreViewState(s);
    EXPECT_EQ(v.m_RefitPending, 1) << b.what;
    v.OnPaint();
    const vw_view* view = v.Viewport().View();
    EXPECT_TRUE(std::isfinite(view->half_width.x) && std::isfinite(view->world_to_window[0][0])) << b.what;
    const platform::Point p = pixel_of(probe_pt);
    EXPECT_TRUE(p.x > 0 && p.x < 800 && p.y > 0 && p.y < 600) << b.what << " " << p.x << "," << p.y;
  }
  ViewState s = saved;
  s.zoom = 0;
  s.base_width = nan;
  v.RestoreViewState(s);
  EXPECT_EQ(v.m_RefitPending, 1);
  EXPECT_EQ(v.m_Zoom, 1);
}

// A rotation's redraw asks for input between passes and inside tool-path drawing; input
// at a poll stops it, and the document's idle pass completes it without asking again.
TEST_F(ViewFixture, RotationRedrawGivesWayToInputAndIdleCompletesIt) {
  viewfix::add_square(*doc, 0, 0, 10);
  viewfix::add_toolpath(*doc, 200, 0, 0, 10, 10);
  CQuenvarView& v = open();
  struct Case {
    std::deque<bool> answers;
    int passes_left, polls;
  } cases[] = {
      {{true}, 3, 1},                       // after the stock
      {{false, true}, 2, 2},                // after the curves
      {{false, false, true}, 2, 4},         // at the tool path's first poll (before its 11th motion)
      {{false, false, false, true}, 2, 5},  // at its second poll
  };
  for (const Case& c : cases) {
    probe.reset();
    probe.answers = c.answers;
    doc->m_RedrawPending = 0;
    v.on_message(WMU_ROTATE, 30, 20);
    EXPECT_EQ(v.m_PassesLeft, c.passes_left);
    EXPECT_EQ(doc->m_RedrawPending, 1);
    EXPECT_EQ(probe.polls, c.polls);
    probe.polls = 0;  // the input is still held: the completion must not ask
    doc->OnIdle();
    EXPECT_EQ(v.m_PassesLeft, 0);
    EXPECT_EQ(doc->m_RedrawPending, 0);
    EXPECT_EQ(probe.polls, 0);
  }
  // Without input: a poll after each pass and before every 11th of the 201 motions.
  probe.reset();
  v.on_message(WMU_ROTATE, 30, 30);
  EXPECT_EQ(v.m_PassesLeft, 0);
  EXPECT_EQ(probe.polls, 4 + 18);
  // Set View, pans and hints never ask.
  probe.reset();
  probe.always = true;
  v.on_message(WMU_SET_VIEW, 90, 0);
  v.on_message(WMU_PAN, 0, 15);
  doc->RefreshViews(HINT_FULL);
  EXPECT_EQ(probe.polls, 0);
  EXPECT_EQ(v.m_PassesLeft, 0);
}

TEST_F(ViewFixture, PrintingNeverGivesWayToInput) {
  viewfix::add_square(*doc, 0, 0, 10);
  viewfix::add_toolpath(*doc, 200, 0, 0, 10, 10);
  CQuenvarView& v = open();
  v.on_message(WMU_ROTATE, 0, 10);  // leaves the redraw interruptible
  probe.always = true;
  probe.polls = 0;
  QImage page(850, 1100, QImage::Format_RGB32);
  page.fill(Qt::gray);
  platform::ImageCanvas canvas(&page);
  v.PrintPage(&canvas);
  canvas.finish();
  EXPECT_EQ(probe.polls, 0);
  EXPECT_EQ(v.m_PassesLeft, 0);
  EXPECT_FALSE(v.Printing());
  // The page is white where nothing is drawn, with black lines (grey only where the
  // header's text is smoothed) and no colour.
  int black = 0, colour = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QRgb p = page.pixel(x, y);
      if (p == qRgb(0, 0, 0)) ++black;
      else if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) ++colour;
    }
  EXPECT_GT(black, 1000);
  EXPECT_EQ(colour, 0);
}

// A page has proportions of its own: after printing the view maps the world as before, so the
// next partial drawing (a click on nothing deselects the chain and draws it) lands where the
// picture on the screen has it.
TEST_F(ViewFixture, PrintingLeavesTheScreensViewAsItWas) {
  viewfix::add_square(*doc, 0, 0, 10);
  CQuenvarView& v = open();
  v.on_message(WMU_ZOOM_IN, 0, 0);
  v.OnPaint();
  const double zoom = v.m_Zoom;
  click(PT3{5, 0, 0});
  const PT3 corner{10, 10, 0};
  const platform::Point before = pixel_of(corner);
  const QImage screen = surface.picture().copy();
  QImage page(850, 1100, QImage::Format_RGB32);
  platform::ImageCanvas canvas(&page);
  v.PrintPage(&canvas);
  canvas.finish();
  EXPECT_EQ(pixel_of(corner).x, before.x);
  EXPECT_EQ(pixel_of(corner).y, before.y);
  EXPECT_EQ(v.m_Zoom, zoom);
  EXPECT_EQ(viewfix::differing_pixels(surface.picture(), screen), 0);
  click(PT3{5, 5, 0});
  const QImage after_click = surface.picture().copy();
  ASSERT_TRUE(v.RouteCommand(ID_VIEW_REDRAW));
  EXPECT_EQ(viewfix::differing_pixels(after_click, surface.picture()), 0);
}

TEST_F(ViewFixture, CaptionsNumberTheViewsFromTheSecondOn) {
  viewfix::add_square(*doc, 0, 0, 10);
  open();
  ASSERT_FALSE(frame.captions.empty());
  EXPECT_EQ(frame.captions.back(), "CAM/View");
  viewfix::FakeFrame second_frame;
  viewfix::ImageSurface second_surface;
  CQuenvarView second(doc.get(), &second_surface, &probe, &second_frame);
  second.OnInitialUpdate();
  EXPECT_EQ(second_frame.captions.back(), "<2> CAM/View");
  EXPECT_EQ(frame.captions.back(), "CAM/View");  // until the document re-titles its views
  doc->UpdateViewTitles();
  EXPECT_EQ(frame.captions.back(), "<1> CAM/View");
}

// A view made before anything was imported fits the stock, leaving room about it for the
// markers drawn there (group start markers, side ticks and end squares reach 6 pixels out):
// 1.02 times the stock on the tighter axis where the window is large, more where that would
// leave less.
TEST_F(ViewFixture, AFitLeavesRoomForTheMarkersAboutTheExtents) {
  StockDim s;
  doc->GetStock(&s);
  const BOX3 stock{s.x, s.y, s.z, s.x + s.sx, s.y + s.sy, s.z + s.sz};
  const struct {
    int w, h;
  } windows[] = {{2000, 1500}, {800, 600}, {320, 240}, {240, 320}};
  for (const auto& c : windows) {
    viewfix::ImageSurface surface_of(c.w, c.h);
    viewfix::FakeFrame frame_of;
    CQuenvarView v(doc.get(), &surface_of, &probe, &frame_of);
    v.OnInitialUpdate();
    v.OnPaint();
    ASSERT_NE(v.Viewport().View(), nullptr);
    const viewfix::Margins m = viewfix::margins_of(stock, v.Viewport().View());
    EXPECT_GE(std::min(m.across, m.down), 8) << c.w << " x " << c.h;
    if (c.w == 2000) {
      double w = 0, h = 0;
      vw_get_extent(v.Viewport().View(), &w, &h);
      EXPECT_TRUE(std::fabs(w - 1.02 * s.sx) < 1e-9 || std::fabs(h - 1.02 * s.sy) < 1e-9) << w << " x " << h;
    }
  }
}

// Each standard view shows the whole job, whatever the zoom was.
TEST_F(ViewFixture, StandardViewsShowTheWholeJob) {
  viewfix::add_square(*doc, 0, 0, 10);
  CQuenvarView& v = open();
  for (int id : {ID_VIEW_ISOMETRIC, ID_VIEW_FRONT, ID_VIEW_RIGHT, ID_VIEW_LEFT, ID_VIEW_BACK, ID_VIEW_TOP}) {
    for (int i = 0; i < 4; ++i) v.on_message(WMU_ZOOM_IN, 0, 0);
    v.OnPaint();
    ASSERT_TRUE(v.RouteCommand(id));
    v.OnPaint();
    es_update_extents(&doc->m_Store, v.m_DisplayMask);
    const viewfix::Margins m = viewfix::margins_of(*doc->m_Store.extents, v.Viewport().View());
    EXPECT_GE(std::min(m.across, m.down), 8) << id << " " << m.across << " " << m.down;
    EXPECT_LE(std::min(m.across, m.down), 14) << id << " " << m.across << " " << m.down;
  }
}

TEST_F(ViewFixture, ShowCommandsToggleTheDisplayMaskAndCheckTheirItems) {
  CQuenvarView& v = open();
  struct Case {
    int id, mask_after;
  } cases[] = {{ID_VIEW_SHOW_STOCK, 13}, {ID_VIEW_SHOW_GEOMETRY, 4}, {ID_VIEW_SHOW_TOOLPATH, 0},
               {ID_VIEW_SHOW_GEOMETRY, 9}, {ID_VIEW_SHOW_STOCK, 11}};
  for (const Case& c : cases) {
    ASSERT_TRUE(v.RouteCommand(c.id));
    EXPECT_EQ(v.m_DisplayMask, c.mask_after) << c.id;
  }
  platform::CmdUI ui;
  ui.id = ID_VIEW_SHOW_TOOLPATH;
  v.Router().update(ui);
  EXPECT_EQ(ui.check, 0);
  ui.id = ID_VIEW_SHOW_GEOMETRY;
  v.Router().update(ui);
  EXPECT_EQ(ui.check, 1);
}

}  // namespace

namespace {

// The Set View dialog drives the view while it is open; Cancel puts the camera back.
TEST_F(ViewFixture, SetViewDialogKeepsItsAnglesOnOkAndRestoresTheViewOnCancel) {
  viewfix::add_square(*doc, 0, 0, 10);
  CQuenvarView& v = open();
  v.m_Zoom = 0.5;
  v.on_message(WMU_SET_VIEW, 30, 40);
  const PT3 corner{10, 10, 0};
  const platform::Point before = pixel_of(corner);
  for (int code : {2, 1}) {
    view_set_set_view_runner([code](platform::AppHost*, SetViewRequest* r) {
      EXPECT_EQ(r->elevation, 30);
      EXPECT_EQ(r->azimuth, 40);
      r->view->on_message(WMU_ROTATE, 60, 100);
      r->view->on_message(WMU_ZOOM_OUT, 0, 0);
      r->elevation = 60;
      r->azimuth = 100;
      return code;
    });
    v.RouteCommand(ID_VIEW_3D);
    if (code == 2) {
      EXPECT_EQ(v.Elevation(), 30);
      EXPECT_EQ(v.Azimuth(), 40);
      EXPECT_EQ(v.m_Zoom, 0.5);
      const platform::Point after = pixel_of(corner);
      EXPECT_NEAR(after.x, before.x, 1);
      EXPECT_NEAR(after.y, before.y, 1);
    } else {
      EXPECT_EQ(v.Elevation(), 60);
      EXPECT_EQ(v.Azimuth(), 100);
    }
  }
  view_set_set_view_runner(nullptr);
}

}  // namespace

namespace {

// Through the 500-byte record of a session file into a new view: the same picture; a
// damaged record leaves the new view fitted and usable.
TEST_F(ViewFixture, SessionRecordRestoresTheViewAndADamagedOneIsRefitted) {
  viewfix::add_square(*doc, 0, 0, 10);
  CQuenvarView& v = open();
  v.m_Zoom = 0.7;
  v.m_PanStep = 20;
  v.on_message(WMU_SET_VIEW, 45, 45);
  v.on_message(WMU_PAN, 1, 10);
  const PT3 corner{10, 10, 0};
  const platform::Point want = pixel_of(corner);
  SESSION_VIEW rec;
  ASSERT_TRUE(v.save_session_view(&rec));
  EXPECT_EQ(rec.azimuth, 45);
  EXPECT_EQ(rec.pan_step, 20);
  EXPECT_EQ(rec.display_mask, 15);
  EXPECT_EQ(rec.reserved_g, 4);
  unsigned char bytes[SESSION_VIEW_STORED_SIZE];
  session_view_pack(&rec, bytes);

  viewfix::ImageSurface surface2;
  viewfix::FakeFrame frame2;
  struct Case {
    const char* what;
    void (*damage)(SESSION_VIEW*);
    bool same_picture;
  } cases[] = {
      {"as stored", [](SESSION_VIEW*) {}, true},
      {"zero half-axes", [](SESSION_VIEW* r) { r->half_width = r->half_height = PT3{0, 0, 0}; }, false},
      {"not finite", [](SESSION_VIEW* r) { r->zoom = std::nan(""); r->centre.x = HUGE_VAL; }, false},
  };
  for (const Case& c : cases) {
    SESSION_VIEW back;
    session_view_unpack(bytes, &back);
    c.damage(&back);
    CQuenvarView restored(doc.get(), &surface2, &probe, &frame2);
    restored.OnInitialUpdate();
    ASSERT_TRUE(restored.restore_session_view(back)) << c.what;
    restored.OnPaint();
    platform::Point got;
    vw_world_to_pixel(&corner, restored.Viewport().View(), &got);
    if (c.same_picture) {
      EXPECT_NEAR(got.x, want.x, 1) << c.what;
      EXPECT_NEAR(got.y, want.y, 1) << c.what;
    } else {
      EXPECT_TRUE(got.x > 0 && got.x < 800 && got.y > 0 && got.y < 600) << c.what << " " << got.x << "," << got.y;
    }
  }
}

}  // namespace
