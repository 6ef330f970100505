// The CAM window as a person uses it: the plate region imported into a job, shown in the
// real widget on Qt's offscreen platform and driven by real mouse and key events; pixels of
// the back buffer; the rotation redraw that gives way to input; closing and the idle timer
// during a long redraw; printing to PDF. Screenshots and pages are kept under
// <build>/test-artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <set>

#include "geometry/cv3_ops.h"
#include "tests/ui_view/view_fixture.h"
#include "platform/dialog.h"
#include "resources/accelerators.h"
#include "ui/qt/cam_view_widget.h"
#include "ui/qt/drawing_guard.h"

// Qt's print support loads a plugin library whose dynamic thread-local storage the leak
// checker cannot walk when it stops the threads at exit (it crashes there): in this binary
// it does not scan thread-local storage, and the per-thread globals of the print system's
// library and of GLib kept there are not reported (also when the tests are only listed).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libcups.so\nleak:libglib-2.0.so\n"; }
#endif
#endif

namespace {

using ui_qt::CamViewWidget;
using viewfix::selected;

QString artefact(const char* name) {
  QDir().mkpath(MC_ARTIFACT_DIR);
  return QString(MC_ARTIFACT_DIR) + "/" + name;
}

void spin(int ms = 0) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (ms) QTest::qWait(ms);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QPoint qp(platform::Point p) { return QPoint(p.x, p.y); }

// Records the keys a widget receives, in order.
struct KeyLog : QObject {
  std::vector<int> keys;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
    return false;
  }
};

struct CamWindow : docfix::DocFixture {
  std::unique_ptr<CamViewWidget> widget;
  std::vector<ENTITY*> outer;  // the outer loop's elements (the first loop of the drawing)
  std::set<int> colours;

  void SetUp() override {
    qt_test_app();
    CQuenvarDoc::s_ViewCounter = 0;
    make();
    ASSERT_TRUE(viewfix::import_dxf(*doc, viewfix::plate_path()));
    doc->SetOperationMode(MODE_POCKET);
    es_update_extents(&doc->m_Store, ES_ANY);
    for (DML_NODE* n = doc->m_Store.list->first; n; n = n->next) {
      auto* e = static_cast<ENTITY*>(n->record);
      if (e->kind == ENT_CURVE) colours.insert(e->color);
    }
    widget = open_window();
    // The outer loop: the chain through the curve nearest to the plate's bottom middle.
    ENTITY* bottom = nullptr;
    ASSERT_TRUE(view().PickEntity(pixel_of(PT3{150, 0, 0}), ES_CLASS_CURVES, &bottom));
    ListPtr chain(dml_create());
    ASSERT_EQ(chain_from_store(&doc->m_Store, bottom, chain.get(), 0), 1000);
    for (DML_NODE* n = chain->first; n; n = n->next) outer.push_back(static_cast<ENTITY*>(n->record));
  }
  void TearDown() override { widget.reset(); }

  std::unique_ptr<CamViewWidget> open_window() {
    auto w = std::make_unique<CamViewWidget>(doc.get());
    w->resize(800, 600);
    w->show();
    w->view()->OnInitialUpdate();
    spin();
    return w;
  }
  CQuenvarView& view() { return *widget->view(); }
  platform::Point pixel_of(PT3 p) {
    platform::Point q;
    vw_world_to_pixel(&p, view().Viewport().View(), &q);
    return q;
  }
  PT3 curve_mid(const ENTITY* e) {
    auto* c = static_cast<const CURVE3*>(e->data);
    PT3 p;
    cv3_eval(c, (c->start.t + c->end.t) / 2, &p);
    return p;
  }
  bool curve_colour(QRgb c) const {
    for (int i : colours)
      if (platform::qt_palette_color(i).rgb() == c) return true;
    return false;
  }
  // Pixels of the job's curve colours in the back buffer.
  int curve_pixels() {
    const QImage& img = widget->back_buffer();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += curve_colour(img.pixel(x, y));
    return n;
  }
  bool curve_near(platform::Point p, int reach = 1) {
    const QImage& img = widget->back_buffer();
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int x = p.x + dx, y = p.y + dy;
        if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && curve_colour(img.pixel(x, y)))
          return true;
      }
    return false;
  }
  void command(int id) {
    ASSERT_TRUE(view().RouteCommand(id));
    spin();
  }
};

TEST_F(CamWindow, PointsOfThePlateLieWhereEachStandardViewMapsThem) {
  struct Case {
    int command;
    const char* shot;
  } cases[] = {{ID_VIEW_TOP, "cam_top.png"}, {ID_VIEW_FRONT, "cam_front.png"}, {ID_VIEW_ISOMETRIC, "cam_iso.png"}};
  for (const Case& c : cases) {
    command(c.command);
    widget->back_buffer().save(artefact(c.shot));
    int checked = 0, missed = 0;
    for (size_t i = 0; i < outer.size(); i += 25) {
      const platform::Point p = pixel_of(curve_mid(outer[i]));
      if (p.x < 2 || p.y < 2 || p.x > 797 || p.y > 597) continue;  // turned out of the window
      ++checked;
      if (!curve_near(p)) ++missed;
    }
    EXPECT_GT(checked, 30) << c.shot;
    EXPECT_EQ(missed, 0) << c.shot << ": " << missed << " of " << checked;
  }
  EXPECT_EQ(view().Elevation(), 45);
  EXPECT_EQ(view().Azimuth(), 45);
}

TEST_F(CamWindow, HiddenKindsDrawNothingAndASelectedChainIsDotted) {
  widget->back_buffer().save(artefact("cam_initial.png"));
  const int solid = curve_pixels();
  ASSERT_GT(solid, 2000);
  // A click on one element of the outer loop selects the whole loop, drawn dotted.
  QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::NoModifier, qp(pixel_of(curve_mid(outer[500]))));
  spin();
  EXPECT_TRUE(std::all_of(outer.begin(), outer.end(), selected));
  const int after_click = curve_pixels();  // the partial redraw of the changed entities
  command(ID_VIEW_REDRAW);
  widget->back_buffer().save(artefact("cam_selected.png"));
  const int dotted = curve_pixels();
  EXPECT_EQ(after_click, dotted);
  EXPECT_LT(dotted, solid * 0.8);
  EXPECT_GT(dotted, solid * 0.3);
  // Show Geometry off: no pixel of the curves is left.
  command(ID_VIEW_SHOW_GEOMETRY);
  spin();
  widget->back_buffer().save(artefact("cam_hidden.png"));
  EXPECT_EQ(curve_pixels(), 0);
  command(ID_VIEW_SHOW_GEOMETRY);
  EXPECT_EQ(curve_pixels(), dotted);
}

TEST_F(CamWindow, ClicksAndDragsSelectByChainElementAndWindow) {
  const QPoint on_loop = qp(pixel_of(curve_mid(outer[10])));
  QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::ControlModifier, on_loop);
  spin();
  EXPECT_EQ(std::count_if(outer.begin(), outer.end(), selected), 1);
  EXPECT_TRUE(selected(outer[10]));
  // A drag to the right around the left half selects what lies wholly inside it; to the
  // left also what crosses its edge.
  const QPoint a = qp(pixel_of(PT3{-5, -5, 0})), b = qp(pixel_of(PT3{150, 205, 0}));
  int inside = 0;
  for (bool rightwards : {true, false}) {
    QTest::keyClick(widget.get(), Qt::Key_Escape);
    spin();
    ASSERT_EQ(std::count_if(outer.begin(), outer.end(), selected), 0);
    const QPoint from = rightwards ? a : b, to = rightwards ? b : a;
    QTest::mousePress(widget.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(widget.get(), (from + to) / 2);
    QTest::mouseMove(widget.get(), to);
    QTest::mouseRelease(widget.get(), Qt::LeftButton, Qt::NoModifier, to);
    spin();
    const int n = static_cast<int>(std::count_if(outer.begin(), outer.end(), selected));
    if (rightwards) {
      inside = n;
      EXPECT_GT(n, 300);
      EXPECT_LT(n, 700);
    } else {
      EXPECT_GT(n, inside);
      EXPECT_LT(n, 1000);
    }
  }
  // Esc clears the selection and the group slots.
  QTest::keyClick(widget.get(), Qt::Key_Escape);
  spin();
  EXPECT_EQ(std::count_if(outer.begin(), outer.end(), selected), 0);
}

TEST_F(CamWindow, RightClickOnAChainInContourModeOffersSideAndDirection) {
  doc->SetOperationMode(MODE_CONTOUR);
  const QPoint at = qp(pixel_of(curve_mid(outer[200])));
  QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::NoModifier, at);
  spin();
  ASSERT_NE(doc->GetEdge(EDGE_SLOT_CHAIN, 1), nullptr);
  EXPECT_EQ(dml_count(doc->GetEdge(EDGE_SLOT_CHAIN, 1)->entities), 1000);
  QStringList offered;
  QTimer::singleShot(50, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) offered << a->text();
    for (QAction* a : menu->actions())
      if (a->data().toInt() == ID_SEL_REVERSE) menu->setActiveAction(a);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  const EDGE* before = doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  const void* first = dml_first_record(before->entities);
  QTest::mouseClick(widget.get(), Qt::RightButton, Qt::NoModifier, at);
  spin();
  EXPECT_EQ(offered, (QStringList{"Side", "Direction", "Change Start Pt"}));
  // Direction was chosen: the chain now runs the other way.
  EXPECT_NE(dml_first_record(doc->GetEdge(EDGE_SLOT_CHAIN, 1)->entities), first);
  QTest::keyClick(widget.get(), Qt::Key_Escape);
  spin();
  EXPECT_EQ(doc->GetEdge(EDGE_SLOT_CHAIN, 1), nullptr);
}

// A long job: the plate and a tool path of many motions.
struct LongJob : CamWindow {
  void SetUp() override {
    CamWindow::SetUp();
    if (HasFatalFailure()) return;
    viewfix::add_toolpath(*doc, 50000, 0, 0, 300, 200);
    command(ID_VIEW_REDRAW);
  }
};

TEST_F(LongJob, RotationRedrawStopsForKeysAndTheIdlePassCompletesIt) {
  KeyLog log;
  widget->installEventFilter(&log);
  // Two keys wait while the rotation redraws: each rotates once more, in order.
  for (int key : {Qt::Key_Left, Qt::Key_Up}) {
    QCoreApplication::postEvent(widget.get(), new QKeyEvent(QEvent::KeyPress, key, Qt::ShiftModifier));
    QCoreApplication::postEvent(widget.get(), new QKeyEvent(QEvent::KeyRelease, key, Qt::ShiftModifier));
  }
  doc->m_RedrawPending = 0;
  view().RouteCommand(ID_VIEW_ROTATE_CW);
  EXPECT_GT(view().m_PassesLeft, 0);
  EXPECT_EQ(doc->m_RedrawPending, 1);
  EXPECT_EQ(view().Azimuth(), 10);
  EXPECT_GT(widget->probe().held_count(), 0);
  spin();
  EXPECT_EQ(log.keys, (std::vector<int>{Qt::Key_Left, Qt::Key_Up}));
  EXPECT_EQ(view().Azimuth(), 20);
  EXPECT_EQ(view().Elevation(), 10);
  doc->OnIdle();
  EXPECT_EQ(view().m_PassesLeft, 0);
  EXPECT_EQ(doc->m_RedrawPending, 0);
  widget->removeEventFilter(&log);
}

// A redraw that input may not cut short (a hint's: the whole job, or the new path after Go!)
// still lets the window's other events run while it draws; a key waits for its end.
TEST_F(CamWindow, AnUninterruptibleRedrawKeepsTheWindowAnswering) {
  viewfix::add_toolpath(*doc, 2000, 0, 0, 300, 200);
  widget->probe().set_min_interval(std::chrono::milliseconds(0));  // every poll looks
  struct Recorder : QObject {
    int seen = 0;
    bool while_drawing = false;
    bool event(QEvent* e) override {
      if (e->type() != QEvent::User) return QObject::event(e);
      ++seen;
      while_drawing = ui_qt::DrawingGuard::instance().busy();
      return true;
    }
  };
  ENTITY* path = nullptr;
  for (ENTITY* e = es_next(&doc->m_Store, 0, ES_CLASS_TOOLPATHS, ES_ANY); e;
       e = es_next(&doc->m_Store, 1, ES_CLASS_TOOLPATHS, ES_ANY))
    path = e;
  ASSERT_NE(path, nullptr);
  KeyLog log;
  widget->installEventFilter(&log);
  for (int hint : {HINT_FULL, HINT_CHANGED}) {
    SCOPED_TRACE(hint);
    path->flags |= ENT_REDRAW;
    Recorder rec;
    QCoreApplication::postEvent(&rec, new QEvent(QEvent::User));
    QCoreApplication::postEvent(widget.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier));
    const double azimuth = view().Azimuth();
    doc->RefreshViews(hint);
    EXPECT_EQ(rec.seen, 1);
    EXPECT_TRUE(rec.while_drawing);
    EXPECT_EQ(view().m_PassesLeft, 0);  // drawn whole
    EXPECT_TRUE(log.keys.empty());
    EXPECT_EQ(view().Azimuth(), azimuth);
    spin();
    EXPECT_EQ(log.keys, std::vector<int>{Qt::Key_Left});
    log.keys.clear();
  }
  widget->removeEventFilter(&log);
}

TEST_F(LongJob, ClosingAndTheIdleTimerDuringARedrawWaitUntilItReturns) {
  std::unique_ptr<CamViewWidget> second = open_window();
  ASSERT_EQ(doc->count_views(platform::VIEW_CAM), 2);
  int idle_runs = 0, posted_runs = 0;
  QTimer idle;
  idle.setSingleShot(true);
  QObject::connect(&idle, &QTimer::timeout, [&] {
    ++idle_runs;
    doc->OnIdle();
  });
  idle.start(0);
  ui_qt::DrawingGuard::post(widget.get(), [&] { ++posted_runs; });
  QCoreApplication::postEvent(second.get(), new QCloseEvent);
  QCoreApplication::postEvent(widget.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
  view().RouteCommand(ID_VIEW_ROTATE_CW);
  // The redraw gave way to the key; the close, the timer and the call waited for it.
  EXPECT_GT(view().m_PassesLeft, 0);
  EXPECT_NE(second->view(), nullptr);
  EXPECT_EQ(idle_runs, 0);
  EXPECT_EQ(posted_runs, 0);
  const int second_redraws = second->redraws();
  spin(30);
  EXPECT_EQ(second->view(), nullptr);
  EXPECT_EQ(doc->count_views(platform::VIEW_CAM), 1);
  EXPECT_EQ(idle_runs, 1);
  EXPECT_EQ(posted_runs, 1);
  EXPECT_EQ(view().m_PassesLeft, 0);  // completed by the idle pass
  EXPECT_EQ(second->redraws(), second_redraws);
  spin(30);
  EXPECT_EQ(idle_runs, 1);
  EXPECT_EQ(ui_qt::DrawingGuard::instance().held_count(), 0);
}

// The pages of a PDF as images (through the system's PDF renderer).
std::vector<QImage> pdf_pages(const QString& pdf, int dpi) {
  QTemporaryDir dir;
  QProcess p;
  p.start("pdftoppm", {"-r", QString::number(dpi), "-png", pdf, dir.path() + "/page"});
  std::vector<QImage> pages;
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return pages;
  QStringList files = QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
  for (const QString& f : files) pages.emplace_back(dir.path() + "/" + f);
  return pages;
}

TEST_F(CamWindow, PrintsOnePageWithTheHeaderAndTheDrawing) {
  doc->m_SessionFileName = "plate.qzs";
  const QString pdf = artefact("cam_print.pdf");
  QFile::remove(pdf);
  ASSERT_TRUE(widget->print_to_pdf(pdf));
  std::vector<QImage> pages = pdf_pages(pdf, 200);  // the resolution it was printed at
  ASSERT_EQ(pages.size(), 1u);
  const QImage page = pages[0].convertToFormat(QImage::Format_Grayscale8);
  page.save(artefact("cam_print_page.png"));
  auto dark_in_row = [&](int y) {
    int n = 0;
    for (int x = 0; x < page.width(); ++x) n += qGray(page.pixel(x, y)) < 128;
    return n;
  };
  // The header's rule runs across the page near its top; the drawing fills the page below.
  int rule = -1;
  for (int y = 0; y < page.height() / 10 && rule < 0; ++y)
    if (dark_in_row(y) > page.width() * 0.9) rule = y;
  EXPECT_GE(rule, 0);
  int dark = 0;
  for (int y = page.height() / 10; y < page.height(); ++y) dark += dark_in_row(y);
  EXPECT_GT(dark, 500);
  EXPECT_FALSE(view().Printing());
  // The preview draws the same page.
  QPrinter printer(QPrinter::HighResolution);
  std::unique_ptr<QPrintPreviewDialog> preview(widget->make_preview_dialog(&printer));
  int painted = 0;
  QObject::connect(preview.get(), &QPrintPreviewDialog::paintRequested, [&](QPrinter*) { ++painted; });
  preview->show();
  spin(50);
  preview->close();
  EXPECT_GE(painted, 1);
}

}  // namespace

namespace {

TEST(CamKeys, QtKeysFindTheirCommandsInTheAcceleratorTable) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int command;
  } cases[] = {
      {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, ID_VIEW_ZOOM_IN},
      {Qt::Key_Plus, Qt::KeypadModifier, ID_VIEW_ZOOM_IN},
      {Qt::Key_Minus, Qt::ControlModifier, ID_VIEW_ZOOM_OUT},
      {Qt::Key_Minus, Qt::KeypadModifier, ID_VIEW_ZOOM_OUT},
      {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, ID_VIEW_ZOOM_ALL},
      {Qt::Key_Right, Qt::NoModifier, ID_VIEW_PAN_LEFT},
      {Qt::Key_Up, Qt::NoModifier, ID_VIEW_PAN_DOWN},
      {Qt::Key_Left, Qt::ShiftModifier, ID_VIEW_ROTATE_CW},
      {Qt::Key_Down, Qt::ShiftModifier, ID_VIEW_ROTATE_AWAY},
      {Qt::Key_R, Qt::ControlModifier, ID_VIEW_REDRAW},
      {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, ID_VIEW_DRAW_TEST},
      {Qt::Key_Escape, Qt::NoModifier, ID_SEL_CLEAR_ALL},
      {Qt::Key_F5, Qt::NoModifier, ID_GO},
      {Qt::Key_Delete, Qt::NoModifier, ID_EDIT_DELETE},
      {Qt::Key_W, Qt::ControlModifier, ID_MODIFY_WRAP},
      {Qt::Key_T, Qt::ControlModifier, ID_EDIT_TOOLPATHS},
      {Qt::Key_A, Qt::ControlModifier, 0},
      {Qt::Key_Minus, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) {
    const ui_qt::AccelKey k = ui_qt::accel_key_of(c.key, c.mods);
    EXPECT_EQ(accelerator_command(cam_accelerators(), k.key, k.modifiers), c.command) << c.key;
  }
}

}  // namespace

namespace {

// The centerline's X through the real number dialog, answered by typing into it.
TEST_F(CamWindow, CenterlineValueIsAskedWithTheNumberDialog) {
  platform::set_app_host(&host);
  doc->SetOperationMode(MODE_SURFREV);
  CENTERLINE_REC c;
  ASSERT_TRUE(doc->GetCenterline(&c));
  host.drive_dialog([](platform::Dialog* d) {
    EXPECT_EQ(d->caption(), "Edit X");
    EXPECT_EQ(d->GetDlgItemText(IDC_EDIT_INFO_LABEL), "X offset:");
    d->user_type(IDC_EDIT_INFO_VALUE, "12.5");
    d->user_click(platform::IDOK);
  });
  command(ID_SEL_CENTERLINE_X);
  ASSERT_TRUE(doc->GetCenterline(&c));
  EXPECT_EQ(c.point.x, 12.5);
  platform::set_app_host(nullptr);
}

}  // namespace
