// The CAM view's operation commands: the Mill modes and Go!, the dialog bar's combos, the
// Setup, Edit and Modify commands. Go! gathers the operation's input, runs its generator,
// stores the result at once as a tool-path entity and asks whether to keep it.
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "document/drill_job.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "document/op_groups.h"
#include "document/wrap.h"
#include "geometry/cv3_ops.h"
#include "machining/face.h"
#include "machining/contour.h"
#include "machining/drill.h"
#include "machining/pocket.h"
#include "machining/tp_convert.h"
#include "platform/dialog.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/view/quenvar_view.h"

using platform::MbIcon;

namespace {

// String ids of Go!.
enum : int {
  kUnableToCreate = 83,
  kGenerateCaption = 85,
  kNothingToEngrave = 86,
  kNoChain = 87,
  kWrongPlane = 95,
  kSweptNeedsGroups = 98,
  kRuledNeedsGroups = 99,
  kAcceptToolPath = 103,
  kNothingToPocket = 121,
  kNoClosedRegion = 122,
  kNoPoints = 124,
  kSurfRevNeedsChain = 126,
  kPrimaryWrongPlane = 152,
  kNoOffset = 162,
  kOperationCaption = 165,
  kXYStepTooSmall = 216,
  kZStepTooSmall = 217,
  kPeckTooSmall = 218,
};

// A step equal to this value still passes, because too_small compares with a strict less-than:
// 0.0001 is accepted and 0.00005 is refused.
constexpr double kMinStep = 0.0001;
constexpr const char* kDevelopment = "DEVELOPMENT";
constexpr int kToolPathColour = 12;

// One set of dialogs serves all views. The function-local static is constructed on first use, so
// callers need not care about start-up order.
ViewDialogs& dialogs() {
  static ViewDialogs d;
  return d;
}

// The sign is ignored, so a step of -0.5 passes just as 0.5 does. The test catches zero and
// near-zero steps.
bool too_small(double step) { return std::fabs(step) < kMinStep; }

using TpCopyPtr = std::unique_ptr<TP_OP_COPY, handles::FreeWith<TP_OP_COPY, tp_data_copy_free>>;
using TpListsPtr = std::unique_ptr<DML_LIST, handles::FreeWith<DML_LIST, tp_lists_free>>;

// Adapter from the list's untyped record pointer to the typed region free. free_regions below uses
// it so that a RegionListPtr releases the regions together with the list.
void free_region(void* r) { reg_free(static_cast<REGION*>(r)); }
void free_regions(DML_LIST* l) { dml_free_with(l, free_region); }
using RegionListPtr = std::unique_ptr<DML_LIST, handles::FreeWith<DML_LIST, free_regions>>;

// The plane code of a group's curves after they moved: their common plane; else first_plane
// when their plane bits share first_bit, YZ when they share its bit, else otherwise (-1:
// none).
int plane_after_move(const EDGE* group, int first_bit, int first_plane, int otherwise) {
  // The bits come back from list_common_plane beside its result and matter only when that result
  // is negative, meaning the curves have no common plane.
  int bits = 0;
  const int plane = list_common_plane(group->entities, &bits);
  if (plane >= 0) return plane;
  // The order decides mixed cases: when both first_bit and the YZ bit are set, first_plane wins.
  // With first_bit ENT_PLANE_XZ, a group carrying just the YZ bit yields EDGE_PLANE_YZ, and one
  // with neither yields the fallback.
  if (bits & first_bit) return first_plane;
  if (bits & ENT_PLANE_YZ) return EDGE_PLANE_YZ;
  return otherwise;
}

}  // namespace

// Installs a new set and hands back the previous one, so a caller can put it back later. The set
// that was moved from is overwritten at once and is never read in between.
ViewDialogs view_set_dialogs(ViewDialogs d) {
  ViewDialogs old = std::move(dialogs());
  dialogs() = std::move(d);
  return old;
}

// Without a host nothing is shown and the result is 0, so the callers in this file can report a
// problem without testing for a host first.
int CQuenvarView::Box(std::string_view text, std::string_view caption, MbIcon icon) {
  platform::AppHost* host = Host();
  return host ? host->message_box(text, caption, icon, platform::MbButtons::ok) : 0;
}

// --- commands ----------------------------------------------------------------------------------

void CQuenvarView::RegisterOperationCommands() {
  platform::CommandTable& t = m_Commands;
  // The mode codes from MODE_POCKET to MODE_ENGRAVE must be consecutive and have an info row each,
  // because command_id is read straight from the returned row. The handlers capture the mode by
  // value, so they keep their own code after the loop ends.
  for (int mode = MODE_POCKET; mode <= MODE_ENGRAVE; ++mode) {
    const int id = operation_mode_info(mode)->command_id;
    t.on(id, [this, mode] {
      if (m_Doc->SetOperationMode(static_cast<unsigned>(mode))) m_Doc->RefreshViews(HINT_FULL);
    });
    t.on_update(id, [this, mode](platform::CmdUI& ui) { ui.SetCheck(m_Doc->GetOperationMode() == mode ? 1 : 0); });
  }
  t.on(ID_GO, [this] { OnMillGo(); });
  // The button follows m_TpDataValid, which EditOperationParameters sets once its dialog has been
  // accepted.
  t.on_update(ID_GO, [this](platform::CmdUI& ui) { ui.Enable(m_Doc->m_TpDataValid != 0); });
  t.on(IDC_OPERATION_COMBO, [this] { OnSelectOperation(); });
  t.on_update(IDC_OPERATION_COMBO, [this](platform::CmdUI&) { OnUpdateOperationCombo(); });
  t.on(IDC_TOOL_COMBO, [this] { OnSelectTool(); });
  t.on_update(IDC_TOOL_COMBO, [this](platform::CmdUI&) { OnUpdateToolCombo(); });

  t.on(ID_SETUP, [this] { OnSetupParameters(); });
  t.on(ID_SETUP_MATERIAL_EDIT, [this] { OnSetupMaterial(); });
  t.on(ID_SETUP_TOOL_EDIT, [this] { OnSetupTool(); });
  t.on(ID_SETUP_STOCK_EDIT, [this] { OnSetupStock(); });
  t.on(ID_SETUP_MACHINE, [this] { OnSetupMachine(); });
  // A dialog slot may be empty. The command then does nothing, as with the other dialog slots
  // tested before their call.
  t.on(ID_EDIT_LAYERS, [] {
    if (dialogs().layers) dialogs().layers();
  });
  t.on_update(ID_EDIT_LAYERS, [this](platform::CmdUI& ui) { ui.Enable(m_Doc->m_LayerCount > 0); });
  t.on(ID_EDIT_TOOLPATHS, [] {
    if (dialogs().tool_paths) dialogs().tool_paths();
  });
  t.on_update(ID_EDIT_TOOLPATHS, [this](platform::CmdUI& ui) { ui.Enable(m_Doc->CountToolPaths() > 0); });
  t.on(ID_MODIFY_MOVE, [this] { OnModifyMoveOrCopy(false); });
  t.on(ID_MODIFY_COPY, [this] { OnModifyMoveOrCopy(true); });
  t.on(ID_MODIFY_WRAP, [this] { OnModifyWrap(); });
  t.on(ID_MODIFY_WRAP_ALL, [this] { OnModifyWrapAll(); });
  t.on(ID_MODIFY_UNWRAP, [this] { OnModifyUnwrap(); });
  t.on(ID_EDIT_DELETE, [this] { OnModifyDelete(); });
}

// --- the dialog bar ----------------------------------------------------------------------------

void CQuenvarView::OnSelectOperation() {
  platform::ComboBox* combo = Host() ? Host()->operation_combo() : nullptr;
  if (!combo) return;
  int row = combo->current();
  // A negative row means the combo has no current entry. The error is reported and the first row
  // stands in for it; the count test below still stops the command when the list is empty.
  if (row < 0) {
    Box("CQuenvarView::OnSelectOperation() Program error", kDevelopment, MbIcon::none);
    row = 0;
  }
  if (row >= combo->count()) return;
  // The item data of a row is the mode code itself. Views are redrawn only when SetOperationMode
  // reports a nonzero result.
  if (m_Doc->SetOperationMode(static_cast<unsigned>(combo->item_data(row)))) m_Doc->RefreshViews(HINT_FULL);
}

void CQuenvarView::OnUpdateOperationCombo() {
  platform::ComboBox* combo = Host() ? Host()->operation_combo() : nullptr;
  // While the list is open the user is choosing from it, so the idle update must not move the
  // selection underneath.
  if (!combo || combo->dropped_down()) return;
  std::string name;
  if (!op_mode_name(m_Doc->GetOperationMode(), &name)) return;
  const int row = combo->current();
  // The update handler runs repeatedly. Leaving early when the right name is already shown avoids
  // setting the selection again each time.
  if (row >= 0 && combo->text(row) == name) return;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->text(i) == name) {
      combo->set_current(i);
      return;
    }
}

void CQuenvarView::OnSelectTool() {
  platform::ComboBox* combo = Host() ? Host()->tool_combo() : nullptr;
  if (!combo) return;
  const int row = combo->current();
  if (row < 0 || row >= combo->count()) return;
  // The item data is the address of a tool record, so the records behind the rows must stay alive
  // as long as the rows do. The assignment below copies the record, and m_CurrentTool does not
  // depend on the row afterwards.
  const auto* tool = reinterpret_cast<const TOOL_REC*>(combo->item_data(row));
  if (!tool) return;
  m_Doc->m_CurrentTool = *tool;
  m_Doc->UpdateFeedsAndSpeeds();
  m_Doc->UpdatePointSizes();
}

void CQuenvarView::OnUpdateToolCombo() {
  platform::ComboBox* combo = Host() ? Host()->tool_combo() : nullptr;
  // A tool number of -1 leaves the combo as it stands, as does an open list.
  if (!combo || combo->dropped_down() || m_Doc->m_CurrentTool.tool_number == -1) return;
  const int row = combo->current();
  if (row >= 0) {
    const auto* shown = reinterpret_cast<const TOOL_REC*>(combo->item_data(row));
    // The cheap test compares tool numbers. Only when they differ is the label built and searched
    // for, which needs the rows to carry the same text that GetToolLabel produces; without a match
    // the selection stays.
    if (shown && shown->tool_number == m_Doc->m_CurrentTool.tool_number) return;
  }
  const std::string label = CQuenvarDoc::GetToolLabel(m_Doc->m_CurrentTool);
  for (int i = 0; i < combo->count(); ++i)
    if (combo->text(i) == label) {
      combo->set_current(i);
      return;
    }
}

// --- the parameter dialog ----------------------------------------------------------------------

bool CQuenvarView::EditOperationParameters() {
  // Runs the dialog of the current mode on the document's m_TpData. The result is true only when
  // the dialog was accepted, and m_TpDataValid is left untouched on a refusal or when no dialog is
  // installed.
  const int mode = m_Doc->GetOperationMode();
  if (!operation_mode_info(mode)) {
    Box("This operation not currently supported.", m_Doc->m_ProgramTitle, MbIcon::exclamation);
    return false;
  }
  TP_DATA& tp = m_Doc->m_TpData;
  EDGE* primary = mode == MODE_SWEPT ? m_Doc->GetEdge(EDGE_SLOT_PRIMARY, 1) : nullptr;
  // The dialog opens with the depth the Primary group has now, so the comparison further down
  // measures what the user changed and not an old stored value.
  if (primary) tp.swept_depth = primary->z;
  if (!dialogs().operation || !dialogs().operation(mode)) return false;
  m_Doc->m_TpDataValid = 1;
  // Swept and ruled parameters are not written out here; those of the other modes are.
  if (mode != MODE_SWEPT && mode != MODE_RULED) m_Doc->WriteTpData(tp);
  // The group is fetched again because the dialog ran in between and may have replaced or cleared
  // it, which would leave the earlier pointer dangling.
  primary = mode == MODE_SWEPT ? m_Doc->GetEdge(EDGE_SLOT_PRIMARY, 1) : nullptr;
  // With the group at depth 0 and -5 entered, the difference of 5 exceeds the tolerance and the
  // group is moved. An unchanged depth gives 0 and skips the rebuild.
  if (primary && std::fabs(tp.swept_depth - primary->z) > g_geo_tol) {
    // A copy is moved and then handed to the slot, which owns it from there. The section is
    // rebuilt after SetEdge so that the moved group is already in place, and the views are
    // refreshed last.
    EdgePtr moved(edge_copy(primary));
    if (moved) {
      edge_set_z(moved.get(), tp.swept_depth);
      moved->flags |= EDGE_MOVED;
      m_Doc->SetEdge(EDGE_SLOT_PRIMARY, std::move(moved));
      m_Doc->BuildSweptSection();
      m_Doc->RefreshViews(HINT_FULL);
    }
  }
  return true;
}

void CQuenvarView::OnSetupParameters() {
  // The result is deliberately unused: even after a cancelled dialog the tool named by tool_id is
  // looked up again and the tool display refreshed. An id that FindTool does not know leaves
  // m_CurrentTool alone.
  EditOperationParameters();
  if (const TOOL_REC* tool = m_Doc->FindTool(m_Doc->m_TpData.tool_id)) m_Doc->m_CurrentTool = *tool;
  m_Doc->RefreshViews(HINT_TOOL);
}

void CQuenvarView::OnSetupMaterial() {
  int chosen = -1;
  if (dialogs().material && dialogs().material(&chosen)) m_Doc->SelectMaterial(chosen);
}

void CQuenvarView::OnSetupTool() {
  int number = -1;
  if (dialogs().tools && dialogs().tools(&number)) m_Doc->SelectTool(number);
}

void CQuenvarView::OnSetupStock() {
  // The dialog edits this local copy, so cancelling leaves the document's stock as it was.
  StockDim stock;
  m_Doc->GetStock(&stock);
  if (!dialogs().stock || !dialogs().stock(&stock)) return;
  m_Doc->SetStock(stock);
  m_Doc->WriteStockDim();
  m_Doc->AddRecentStock(stock);
  // The new stock may no longer fit what the views show, so they are asked to zoom to everything
  // after it has been stored.
  m_Doc->SendToViews(WMU_ZOOM_ALL, 0, 0);
}

void CQuenvarView::OnSetupMachine() {
  if (!dialogs().post || !dialogs().post()) return;
  // The dialog returns no file name. The choice is read from m_CurrentPostFile, which is then
  // shown, remembered in the profile and used to load the header.
  m_Doc->ShowStatusText("Post Processor = " + m_Doc->m_CurrentPostFile);
  m_Doc->AppProfile().write_string("NCPostProcessor", "NCCurrentPostFile", m_Doc->m_CurrentPostFile);
  m_Doc->LoadPostHeader();
}

// --- Go! ------------------------------------------------------------------------------------------

void CQuenvarView::OnMillGo() {
  if (!operation_mode_info(m_Doc->GetOperationMode())) {
    Box("Program error. Unrecognized operation.", m_Doc->m_ProgramTitle, MbIcon::exclamation);
    return;
  }
  // The mode is known to be valid from here on. The name is updated before generation starts.
  m_Doc->UpdateOperationName();
  MIllVRMK();
}

// Runs one Go! from parameters to stored entity: asks for parameters if none are valid, lets the
// front end for tp_type fill the lists, wraps them in a path, adds the entity to the store, and
// deletes it again if the user declines. The early returns rely on the owning pointers to free
// whatever has not yet been handed over.
void CQuenvarView::MIllVRMK() {
  const std::string caption(res_string(kGenerateCaption));
  const int mode = m_Doc->GetOperationMode();
  TP_DATA& tp = m_Doc->m_TpData;
  if (!m_Doc->m_TpDataValid) {
    // If the stored tool id matches no tool, tool 1 is taken and the feeds are updated before the
    // dialog opens, so it starts from a defined tool.
    if (!m_Doc->FindTool(tp.tool_id)) {
      tp.tool_id = 1;
      m_Doc->UpdateFeedsAndSpeeds();
    }
    EditOperationParameters();  // generation goes on whatever the dialog returned
  }
  // Both allocations come before the generator, so running out of memory ends the command before
  // any path is computed. The copy's contents are refreshed after generation.
  TpCopyPtr copy(tp_data_copy(&tp));
  TpListsPtr lists(tp_lists_new());
  if (!copy || !lists) return;
  // These members carry text from the front ends back to this method. Without clearing them, a
  // message from the previous run could appear for this one.
  m_FailureReason.clear();
  m_GoWarning.clear();
  int ok = 0;
  bool known = true;
  {
    // The inner block ends the wait cursor before any of the message boxes below can open.
    platform::WaitCursor wait(Host());
    switch (tp.tp_type) {
      case OP_POCKET: ok = GeneratePocket(lists.get()); break;
      case OP_CONTOUR: ok = GenerateContour(lists.get()); break;
      case OP_DRILL: ok = GenerateDrill(lists.get()); break;
      case OP_FACE: ok = GenerateFace(lists.get()); break;
      case OP_SURFREV: ok = GenerateSurfaceOfRevolution(lists.get()); break;
      case OP_RULED: ok = GenerateRuledSurface(lists.get()); break;
      case OP_SWEPT: ok = GenerateSweptSurface(lists.get()); break;
      case OP_ENGRAVE: ok = GenerateEngrave(lists.get()); break;
      default: known = false; break;
    }
  }
  if (!known) {
    Box("Quenvavw: MIllVRMK() unrecognized mode", kDevelopment, MbIcon::none);
    return;
  }
  if (!ok) {
    // A front end that returned 0 without setting a reason leaves the first part empty, so the
    // general sentence is shown by itself.
    Box(m_FailureReason + "  " + std::string(res_string(kUnableToCreate)), caption, MbIcon::none);
    return;
  }
  // The path keeps the parameters it was made with, including what the front end and a
  // dialog it opened put into them.
  copy->tp_type = tp.tp_type;
  copy->data = tp;
  // Ownership of the parameter copy and the lists passes to the new path; nothing in this method
  // frees them afterwards.
  TpPathPtr path(tp_path_new(copy.release(), lists.release(), -1));
  if (!path) return;
  // Rapid, plunge and retract moves start hidden. For drilling the next step turns rapids and both
  // plunge kinds back on, so just the retracts stay hidden there.
  for (int code : {TPE_RAPID, TPE_PLUNGE, TPE_RPLUNGE, TPE_RETRACT}) tp_path_set_visible(path.get(), code, 0);
  if (path->op->tp_type == OP_DRILL)
    for (int code : {TPE_RAPID, TPE_RPLUNGE, TPE_PLUNGE}) tp_path_set_visible(path.get(), code, 1);
  // The path is released only after the entity exists. If ent_new fails, the owning pointer still
  // holds the path and frees it.
  ENTITY* e = ent_new(ENT_TOOLPATH, path.get());
  if (!e) return;
  path.release();
  e->color = kToolPathColour;
  e->flags = ENT_VISIBLE | ENT_REDRAW;
  // For a tool path the layer field holds a running tag. The counter advances even if the path is
  // then refused or deleted, so a tag is not handed out twice by this line.
  e->layer = m_Doc->m_NextToolPathTag++;
  // An entity that could not be added is not in the store's list, so it has to be destroyed here.
  if (!es_add(&m_Doc->m_Store, e)) {
    ent_destroy(&m_Doc->m_Store, e);
    return;
  }
  // The new path is asked about as the user sees it: whole, with the job around it.
  if (ViewReady() && !InView(e) && FitExtents(m_DisplayMask | ES_CLASS_TOOLPATHS)) RepaintNow();
  // The views must show the stored path before the question appears, since the user judges it on
  // screen.
  m_Doc->RefreshViews(HINT_CHANGED);
  if (!m_GoWarning.empty()) Box(m_GoWarning, caption, MbIcon::exclamation);
  std::string name;
  m_Doc->GetOperationName(mode, &name);
  const std::string title = std::string(res_string(kOperationCaption)) + " " + name;
  const std::string question(res_string(kAcceptToolPath));
  // Yes is the default, so with neither a dialog nor a host the path is kept. Only an explicit
  // IDNO deletes it; any other answer keeps the path and counts the operation.
  int answer = platform::IDYES;
  if (dialogs().yes_no)
    answer = dialogs().yes_no(title, question);
  else if (Host())
    answer = Host()->message_box(question, title, MbIcon::question, platform::MbButtons::yes_no);
  if (answer == platform::IDNO)
    es_delete(&m_Doc->m_Store, e);
  else
    m_Doc->CountOperation(mode);
  m_Doc->RefreshViews(HINT_FULL);
  m_Doc->CountToolPaths();
}

// Returns 0 so that a front end can refuse in a single return statement. The reason reaches the
// user through MIllVRMK.
int CQuenvarView::Fail(int string_id) { return Refuse(res_string(string_id)); }

// The text is copied into the member, so the caller's string need not outlive the call.
int CQuenvarView::Refuse(std::string_view why) {
  m_FailureReason = why;
  return 0;
}

// --- the front ends -----------------------------------------------------------------------------

int CQuenvarView::GeneratePocket(DML_LIST* lists) {
  const TP_DATA& tp = m_Doc->m_TpData;
  ListPtr curves(dml_create());
  if (!curves || !es_collect_selected_curves(&m_Doc->m_Store, curves.get(), nullptr)) return Fail(kNothingToPocket);
  // The step is checked before the region search, so a hopeless setting is refused without that
  // work.
  if (too_small(tp.z_stepsize)) return Fail(kZStepTooSmall);
  // A curve drawn twice would offer the region search the same boundary twice, so duplicates go
  // first.
  curve_list_remove_duplicates(curves.get());
  RegionListPtr regions(tp_pocket_regions(curves.get(), chain_get_tol()));
  // A null list is a failure without a reason of its own, while an empty list means the curves
  // enclose nothing and gets its own message.
  if (!regions) return 0;
  if (dml_count(regions.get()) == 0) return Fail(kNoClosedRegion);
  POCKET_REPORT report;
  const int ok = gen_pocket_toolpath(regions.get(), &tp, lists, &report);
  // A failed parameter check takes precedence over the report on uncut regions, because its text
  // names the setting to change.
  if (report.check != POCKET_OK) {
    m_FailureReason = pocket_check_text(report.check);
    return 0;
  }
  // A region left uncut is said, whether or not another one was cut.
  std::string uncut = pocket_report_text(report);
  while (!uncut.empty() && uncut.back() == '\n') uncut.pop_back();
  if (!ok) {
    m_FailureReason = uncut;
    return 0;
  }
  // Some region was cut, so this is a success with a remark. MIllVRMK shows it after the path is
  // stored and before asking whether to keep it.
  m_GoWarning = uncut;
  return 1;
}

int CQuenvarView::GenerateContour(DML_LIST* lists) {
  const TP_DATA& tp = m_Doc->m_TpData;
  const EDGE* chain = m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  if (!chain) return Fail(kNoChain);
  if (chain->plane != EDGE_PLANE_XY) return Fail(kWrongPlane);
  // The flag is still clear here if the dialog in MIllVRMK was not accepted. The parameters are
  // then asked for once more, before the steps are checked.
  if (!m_Doc->m_TpDataValid) EditOperationParameters();
  // The sideways step matters only with several passes, so a zero value is accepted for a single
  // pass.
  if (tp.multi_pass && too_small(tp.xy_stepsize)) return Fail(kXYStepTooSmall);
  if (too_small(tp.z_stepsize)) return Fail(kZStepTooSmall);
  if (const char* why = tp_check_text(contour_check(&tp))) return Refuse(why);
  platform::WaitCursor wait(Host());
  // The chain is looked up again because the dialog above may have changed the groups since the
  // first lookup.
  return gen_contour_toolpath(m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1), &tp, lists);
}

int CQuenvarView::GenerateDrill(DML_LIST* lists) {
  const TP_DATA& tp = m_Doc->m_TpData;
  ListPtr points(dml_create());
  if (!points || !es_collect_selected_points(&m_Doc->m_Store, points.get(), nullptr)) return Fail(kNoPoints);
  // The z step serves as the peck depth here. Drill cycle 0 does not need it, so a zero step is
  // refused only for the other cycles.
  if (tp.drill_cycle != 0 && too_small(tp.z_stepsize)) return Fail(kPeckTooSmall);
  if (const char* why = drill_check_text(drill_check(&tp))) return Refuse(why);
  return gen_drill_toolpath(points.get(), &tp, lists);
}

int CQuenvarView::GenerateFace(DML_LIST* lists) {
  // Facing works from the stock dimensions alone, so no selection or group is required.
  StockDim stock;
  m_Doc->GetStock(&stock);
  if (const char* why = face_check_text(face_check(&stock, &m_Doc->m_TpData))) return Refuse(why);
  return gen_face_toolpath(&stock, &m_Doc->m_TpData, lists);
}

int CQuenvarView::GenerateSurfaceOfRevolution(DML_LIST* lists) {
  TP_DATA& tp = m_Doc->m_TpData;
  const EDGE* chain = m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  if (!chain) return Fail(kSurfRevNeedsChain);
  if (chain->plane != EDGE_PLANE_XY) return Fail(kWrongPlane);
  if (too_small(tp.xy_stepsize)) return Fail(kXYStepTooSmall);
  if (tp.rough && too_small(tp.z_stepsize)) return Fail(kZStepTooSmall);
  CENTERLINE_REC centerline;
  // The centerline is written into the document's parameters so that MIllVRMK copies it into the
  // stored path. If the document has none, the value already in tp stays in use.
  if (m_Doc->GetCenterline(&centerline)) tp.centerline = centerline;
  if (!m_Doc->m_TpDataValid) EditOperationParameters();
  return gen_surfrev_toolpath(m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1), &tp, lists);
}

int CQuenvarView::GenerateRuledSurface(DML_LIST* lists) {
  const TP_DATA& tp = m_Doc->m_TpData;
  if (!m_Doc->GetEdge(EDGE_SLOT_PRIMARY, 1) || !m_Doc->GetEdge(EDGE_SLOT_SECONDARY, 1))
    return Fail(kRuledNeedsGroups);
  if (too_small(tp.xy_stepsize)) return Fail(kXYStepTooSmall);
  if (!m_Doc->m_TpDataValid) EditOperationParameters();
  // Whatever made the generator fail, the user is given the same reason, kNoOffset.
  if (!gen_ruled_toolpath(m_Doc->GetEdge(EDGE_SLOT_PRIMARY, 1), m_Doc->GetEdge(EDGE_SLOT_SECONDARY, 1), &tp, lists))
    return Fail(kNoOffset);
  return 1;
}

int CQuenvarView::GenerateSweptSurface(DML_LIST* lists) {
  TP_DATA& tp = m_Doc->m_TpData;
  const EDGE* primary = m_Doc->GetEdge(EDGE_SLOT_PRIMARY, 1);
  if (!primary || !m_Doc->GetEdge(EDGE_SLOT_SECONDARY, 1)) return Fail(kSweptNeedsGroups);
  if (primary->plane != EDGE_PLANE_XY) return Fail(kPrimaryWrongPlane);
  if (too_small(tp.xy_stepsize)) return Fail(kXYStepTooSmall);
  // The depth is taken from the Primary group on each run, so the parameters saved with the path
  // agree with the group even when no dialog is shown.
  tp.swept_depth = primary->z;
  if (!m_Doc->m_TpDataValid) EditOperationParameters();
  return gen_swept_toolpath(m_Doc->GetEdge(EDGE_SLOT_PRIMARY, 1), m_Doc->GetEdge(EDGE_SLOT_SECONDARY, 1), &tp,
                            lists);
}

int CQuenvarView::GenerateEngrave(DML_LIST* lists) {
  const TP_DATA& tp = m_Doc->m_TpData;
  ListPtr curves(dml_create());
  if (!curves || !es_collect_selected_curves(&m_Doc->m_Store, curves.get(), nullptr)) return Fail(kNothingToEngrave);
  if (too_small(tp.z_stepsize)) return Fail(kZStepTooSmall);
  // This is a plain owning pointer. It must either be freed here, as in the refusal below, or be
  // passed to the generator.
  DML_LIST* profiles = tp_engrave_profiles(curves.get());
  if (!profiles) return 0;
  // The changes go into a local copy, so the document keeps its tool radius and finish amounts.
  // With radius and allowances at 0 the tool centre follows the curves themselves.
  TP_DATA engrave = tp;
  engrave.tool_rad = 0;
  engrave.xy_finish_amt = 0;
  engrave.z_finish_amt = 0;
  PT3 start{0, 0, 0};
  cv3_start_pt(static_cast<const CURVE3*>(dml_record(dml_first(curves.get()))), &start);
  // The side point is placed off the start of the first curve by one unit in x and y: a start at
  // (2, 3) gives (3, 4). The list cannot be empty here, since collecting nothing was refused
  // above.
  engrave.side_point = PT2{start.x + 1, start.y + 1};
  engrave.spare_int3 = 0;
  if (const char* why = tp_check_text(tp_check_z(&engrave))) {
    dml_free_with(profiles, prof_free_rec);
    return Refuse(why);
  }
  return gen_engrave_toolpath(profiles, &engrave, lists);  // takes the profiles
}

// --- Modify -------------------------------------------------------------------------------------

void CQuenvarView::OnModifyMoveOrCopy(bool copy) {
  // A chain group counts as something to move even when no entity carries the selected flag.
  const bool any = m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1) ||
                   es_count_matching(&m_Doc->m_Store, ES_CLASS_GEOMETRY, ENT_SELECTED) > 0;
  if (!any) return;
  const std::function<bool()>& run = copy ? dialogs().copy : dialogs().move;
  if (run) run();
  // The extents are recalculated whatever the dialog returned.
  es_update_extents(&m_Doc->m_Store, m_DisplayMask);
}

void CQuenvarView::WrapSelected(bool wrap) {
  EDGE* chain = m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  // FoldCurves finds its curves by the selected flag, so the group's curves must be flagged before
  // it runs.
  if (chain) list_select(chain->entities);
  FoldCurves(ENT_SELECTED, wrap);
  if (chain) {
    // Folding changes the plane the group lies in. When wrapping, a group with neither side plane
    // gives -1 and is dropped; when unwrapping, the fallback is EDGE_PLANE_XZ, so the group is
    // kept.
    const int plane = wrap ? plane_after_move(chain, ENT_PLANE_XZ, EDGE_PLANE_XZ, -1)
                           : plane_after_move(chain, ENT_PLANE_XY, EDGE_PLANE_XY, EDGE_PLANE_XZ);
    if (plane < 0) {
      m_Doc->ClearEdge(EDGE_SLOT_CHAIN);
    } else {
      chain->plane = plane;
      // The normal has to match the new plane before the offset side is oriented again.
      plane_normal(plane, &chain->normal);
      m_Doc->OrientEdgeSide(EDGE_SLOT_CHAIN);
    }
  }
  m_Doc->RefreshViews(HINT_FULL);
}

void CQuenvarView::OnModifyWrap() { WrapSelected(true); }
void CQuenvarView::OnModifyUnwrap() { WrapSelected(false); }

void CQuenvarView::OnModifyWrapAll() {
  // The question is asked only if there is a visible curve to wrap. Declining leaves the drawing
  // untouched.
  if (es_count_matching(&m_Doc->m_Store, ES_CLASS_CURVES, ENT_VISIBLE) > 0 &&
      !m_Doc->ConfirmDestructive("Wrap every visible curve onto the sides of the stock?"))
    return;
  FoldCurves(ENT_VISIBLE, true);
  m_Doc->RefreshViews(HINT_FULL);
}

void CQuenvarView::FoldCurves(int flag_filter, bool wrap) {
  ListPtr curves(dml_create()), rest(dml_create());
  if (!curves || !rest) return;
  es_collect(&m_Doc->m_Store, curves.get(), ES_CLASS_CURVES, flag_filter);
  StockDim stock;
  m_Doc->GetStock(&stock);
  const int ok = wrap ? wrap_entities(&stock, curves.get(), rest.get())
                      : unwrap_entities(&stock, curves.get(), rest.get());
  // The document counts as modified only if some curve was folded: with 5 curves and 5 left in
  // rest nothing changed, with 3 left in rest two were folded.
  if (ok && dml_count(rest.get()) < dml_count(curves.get())) m_Doc->SetModifiedFlag(1);
}

void CQuenvarView::OnModifyDelete() {
  // The chain's curves are selected so that they join the deletion. This must precede ClearEdge,
  // after which the chain pointer may no longer be used.
  if (EDGE* chain = m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1)) {
    list_select(chain->entities);
    m_Doc->ClearEdge(EDGE_SLOT_CHAIN);
  }
  ListPtr doomed(dml_create());
  if (!doomed) return;
  es_collect_selected(&m_Doc->m_Store, doomed.get(), nullptr);
  // A group slot that still lists a doomed entity would point at freed records: release it
  // first (backups and moved groups hold copies of their own).
  std::unordered_set<const void*> gone;
  // The set holds addresses for quick lookup; the records behind them are not read through it.
  for (DML_NODE* n = dml_first(doomed.get()); n; n = dml_next(n)) gone.insert(dml_record(n));
  for (int slot = 0; slot < DOC_EDGE_SLOTS; ++slot) {
    const EDGE* g = m_Doc->GetEdge(slot, 1);
    bool holds = false;
    for (DML_NODE* n = g ? dml_first(g->entities) : nullptr; n && !holds; n = dml_next(n))
      holds = gone.count(dml_record(n)) != 0;
    if (holds) m_Doc->ClearEdge(slot);
  }
  // The list only borrows the entities, so its nodes can still be walked while the store deletes
  // them, and its count is still good afterwards.
  for (DML_NODE* n = dml_first(doomed.get()); n; n = dml_next(n))
    es_delete(&m_Doc->m_Store, static_cast<ENTITY*>(dml_record(n)));
  if (dml_count(doomed.get()) > 0) {
    m_Doc->UpdateLayerCounts();  // a layer left without entities is no longer listed
    m_Doc->SetModifiedFlag(1);
  }
  m_Doc->RefreshViews(HINT_FULL);
}
