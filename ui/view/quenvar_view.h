// The CAM view: the job document shown in 3D on one drawing surface, with its own camera
// (view direction, zoom, pan), a redraw in four passes that a rotation lets give way to
// user input, the document's view-update hints, the private messages, the View and
// Selection commands, printing, and the mouse picking that turns clicks into selections
// and geometry groups.
//
// Plain C++: the view draws on a platform::Surface, asks a platform::InputProbe whether
// input waits, and reaches its frame window (caption, close, queued redraws, the popup
// menu) through a CamViewFrame. A repaint is queued through the frame and never runs
// inside the window system's paint: the paint only shows the surface's back buffer.
//
// Sections: mouse flags; the saved view state; the frame; the number and Set View
// questions; the view class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/quenvar_doc.h"
#include "document/session_views.h"
#include "platform/commands.h"
#include "platform/doc_view.h"
#include "platform/input_probe.h"
#include "platform/surface.h"
#include "ui/view/canvas_record.h"
#include "ui/view/view_window.h"
#include "ui/view/viewport.h"

// --- mouse flags -------------------------------------------------------------------------------
// The button and key state that comes with a mouse event.
enum : int { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8 };

// --- the saved view state ---------------------------------------------------------------------
// What a view keeps in a session file, fields in stored order. The view-window record is
// the whole vw_view; its canvas, pixel sizes and ratio are set again before every paint.
struct ViewState {
  double reserved_a[3] = {0, 0, 0};
  double base_width = 0, base_height = 0;
  int first_fit_pending = 1;
  double camera[6] = {0, 0, 0, 0, 0, 0};  // reserved x3, azimuth, elevation, reserved
  vw_view view = {};
  double reserved_b[4] = {0, 0, 0, 0};
  double zoom = 1, zoom_step = 0.25;
  // pan step, rotate step, refit pending, grid, reserved, selected only, six reserved,
  // display mask, ten reserved
  int ints[23] = {};
  int reserved_c = 0, background = 15, reserved_d = 4;
};

enum : int {
  VS_PAN_STEP = 0,
  VS_ROTATE_STEP = 1,
  VS_REFIT = 2,
  VS_GRID = 3,
  VS_SELECTED_ONLY = 5,
  VS_DISPLAY_MASK = 12,
};

// --- the frame ---------------------------------------------------------------------------------
// What the view needs of the window it lives in.
class CamViewFrame {
 public:
  virtual ~CamViewFrame() = default;
  virtual void set_caption(std::string_view text) = 0;
  // Asks the frame to close (the document decides whether it may).
  virtual void close() = 0;
  // Runs CQuenvarView::OnPaint once the event loop is free again; requests coalesce.
  virtual void post_redraw() = 0;
  // Shows the popup at a client pixel and returns the chosen command id, 0 for none.
  virtual int track_popup(const platform::Menu& menu, platform::Point client) = 0;
  // Whether this view is the active view of the active CAM window.
  virtual bool is_active_view() const = 0;
  // A redraw starts and ends (the pair nests): while one runs, the event loop may run inside
  // the input probe, and the window side holds what must not run in the middle of it.
  virtual void redraw_begins() {}
  virtual void redraw_ends() {}
  // The frame window's placement, for the session file; false when it cannot be read.
  // A frame without a placement of its own leaves the default one and says true.
  virtual bool get_placement(platform::WindowPlacement* out) const {
    (void)out;
    return true;
  }
  // Places the frame window as a session stored it; false when it cannot be applied.
  virtual bool set_placement(const platform::WindowPlacement& placement) {
    (void)placement;
    return true;
  }
  // Makes the frame the active child frame of the main window.
  virtual void activate() {}
  // Shows or hides the main frame's dialog bar; returns whether it was shown.
  virtual bool show_dialog_bar(bool show) {
    (void)show;
    return false;
  }
};

// --- the number and Set View questions --------------------------------------------------------
// The small number dialog: title and label string ids, the value shown and entered.
struct EditInfoRequest {
  int title_id = 0;
  int label_id = 0;
  double value = 0;
};
// Runs it modally; 1 OK, 2 Cancel. The dialogs library installs the real one; without one
// every question is cancelled.
using EditInfoRunner = std::function<int(platform::AppHost* host, EditInfoRequest* request)>;
EditInfoRunner view_set_edit_info_runner(EditInfoRunner runner);
int view_run_edit_info(platform::AppHost* host, EditInfoRequest* request);

class CQuenvarView;
// The Set View dialog: starts from whole-degree angles, drives the view through its private
// messages while open, and ends with the final angles; 1 OK, 2 Cancel.
struct SetViewRequest {
  CQuenvarView* view = nullptr;
  int elevation = 0, azimuth = 0;
};
using SetViewRunner = std::function<int(platform::AppHost* host, SetViewRequest* request)>;
SetViewRunner view_set_set_view_runner(SetViewRunner runner);

// The dialogs the Setup, Edit and Modify commands and Go! open. ui/view does not know the
// dialogs library, which installs the real ones (install_view_dialogs); an unset entry
// behaves as if the user cancelled (the Yes/No question falls back to a message box).
struct ViewDialogs {
  std::function<bool(int mode)> operation;  // the mode's setup dialog on TP_DATA; true for OK
  // The Yes/No dialog with its caption and text; IDYES, IDNO or another end code.
  std::function<int(const std::string& caption, const std::string& text)> yes_no;
  std::function<bool(int* material)> material;  // Edit Material; the slot chosen
  std::function<bool(int* tool)> tools;         // Edit Tool Library; the tool number shown
  std::function<bool(StockDim* stock)> stock;   // Stock Size on the given copy
  std::function<bool()> post;                   // Post Processor File
  std::function<void()> layers;                 // Edit Layers
  std::function<bool()> tool_paths;             // Edit Tool Paths
  std::function<bool()> move;                   // Move Selected Geometry
  std::function<bool()> copy;                   // Copy Selected Geometry
};
// Installs the set and returns the one it replaces.
ViewDialogs view_set_dialogs(ViewDialogs dialogs);

// The stored form of a view state in a session's VIEWS record, and back.
void view_state_to_session(const ViewState& in, SESSION_VIEW* out);
void view_state_from_session(const SESSION_VIEW& in, ViewState* out);

// --- the view class ------------------------------------------------------------------------------
class CQuenvarView : public platform::DocView, public SessionCamView {
 public:
  // Registers with the document; frame may be null (then nothing is queued or captioned).
  CQuenvarView(CQuenvarDoc* doc, platform::Surface* surface, platform::InputProbe* probe,
               CamViewFrame* frame);
  ~CQuenvarView() override;
  CQuenvarView(const CQuenvarView&) = delete;
  CQuenvarView& operator=(const CQuenvarView&) = delete;

  CQuenvarDoc* GetDocument() const { return m_Doc; }
  CCamViewport& Viewport() { return m_Viewport; }

  // --- framework overrides ------------------------------------------------------------------
  int view_kind() const override { return platform::VIEW_CAM; }
  void OnInitialUpdate();
  void on_update(platform::DocView* sender, int hint, void* extra) override {
    OnUpdate(sender, hint, extra);
  }
  void OnUpdate(platform::DocView* sender, int hint, void* extra);
  intptr_t on_message(unsigned msg, uintptr_t w, intptr_t l) override;
  void close_frame() override;
  void update_frame_title() override { SetFrameCaption(); }
  // Draws on a canvas: the screen's (the client area) or a printer page's.
  void OnDraw(platform::Canvas* dc, bool printer);
  // The frame's queued redraw: draws when a repaint is due.
  void OnPaint();
  // The client area changed size.
  void OnSize();
  bool RepaintDue() const { return m_RepaintDue; }

  // --- printing (one page) --------------------------------------------------------------------
  int OnPreparePrinting() const { return 1; }  // the number of pages
  void OnBeginPrinting();
  void OnPrint(platform::Canvas* page);
  void OnEndPrinting();
  // The whole job on one page canvas: begin, print, end.
  void PrintPage(platform::Canvas* page);
  void PrintHeader(platform::Canvas* page, std::string_view session);
  bool Printing() const { return m_Printing != 0; }

  // --- commands ---------------------------------------------------------------------------------
  bool on_command(int id) override { return m_Commands.run(id); }
  bool on_update_command(platform::CmdUI& ui) override { return m_Commands.update(ui); }
  bool has_command(int id) const override { return m_Commands.has(id); }
  // The chain a command of this view runs through: the view, then the document, then what
  // the frame adds (set by the window side; default: nothing more).
  void SetRouteTail(std::function<std::vector<platform::CommandTarget*>()> tail);
  bool RouteCommand(int id);
  const platform::CommandRouter& Router() const { return m_Router; }

  // --- mouse -------------------------------------------------------------------------------------
  void OnLButtonDown(int flags, platform::Point p);
  void OnLButtonUp(int flags, platform::Point p);
  void OnMouseMove(int flags, platform::Point p);
  void OnRButtonDown(int flags, platform::Point p);
  void OnRButtonUp(int flags, platform::Point p);
  // The cursor the view wants now (resource id), also set on the surface.
  int OnSetCursor();

  // --- camera and drawing steps -------------------------------------------------------------------
  void ResetView();
  // Fits the view to the extents of the visible entities of the mask, with room for the
  // markers about them (zoom 1); false, the view unchanged, when they hold nothing.
  bool FitExtents(int class_mask);
  // Whether the entity's box lies within the view, clear of its edges by the fit's room.
  bool InView(const ENTITY* e);
  int UpdateCamera();
  void DrawScene(bool printer);
  void DrawProgressive(bool fresh);
  void FinishRedraw();
  void SetAngles(int elevation, int azimuth);
  void SetFrameCaption();
  void DrawCenterline(const CENTERLINE_REC& rec);
  void DrawDrillCircles(bool changed_only);
  void DrawGroups();
  bool HasGroupBackups() const;
  // Whether the partial redraw of the hint would have to take something off the picture
  // (then the whole picture is drawn instead).
  bool PartialRedrawErases(int hint) const;
  // The entity passes of a redraw, in drawing order.
  struct ScenePass {
    int number, mask, filter;
  };
  void ScenePasses(ScenePass out[4]) const;
  // Screen rectangles a clipped redraw draws again; drawing skips what misses them.
  struct RepaintArea {
    std::vector<platform::Rect> rects;
    platform::Rect bounds{0, 0, 0, 0};
    void add(const platform::Rect& r);
    bool hits(const platform::Rect& r) const;
  };
  // The pixels the entity's drawing may touch (its box projected, padded for pens and
  // markers; circle_radius widens a point's box by its drill circle); false when it has no
  // box to tell.
  bool ScreenBox(const ENTITY* e, double circle_radius, platform::Rect* out) const;
  // Repaints the rectangles about the changed entities other than tool paths: cleared, and
  // the scene drawn into them as a full redraw draws it. False when the canvas cannot clip.
  bool RepaintChanged();
  // The projection, display settings and tool paths the tool-path passes draw from.
  std::vector<uint64_t> PathRecordKey() const;
  // The screen boxes of the store's entities in its order, as the last whole redraw on the
  // screen projected them.
  struct BoxEntry {
    const ENTITY* entity;
    const void* data;
    platform::Rect box;
    bool known;  // false: no box to tell, drawn wherever
  };
  void CacheScreenBoxes();
  // Whether the entity's drawing may reach into the area; i is its place in the store.
  bool ReachesArea(const ENTITY* e, size_t i, const RepaintArea& area) const;
  void SaveViewState(ViewState* out) const;
  // Mends what cannot be used (half-axes that give no projection, sizes and zooms that
  // are not positive and finite) by a refit at the next repaint.
  void RestoreViewState(const ViewState& in);

  // --- the session file ---------------------------------------------------------------------------
  bool save_session_view(SESSION_VIEW* out) const override;
  bool restore_session_view(const SESSION_VIEW& view) override;
  void activate_session_frame() override {
    if (m_Frame) m_Frame->activate();
  }

  // --- picking ---------------------------------------------------------------------------------------
  int PickEntity(platform::Point p, int class_mask, ENTITY** out);
  // One entity per layer under the pixel; a new list (free with dml_free) or null.
  DML_LIST* PickEntitiesPerLayer(platform::Point p, int class_mask);
  int PickInGroup(platform::Point p, int slot, int class_mask, ENTITY** out);
  int PickGroup(platform::Point p, int* slot, ENTITY** out);
  int PickGroupStartPoint(platform::Point p, int slot, ENTITY** out, double* dist2);
  int PickGroupEntity(platform::Point p, int slot, int class_mask, bool by_start, ENTITY** out);
  int HitCenterline(platform::Point p);
  int PickStartPoint();
  int PickClassMask() const;

  // --- selection -----------------------------------------------------------------------------------
  void OnBoxSelect();
  void OnChangeOffsetSide();
  void OnReverseDirection();
  void OnGroupMessage(unsigned msg, int slot);
  void EditGroupDepth(int slot);
  void EditCenterlineDepth();
  void EditCenterlineX();
  void EditCenterlineY();
  // The popup menu of a right click at the pixel; false when none applies.
  bool BuildContextMenu(platform::Point p, platform::Menu* menu);

  // --- operations and Go! ------------------------------------------------------------------------
  // The mode's parameter dialog; true for OK (the parameters are then valid).
  bool EditOperationParameters();
  void OnMillGo();
  void MIllVRMK();
  // The dialog bar's combos: a row chosen, and their idle update.
  void OnSelectOperation();
  void OnUpdateOperationCombo();
  void OnSelectTool();
  void OnUpdateToolCombo();

  // --- Setup, Edit and Modify ---------------------------------------------------------------------
  void OnSetupParameters();
  void OnSetupMaterial();
  void OnSetupTool();
  void OnSetupStock();
  void OnSetupMachine();
  void OnModifyMoveOrCopy(bool copy);
  void OnModifyWrap();
  void OnModifyWrapAll();
  void OnModifyUnwrap();
  void OnModifyDelete();

  // --- state (public for the session code and the tests) ------------------------------------------
  int m_ViewNumber = 0;
  double m_BaseWidth = 0, m_BaseHeight = 0;
  int m_FirstFitPending = 1;
  double m_Camera[6] = {0, 0, 0, 0, 0, 0};  // azimuth [3], elevation [4]
  double m_Zoom = 1.0;
  double m_ZoomStep = 0.25;
  int m_PanStep = 15;
  int m_RotateStep = 10;
  int m_RefitPending = 1;
  int m_Grid = 0;
  int m_PassesLeft = 0;
  int m_CameraChanged = 0;
  int m_SelectedOnly = 0;
  int m_RubberArmed = 0;
  platform::Rect m_RubberRect{0, 0, 0, 0};
  int m_LeftToRight = 0;
  int m_DisplayMask = 15;
  int m_WaitingGroupPick = 0;
  int m_StartPickArmed = 0;
  platform::Point m_LastClick{0, 0};
  platform::Point m_LastButtonUp{0, 0};
  platform::Point m_RubberLast{0, 0};
  int m_RubberActive = 0;
  unsigned m_PendingMessage = 0;
  int m_Background = 15;
  std::string m_FailureReason;
  int m_Printing = 0;

  double Azimuth() const { return m_Camera[3]; }
  double Elevation() const { return m_Camera[4]; }

 private:
  void RegisterCommands();
  void RegisterSelectionCommands();
  void RegisterOperationCommands();
  // The front ends of Go!: each appends the entity lists of its operation to lists and
  // returns 1, or returns 0 (lists left empty) with the reason, when it has one, in
  // m_FailureReason.
  int GeneratePocket(DML_LIST* lists);
  int GenerateContour(DML_LIST* lists);
  int GenerateDrill(DML_LIST* lists);
  int GenerateFace(DML_LIST* lists);
  int GenerateSurfaceOfRevolution(DML_LIST* lists);
  int GenerateRuledSurface(DML_LIST* lists);
  int GenerateSweptSurface(DML_LIST* lists);
  int GenerateEngrave(DML_LIST* lists);
  // Fails the front end with the reason's string, or with a generator's refusal text.
  int Fail(int string_id);
  int Refuse(std::string_view why);
  // Wrap and Unwrap: the current chain's curves selected, the selected curves moved, the
  // chain's plane taken again from its curves.
  void WrapSelected(bool wrap);
  // Wraps (or unwraps) the curve entities whose flags hold the filter; the job is modified
  // when any of them moved.
  void FoldCurves(int flag_filter, bool wrap);
  int Box(std::string_view text, std::string_view caption, platform::MbIcon icon);
  void Repaint();     // invalidate: a queued redraw
  void RepaintNow();  // redraw at once, outside any paint
  void SendToSelf(unsigned msg, uintptr_t w = 0, intptr_t l = 0) { on_message(msg, w, l); }
  void OnZoomBox();
  void OnPan(int direction, int percent);
  void OnSetView3D();
  void OnDrawTest();
  void Rotate(int d_elevation, int d_azimuth);
  void DrawRubberBand(platform::Point a, platform::Point b);
  void EditCenterlineValue(int title_id, int label_id, int coordinate);
  void AskNumber(int title_id, int label_id, double value,
                 const std::function<void(double)>& on_ok, bool* ok = nullptr);
  bool ViewReady() const { return m_Viewport.View() != nullptr; }
  ES_VIEWPORT* Vp() { return &m_Viewport; }
  platform::AppHost* Host() const { return m_Doc ? m_Doc->Host() : nullptr; }
  void Status(std::string_view text);
  // The centerline segment as drawn; false when there is none.
  bool CenterlineSegment(const CENTERLINE_REC& rec, PT3* a, PT3* b) const;
  int EnabledGroupCount() const;

  CQuenvarDoc* m_Doc;
  platform::Surface* m_Surface;
  platform::InputProbe* m_Probe;
  CamViewFrame* m_Frame;
  CCamViewport m_Viewport;
  platform::CommandTable m_Commands;
  platform::CommandRouter m_Router;
  std::function<std::vector<platform::CommandTarget*>()> m_RouteTail;
  bool m_RepaintDue = false;
  bool m_GiveWay = false;  // the queued repaint gives way to input (a deferred full redraw)
  int m_Drawing = 0;
  const RepaintArea* m_Area = nullptr;  // while a clipped redraw runs
  // What the tool-path passes of the last whole redraw on the screen drew, valid while what
  // they drew from (PathRecordKey) stays as it was.
  bool m_RecordPaths = false;
  CanvasRecord m_PathRecord;
  bool m_PathRecordValid = false;
  std::vector<uint64_t> m_PathRecordKey;
  std::vector<BoxEntry> m_BoxCache;
  double m_BoxCacheProjection[2][4] = {};
  int m_BoxCacheSize[2] = {0, 0};
  bool m_DialogBarWasShown = false;
  // What a successful front end warns about (regions left uncut), shown with the new path.
  std::string m_GoWarning;
};
