// The CAM view: framework overrides, camera, drawing passes, hints, private messages, the
// View commands and printing. Picking and selection are in view_pick.cpp.
#include "ui/view/quenvar_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/entity_kinds.h"
#include "geometry/curve3.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/view/es_surface.h"

namespace {

// The runner lives in a function-local static, so it is constructed at first use, even when
// another file installs one during static initialisation. It is returned by reference so that the
// setter below can swap it in place.
EditInfoRunner& edit_info_runner() {
  static EditInfoRunner runner;
  return runner;
}

SetViewRunner& set_view_runner() {
  static SetViewRunner runner;
  return runner;
}

constexpr double kFitFactor = 1.02;
// Pixels a fit keeps free beyond the extents, besides the frame's own 2: the markers drawn
// about the curves (group start markers, side ticks, end squares) reach this far out.
constexpr int kFitRoomPixels = std::max({EDGE_START_MARKER_PIXELS, EDGE_ARROW_PIXELS, EDGE_END_MARKER_PIXELS}) + 2;
constexpr double kZoomMin = 0.0001;
constexpr double kZoomMax = 200;
// Bounds of a restored view: world sizes and zooms beyond them are refitted.
constexpr double kLargestExtent = 1e12;
constexpr double kLargestZoom = 1e6;

bool finite3(const PT3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Looks at both matrices and the pixel size. RestoreViewState calls it after vw_update, since
// finite frame vectors from a session file can still lead to a matrix holding an infinity or NaN.
bool finite_rows(const vw_view* v) {
  for (const auto& row : v->world_to_window)
    for (double d : row)
      if (!std::isfinite(d)) return false;
  for (const auto& row : v->window_to_world)
    for (double d : row)
      if (!std::isfinite(d)) return false;
  return std::isfinite(v->pixel_size);
}

// The fit factor of a view: 1.02, or more where that leaves less than the room for the
// markers on either axis.
double fit_factor(const vw_view* v) {
  // The factor inside / (inside - 2 * room) leaves the room free at both ends of an axis. With a
  // room of 10 pixels and a width of 404, inside is 400 and the factor 400 / 380, about 1.053,
  // which beats 1.02; from about 1020 pixels inside, 1.02 wins. An axis with no more than four
  // rooms inside is left out, which keeps the factor below 2 and the divisor well above zero.
  double f = kFitFactor;
  for (int pixels : {v->pixel_width, v->pixel_height}) {
    const double inside = pixels - 4.0;  // within the frame's margins
    if (inside > 4.0 * kFitRoomPixels) f = std::max(f, inside / (inside - 2.0 * kFitRoomPixels));
  }
  return f;
}

// Restores the no-interrupt flag when the scope ends.
struct NoInterruptScope {
  // The setter returns the flag it replaces, and the destructor puts that one back, so scopes can
  // nest and an early return cannot leave the flag changed.
  int saved;
  explicit NoInterruptScope(int flag) : saved(redraw_set_no_interrupt(flag)) {}
  ~NoInterruptScope() { redraw_set_no_interrupt(saved); }
};

}  // namespace

// Returns the runner that was installed, so that a caller can put it back when it is done.
EditInfoRunner view_set_edit_info_runner(EditInfoRunner runner) {
  EditInfoRunner old = std::move(edit_info_runner());
  edit_info_runner() = std::move(runner);
  return old;
}

// With no runner installed the answer is 2 and the request is left as it came.
int view_run_edit_info(platform::AppHost* host, EditInfoRequest* request) {
  return edit_info_runner() ? edit_info_runner()(host, request) : 2;
}

SetViewRunner view_set_set_view_runner(SetViewRunner runner) {
  SetViewRunner old = std::move(set_view_runner());
  set_view_runner() = std::move(runner);
  return old;
}

// --- construction ------------------------------------------------------------------------------

CQuenvarView::CQuenvarView(CQuenvarDoc* doc, platform::Surface* surface,
                           platform::InputProbe* probe, CamViewFrame* frame)
    : m_Doc(doc),
      m_Surface(surface),
      m_Probe(probe),
      m_Frame(frame),
      m_Router([this] {
        // The chain is made by a callback and not stored, so each call sees the tail that is set
        // at that moment. The view gets the first chance at a command, then the document, then the
        // targets of the tail in their order.
        std::vector<platform::CommandTarget*> chain{this, m_Doc};
        if (m_RouteTail)
          for (platform::CommandTarget* t : m_RouteTail()) chain.push_back(t);
        return chain;
      }) {
  m_ViewNumber = ++CQuenvarDoc::s_ViewCounter;
  RegisterCommands();
  // The store picks and draws through the view layer's tables.
  vp_install_es_draw_ops();
  if (m_Doc) {
    es_set_view_ops(&m_Doc->m_Store, vw_es_view_ops());
    m_Doc->add_view(this);
  }
}

CQuenvarView::~CQuenvarView() {
  if (document()) document()->remove_view(this);  // null once the document has gone
}

void CQuenvarView::SetRouteTail(std::function<std::vector<platform::CommandTarget*>()> tail) {
  m_RouteTail = std::move(tail);
}

bool CQuenvarView::RouteCommand(int id) { return m_Router.execute(id); }

void CQuenvarView::Status(std::string_view text) {
  if (m_Doc) m_Doc->ShowStatusText(text);
}

// --- framework overrides -----------------------------------------------------------------------

// The first picture is the shown window's own paint, which gives way to input; the camera
// is set now as that paint would set it.
void CQuenvarView::OnInitialUpdate() {
  // HINT_DEFERRED keeps OnUpdate from drawing here: it sets m_GiveWay and leaves the picture to
  // OnPaint, which then lets input interrupt it.
  OnUpdate(nullptr, HINT_FULL | HINT_DEFERRED, nullptr);
  // ResetView returns without making a viewport when the store has nothing to draw, so the camera
  // is touched only after ViewReady has been asked.
  if (m_FirstFitPending) ResetView();
  if (ViewReady()) {
    m_Viewport.Resize(nullptr);
    UpdateCamera();
  }
  m_Background = m_Doc->m_BackgroundColor;
  SetFrameCaption();
  m_Doc->FillCombos();
}

void CQuenvarView::close_frame() {
  if (m_Frame) m_Frame->close();
}

void CQuenvarView::SetFrameCaption() {
  std::string text(res_string(5));
  // The test is on the count of views, not on this view's number: once a second view exists, the
  // first is captioned "<1> " too, the next time its caption is set.
  if (CQuenvarDoc::s_ViewCounter >= 2) text = "<" + std::to_string(m_ViewNumber) + "> " + text;
  if (m_Frame) m_Frame->set_caption(text);
}

void CQuenvarView::OnSize() {
  // Before the first fit the viewport is left alone; ResetView fits it when the first picture is
  // drawn.
  if (!m_FirstFitPending && ViewReady()) m_Viewport.Resize(nullptr);
  Repaint();
}

// Only marks the picture as due and asks the frame for a redraw. OnPaint does nothing unless the
// mark is set, so several calls before the next paint cost one drawing.
void CQuenvarView::Repaint() {
  m_RepaintDue = true;
  if (m_Frame) m_Frame->post_redraw();
}

void CQuenvarView::OnPaint() {
  if (!m_RepaintDue) return;
  // Only a deferred full update sets m_GiveWay. The lowered flag then holds for that one drawing,
  // and the scope restores the old value; other paints run with whatever flag was set last.
  if (!m_GiveWay) {
    RepaintNow();
    return;
  }
  NoInterruptScope give_way(0);
  RepaintNow();
}

void CQuenvarView::RepaintNow() {
  if (m_Drawing) {  // a redraw asked for by the one running: once it has returned
    Repaint();
    return;
  }
  // Both marks are cleared before the drawing starts, so a Repaint asked for while OnDraw runs
  // sets m_RepaintDue again and is not lost.
  m_RepaintDue = false;
  m_GiveWay = false;
  platform::Canvas* dc = m_Surface ? m_Surface->acquire_canvas() : nullptr;
  if (!dc) return;
  OnDraw(dc, false);
  m_Surface->release_canvas(dc);
  m_Surface->repaint_now();
}

void CQuenvarView::OnDraw(platform::Canvas* dc, bool printer) {
  if (!dc) return;
  // A counter and not a flag, raised by OnUpdate's partial drawing as well. While it is above zero
  // RepaintNow only posts a repaint, so two drawings never run inside each other on the same
  // viewport.
  ++m_Drawing;
  if (m_Frame) m_Frame->redraw_begins();
  if (m_FirstFitPending) ResetView();  // the viewport first, then its canvas
  const platform::Size s = dc->size();
  if (printer) {
    // Input never cuts a page short. The page has a frame of its own proportions: the screen's
    // camera and redraw state come back afterwards, as the picture on the screen still shows
    // them.
    NoInterruptScope no_interrupt(1);
    const vw_view* view = m_Viewport.View();
    // Drawing the page runs UpdateCamera, which may use up m_RefitPending and set new base sizes
    // and a zoom of 1 for the page's proportions, and DrawProgressive, which leaves m_PassesLeft
    // and m_CameraChanged altered. All of these are copied here and written back below.
    const vw_view kept = view ? *view : vw_view{};
    const double kept_base[2] = {m_BaseWidth, m_BaseHeight}, kept_zoom = m_Zoom;
    const int kept_refit = m_RefitPending, kept_passes = m_PassesLeft, kept_changed = m_CameraChanged;
    const platform::Rect page{0, 0, s.width, s.height};
    m_Viewport.Resize(&page);
    m_Viewport.SetMonochrome(1);
    m_Viewport.AttachDC(dc);
    DrawScene(true);
    m_Viewport.DetachDC(dc);
    m_Viewport.SetMonochrome(0);
    if (vw_view* v = m_Viewport.View()) {
      // The canvas pointer is left as DetachDC set it, since the copied record names the canvas
      // held before the page. The copy is written back only if a view existed before the page; one
      // that the page's own drawing created stays.
      platform::Canvas* held = v->dc;
      if (view) *v = kept;
      v->dc = held;
      // Takes the viewport from the page's rectangle back to the window's size, after the record
      // has been restored.
      m_Viewport.Resize(nullptr);
    }
    m_BaseWidth = kept_base[0];
    m_BaseHeight = kept_base[1];
    m_Zoom = kept_zoom;
    m_RefitPending = kept_refit;
    m_PassesLeft = kept_passes;
    m_CameraChanged = kept_changed;
  } else if (!m_Viewport.Monochrome()) {
    // This fill also covers a document with nothing to draw: DrawScene then returns for want of a
    // view, and the window still shows the background colour.
    dc->fill_rect(platform::Rect{0, 0, s.width, s.height}, m_Viewport.Background());
    m_Viewport.Resize(nullptr);
    m_Viewport.AttachDC(dc);
    DrawScene(false);
    m_Viewport.DetachDC(dc);
  }
  --m_Drawing;
  if (m_Frame) m_Frame->redraw_ends();
}

// --- camera --------------------------------------------------------------------------------------

void CQuenvarView::ResetView() {
  ENTITY_STORE* store = &m_Doc->m_Store;
  // Returning here leaves m_FirstFitPending set, so the next drawing tries again once the store
  // has something to show.
  if (!store->list || store->nothing_to_draw) return;
  if (!ViewReady()) {
    // Only a frame to create the viewport with; the fit below replaces it as soon as there are
    // extents.
    const BOX2 box{0, 0, 4, 3};
    if (!m_Viewport.Create(m_Surface, &box, VP_WHITE)) return;
    vw_set_dc(m_Viewport.View(), m_Viewport.DC());  // made while a canvas is held
  }
  // Extents that are already known are used as they are. FitExtents, by contrast, works them out
  // anew each time.
  if (!store->extents || es_box_is_empty(store->extents)) es_update_extents(store, m_DisplayMask);
  if (store->extents && !es_box_is_empty(store->extents))
    vw_fit_box3(m_Viewport.View(), store->extents, fit_factor(m_Viewport.View()));
  // The base size is read back after the fit because UpdateCamera sets the frame to base times
  // m_Zoom on each drawing; a stale base would undo the fit.
  vw_get_extent(m_Viewport.View(), &m_BaseWidth, &m_BaseHeight);
  m_FirstFitPending = 0;
}

// Recomputes the extents for the classes in the mask and fits the frame to them. When it returns
// false the zoom, the base size and the frame are as before, and UpdateCamera then keeps the old
// centre.
bool CQuenvarView::FitExtents(int class_mask) {
  vw_view* view = m_Viewport.View();
  ENTITY_STORE* store = &m_Doc->m_Store;
  if (!view) return false;
  es_update_extents(store, class_mask);
  // Nothing displayed: the empty box would make a frame of some 1e10; the view stays.
  if (!store->extents || es_box_is_empty(store->extents)) return false;
  m_Zoom = 1;
  vw_fit_box3(view, store->extents, fit_factor(view));
  vw_get_extent(view, &m_BaseWidth, &m_BaseHeight);
  return true;
}

bool CQuenvarView::InView(const ENTITY* e) {
  const vw_view* view = m_Viewport.View();
  const ENTITY_CLASS* cls = es_class_of(&m_Doc->m_Store, e->kind);
  BOX3 box;
  es_box_set_empty(&box);
  // An entity whose box cannot be worked out counts as in view, as does any entity while there is
  // no view.
  if (!view || !cls || !cls->extents || !cls->extents(e, &box) || es_box_is_empty(&box)) return true;
  // The three bits of i pick the corner: 5 is binary 101 and takes xmax, ymin and zmax. All eight
  // are projected because in a turned view any of them can be the outermost; if all lie within the
  // margin, so does the whole box.
  for (int i = 0; i < 8; ++i) {
    const PT3 corner{i & 1 ? box.xmax : box.xmin, i & 2 ? box.ymax : box.ymin, i & 4 ? box.zmax : box.zmin};
    platform::Point p;
    vw_world_to_pixel(&corner, view, &p);
    if (p.x < kFitRoomPixels || p.y < kFitRoomPixels || p.x >= view->pixel_width - kFitRoomPixels ||
        p.y >= view->pixel_height - kFitRoomPixels)
      return false;
  }
  return true;
}

// Brings the view record in line with the angles, zoom and base size kept here, and returns 1 when
// the projection differs from before or a change was already noted. The note stays set until
// DrawProgressive clears it.
int CQuenvarView::UpdateCamera() {
  vw_view* view = m_Viewport.View();
  if (!view) return 0;
  double kept[2][4];
  std::memcpy(kept, view->world_to_window, sizeof kept);
  // Taken before the angles are set and put back afterwards, so that turning the view keeps the
  // same world point in the middle. A refit chooses its own centre, and the old one is then not
  // restored.
  const PT3 centre = view->center;
  vw_set_angles(view, Azimuth(), Elevation());
  bool refitted = false;
  if (m_RefitPending) {
    // Cleared before the fit is tried, so a refit that finds nothing displayed is not repeated at
    // each redraw.
    m_RefitPending = 0;
    refitted = FitExtents(m_DisplayMask);
  }
  if (!refitted) vw_set_center(view, &centre);
  // The zoom is the share of the base frame that is shown: 0.5 shows half its width and height, so
  // things appear twice as large.
  vw_set_extent(view, m_BaseWidth * m_Zoom, m_BaseHeight * m_Zoom);
  const bool changed = std::memcmp(kept, view->world_to_window, sizeof kept) != 0 || m_CameraChanged;
  m_CameraChanged = changed ? 1 : 0;
  return m_CameraChanged;
}

void CQuenvarView::SetAngles(int elevation, int azimuth) {
  elevation = std::clamp(elevation, 0, 90);
  // One turn is added or taken, which is enough for the standard views and single steps: -90
  // becomes 270 and 405 becomes 45. Exactly 360 stays 360.
  if (azimuth > 360)
    azimuth -= 360;
  else if (azimuth < 0)
    azimuth += 360;
  m_Camera[4] = elevation;
  m_Camera[3] = azimuth;
  RepaintNow();
}

void CQuenvarView::Rotate(int d_elevation, int d_azimuth) {
  const int e = static_cast<int>(Elevation()), a = static_cast<int>(Azimuth());
  // The cast through intptr_t keeps the sign on the way: an elevation of -5 comes out of
  // on_message as -5, and SetAngles clamps it to 0. Fractions of the current angles are dropped
  // before the step is added.
  SendToSelf(WMU_ROTATE, static_cast<uintptr_t>(static_cast<intptr_t>(e + d_elevation)), a + d_azimuth);
}

// --- drawing -------------------------------------------------------------------------------------

void CQuenvarView::DrawScene(bool printer) {
  if (m_FirstFitPending) ResetView();
  if (!ViewReady()) return;
  // A page gets no input probe. The old probe is put back at the end, so a drawing that was
  // started inside another leaves it as found.
  platform::InputProbe* old_probe = redraw_set_input_probe(printer ? nullptr : m_Probe);
  m_Viewport.GetDC();
  UpdateCamera();
  // A page starts afresh as the screen does: it is a canvas of its own, and the screen's
  // redraw state comes back after it.
  m_RecordPaths = !printer;
  DrawProgressive(true);
  m_RecordPaths = false;
  // The centerline, circles and group markers lie over the entities, so they come after all
  // passes. They are drawn even when DrawProgressive has stopped early for input.
  if (m_Doc->GetOperationMode() == MODE_SURFREV) {
    CENTERLINE_REC c;
    if (m_Doc->GetCenterline(&c)) DrawCenterline(c);
  }
  DrawDrillCircles(false);
  DrawGroups();
  m_Viewport.ReleaseDC();
  redraw_set_input_probe(old_probe);
}

// Runs the four scene passes, counted down by m_PassesLeft. The pass numbered 4 draws first; when
// es_draw_all reports success the count drops to 3, which lets the next pass match, and so on to
// 0. A pass that fails leaves the count where it is, so the later ones are skipped. When input
// stops the walk, the count that remains tells FinishRedraw that the picture is incomplete.
void CQuenvarView::DrawProgressive(bool fresh) {
  if (m_PassesLeft == 0 || fresh) {
    m_PassesLeft = 4;
    if (fresh) {
      platform::Canvas* dc = m_Viewport.DC();
      if (dc) {
        const platform::Size s = dc->size();
        const platform::Rect r{0, 0, s.width, s.height};
        m_Viewport.Clear(&r, m_Viewport.Background());
      }
    }
  }
  m_CameraChanged = 0;
  ScenePass passes[4];
  ScenePasses(passes);
  ENTITY_STORE* store = &m_Doc->m_Store;
  // The tool-path passes (the last two) of a whole redraw are recorded for the clipped
  // redraws after it.
  m_PathRecordValid = false;
  m_PathRecord.clear();
  platform::Canvas* screen = fresh && m_RecordPaths ? m_Viewport.DC() : nullptr;
  bool whole = true;
  for (const ScenePass& pass : passes) {
    // From pass 2 on the viewport's canvas is the recorder, begun on the screen's canvas. The
    // record thus holds passes 2 and 1 together, which RepaintChanged relies on when it replays
    // them at once.
    if (screen && pass.number == 2) {
      m_PathRecord.begin(screen);
      m_Viewport.ReplaceDC(&m_PathRecord);
    }
    if (m_PassesLeft == pass.number && es_draw_all(store, Vp(), pass.mask, pass.filter))
      --m_PassesLeft;
    else
      whole = false;
    if (redraw_input_pending()) {
      // The screen's canvas has to go back on this way out too, or later drawing would still go
      // into the recorder. The partial record is dropped, and m_PathRecordValid is still false
      // from above.
      if (screen && pass.number <= 2) m_Viewport.ReplaceDC(screen);
      m_PathRecord.clear();
      m_Doc->m_RedrawPending = 1;
      return;
    }
  }
  if (screen) {
    m_Viewport.ReplaceDC(screen);
    m_PathRecord.end();
    // Only a redraw in which all four passes succeeded may be replayed. The key is taken now, in
    // the state that was just drawn, and RepaintChanged compares it with a fresh one.
    m_PathRecordValid = whole;
    if (whole) m_PathRecordKey = PathRecordKey();
    if (whole) CacheScreenBoxes();
  }
  m_PassesLeft = 0;
  m_CameraChanged = 0;
}

// Stores the projected box of each entity in list order, with the projection and window size they
// hold for, so that clipped redraws need not project the whole store again.
void CQuenvarView::CacheScreenBoxes() {
  m_BoxCache.clear();
  const vw_view* view = m_Viewport.View();
  const ENTITY_STORE* store = &m_Doc->m_Store;
  if (!view) return;
  std::memcpy(m_BoxCacheProjection, view->world_to_window, sizeof m_BoxCacheProjection);
  m_BoxCacheSize[0] = view->pixel_width;
  m_BoxCacheSize[1] = view->pixel_height;
  for (const DML_NODE* n = store->list ? store->list->first : nullptr; n; n = n->next) {
    const auto* e = static_cast<const ENTITY*>(n->record);
    BoxEntry entry{e, e->data, {0, 0, 0, 0}, false};
    entry.known = ScreenBox(e, 0, &entry.box);
    // An entity without a known box gets an entry as well: ReachesArea looks entries up by their
    // place in the list, and a gap would shift all that follow.
    m_BoxCache.push_back(entry);
  }
}

bool CQuenvarView::ReachesArea(const ENTITY* e, size_t i, const RepaintArea& area) const {
  platform::Rect box;
  // The cached box counts only if the same entity, with the same data, still stands at this place
  // and is not flagged as changed. Otherwise, for instance after an insertion has moved the
  // places, the box is projected again.
  if (i < m_BoxCache.size() && m_BoxCache[i].entity == e && m_BoxCache[i].data == e->data &&
      !(e->flags & ENT_REDRAW)) {
    const BoxEntry& cached = m_BoxCache[i];
    // An entity with no known box is taken to reach the area; it may be drawn needlessly, but
    // never left out. The same holds for the fresh projection below.
    return !cached.known || area.hits(cached.box);
  }
  return !ScreenBox(e, 0, &box) || area.hits(box);
}

// Builds a list of numbers that stands for all the recorded tool paths depend on: projection,
// window size, display settings, and each path's place, addresses, flags and colour. The motions
// themselves are not read, which keeps the comparison cheap.
std::vector<uint64_t> CQuenvarView::PathRecordKey() const {
  std::vector<uint64_t> key;
  const vw_view* view = m_Viewport.View();
  if (!view) return key;
  // The doubles go in by their bits, so even the smallest change of the camera gives another key
  // and a record is never replayed at a slightly different projection.
  for (const auto& row : view->world_to_window)
    for (double d : row) key.push_back(std::bit_cast<uint64_t>(d));
  for (int n : {view->pixel_width, view->pixel_height, m_DisplayMask, m_SelectedOnly, m_Viewport.Background(),
                m_Viewport.Monochrome()})
    key.push_back(static_cast<uint64_t>(static_cast<int64_t>(n)));
  const ENTITY_STORE* store = &m_Doc->m_Store;
  for (const DML_NODE* n = store->list ? store->list->first : nullptr; n; n = n->next) {
    const auto* e = static_cast<const ENTITY*>(n->record);
    if (!es_class_matches(e, ES_CLASS_TOOLPATHS)) continue;
    key.push_back(reinterpret_cast<uintptr_t>(e));
    key.push_back(reinterpret_cast<uintptr_t>(e->data));
    // Flags fill the upper 32 bits and the colour the lower: flags 3 and colour 12 give
    // 0x30000000C. The cast of the colour to uint32_t keeps a negative value from spreading its
    // sign over the flags.
    key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(e->flags)) << 32 | static_cast<uint32_t>(e->color));
  }
  return key;
}

void CQuenvarView::ScenePasses(ScenePass out[4]) const {
  const int filter = m_SelectedOnly ? ENT_SELECTED : ENT_VISIBLE;
  out[0] = {4, m_DisplayMask & ES_CLASS_STOCK, filter};
  out[1] = {3, m_DisplayMask & ES_CLASS_GEOMETRY, filter};
  out[2] = {2, m_DisplayMask & ES_CLASS_TOOLPATHS, filter};
  // The last pass ignores the display mask and m_SelectedOnly, so a visible tool path flagged as
  // changed appears even while tool paths are switched off. The numbers 4 to 1 must run downward
  // in this order, as DrawProgressive matches them with its count.
  out[3] = {1, ES_CLASS_TOOLPATHS, ENT_VISIBLE | ENT_REDRAW};
}

void CQuenvarView::FinishRedraw() {
  if (m_PassesLeft == 0) return;
  // The flag makes this redraw run to its end. It starts over from the first pass, since DrawScene
  // asks for a fresh drawing, and the flag stays set afterwards.
  redraw_set_no_interrupt(1);
  RepaintNow();
}

bool CQuenvarView::CenterlineSegment(const CENTERLINE_REC& rec, PT3* a, PT3* b) const {
  if (!rec.valid) return false;
  const StockDim& s = m_Doc->m_Stock;
  *a = rec.point;
  *b = rec.point;
  // Along its axis the line reaches one stock size beyond each end: with y 10 and sy 50 it runs
  // from -40 to 110. The other two coordinates are those of the record's point.
  if (rec.axis == 1) {
    a->y = s.y - s.sy;
    b->y = s.y + 2 * s.sy;
  } else {
    a->x = s.x - s.sx;
    b->x = s.x + 2 * s.sx;
  }
  return true;
}

void CQuenvarView::DrawCenterline(const CENTERLINE_REC& rec) {
  PT3 a, b;
  if (!ViewReady() || !CenterlineSegment(rec, &a, &b)) return;
  m_Viewport.GetDC();
  const int old_colour = m_Viewport.SetColor(12);
  const int old_dotted = m_Viewport.SetDotted(1);
  vw_move_to_3d(&a, m_Viewport.View());
  vw_line_to_3d(&b, m_Viewport.View());
  m_Viewport.SetDotted(old_dotted);
  m_Viewport.SetColor(old_colour);
  m_Viewport.ReleaseDC();
}

// Drill circles of the tool's radius about the visible, selected points of the store, in
// each point's colour.
void CQuenvarView::DrawDrillCircles(bool changed_only) {
  ENTITY_STORE* store = &m_Doc->m_Store;
  if (!ViewReady() || !store->list || es_count_matching(store, ES_CLASS_POINTS, ES_ANY) == 0) return;
  const int filter = ENT_VISIBLE | ENT_SELECTED | (changed_only ? ENT_REDRAW : 0);
  const double r = m_Doc->m_CurrentTool.diameter / 2;
  // Written as a negated comparison so that a NaN radius is turned away together with zero and
  // negative ones; the second test stops an infinite one.
  if (!(r > 0) || !std::isfinite(r)) return;
  m_Viewport.GetDC();
  const int old_colour = m_Viewport.Color();
  const int old_dotted = m_Viewport.SetDotted(0);
  const PT3 normal{0, 0, 1};
  for (DML_NODE* n = store->list->first; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (!es_matches(e, ES_CLASS_POINTS, filter) || !e->data) continue;
    auto* m = static_cast<const POINT_MARKER*>(e->data);
    const PT3 c{m->x, m->y, m->z};
    platform::Rect box;
    // m_Area is set only during a clipped redraw, where circles that miss its rectangles are
    // skipped. The box is widened by the radius, as the point alone may lie outside while its
    // circle reaches in. Without a known box the circle is drawn.
    if (m_Area && ScreenBox(e, r, &box) && !m_Area->hits(box)) continue;
    CURVE3* circle = cv3_new_circle(&c, r, &normal);
    if (!circle) continue;
    m_Viewport.SetColor(e->color);
    vw_draw_curve(circle, nullptr, nullptr, m_Viewport.View());
    cv3_free(circle);
  }
  m_Viewport.SetDotted(old_dotted);
  m_Viewport.SetColor(old_colour);
  m_Viewport.ReleaseDC();
}

void CQuenvarView::DrawGroups() {
  if (!ViewReady() || !(m_DisplayMask & ES_CLASS_CURVES)) return;
  m_Viewport.GetDC();
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i)
    if (EDGE* g = m_Doc->GetEdge(i, 1)) edge_draw(Vp(), &m_Doc->m_Store, g, EDGE_DRAW_HIGHLIGHT);
  m_Viewport.ReleaseDC();
}

// Asks GetEdge with 0, where DrawGroups asks with 1 for the groups it draws. A group found here
// means that markers of an earlier state may still be on the screen.
bool CQuenvarView::HasGroupBackups() const {
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i)
    if (m_Doc->GetEdge(i, 0)) return true;
  return false;
}

namespace {

bool has_drill_circle(const ENTITY* e) { return es_matches(e, ES_CLASS_POINTS, ENT_VISIBLE | ENT_SELECTED); }

}  // namespace

// Tells OnUpdate whether a partial redraw would have to remove something already drawn. Groups and
// changed entities are judged first, then the centerline; a tool change falls through to the loop
// at the end, where a single drill circle is enough to call for a full redraw.
bool CQuenvarView::PartialRedrawErases(int hint) const {
  const ENTITY_STORE* store = &m_Doc->m_Store;
  if (hint & (HINT_GROUPS | HINT_CHANGED)) {
    if (HasGroupBackups()) return true;
    if (hint & HINT_GROUPS) return false;
    // A changed entity that is shown no more (a new tool path is drawn whatever the display
    // mask), or a changed point that may have lost its circle.
    const int drawn = m_DisplayMask | ES_CLASS_TOOLPATHS;
    for (const DML_NODE* n = store->list ? store->list->first : nullptr; n; n = n->next) {
      const auto* e = static_cast<const ENTITY*>(n->record);
      if (!(e->flags & ENT_REDRAW)) continue;
      const bool shown = (e->flags & ENT_VISIBLE) && !(e->flags & ENT_HIDDEN);
      if ((!shown && es_class_matches(e, drawn)) || (es_class_matches(e, ES_CLASS_POINTS) && !has_drill_circle(e)))
        return true;
    }
    return false;
  }
  if (hint & HINT_CENTERLINE)
    return m_Doc->GetOperationMode() == MODE_SURFREV && m_Doc->m_CenterlineBackup.valid;
  // The drill circles drawn are of the old tool's radius.
  for (const DML_NODE* n = store->list ? store->list->first : nullptr; n; n = n->next)
    if (has_drill_circle(static_cast<const ENTITY*>(n->record))) return true;
  return false;
}

// --- clipped redraws ----------------------------------------------------------------------------

namespace {

// Pixels beyond an entity's projected box that its drawing or the markers about it reach.
constexpr int kScreenBoxPad = std::max(kFitRoomPixels, ES_CROSS_PIXELS) + 2;
// More rectangles than this are repainted as the one rectangle about them.
constexpr size_t kMostRepaintRects = 32;
// Well inside the range of a 32-bit int, so clamped coordinates can be converted, and widths taken
// from them, without overflow.
constexpr double kPixelLimit = 1e8;

// Right and bottom edges are exclusive, so rectangles that only touch, such as 0 to 10 and 10 to
// 20, do not overlap.
bool overlap(const platform::Rect& a, const platform::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

platform::Rect bounding(const platform::Rect& a, const platform::Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace

void CQuenvarView::RepaintArea::add(const platform::Rect& r) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  bounds = rects.empty() ? r : bounding(bounds, r);
  rects.push_back(r);
  // The 33rd rectangle replaces the list by the one rectangle about them all, and counting starts
  // again from there. The bounds always cover every rectangle added, so nothing is lost, only more
  // is repainted.
  if (rects.size() > kMostRepaintRects) rects.assign(1, bounds);
}

bool CQuenvarView::RepaintArea::hits(const platform::Rect& r) const {
  // The bounds turn most distant boxes away before the rectangles are tried one by one.
  if (!overlap(bounds, r)) return false;
  return std::any_of(rects.begin(), rects.end(), [&](const platform::Rect& a) { return overlap(a, r); });
}

// Projects an entity's box to the pixel rectangle that holds its drawing, padding included. False
// means that the place is unknown, not that the entity is out of sight; callers then draw the
// entity or repaint the whole window.
bool CQuenvarView::ScreenBox(const ENTITY* e, double circle_radius, platform::Rect* out) const {
  const vw_view* view = m_Viewport.View();
  const ENTITY_CLASS* cls = es_class_of(&m_Doc->m_Store, e->kind);
  // A tool path's box walks every motion: it is drawn whole, each segment clipped.
  if (!view || !cls || !cls->extents || es_class_matches(e, ES_CLASS_TOOLPATHS)) return false;
  BOX3 b;
  es_box_set_empty(&b);
  if (!cls->extents(e, &b) || es_box_is_empty(&b)) return false;
  const double c[3] = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2, (b.zmin + b.zmax) / 2};
  // The radius widens only x and y, because drill circles are drawn about the z axis and add no
  // height.
  const double h[3] = {(b.xmax - b.xmin) / 2 + circle_radius, (b.ymax - b.ymin) / 2 + circle_radius,
                       (b.zmax - b.zmin) / 2};
  double lo[2], hi[2];
  for (int row = 0; row < 2; ++row) {
    const double* m = view->world_to_window[row];
    const double mid = m[0] * c[0] + m[1] * c[1] + m[2] * c[2] + m[3];
    // Summing the absolute products gives the extent of the turned box without projecting its
    // corners. With a row of 0.01, 0, 0, 0.5 and x from 10 to 30, mid is 0.7 and half 0.1; at 800
    // pixels wide the box covers about 480 to 640 before the padding.
    const double half = std::fabs(m[0]) * h[0] + std::fabs(m[1]) * h[1] + std::fabs(m[2]) * h[2];
    const double scale = row == 0 ? view->pixel_width : view->pixel_height;
    lo[row] = std::floor(scale * (mid - half)) - kScreenBoxPad;
    // The extra pixel makes the right and bottom edges exclusive, as overlap expects.
    hi[row] = std::ceil(scale * (mid + half)) + kScreenBoxPad + 1;
    if (!std::isfinite(lo[row]) || !std::isfinite(hi[row])) return false;
    // Clamped while still doubles: converting a double beyond the range of int is undefined, and a
    // deep zoom can push coordinates that far.
    lo[row] = std::clamp(lo[row], -kPixelLimit, kPixelLimit);
    hi[row] = std::clamp(hi[row], -kPixelLimit, kPixelLimit);
  }
  *out = {static_cast<int>(lo[0]), static_cast<int>(lo[1]), static_cast<int>(hi[0]), static_cast<int>(hi[1])};
  return true;
}

// Repaints only the rectangles of the entities flagged ENT_REDRAW, drawing all that reaches them
// in the order of a full redraw. True also when there is nothing to repaint; false when there is
// no canvas or list or the clip cannot be set, and OnUpdate then redraws everything.
bool CQuenvarView::RepaintChanged() {
  platform::Canvas* dc = m_Viewport.DC();
  ENTITY_STORE* store = &m_Doc->m_Store;
  if (!dc || !store->list) return false;
  const platform::Size size = dc->size();
  const platform::Rect client{0, 0, size.width, size.height};
  const double r = m_Doc->m_CurrentTool.diameter / 2;
  const double circle = r > 0 && std::isfinite(r) ? r : 0;
  ScenePass passes[4];
  ScenePasses(passes);
  auto drawn_in = [](const ENTITY* e, const ScenePass& pass) {
    return (!(e->flags & ENT_HIDDEN) || (pass.filter & ENT_HIDDEN)) && es_matches(e, pass.mask, pass.filter);
  };
  // The rectangles, and the few entities of the first pass (the stock) with their places.
  RepaintArea area;
  std::vector<std::pair<const ENTITY*, size_t>> first_pass;
  size_t i = 0;
  for (const DML_NODE* n = store->list->first; n; n = n->next, ++i) {
    const auto* e = static_cast<const ENTITY*>(n->record);
    if (drawn_in(e, passes[0])) first_pass.emplace_back(e, i);
    // Changed tool paths add no rectangle. OnUpdate draws them on top of the picture after this
    // returns.
    if (!(e->flags & ENT_REDRAW) || es_class_matches(e, ES_CLASS_TOOLPATHS)) continue;
    platform::Rect box;
    if (!ScreenBox(e, has_drill_circle(e) ? circle : 0, &box)) box = client;
    area.add(box);
  }
  // Changes wholly outside the window need no drawing, so the job counts as done.
  if (area.rects.empty() || !overlap(area.bounds, client)) return true;
  // The clip has to be in place before anything is cleared or drawn: entities that reach a
  // rectangle are drawn whole, and without the clip they would paint over what lies outside it.
  if (!dc->set_clip(area.rects.data(), static_cast<int>(area.rects.size()))) return false;
  m_Area = &area;
  for (const platform::Rect& rect : area.rects) m_Viewport.Clear(&rect, m_Viewport.Background());
  // The tool paths as the last whole redraw drew them, if they have not changed since; the
  // boxes it projected, if the projection is the same.
  const bool replay = m_PathRecordValid && m_PathRecordKey == PathRecordKey();
  const vw_view* view = m_Viewport.View();
  // A cache made for another projection or window size is emptied; ReachesArea then finds no entry
  // and projects each box anew.
  if (std::memcmp(m_BoxCacheProjection, view->world_to_window, sizeof m_BoxCacheProjection) != 0 ||
      m_BoxCacheSize[0] != view->pixel_width || m_BoxCacheSize[1] != view->pixel_height)
    m_BoxCache.clear();
  if (!store->nothing_to_draw) {
    for (const auto& [e, place] : first_pass)
      if (ReachesArea(e, place, area)) es_draw_entity(store, e, Vp());
    for (const ScenePass& pass : passes) {
      if (&pass == passes) continue;
      if (replay && pass.number <= 2) {
        // The record holds both tool-path passes, so it is replayed once at pass 2, and pass 1 is
        // skipped.
        if (pass.number == 2) m_PathRecord.replay(dc, area.rects);
        continue;
      }
      i = 0;
      for (const DML_NODE* n = store->list->first; n; n = n->next, ++i) {
        const auto* e = static_cast<const ENTITY*>(n->record);
        if (drawn_in(e, pass) && ReachesArea(e, i, area)) es_draw_entity(store, e, Vp());
      }
    }
  }
  if (m_Doc->GetOperationMode() == MODE_SURFREV) {
    CENTERLINE_REC c;
    if (m_Doc->GetCenterline(&c)) DrawCenterline(c);
  }
  DrawDrillCircles(false);
  DrawGroups();
  // The area is a local of this method, so the member must not keep pointing at it. It also has to
  // be null for DrawDrillCircles to draw every circle again.
  m_Area = nullptr;
  dc->clear_clip();
  return true;
}

// --- hints ---------------------------------------------------------------------------------------

void CQuenvarView::OnUpdate(platform::DocView*, int hint, void*) {
  // Drawing that follows a hint runs to its end unless something lowers the flag again, as OnPaint
  // does for a deferred update.
  redraw_set_no_interrupt(1);
  if (hint == 0 || (hint & HINT_FULL)) {
    if (hint & HINT_DEFERRED) {
      m_GiveWay = true;
      Repaint();
    } else {
      RepaintNow();
    }
    return;
  }
  const bool partial = hint & (HINT_GROUPS | HINT_CHANGED | HINT_CENTERLINE | HINT_TOOL);
  if (!partial) {
    // While a page is being printed an unfinished screen picture is left as it is.
    if ((hint & HINT_FINISH) && !m_Printing) FinishRedraw();
    return;
  }
  if (!ViewReady()) return;
  // What has to go (the old groups' markers, a hidden entity, a drill circle, the old
  // centerline) is not drawn over in the background colour, which would cut gaps into
  // whatever else it crossed: the whole picture is drawn afresh instead.
  if (PartialRedrawErases(hint)) {
    RepaintNow();
    return;
  }
  // A long tool path drawn here lets the window repaint as the full redraw does.
  ++m_Drawing;
  if (m_Frame) m_Frame->redraw_begins();
  platform::InputProbe* old_probe = redraw_set_input_probe(m_Probe);
  m_Viewport.GetDC();
  ENTITY_STORE* store = &m_Doc->m_Store;
  bool whole = false;
  if (hint & HINT_GROUPS) {
    DrawGroups();
  } else if (hint & HINT_CHANGED) {
    // Drawn over the picture, a changed curve would cover what a full redraw draws after
    // it, and a dotted one would cut gaps into what lies beneath: its rectangles are drawn
    // afresh instead. A new tool path goes on top, under the circles and groups.
    whole = !RepaintChanged();
    if (!whole) {
      // RepaintChanged left the new paths out. They now cover parts of the circles and groups,
      // which is why both are drawn once more after them.
      es_draw_all(store, Vp(), ES_CLASS_TOOLPATHS, ENT_VISIBLE | ENT_REDRAW);
      DrawDrillCircles(false);
      DrawGroups();
    }
  } else if (hint & HINT_CENTERLINE) {
    CENTERLINE_REC c;
    if (m_Doc->GetOperationMode() == MODE_SURFREV && m_Doc->GetCenterline(&c)) DrawCenterline(c);
  }
  m_Viewport.ReleaseDC();
  redraw_set_input_probe(old_probe);
  if (m_Frame) m_Frame->redraw_ends();
  --m_Drawing;
  // Has to wait until m_Drawing has been lowered: inside the count RepaintNow would only post a
  // repaint.
  if (whole) RepaintNow();
}

// --- private messages -------------------------------------------------------------------------------

intptr_t CQuenvarView::on_message(unsigned msg, uintptr_t w, intptr_t l) {
  // Undoes the casts of the sender, so negative angles and steps arrive with their sign.
  const int wi = static_cast<int>(static_cast<intptr_t>(w));
  const int li = static_cast<int>(l);
  switch (msg) {
    case WMU_ZOOM_BOX:
      OnZoomBox();
      break;
    case WMU_ZOOM_IN:
      // Dividing and multiplying by the same factor makes in and out undo each other: with a step
      // of 0.25 the zoom goes from 1 to 0.8 and back to 1. The limit is tested before the step, so
      // the last step may pass it, from just over 0.0001 to about 0.00008.
      if (!(m_Zoom < kZoomMin)) m_Zoom /= 1 + m_ZoomStep;
      Repaint();
      break;
    case WMU_ZOOM_OUT:
      if (!(m_Zoom > kZoomMax)) m_Zoom *= 1 + m_ZoomStep;
      Repaint();
      break;
    case WMU_ROTATE:
      // Turning step by step may be interrupted by the next input, while a standard view below is
      // drawn to its end.
      redraw_set_no_interrupt(0);
      SetAngles(wi, li);
      break;
    case WMU_SET_VIEW:
      redraw_set_no_interrupt(1);
      SetAngles(wi, li);
      break;
    case WMU_PAN:
      OnPan(wi, li);
      break;
    case WMU_BOX_SELECT:
      OnBoxSelect();
      break;
    case WMU_ZOOM_ALL:
      // Only a request: UpdateCamera makes the fit during the next drawing, when the window's size
      // is known.
      m_RefitPending = 1;
      Repaint();
      break;
    case WMU_REVERSE_GROUP:
    case WMU_SIDE_GROUP:
      OnGroupMessage(msg, wi);
      break;
    case WMU_FINISH_REDRAW:
      FinishRedraw();
      break;
    default:
      break;
  }
  return 0;
}

void CQuenvarView::OnPan(int direction, int percent) {
  vw_view* view = m_Viewport.View();
  if (view) {
    BOX2 box;
    vw_get_window_box(view, &box);
    // The step is a share of the visible window, so panning feels the same at any zoom: a window
    // 200 units wide and 25 percent give 50 units.
    const double dx = (box.xmax - box.xmin) * percent / 100, dy = (box.ymax - box.ymin) * percent / 100;
    PT3 u, v, c = view->center;
    // The unit vectors of the half axes lie along the window's sides, so the step stays in the
    // plane of the view however it is turned. Direction 0 moves the centre against u, which makes
    // the picture move the other way.
    pt3_unit(&view->half_width, &u);
    pt3_unit(&view->half_height, &v);
    PT3 step{0, 0, 0};
    switch (direction) {
      case 0:
        pt3_scale(&u, -dx, &step);
        break;
      case 1:
        pt3_scale(&u, dx, &step);
        break;
      case 2:
        pt3_scale(&v, dy, &step);
        break;
      case 3:
        pt3_scale(&v, -dy, &step);
        break;
      default:
        break;
    }
    pt3_add(&c, &step, &c);
    vw_set_center(view, &c);
  }
  redraw_set_no_interrupt(1);
  RepaintNow();
}

void CQuenvarView::OnZoomBox() {
  vw_view* view = m_Viewport.View();
  m_PendingMessage = 0;
  if (!view) return;
  if (platform::Canvas* dc = m_Viewport.GetDC()) {
    const platform::Pen old_pen = dc->select_pen(platform::Pen{12, platform::PenStyle::dotted});
    const int old_brush = dc->select_brush(platform::NO_BRUSH);
    const bool old_xor = dc->set_xor(false);
    dc->rectangle(m_RubberRect);
    dc->set_xor(old_xor);
    dc->select_brush(old_brush);
    dc->select_pen(old_pen);
  }
  m_Viewport.ReleaseDC();
  // Brings the view to the current angles and zoom first, because the corners of the rectangle are
  // converted from pixels through it.
  UpdateCamera();
  const platform::Point a{m_RubberRect.left, m_RubberRect.top};
  const platform::Point b{m_RubberRect.right, m_RubberRect.bottom};
  double ax, ay, bx, by;
  vw_pixel_to_world_2d(&a, view, &ax, &ay);
  vw_pixel_to_world_2d(&b, view, &bx, &by);
  const double w = std::fabs(bx - ax), h = std::fabs(by - ay);
  vw_get_extent(view, &m_BaseWidth, &m_BaseHeight);
  // The larger ratio wins so that the whole box fits: a box a quarter of the frame wide and an
  // eighth high gives 0.25. The ratio is relative to the frame just read into the base size.
  const double zoom = std::max(h / m_BaseHeight, w / m_BaseWidth);
  // A box without width or height would zoom to nothing and leave zooming dead.
  if (std::isfinite(zoom) && zoom >= kZoomMin) m_Zoom = zoom;
  const platform::Point mid{(m_RubberRect.left + m_RubberRect.right) / 2,
                            (m_RubberRect.top + m_RubberRect.bottom) / 2};
  PT3 c;
  vw_pixel_to_world(&mid, view, &c);
  // UpdateCamera keeps the view's centre and takes the size from base and zoom, so setting the
  // centre here is enough for the next drawing to show the box.
  vw_set_center(view, &c);
  m_CameraChanged = 1;
  redraw_set_no_interrupt(1);
  Repaint();
}

// --- view state ----------------------------------------------------------------------------------

void CQuenvarView::SaveViewState(ViewState* out) const {
  *out = ViewState{};
  out->base_width = m_BaseWidth;
  out->base_height = m_BaseHeight;
  out->first_fit_pending = m_FirstFitPending;
  std::copy(std::begin(m_Camera), std::end(m_Camera), out->camera);
  if (const vw_view* v = m_Viewport.View()) {
    out->view = *v;
    // The canvas belongs to the running window and means nothing in a saved state.
    out->view.dc = nullptr;
  }
  out->zoom = m_Zoom;
  out->zoom_step = m_ZoomStep;
  out->ints[VS_PAN_STEP] = m_PanStep;
  out->ints[VS_ROTATE_STEP] = m_RotateStep;
  out->ints[VS_REFIT] = m_RefitPending;
  out->ints[VS_GRID] = m_Grid;
  out->ints[VS_SELECTED_ONLY] = m_SelectedOnly;
  out->ints[VS_DISPLAY_MASK] = m_DisplayMask;
  out->background = m_Background;
}

void CQuenvarView::RestoreViewState(const ViewState& in) {
  // Comes first so that a viewport with a fitted frame exists, if the store has anything to draw.
  // That frame is the fallback when the values read in turn out unusable.
  ResetView();
  m_BaseWidth = in.base_width;
  m_BaseHeight = in.base_height;
  m_FirstFitPending = in.first_fit_pending;
  std::copy(std::begin(in.camera), std::end(in.camera), m_Camera);
  m_Zoom = in.zoom;
  m_ZoomStep = in.zoom_step;
  m_PanStep = in.ints[VS_PAN_STEP];
  m_RotateStep = in.ints[VS_ROTATE_STEP];
  m_RefitPending = in.ints[VS_REFIT];
  m_Grid = in.ints[VS_GRID];
  m_SelectedOnly = in.ints[VS_SELECTED_ONLY];
  m_DisplayMask = in.ints[VS_DISPLAY_MASK];
  m_Background = in.background;
  // Sizes and zooms a view can reach; anything else is refitted.
  auto size_ok = [](double v) { return std::isfinite(v) && v > g_geo_tol && v < kLargestExtent; };
  bool usable = size_ok(m_BaseWidth) && size_ok(m_BaseHeight) && std::isfinite(m_Zoom) &&
                m_Zoom > 0 && m_Zoom <= kLargestZoom;
  // Angles as the view keeps them: azimuth in [0, 360), elevation in [0, 90].
  for (int i : {3, 4})
    if (!std::isfinite(m_Camera[i])) m_Camera[i] = 0;
  // The remainder keeps the sign of its input, hence the added turn: -90 becomes 270, and 725
  // becomes 5.
  m_Camera[3] = std::fmod(m_Camera[3], 360.0);
  if (m_Camera[3] < 0) m_Camera[3] += 360;
  m_Camera[4] = std::clamp(m_Camera[4], 0.0, 90.0);
  if (vw_view* v = m_Viewport.View()) {
    // The record from the file, with the canvas, pixel sizes and ratio of this window.
    vw_view restored = in.view;
    restored.dc = v->dc;
    restored.pixel_width = v->pixel_width;
    restored.pixel_height = v->pixel_height;
    restored.ratio = v->ratio;
    restored.reserved = v->reserved;
    // The part of the window the view uses: the whole of it unless the record names a
    // sensible part.
    const double* r = restored.viewport;
    const bool part_ok = std::all_of(r, r + 4, [](double d) { return std::isfinite(d); }) &&
                         r[0] >= 0 && r[1] >= 0 && r[2] <= 1 && r[3] <= 1 && r[2] - r[0] > 0.01 &&
                         r[3] - r[1] > 0.01;
    if (!part_ok) std::copy(std::begin(v->viewport), std::end(v->viewport), restored.viewport);
    // The value y is the squared area spanned by the two half axes. Axes (2,0,0) and (0,1,0) give
    // 4, while parallel ones such as (2,0,0) and (1,0,0) give 0, which would be a frame without
    // area and no projection to invert.
    const double a = pt3_dot(&restored.half_width, &restored.half_height);
    const double y = pt3_dot(&restored.half_width, &restored.half_width) *
                         pt3_dot(&restored.half_height, &restored.half_height) -
                     a * a;
    const double lw = pt3_length(&restored.half_width), lh = pt3_length(&restored.half_height);
    const bool frame_ok = finite3(restored.center) && pt3_length(&restored.center) < kLargestExtent &&
                          size_ok(lw) && size_ok(lh) && std::isfinite(y) && y > g_geo_tol;
    if (frame_ok) {
      vw_view kept = *v;
      *v = restored;
      // The record is tried in place and taken back in full if the update fails or yields a value
      // that is not finite, so the view never stays half restored.
      if (!vw_update(v) || !finite_rows(v)) {
        *v = kept;
        usable = false;
      }
    } else {
      usable = false;
    }
  }
  if (!usable) {
    // Keep the fitted state and fit again at the next repaint.
    m_Zoom = 1;
    // The base size must match the frame the view really has, as the values from the file have
    // already overwritten the fitted ones.
    if (ViewReady()) vw_get_extent(m_Viewport.View(), &m_BaseWidth, &m_BaseHeight);
    m_RefitPending = 1;
  }
  // Keeps the four low bits, whatever else the file holds.
  m_DisplayMask &= 15;
  // Zooming divides and multiplies by 1 plus the step: a step of 0 would do nothing, and a NaN
  // would spoil the zoom at the first use.
  if (!(std::isfinite(m_ZoomStep) && m_ZoomStep > 0 && m_ZoomStep < 100)) m_ZoomStep = 0.25;
  m_CameraChanged = 1;
}

// --- the session file ------------------------------------------------------------------------------

void view_state_to_session(const ViewState& in, SESSION_VIEW* out) {
  std::copy(std::begin(in.reserved_a), std::end(in.reserved_a), out->reserved_a);
  out->base_width = in.base_width;
  out->base_height = in.base_height;
  out->first_fit_pending = in.first_fit_pending;
  std::copy(in.camera, in.camera + 3, out->camera_reserved_a);
  out->azimuth = in.camera[3];
  out->elevation = in.camera[4];
  out->camera_reserved_b = in.camera[5];
  std::memcpy(out->world_to_window, in.view.world_to_window, sizeof out->world_to_window);
  std::memcpy(out->window_to_world, in.view.window_to_world, sizeof out->window_to_world);
  out->pixel_world_size = in.view.pixel_size;
  out->centre = in.view.center;
  out->half_width = in.view.half_width;
  out->half_height = in.view.half_height;
  std::copy(std::begin(in.view.viewport), std::end(in.view.viewport), out->viewport);
  std::copy(std::begin(in.reserved_b), std::end(in.reserved_b), out->reserved_b);
  out->zoom = in.zoom;
  out->zoom_step = in.zoom_step;
  // The order has to be the one view_state_from_session uses, or a saved view would come back with
  // its settings exchanged. The copies cover places 0 to 5, 6 to 11 and 13 to 22; the display mask
  // goes by its own index.
  int* ints[] = {&out->pan_step, &out->rotate_step, &out->refit_pending, &out->grid,
                 &out->reserved_c, &out->selected_only};
  for (int i = 0; i < 6; ++i) *ints[i] = in.ints[i];
  std::copy(in.ints + 6, in.ints + 12, out->reserved_d);
  out->display_mask = in.ints[VS_DISPLAY_MASK];
  std::copy(in.ints + 13, in.ints + 23, out->reserved_e);
  out->reserved_f = in.reserved_c;
  out->background = in.background;
  out->reserved_g = in.reserved_d;
}

void view_state_from_session(const SESSION_VIEW& in, ViewState* out) {
  *out = ViewState{};
  std::copy(std::begin(in.reserved_a), std::end(in.reserved_a), out->reserved_a);
  out->base_width = in.base_width;
  out->base_height = in.base_height;
  out->first_fit_pending = in.first_fit_pending;
  std::copy(std::begin(in.camera_reserved_a), std::end(in.camera_reserved_a), out->camera);
  out->camera[3] = in.azimuth;
  out->camera[4] = in.elevation;
  out->camera[5] = in.camera_reserved_b;
  std::memcpy(out->view.world_to_window, in.world_to_window, sizeof in.world_to_window);
  std::memcpy(out->view.window_to_world, in.window_to_world, sizeof in.window_to_world);
  out->view.pixel_size = in.pixel_world_size;
  out->view.center = in.centre;
  out->view.half_width = in.half_width;
  out->view.half_height = in.half_height;
  std::copy(std::begin(in.viewport), std::end(in.viewport), out->view.viewport);
  std::copy(std::begin(in.reserved_b), std::end(in.reserved_b), out->reserved_b);
  out->zoom = in.zoom;
  out->zoom_step = in.zoom_step;
  const int ints[] = {in.pan_step, in.rotate_step, in.refit_pending, in.grid, in.reserved_c, in.selected_only};
  std::copy(std::begin(ints), std::end(ints), out->ints);
  std::copy(std::begin(in.reserved_d), std::end(in.reserved_d), out->ints + 6);
  out->ints[VS_DISPLAY_MASK] = in.display_mask;
  std::copy(std::begin(in.reserved_e), std::end(in.reserved_e), out->ints + 13);
  out->reserved_c = in.reserved_f;
  out->background = in.background;
  out->reserved_d = in.reserved_g;
}

bool CQuenvarView::save_session_view(SESSION_VIEW* out) const {
  *out = SESSION_VIEW{};
  // When the frame cannot give its placement the save fails, with the rest of the record still
  // blank. The later conversion does not touch the placement.
  if (m_Frame && !m_Frame->get_placement(&out->frame)) return false;
  ViewState s;
  SaveViewState(&s);
  view_state_to_session(s, out);
  return true;
}

bool CQuenvarView::restore_session_view(const SESSION_VIEW& view) {
  // Tried first, so a refused placement ends the restore before any of the view's own state has
  // changed.
  if (m_Frame && !m_Frame->set_placement(view.frame)) return false;
  ViewState s;
  view_state_from_session(view, &s);
  RestoreViewState(s);
  Repaint();
  return true;
}

// --- printing --------------------------------------------------------------------------------------

void CQuenvarView::OnBeginPrinting() {
  // The former state of the dialog bar is remembered, so OnEndPrinting shows it again only if it
  // was there before.
  m_DialogBarWasShown = m_Frame ? m_Frame->show_dialog_bar(false) : false;
  m_Printing = 1;
}

void CQuenvarView::OnPrint(platform::Canvas* page) {
  OnDraw(page, true);
  // The header follows the drawing because OnDraw clears the page to the background first and
  // would wipe it out.
  PrintHeader(page, m_Doc->m_SessionFileName);
}

void CQuenvarView::OnEndPrinting() {
  if (m_DialogBarWasShown && m_Frame) m_Frame->show_dialog_bar(true);
  m_Printing = 0;
}

void CQuenvarView::PrintPage(platform::Canvas* page) {
  OnBeginPrinting();
  OnPrint(page);
  OnEndPrinting();
}

void CQuenvarView::PrintHeader(platform::Canvas* page, std::string_view session) {
  if (!page) return;
  // A page 3300 pixels high gives lines of 50, with the name at 50 and the rule at 150. At least 1
  // is used, so that a very small page still gets separate positions.
  const int th = std::max(1, page->size().height / 66);  // one text line of the page
  const platform::Pen old = page->select_pen(platform::Pen{VP_BLACK, platform::PenStyle::solid});
  page->text(0, th, session);
  page->move_to(-50, 3 * th);
  page->line_to(page->size().width, 3 * th);
  page->select_pen(old);
}

// --- commands --------------------------------------------------------------------------------------

void CQuenvarView::OnSetView3D() {
  vw_view* view = m_Viewport.View();
  // The runner is handed this view and may change it while it is open, so the whole camera state
  // is copied beforehand. Any answer but 1 puts it back, as does the 2 that stands for no runner
  // installed.
  const vw_view kept_view = view ? *view : vw_view{};
  const double kept_base[2] = {m_BaseWidth, m_BaseHeight};
  const double kept_zoom = m_Zoom;
  double kept_camera[6];
  std::copy(std::begin(m_Camera), std::end(m_Camera), kept_camera);
  SetViewRequest req;
  req.view = this;
  req.elevation = static_cast<int>(Elevation());
  req.azimuth = static_cast<int>(Azimuth());
  const int result = set_view_runner() ? set_view_runner()(Host(), &req) : 2;
  if (result == 1) {
    m_Camera[4] = std::clamp(req.elevation, 0, 90);
    m_Camera[3] = req.azimuth;
  } else {
    if (view) {
      // Keeps the canvas pointer the record has now; the one in the copy dates from before the
      // runner was called.
      platform::Canvas* dc = view->dc;
      *view = kept_view;
      view->dc = dc;
    }
    m_BaseWidth = kept_base[0];
    m_BaseHeight = kept_base[1];
    m_Zoom = kept_zoom;
    std::copy(std::begin(kept_camera), std::end(kept_camera), m_Camera);
  }
  RepaintNow();
}

void CQuenvarView::OnDrawTest() {
  if (!ViewReady()) return;
  m_Viewport.GetDC();
  const int old = m_Viewport.SetColor(12);
  const PT3 c{1, 1, 0}, n{0, 0, 1};
  if (CURVE3* circle = cv3_new_circle(&c, 1, &n)) {
    vw_draw_curve(circle, nullptr, nullptr, m_Viewport.View());
    cv3_free(circle);
  }
  m_Viewport.SetColor(old);
  m_Viewport.ReleaseDC();
}

void CQuenvarView::RegisterCommands() {
  platform::CommandTable& t = m_Commands;
  t.on(ID_VIEW_ZOOM_IN, [this] { SendToSelf(WMU_ZOOM_IN); });
  t.on(ID_VIEW_ZOOM_OUT, [this] {
    es_update_extents(&m_Doc->m_Store, m_DisplayMask);
    SendToSelf(WMU_ZOOM_OUT);
  });
  t.on(ID_VIEW_ZOOM_BOX, [this] {
    // Nothing is zoomed yet. The pending message names the handler for the finished rectangle, and
    // OnZoomBox clears it before using m_RubberRect.
    m_RubberArmed = 1;
    m_PendingMessage = WMU_ZOOM_BOX;
  });
  t.on(ID_VIEW_ZOOM_ALL, [this] { SendToSelf(WMU_ZOOM_ALL); });
  const struct {
    int id, direction;
  } pans[] = {{ID_VIEW_PAN_LEFT, 0}, {ID_VIEW_PAN_RIGHT, 1}, {ID_VIEW_PAN_UP, 2}, {ID_VIEW_PAN_DOWN, 3}};
  for (const auto& p : pans)
    t.on(p.id, [this, d = p.direction] { SendToSelf(WMU_PAN, static_cast<uintptr_t>(d), m_PanStep); });
  t.on(ID_VIEW_ROTATE_CW, [this] { Rotate(0, m_RotateStep); });
  t.on(ID_VIEW_ROTATE_CCW, [this] { Rotate(0, -m_RotateStep); });
  t.on(ID_VIEW_ROTATE_TOWARD, [this] { Rotate(m_RotateStep, 0); });
  t.on(ID_VIEW_ROTATE_AWAY, [this] { Rotate(-m_RotateStep, 0); });
  const struct {
    int id, elevation, azimuth;
  } views[] = {{ID_VIEW_TOP, 0, 0},    {ID_VIEW_FRONT, 90, 0},  {ID_VIEW_ISOMETRIC, 45, 45},
               {ID_VIEW_LEFT, 90, -90}, {ID_VIEW_RIGHT, 90, 90}, {ID_VIEW_BACK, 90, 180}};
  // A standard view shows the whole job, as seen from its side.
  for (const auto& v : views)
    t.on(v.id, [this, e = v.elevation, a = v.azimuth] {
      // Set before the message is sent, because SetAngles repaints immediately and UpdateCamera
      // looks for the request during that drawing. The azimuth of -90 becomes 270 on the way.
      m_RefitPending = 1;
      SendToSelf(WMU_SET_VIEW, static_cast<uintptr_t>(e), a);
    });
  t.on(ID_VIEW_3D, [this] { OnSetView3D(); });
  const struct {
    int id, bits;
  } shows[] = {{ID_VIEW_SHOW_STOCK, ES_CLASS_STOCK}, {ID_VIEW_SHOW_TOOLPATH, ES_CLASS_TOOLPATHS}};
  for (const auto& s : shows) {
    t.on(s.id, [this, b = s.bits] {
      m_DisplayMask ^= b;
      Repaint();
    });
    t.on_update(s.id, [this, b = s.bits](platform::CmdUI& ui) { ui.SetCheck((m_DisplayMask & b) ? 1 : 0); });
  }
  t.on(ID_VIEW_SHOW_GEOMETRY, [this] {
    // Geometry is switched as a group: if any of its bits is on, all are cleared, otherwise all
    // are set. Flipping the bits singly could turn a partly shown group into its opposite part.
    if (m_DisplayMask & ES_CLASS_GEOMETRY)
      m_DisplayMask &= ~ES_CLASS_GEOMETRY;
    else
      m_DisplayMask |= ES_CLASS_GEOMETRY;
    Repaint();
  });
  t.on_update(ID_VIEW_SHOW_GEOMETRY,
              [this](platform::CmdUI& ui) { ui.SetCheck((m_DisplayMask & ES_CLASS_GEOMETRY) ? 1 : 0); });
  t.on(ID_VIEW_REDRAW, [this] {
    RepaintNow();
    m_Doc->update_all_views(this, HINT_FULL);
  });
  t.on(ID_VIEW_DRAW_TEST, [this] { OnDrawTest(); });
  RegisterSelectionCommands();
  RegisterOperationCommands();
}
