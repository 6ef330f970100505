// A CAM view on a job document for the tests: the document on the scripted host, a surface
// over an image (drawn through the Qt canvas), a probe that answers from a script, a frame
// that records what the view asks of it, and the drawings the tests load into the job.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../qt_test_app.h"
#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "geometry/curve3.h"
#include "machining/tp_data.h"
#include "machining/tp_entity.h"
#include "platform/qt/qt_canvas.h"
#include "resources/ids.h"
#include "tests/document/doc_fixture.h"
#include "ui/view/quenvar_view.h"

namespace viewfix {

// A surface over an image of a fixed size.
struct ImageSurface : platform::Surface {
  explicit ImageSurface(int w = 800, int h = 600)
      : image(w, h, QImage::Format_RGB32), canvas(&image) {
    image.fill(Qt::white);
  }
  platform::Size client_size() const override { return {image.width(), image.height()}; }
  platform::Canvas* acquire_canvas() override {
    ++acquired;
    return &canvas;
  }
  void release_canvas(platform::Canvas*) override { canvas.finish(); }
  void set_paint_handler(platform::PaintHandler) override {}
  void invalidate(const platform::Rect*) override {}
  void repaint_now() override {}
  void set_capture(bool on) override { captured = on; }
  bool has_capture() const override { return captured; }
  void set_cursor(platform::Cursor c) override { cursor = c; }

  const QImage& picture() {
    canvas.finish();
    return image;
  }

  QImage image;
  platform::ImageCanvas canvas;
  int acquired = 0;
  bool captured = false;
  platform::Cursor cursor{platform::CursorShape::arrow, 0};
};

// Answers each poll from the script (then `always`) and counts the polls. Input once seen
// stays waiting, as held input does, until the test takes it (held = false).
struct ScriptedProbe : platform::InputProbe {
  bool input_pending() override {
    ++polls;
    if (held) return true;
    bool a = always;
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    held = a;
    return a;
  }
  void reset() {
    answers.clear();
    always = held = false;
    polls = 0;
  }
  std::deque<bool> answers;
  bool always = false;
  bool held = false;
  int polls = 0;
};

struct FakeFrame : CamViewFrame {
  void set_caption(std::string_view text) override { captions.emplace_back(text); }
  void close() override { ++closes; }
  void post_redraw() override { ++redraws_posted; }
  int track_popup(const platform::Menu& menu, platform::Point) override {
    menus.push_back(menu);
    return popup_answer;
  }
  bool is_active_view() const override { return active; }

  std::vector<std::string> captions;
  std::vector<platform::Menu> menus;
  int popup_answer = 0;
  int closes = 0;
  int redraws_posted = 0;
  bool active = true;
};

// Reads a drawing into the document's store and layers; false when it cannot be read.
inline bool import_dxf(CQuenvarDoc& doc, const std::string& path) {
  DML_LIST* items = nullptr;
  DXF_IMPORT_REPORT report;
  if (!dxf_import_file(path.c_str(), &items, doc.m_DxfImportTable, doc.m_Layers.data(), &doc.m_LayerCount,
                       nullptr, doc.m_BackgroundColor, &report, 1))
    return false;
  dxf_import_to_store(&doc.m_Store, items, 1, doc.m_BackgroundColor, &report);
  import_list_free(items);
  return report.curves > 0;
}

inline std::string plate_path() { return std::string(MC_TEST_DATA) + "/regions/plate.dxf"; }

// A visible curve entity on a layer, in the store.
inline ENTITY* add_curve(CQuenvarDoc& doc, CURVE3* c, int layer = 0, int colour = 1) {
  ENTITY* e = ent_new(ENT_CURVE, c);
  e->flags = ENT_VISIBLE | ENT_PLANE_XY;
  e->color = colour;
  e->layer = layer;
  es_add(&doc.m_Store, e);
  return e;
}

inline ENTITY* add_line(CQuenvarDoc& doc, PT3 a, PT3 b, int layer = 0, int colour = 1) {
  return add_curve(doc, cv3_new_line(&a, &b), layer, colour);
}

// The four sides of a square, counter-clockwise from (x, y).
inline std::vector<ENTITY*> add_square(CQuenvarDoc& doc, double x, double y, double s, int layer = 0) {
  const PT3 p[4] = {{x, y, 0}, {x + s, y, 0}, {x + s, y + s, 0}, {x, y + s, 0}};
  std::vector<ENTITY*> out;
  for (int i = 0; i < 4; ++i) out.push_back(add_line(doc, p[i], p[(i + 1) % 4], layer));
  return out;
}

inline ENTITY* add_point(CQuenvarDoc& doc, PT3 p, double size = 0.25) {
  ENTITY* e = ent_new(ENT_POINT, point_marker_new(&p, size));
  e->flags = ENT_VISIBLE | ENT_PLANE_MASK;
  e->color = 4;
  es_add(&doc.m_Store, e);
  return e;
}

// A tool path of n feed motions zigzagging over the box (x, y)-(x + w, y + h) at z, as a
// visible tool-path entity of the store.
inline ENTITY* add_toolpath(CQuenvarDoc& doc, int n, double x, double y, double w, double h,
                            double z = 0) {
  TP_DATA tp;
  tp_data_init(&tp);
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* list = tp_list_new();
  const PT3 start{x, y, z};
  tp_list_append(list, tpe_new_start(&start, &ctx));
  const int rows = 50;
  for (int i = 1; i <= n; ++i) {
    const int row = (i / 2) % rows;
    const PT3 p{(i / 2) % 2 == i % 2 ? x : x + w, y + h * row / (rows - 1), z};
    tp_list_append(list, tpe_new_linear3(&p, &ctx));
  }
  DML_LIST* lists = tp_lists_new();
  tp_list_append(lists, list);
  ENTITY* e = ent_new(ENT_TOOLPATH, tp_path_new(tp_data_copy(&tp), lists, 0x7ffe));
  e->flags = ENT_VISIBLE;
  e->color = 12;
  es_add(&doc.m_Store, e);
  return e;
}

// The document (Pocket mode) and a view on it, drawn once.
struct ViewFixture : docfix::DocFixture {
  ImageSurface surface;
  ScriptedProbe probe;
  FakeFrame frame;
  std::unique_ptr<CQuenvarView> view;

  void SetUp() override {
    qt_test_app();
    CQuenvarDoc::s_ViewCounter = 0;
    make();
  }
  void TearDown() override {
    view.reset();
    view_set_edit_info_runner(nullptr);
    redraw_set_no_interrupt(1);
  }
  // Opens the view once the job holds what the test put there.
  CQuenvarView& open(int mode = MODE_POCKET) {
    doc->SetOperationMode(static_cast<unsigned>(mode));
    es_update_extents(&doc->m_Store, ES_ANY);
    view = std::make_unique<CQuenvarView>(doc.get(), &surface, &probe, &frame);
    view->OnInitialUpdate();
    host.status_texts.clear();
    return *view;
  }
  platform::Point pixel_of(PT3 p) const {
    platform::Point q;
    vw_world_to_pixel(&p, view->Viewport().View(), &q);
    return q;
  }
  PT3 mid(const ENTITY* e) const {
    auto* l = static_cast<const LINE3*>(static_cast<const CURVE3*>(e->data)->geometry);
    return PT3{(l->p0.x + l->p1.x) / 2, (l->p0.y + l->p1.y) / 2, (l->p0.z + l->p1.z) / 2};
  }
  void click(PT3 at, int flags = 0) {
    const platform::Point p = pixel_of(at);
    view->OnLButtonDown(flags | MK_LBUTTON, p);
    view->OnLButtonUp(flags, p);
  }
  std::string last_status() const { return host.status_texts.empty() ? "" : host.status_texts.back(); }
};

inline bool selected(const ENTITY* e) { return (e->flags & ENT_SELECTED) != 0; }

// The pixels between a box and the edges of the view: the least on either side across, and
// down (negative where the box reaches beyond).
struct Margins {
  int across, down;
};
inline Margins margins_of(const BOX3& box, const vw_view* view) {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
  for (int i = 0; i < 8; ++i) {
    const PT3 c{i & 1 ? box.xmax : box.xmin, i & 2 ? box.ymax : box.ymin, i & 4 ? box.zmax : box.zmin};
    platform::Point p;
    vw_world_to_pixel(&c, view, &p);
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {std::min(x0, view->pixel_width - 1 - x1), std::min(y0, view->pixel_height - 1 - y1)};
}

// Pixels of two pictures of one size that differ.
inline int differing_pixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) n += qRgb(qRed(ra[x]), qGreen(ra[x]), qBlue(ra[x])) != qRgb(qRed(rb[x]), qGreen(rb[x]), qBlue(rb[x]));
  }
  return n;
}

}  // namespace viewfix
