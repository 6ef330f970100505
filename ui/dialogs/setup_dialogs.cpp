// The operation setup dialogs.
//
// Sections: helpers; the skeleton (opening, the tool list, the checks, OK); the eight dialogs.
#include "ui/dialogs/setup_dialogs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "document/quenvar_doc.h"
#include "geometry/geo_vec.h"
#include "machining/tp_convert.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/dialogs/ui_strings.h"

using platform::IDCANCEL;
using platform::IDOK;

// --- helpers -----------------------------------------------------------------------------------------
namespace {

// String ids of the operations' names.
constexpr int kNamePocket = 109, kNameContour = 107, kNameDrill = 113, kNameFace = 110;
constexpr int kNameSurfRev = 108, kNameRuled = 116, kNameSwept = 117, kNameEngrave = 120;

// A machine value as a whole number: truncated, kept within int, 0 when it is not a number.
int whole(double v) {
  // The order matters: clamp would pass a NaN through, and converting a NaN or a value outside int
  // is undefined. 24000.9 gives 24000 and 1e12 gives INT_MAX.
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// An angle in whole degrees.
int whole_degrees(double v) {
  // The limit of 1e9 keeps the rounded value inside a 32-bit long and int. 44.6 gives 45; an
  // infinity or NaN gives 0.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

// The text with its next "%d" replaced by the number.
void put_int(std::string* text, long value) {
  // Only the first placeholder is replaced, so a text with two is filled by two calls in the order
  // of its numbers. A text without one stays as it is.
  const size_t at = text->find("%d");
  if (at != std::string::npos) text->replace(at, 2, std::to_string(value));
}

// How messages name the real of a control, and the limit of its kind.
struct FieldRule {
  int control;
  const char* name;
  ValueKind kind;
};
// BindReal looks a control up here. One that is not listed gets an empty name and ValueKind::none,
// so a new real box needs a row for its messages and limit.
constexpr FieldRule kFieldRules[] = {
    {IDC_SETUP_FEED, "Feed", ValueKind::feed},
    {IDC_SETUP_RPM, "RPM", ValueKind::speed},
    {IDC_SETUP_PLUNGE, "Plunge", ValueKind::feed},
    {IDC_SETUP_Z_RAPID, "Z Rapid", ValueKind::length},
    {IDC_SETUP_Z_START, "Z Start", ValueKind::length},
    {IDC_SETUP_SWEPT_Z_START, "Z Start", ValueKind::length},
    {IDC_SETUP_Z_FINAL, "Z Final", ValueKind::length},
    {IDC_SETUP_XY_STEP, "XY Step", ValueKind::length},
    {IDC_SETUP_Z_STEP, "Z Step", ValueKind::length},
    {IDC_SETUP_XY_FINISH_AMT, "XY finish amount", ValueKind::length},
    {IDC_SETUP_Z_FINISH_AMT, "Z finish amount", ValueKind::length},
    {IDC_SETUP_FINISH_AMT, "Finish Amt", ValueKind::length},
    {IDC_CONTOUR_TOTAL, "Total Amt", ValueKind::length},
    {IDC_DRILL_PECK_DEPTH, "Peck Depth", ValueKind::length},
    {IDC_DRILL_DWELL, "Dwell Time", ValueKind::time},
    {IDC_SURF_X, "Centerline X", ValueKind::length},
    {IDC_SURF_Y, "Centerline Y", ValueKind::length},
    {IDC_SURF_Z, "Centerline Z", ValueKind::length},
};

const FieldRule* field_rule(int control) {
  for (const FieldRule& r : kFieldRules)
    if (r.control == control) return &r;
  return nullptr;
}

template <class Dlg>
bool run_on_current_doc() {
  // The dialog works on the document's own TP_DATA through a pointer, so an accepted dialog has
  // already changed the document's data when this returns true. Without a document no dialog opens
  // and the result is false.
  CQuenvarDoc* doc = GetCurrentDoc();
  if (!doc) return false;
  Dlg dlg(&doc->m_TpData);
  return dlg.DoModal() == IDOK;
}

}  // namespace

// --- the skeleton: opening -------------------------------------------------------------------------
CSetupDlg::CSetupDlg(int dialog_id, TP_DATA* tp, const Operation& op)
    : CBaseDialog(dialog_id), m_pTpData(tp), m_Op(op) {
  // The boxes common to the operations are bound first and the derived constructors append theirs.
  // m_Fields thus also sets the order in which limits are checked. It holds addresses of members,
  // so a dialog object must not be copied or moved once bound.
  BindReal(IDC_SETUP_FEED, &m_Feed, &TP_DATA::linear_rate);
  BindReal(IDC_SETUP_RPM, &m_Rpm, &TP_DATA::speed);
  BindReal(IDC_SETUP_PLUNGE, &m_Plunge, &TP_DATA::plunge_rate);
  BindCheck(IDC_SETUP_ACC1, &m_Acc1, &TP_DATA::acc_port1);
  BindCheck(IDC_SETUP_ACC2, &m_Acc2, &TP_DATA::acc_port2);
  on(IDC_SETUP_TOOL, platform::CBN_SELENDOK, [this] { OnToolSelEnd(); });
  on(IDC_SETUP_TOOL, platform::CBN_SELCHANGE, [this] { OnToolSelChange(); });
  on(IDC_SETUP_DEFAULTS, platform::BN_CLICKED, [this] { OnDefaults(); });
  on(ID_HELP, platform::BN_CLICKED, [this] { OnHelp(); });
  // Either click reads both boxes directly, without UpdateData, so numbers still being typed
  // elsewhere are left alone.
  for (int id : {IDC_SETUP_XY_FINISH, IDC_SETUP_Z_FINISH})
    on(id, platform::BN_CLICKED, [this] {
      m_XYFinish = IsDlgButtonChecked(IDC_SETUP_XY_FINISH);
      m_ZFinish = IsDlgButtonChecked(IDC_SETUP_Z_FINISH);
      EnableFinishAmounts();
    });
}

bool CSetupDlg::OnInitDialog() {
  m_pDoc = GetCurrentDoc();
  // Everything after this relies on both pointers; without them the dialog ends before a control
  // is filled.
  if (!m_pDoc || !m_pTpData) {
    EndDialog(IDCANCEL);
    return false;
  }
  SetDefaultPrecision(4);
  for (int id : {IDC_SETUP_FEED, IDC_SETUP_RPM, IDC_SETUP_PLUNGE}) SetPrecision(id, 2);
  TP_DATA& tp = *m_pTpData;
  // Bindings without a TP_DATA field, such as the centerline coordinates of CSurfDlg, are passed
  // over here and are filled by LoadMembers.
  for (const Field& f : m_Fields) {
    if (f.real_field) *f.real = tp.*f.real_field;
    if (f.flag_field) *f.flag = tp.*f.flag_field;
  }
  // The number must be known before FillToolList, which looks for it to choose the row and set
  // m_pTool.
  m_ToolNumber = tp.tool_id;
  LoadMembers(tp);
  FillToolList();
  m_Units = res_string(m_pDoc->m_Metric ? uistr::kMillimeters : uistr::kInches);
  m_MinRpm = whole(m_pDoc->m_Machine.min_rpm);
  m_MaxRpm = whole(m_pDoc->m_Machine.max_rpm);
  // InitControls comes after LoadMembers because the overrides set radios and enable boxes from
  // the loaded members. The base call stays last so that it shows the finished values.
  InitControls();
  EnableFinishAmounts();
  return CBaseDialog::OnInitDialog();  // shows the members
}

void CSetupDlg::EnableFinishAmounts() {
  // The test for the check box leaves dialogs without that finish alone, where the amount has
  // nothing to switch it.
  if (control(IDC_SETUP_XY_FINISH)) EnableControl(IDC_SETUP_XY_FINISH_AMT, m_XYFinish != 0);
  if (control(IDC_SETUP_Z_FINISH)) EnableControl(IDC_SETUP_Z_FINISH_AMT, m_ZFinish != 0);
}

void CSetupDlg::FillToolList() {
  // The library is loaded only when the document has no tools yet, so tools already there are
  // kept.
  if (m_pDoc->m_ToolCount == 0) m_pDoc->LoadToolLibrary();
  platform::Control* list = control(IDC_SETUP_TOOL);
  list->reset_content();
  m_pTool = nullptr;
  // The count is kept within the slot array, so a wrong count cannot lead the loop outside
  // m_Tools.
  const int n = std::clamp(m_pDoc->m_ToolCount, 0, DOC_TOOL_SLOTS);
  for (int i = 0; i < n; ++i) {
    TOOL_REC& t = m_pDoc->m_Tools[i];
    // Slots numbered -1 or without a description get no row. Rows and slots can therefore differ
    // in number, which is why each row carries the address of its record and not an index.
    if (t.tool_number == -1 || !t.description[0]) continue;
    const int row = list->add_string(CQuenvarDoc::GetToolLabel(t));
    list->set_item_data(row, reinterpret_cast<intptr_t>(&t));
    // With duplicate numbers the first one wins. If none matches, m_pTool stays null and CheckTool
    // refuses OK until a tool is chosen.
    if (!m_pTool && t.tool_number == m_ToolNumber) {
      list->set_current(row);
      m_pTool = &t;
    }
  }
}

void CSetupDlg::BindReal(int control_id, double* member, double TP_DATA::*field, bool magnitude) {
  const FieldRule* rule = field_rule(control_id);
  // With magnitude set, OnOK stores the value without its sign; the two steps of the Pocket are
  // bound that way. The member itself keeps the sign typed.
  m_Fields.push_back(Field{control_id, member, nullptr, field, nullptr, magnitude, rule ? rule->name : "",
                           rule ? rule->kind : ValueKind::none});
}

void CSetupDlg::BindCheck(int control_id, int* member, int TP_DATA::*field) {
  m_Fields.push_back(Field{control_id, nullptr, member, nullptr, field, false, "", ValueKind::none});
}

void CSetupDlg::NameField(int control_id, const char* name) {
  // Only the name in messages changes, not the kind of limit, and only for a control already
  // bound. Call it after BindReal.
  for (Field& f : m_Fields)
    if (f.control == control_id) f.name = name;
}

int CSetupDlg::ControlOf(const double* member) const {
  // Lets a shared check send the user to the box that this dialog bound to the member, whichever
  // control that is. 0 means the member is not bound.
  for (const Field& f : m_Fields)
    if (f.real == member) return f.control;
  return 0;
}

void CSetupDlg::DoDataExchange(platform::DataExchange* dx) {
  DDX_TextString(dx, IDC_SETUP_UNITS, m_Units);
  // The same walk serves both directions; dx decides whether boxes are read or written. A field
  // has either a real or a flag, so a null real means a check box.
  for (const Field& f : m_Fields) {
    if (f.real)
      DDX_Double(dx, f.control, *f.real);
    else
      platform::DDX_Check(dx, f.control, *f.flag);
  }
  ExchangeOther(dx);
}

// --- the skeleton: the tool list, Defaults and Help --------------------------------------------------
void CSetupDlg::ComputeFeeds() {
  if (!m_pTool) return;
  // The results go to the dialog's members, not to TP_DATA, so Cancel drops them. A step across is
  // set to half the tool: diameter 0.5 gives 0.25. Without a tool the values stay as they are.
  feeds_compute(m_pTool, &m_pDoc->m_CurrentMaterial, &m_pDoc->m_Machine, m_pDoc->m_Metric, &m_Rpm, &m_Feed,
                &m_Plunge);
  if (m_Op.has_xy_step) m_XYStep = m_pTool->diameter / 2;
}

void CSetupDlg::OnToolSelEnd() {
  const platform::Control* list = control(IDC_SETUP_TOOL);
  // CBN_SELENDOK arrives before CBN_SELCHANGE, so the pointer set here is the one OnToolSelChange
  // computes with. A row without a record leaves the previous tool chosen.
  if (auto* t = reinterpret_cast<TOOL_REC*>(list->item_data(list->current()))) m_pTool = t;
  m_ToolChanged = 1;
  UpdateData(true);
}

void CSetupDlg::OnToolSelChange() {
  if (m_Op.read_before_feeds) UpdateData(true);
  // The number is taken over before the boxes are rewritten. UpdateData(false) then shows the
  // computed feeds in place of those of the former tool.
  if (m_pTool) m_ToolNumber = m_pTool->tool_number;
  ComputeFeeds();
  UpdateData(false);
}

void CSetupDlg::OnDefaults() {
  // The boxes are read first because UpdateData(false) rewrites them from the members: heights
  // typed a moment ago would otherwise fall back to older values. Only what ComputeFeeds sets is
  // replaced.
  UpdateData(true);
  ComputeFeeds();
  UpdateData(false);
}

void CSetupDlg::OnHelp() {
  if (platform::AppHost* host = platform::app_host()) host->show_help();
}

// --- the skeleton: the checks --------------------------------------------------------------------------
bool CSetupDlg::Refuse(int string_id, int control_id) { return RefuseText(std::string(res_string(string_id)), control_id); }

bool CSetupDlg::CheckTool() {
  // This must pass before CheckStepWithinTool and AskOnePass, which use m_pTool without a test.
  // The negated comparison also refuses a NaN diameter.
  if (!m_pTool) return Refuse(uistr::kNoTool, IDC_SETUP_TOOL);
  if (!(m_pTool->diameter > 0) || !std::isfinite(m_pTool->diameter)) return Refuse(uistr::kToolDiameter, IDC_SETUP_TOOL);
  return true;
}

// A disabled box's value is not used (a finish amount without its finish, the Contour's
// roughing without multiple passes, the centerline coordinate along the axis).
bool CSetupDlg::CheckLimits() {
  for (const Field& f : m_Fields) {
    const platform::Control* c = control(f.control);
    // The walk ends at the first value refused, so one OK brings one message at most from here.
    if (f.real && c && c->usable() && !CheckLimit(f.control, f.name, f.kind, *f.real)) return false;
  }
  return true;
}

bool CSetupDlg::CheckHeights() {
  // Z Rapid may equal Z Start, but Z Final must lie lower by more than the tolerance. With Z Start
  // 0, a final of -0.5 passes and a final of 0 is refused. The second test applies only to
  // operations marked cuts_down.
  if (m_ZRapid < m_ZStart - g_geo_tol) return Refuse(uistr::kRapidBelowStart, ControlOf(&m_ZRapid));
  if (m_Op.cuts_down && !(m_ZFinal < m_ZStart - g_geo_tol))
    return Refuse(uistr::kFinalNotBelowStart, ControlOf(&m_ZFinal));
  return true;
}

bool CSetupDlg::CheckStep(int control_id, double value, int string_id) {
  // Only the size counts, so -0.1 passes wherever 0.1 does.
  return std::fabs(value) >= TP_MIN_STEP || Refuse(string_id, control_id);
}

bool CSetupDlg::CheckStepWithinTool(int control_id, double value) {
  // A step equal to the diameter still passes: with a 0.5 tool, 0.5 is accepted and 0.6 refused.
  // Needs a tool, so CheckTool has to come first.
  return std::fabs(value) <= m_pTool->diameter || Refuse(uistr::kXYStepOverTool, control_id);
}

bool CSetupDlg::CheckSpindle() {
  // Both ends are allowed. The limits are the whole numbers made in OnInitDialog, so the message
  // shows exactly the figures compared here. The lowest is put in first, as put_int fills the text
  // from its start.
  if (m_Rpm >= m_MinRpm && m_Rpm <= m_MaxRpm) return true;
  std::string text(res_string(uistr::kSpindleRange));
  put_int(&text, m_MinRpm);
  put_int(&text, m_MaxRpm);
  return RefuseText(text, IDC_SETUP_RPM);
}

bool CSetupDlg::AskToProceed(int string_id, int control_id) {
  const int answer = message_box(res_string(string_id), res_string(uistr::kProgramTitle), platform::MbIcon::question,
                                 platform::MbButtons::yes_no);
  // Yes lets OK go on. Any other answer returns to the box with its whole text selected, ready to
  // be typed over.
  if (answer == platform::MB_YES_RESULT) return true;
  GotoDlgCtrl(control_id);
  if (platform::Control* c = control(control_id)) c->set_selection(0, -1);
  return false;
}

bool CSetupDlg::AskZFinish(double top, double bottom, double amount) {
  // Asks only when the whole cut is thinner than the finish amount: from 0 down to -0.01 with an
  // amount of 0.02 it asks, with an amount of 0.01 it does not.
  if (!m_ZFinish || !(std::fabs(top - bottom) < std::fabs(amount))) return true;
  return AskToProceed(uistr::kZFinishQuestion, IDC_SETUP_Z_FINISH_AMT);
}

// --- the skeleton: OK ----------------------------------------------------------------------------------
void CSetupDlg::OnOK() {
  // The order matters. UpdateData fills the members the others test, CheckTool secures m_pTool,
  // and RunChecks with its questions comes last, so nobody is asked about values that would be
  // refused anyway. The first failure leaves the dialog open, and OnOK has stored nothing by then.
  if (!UpdateData(true) || !CheckTool() || !CheckLimits() || !CheckValues() || !CheckHeights() || !RunChecks())
    return;
  EndDialog(IDOK);
  TP_DATA& tp = *m_pTpData;
  // snprintf cuts a name too long for the array and still ends it with a zero.
  std::snprintf(tp.Name, sizeof tp.Name, "%s", std::string(res_string(m_Op.name_id)).c_str());
  tp.tp_type = m_Op.tp_type;
  tp.tool_id = m_pTool->tool_number;
  // Stored as the radius: a 0.5 diameter gives 0.25.
  tp.tool_rad = m_pTool->diameter / 2;
  for (const Field& f : m_Fields) {
    if (f.real_field) tp.*f.real_field = f.magnitude ? std::fabs(*f.real) : *f.real;
    if (f.flag_field) tp.*f.flag_field = *f.flag;
  }
  // Comes after the loop, which has just copied the box's amount: without the finish no amount may
  // remain in the data. Dialogs without the check box keep what they had.
  if (control(IDC_SETUP_XY_FINISH) && !m_XYFinish) tp.xy_finish_amt = 0;
  // Runs after the common fields, so what an operation's own StoreMembers writes is what stays.
  StoreMembers(tp);
  if (m_Op.writes_spare) tp.spare_real1 = 0;
}

// --- Pocket ----------------------------------------------------------------------------------------------
namespace {
int method_radio(int method) {
  // A method that is neither spiral nor transverse shows the zigzag radio.
  return method == POCKET_SPIRAL ? IDC_POCKET_SPIRAL : method == POCKET_TRANSVERSE ? IDC_POCKET_TRANSVERSE : IDC_SETUP_ZIGZAG;
}
}  // namespace

CPockDlg::CPockDlg(TP_DATA* tp)
    : CSetupDlg(IDD_POCKET_SETUP, tp, {kNamePocket, OP_POCKET, true, false, true, true}) {
  // The two steps are bound with magnitude true: -0.1 typed here is stored as 0.1, in line with
  // the checks, which look at the size only.
  BindReal(IDC_SETUP_XY_STEP, &m_XYStep, &TP_DATA::xy_stepsize, true);
  BindCheck(IDC_SETUP_XY_FINISH, &m_XYFinish, &TP_DATA::xy_finish);
  BindReal(IDC_SETUP_XY_FINISH_AMT, &m_XYFinishAmt, &TP_DATA::xy_finish_amt);
  BindReal(IDC_SETUP_Z_STEP, &m_ZStep, &TP_DATA::z_stepsize, true);
  BindCheck(IDC_SETUP_Z_FINISH, &m_ZFinish, &TP_DATA::z_finish);
  BindReal(IDC_SETUP_Z_FINISH_AMT, &m_ZFinishAmt, &TP_DATA::z_finish_amt);
  BindReal(IDC_SETUP_Z_RAPID, &m_ZRapid, &TP_DATA::rapid_depth);
  BindReal(IDC_SETUP_Z_START, &m_ZStart, &TP_DATA::initial_depth);
  BindReal(IDC_SETUP_Z_FINAL, &m_ZFinal, &TP_DATA::final_depth);
  on(IDC_POCKET_SPIRAL, platform::BN_CLICKED, [this] { SetMethod(POCKET_SPIRAL); });
  on(IDC_SETUP_ZIGZAG, platform::BN_CLICKED, [this] { SetMethod(POCKET_ZIGZAG); });
  on(IDC_POCKET_TRANSVERSE, platform::BN_CLICKED, [this] { SetMethod(POCKET_TRANSVERSE); });
}

bool CPockDlg::Run() { return run_on_current_doc<CPockDlg>(); }

void CPockDlg::LoadMembers(TP_DATA& tp) {
  // The correction goes into tp as well as the member. The range test relies on POCKET_SPIRAL
  // being the lowest method and POCKET_TRANSVERSE the highest.
  if (tp.tp_flavor < POCKET_SPIRAL || tp.tp_flavor > POCKET_TRANSVERSE) tp.tp_flavor = POCKET_ZIGZAG;
  m_Method = tp.tp_flavor;
  // One stored angle feeds both boxes: 45.4 shows as 45 in each. They can then be edited apart,
  // and StoreMembers keeps the one that belongs to the chosen method.
  m_ZigzagAngle = m_TransverseAngle = whole_degrees(tp.pocket_angle);
  if (tp.tp_type == OP_POCKET) SetWindowText("Setup: Pocket");
  if (tp.tp_type == OP_FACE) SetWindowText("Setup: Face");
}

void CPockDlg::StoreMembers(TP_DATA& tp) {
  tp.tp_flavor = m_Method;
  // The spiral uses neither box, so the stored angle survives for a later zigzag or transverse
  // pocket.
  if (m_Method == POCKET_ZIGZAG) tp.pocket_angle = m_ZigzagAngle;
  if (m_Method == POCKET_TRANSVERSE) tp.pocket_angle = m_TransverseAngle;
}

void CPockDlg::ExchangeOther(platform::DataExchange* dx) {
  // Both angles are exchanged and checked whichever method is chosen, so the one in the hidden box
  // must lie within 0 to 360 too.
  DDX_TextInt(dx, IDC_POCKET_ZIGZAG_ANGLE, m_ZigzagAngle);
  platform::DDV_MinMaxInt(dx, m_ZigzagAngle, 0, 360);
  DDX_TextInt(dx, IDC_POCKET_TRANSVERSE_ANGLE, m_TransverseAngle);
  platform::DDV_MinMaxInt(dx, m_TransverseAngle, 0, 360);
}

void CPockDlg::InitControls() { SetMethod(m_Method); }

void CPockDlg::SetMethod(int method) {
  // Opening and the three radios all come through here, which keeps the member, the checked radio
  // and the visible angle box in agreement.
  m_Method = method;
  CheckRadioButton(IDC_POCKET_SPIRAL, IDC_SETUP_ZIGZAG, method_radio(method));
  for (int id : {IDC_POCKET_ZIGZAG_ANGLE, IDC_POCKET_ZIGZAG_ANGLE_LABEL}) ShowControl(id, method == POCKET_ZIGZAG);
  for (int id : {IDC_POCKET_TRANSVERSE_ANGLE, IDC_POCKET_TRANSVERSE_ANGLE_LABEL})
    ShowControl(id, method == POCKET_TRANSVERSE);
}

bool CPockDlg::CheckValues() {
  // The checks run from left to right and stop at the first refusal, so the tool's width is
  // compared only with a step that is large enough.
  return CheckStep(IDC_SETUP_XY_STEP, m_XYStep, uistr::kXYStepTooSmall) &&
         CheckStepWithinTool(IDC_SETUP_XY_STEP, m_XYStep) &&
         CheckStep(IDC_SETUP_Z_STEP, m_ZStep, uistr::kZStepTooSmall);
}

bool CPockDlg::RunChecks() { return CheckSpindle() && AskZFinish(m_ZStart, m_ZFinal, m_ZFinishAmt); }

// --- Contour ---------------------------------------------------------------------------------------------
CContDlg::CContDlg(TP_DATA* tp)
    : CSetupDlg(IDD_CONTOUR_SETUP, tp, {kNameContour, OP_CONTOUR, true, false, true, true}) {
  BindReal(IDC_SETUP_XY_STEP, &m_XYStep, &TP_DATA::xy_stepsize);
  BindCheck(IDC_SETUP_XY_FINISH, &m_XYFinish, &TP_DATA::xy_finish);
  BindReal(IDC_SETUP_XY_FINISH_AMT, &m_XYFinishAmt, &TP_DATA::xy_finish_amt);
  BindReal(IDC_SETUP_Z_STEP, &m_ZStep, &TP_DATA::z_stepsize);
  BindCheck(IDC_SETUP_Z_FINISH, &m_ZFinish, &TP_DATA::z_finish);
  BindReal(IDC_SETUP_Z_FINISH_AMT, &m_ZFinishAmt, &TP_DATA::z_finish_amt);
  BindReal(IDC_SETUP_Z_RAPID, &m_ZRapid, &TP_DATA::rapid_depth);
  BindReal(IDC_SETUP_Z_START, &m_ZStart, &TP_DATA::initial_depth);
  BindReal(IDC_SETUP_Z_FINAL, &m_ZFinal, &TP_DATA::final_depth);
  BindCheck(IDC_CONTOUR_MULTI_PASS, &m_MultiPass, &TP_DATA::multi_pass);
  BindReal(IDC_CONTOUR_TOTAL, &m_TotalAmt, &TP_DATA::multi_pass_total);
  BindCheck(IDC_SETUP_ZIGZAG, &m_Zigzag, &TP_DATA::zigzag);
  // UpdateData stores the check box in m_MultiPass, but the enabling asks the button itself and so
  // does not depend on how the exchange went.
  on(IDC_CONTOUR_MULTI_PASS, platform::BN_CLICKED, [this] {
    UpdateData(true);
    EnableMultiPass(IsDlgButtonChecked(IDC_CONTOUR_MULTI_PASS) != 0);
  });
}

bool CContDlg::Run() { return run_on_current_doc<CContDlg>(); }

void CContDlg::InitControls() { EnableMultiPass(m_MultiPass != 0); }

void CContDlg::EnableMultiPass(bool on) {
  for (int id : {IDC_CONTOUR_TOTAL, IDC_SETUP_ZIGZAG, IDC_SETUP_XY_STEP}) EnableControl(id, on);
}

bool CContDlg::CheckValues() {
  // The XY step matters only between several passes; with one pass its box is disabled and any
  // value is let through. The Z step is checked in both cases.
  if (m_MultiPass && (!CheckStep(IDC_SETUP_XY_STEP, m_XYStep, uistr::kXYStepTooSmall) ||
                      !CheckStepWithinTool(IDC_SETUP_XY_STEP, m_XYStep)))
    return false;
  return CheckStep(IDC_SETUP_Z_STEP, m_ZStep, uistr::kZStepTooSmall);
}

bool CContDlg::RunChecks() { return AskZFinish(m_ZStart, m_ZFinal, m_ZFinishAmt) && CheckSpindle() && AskOnePass(); }

// The roughing passes run from Total Amt in to the tool radius plus the XY finish amount;
// a first pass at or inside the last is the only one.
bool CContDlg::AskOnePass() {
  // With a 0.5 tool and a finish amount of 0.02 the last pass lies at 0.27. A Total Amt of 0.5
  // leaves room for roughing; 0.27 does not and brings the question. Without the XY finish the
  // amount is left out.
  const double last = m_pTool->diameter / 2 + (m_XYFinish ? m_XYFinishAmt : 0);
  return !m_MultiPass || m_TotalAmt > last + g_geo_len_tol || AskToProceed(uistr::kOnePassQuestion, IDC_CONTOUR_TOTAL);
}

// --- Face ------------------------------------------------------------------------------------------------
CFaceDlg::CFaceDlg(TP_DATA* tp) : CSetupDlg(IDD_FACE_SETUP, tp, {kNameFace, OP_FACE, true, true, true, true}) {
  BindReal(IDC_SETUP_XY_STEP, &m_XYStep, &TP_DATA::xy_stepsize);
  BindReal(IDC_SETUP_Z_STEP, &m_ZStep, &TP_DATA::z_stepsize);
  BindCheck(IDC_SETUP_Z_FINISH, &m_ZFinish, &TP_DATA::z_finish);
  BindReal(IDC_SETUP_Z_FINISH_AMT, &m_ZFinishAmt, &TP_DATA::z_finish_amt);
  BindReal(IDC_SETUP_Z_RAPID, &m_ZRapid, &TP_DATA::rapid_depth);
  BindReal(IDC_SETUP_Z_START, &m_ZStart, &TP_DATA::initial_depth);
  // The Z Final box goes to facing_depth here, not to final_depth, which a Face leaves untouched.
  BindReal(IDC_SETUP_Z_FINAL, &m_ZFinal, &TP_DATA::facing_depth);
  BindCheck(IDC_SETUP_ZIGZAG, &m_Zigzag, &TP_DATA::zigzag);
}

bool CFaceDlg::Run() { return run_on_current_doc<CFaceDlg>(); }

void CFaceDlg::InitControls() {
  StockDim stock;
  Doc()->GetStock(&stock);
  // Kept in a member because RunChecks compares Z Start with it when OK is pressed, so note and
  // check use the same height.
  m_StockTop = stock.z;
  SetDlgItemText(IDC_FACE_STOCK_NOTE, res_format(uistr::kStockTopNote, FormatDouble(m_StockTop, 4)));
}

bool CFaceDlg::CheckValues() {
  return CheckStep(IDC_SETUP_XY_STEP, m_XYStep, uistr::kXYStepTooSmall) &&
         CheckStepWithinTool(IDC_SETUP_XY_STEP, m_XYStep) &&
         CheckStep(IDC_SETUP_Z_STEP, m_ZStep, uistr::kZStepTooSmall);
}

bool CFaceDlg::RunChecks() {
  // A start level with the stock passes within the tolerance: for a top of 1.0, Z Start 1.0 is
  // accepted and 1.2 refused. This comes before the Z finish question, which is pointless while
  // the start is wrong.
  if (m_ZStart > m_StockTop + g_geo_tol)
    return RefuseText(res_format(uistr::kStartAboveStock, FormatDouble(m_StockTop, 4)), IDC_SETUP_Z_START);
  return AskZFinish(m_ZStart, m_ZFinal, m_ZFinishAmt) && CheckSpindle();
}

// --- Drill -----------------------------------------------------------------------------------------------
CDrillDlg::CDrillDlg(TP_DATA* tp) : CSetupDlg(IDD_DRILL_SETUP, tp, {kNameDrill, OP_DRILL, false, false, false, true}) {
  BindReal(IDC_SETUP_Z_RAPID, &m_ZRapid, &TP_DATA::rapid_depth);
  BindReal(IDC_SETUP_Z_START, &m_ZStart, &TP_DATA::initial_depth);
  BindReal(IDC_SETUP_Z_FINAL, &m_ZFinal, &TP_DATA::final_depth);
  // The peck depth lives in m_ZStep and z_stepsize, so CheckValues treats it as this operation's
  // step down.
  BindReal(IDC_DRILL_PECK_DEPTH, &m_ZStep, &TP_DATA::z_stepsize);
  BindReal(IDC_DRILL_DWELL, &m_Dwell, &TP_DATA::dwell);
  on(IDC_DRILL_CANNED_CYCLE, platform::BN_CLICKED, [this] {
    // 2 is the canned radio's place in the group that DDX_Radio counts from the plunge radio.
    m_Cycle = 2;
    CheckRadioButton(IDC_DRILL_PLUNGE_CYCLE, IDC_DRILL_CANNED_CYCLE, IDC_DRILL_CANNED_CYCLE);
  });
}

bool CDrillDlg::Run() { return run_on_current_doc<CDrillDlg>(); }

void CDrillDlg::LoadMembers(TP_DATA& tp) { m_Cycle = tp.drill_cycle; }

void CDrillDlg::StoreMembers(TP_DATA& tp) { tp.drill_cycle = CycleToStore(); }

void CDrillDlg::ExchangeOther(platform::DataExchange* dx) { platform::DDX_Radio(dx, IDC_DRILL_PLUNGE_CYCLE, m_Cycle); }

// With no radio checked (opened with a cycle outside 0-2) the cycle stays what it was.
int CDrillDlg::CycleToStore() const { return m_Cycle >= 0 ? m_Cycle : m_pTpData->drill_cycle; }

bool CDrillDlg::CheckValues() {
  // The cycle that would be stored decides, not the radio alone. Cycles 1 and 2 need a peck depth;
  // 0 ignores it. With no radio checked and a stored cycle of 5, the depth is not checked.
  const int cycle = CycleToStore();
  return (cycle != 1 && cycle != 2) || CheckStep(IDC_DRILL_PECK_DEPTH, m_ZStep, uistr::kPeckTooSmall);
}

bool CDrillDlg::RunChecks() { return CheckSpindle(); }

// --- Surface of Revolution ---------------------------------------------------------------------------------
CSurfDlg::CSurfDlg(TP_DATA* tp)
    : CSetupDlg(IDD_SURFREV_SETUP, tp, {kNameSurfRev, OP_SURFREV, true, false, false, false}) {
  BindReal(IDC_SETUP_XY_STEP, &m_XYStep, &TP_DATA::xy_stepsize);
  BindReal(IDC_SETUP_Z_STEP, &m_ZStep, &TP_DATA::z_stepsize);
  BindReal(IDC_SETUP_FINISH_AMT, &m_FinishAmt, &TP_DATA::z_finish_amt);
  BindCheck(IDC_SURF_ROUGH, &m_Rough, &TP_DATA::rough);
  BindReal(IDC_SETUP_Z_RAPID, &m_ZRapid, &TP_DATA::rapid_depth);
  BindReal(IDC_SETUP_Z_START, &m_ZStart, &TP_DATA::initial_depth);
  // The centerline is bound without TP_DATA fields: the boxes are exchanged and checked like the
  // others, but LoadMembers and StoreMembers move the values as one point.
  BindReal(IDC_SURF_X, &m_X);
  BindReal(IDC_SURF_Y, &m_Y);
  BindReal(IDC_SURF_Z, &m_Z);
  on(IDC_SURF_X_AXIS, platform::BN_CLICKED, [this] { SetAxis(0); });
  on(IDC_SURF_Y_AXIS, platform::BN_CLICKED, [this] { SetAxis(1); });
  on(IDC_SURF_SHOW, platform::BN_CLICKED, [this] { OnShow(); });
  on(IDC_SURF_CONCAVE, platform::BN_CLICKED, [this] { SetSide(0); });
  on(IDC_SURF_CONVEX, platform::BN_CLICKED, [this] { SetSide(1); });
}

bool CSurfDlg::Run() { return run_on_current_doc<CSurfDlg>(); }

void CSurfDlg::LoadMembers(TP_DATA& tp) {
  m_Side = tp.surface_side;
  // The document's centerline comes first, the operation's own serves when there is none. m_Kept
  // stays unchanged from here on, since OnCancel puts it back.
  if (!Doc()->GetCenterline(&m_Kept)) m_Kept = tp.centerline;
  m_X = m_Kept.point.x;
  m_Y = m_Kept.point.y;
  m_Z = m_Kept.point.z;
  m_Axis = m_Kept.axis;
}

void CSurfDlg::StoreMembers(TP_DATA& tp) {
  tp.centerline.point = PT3{m_X, m_Y, m_Z};
  tp.centerline.axis = m_Axis;
  // Marks the stored centerline as set, now that point and axis are both filled.
  tp.centerline.valid = 1;
  tp.surface_side = m_Side;
}

void CSurfDlg::InitControls() {
  SetSide(m_Side);
  SetAxis(m_Axis);  // checks the radios, enables the edits and applies the centerline
}

void CSurfDlg::SetAxis(int axis) {
  // Any axis but 1 counts as 0. The centerline applied below uses the coordinates last read into
  // the members; numbers typed since then enter with the next UpdateData(true), as in OnShow.
  m_Axis = axis == 1 ? 1 : 0;
  CheckRadioButton(IDC_SURF_X_AXIS, IDC_SURF_Y_AXIS, m_Axis == 1 ? IDC_SURF_Y_AXIS : IDC_SURF_X_AXIS);
  // The coordinate along the axis does not place it.
  EnableControl(IDC_SURF_X, m_Axis == 1);
  EnableControl(IDC_SURF_Y, m_Axis == 0);
  ApplyCenterline(m_X, m_Y, m_Z, m_Axis);
}

void CSurfDlg::SetSide(int side) {
  m_Side = side == 1 ? 1 : 0;
  CheckRadioButton(IDC_SURF_CONCAVE, IDC_SURF_CONVEX, m_Side == 1 ? IDC_SURF_CONVEX : IDC_SURF_CONCAVE);
}

void CSurfDlg::OnShow() {
  // The boxes must be read first, or the document would get the earlier coordinates. This changes
  // the document before OK; OnCancel takes it back.
  UpdateData(true);
  ApplyCenterline(m_X, m_Y, m_Z, m_Axis);
}

void CSurfDlg::ApplyCenterline(double x, double y, double z, int axis) {
  // Each change of the document's centerline by this dialog goes through this pair: set, then
  // commit.
  Doc()->SetCenterline(x, y, z, axis);
  Doc()->CommitCenterline();
}

bool CSurfDlg::CheckValues() {
  // The Z step is needed only for roughing, so without it any value passes.
  return CheckStep(IDC_SETUP_XY_STEP, m_XYStep, uistr::kXYStepTooSmall) &&
         (!m_Rough || CheckStep(IDC_SETUP_Z_STEP, m_ZStep, uistr::kZStepTooSmall));
}

void CSurfDlg::OnOK() {
  CSetupDlg::OnOK();
  // The base OnOK returns nothing, so ended() tells acceptance from refusal. After a refusal the
  // dialog is still open and the document keeps the centerline it had.
  if (ended()) ApplyCenterline(m_X, m_Y, m_Z, m_Axis);
}

void CSurfDlg::OnCancel() {
  // Puts back the centerline found at opening, because Show, the axis radios and the opening
  // itself have already written to the document. TP_DATA needs no such step, as the centerline
  // goes there only on OK.
  ApplyCenterline(m_Kept.point.x, m_Kept.point.y, m_Kept.point.z, m_Kept.axis);
  EndDialog(IDCANCEL);
}

// --- Ruled Surface -----------------------------------------------------------------------------------------
CRuleDlg::CRuleDlg(TP_DATA* tp) : CSetupDlg(IDD_RULED_SETUP, tp, {kNameRuled, OP_RULED, true, false, true, false}) {
  BindReal(IDC_SETUP_XY_STEP, &m_XYStep, &TP_DATA::xy_stepsize);
  // The single finish amount of this dialog is stored in z_finish_amt and has no check box to
  // switch it.
  BindReal(IDC_SETUP_FINISH_AMT, &m_FinishAmt, &TP_DATA::z_finish_amt);
  BindReal(IDC_SETUP_Z_RAPID, &m_ZRapid, &TP_DATA::rapid_depth);
  BindReal(IDC_SETUP_Z_START, &m_ZStart, &TP_DATA::initial_depth);
  BindCheck(IDC_SETUP_ZIGZAG, &m_Zigzag, &TP_DATA::zigzag);
}

bool CRuleDlg::Run() { return run_on_current_doc<CRuleDlg>(); }

bool CRuleDlg::CheckValues() {
  // Only the smallest step is checked here; the tool's diameter sets no upper limit.
  return CheckStep(IDC_SETUP_XY_STEP, m_XYStep, uistr::kXYStepTooSmall);
}

bool CRuleDlg::RunChecks() { return CheckSpindle(); }

// --- Swept Surface -----------------------------------------------------------------------------------------
CSweptDlg::CSweptDlg(TP_DATA* tp) : CSetupDlg(IDD_SWEPT_SETUP, tp, {kNameSwept, OP_SWEPT, true, false, true, false}) {
  BindReal(IDC_SETUP_XY_STEP, &m_XYStep, &TP_DATA::xy_stepsize);
  BindReal(IDC_SETUP_FINISH_AMT, &m_FinishAmt, &TP_DATA::z_finish_amt);
  BindReal(IDC_SETUP_Z_RAPID, &m_ZRapid, &TP_DATA::rapid_depth);
  // Z Start has a box of its own in this dialog, because the usual Z Start box holds the depth and
  // goes to swept_depth.
  BindReal(IDC_SETUP_SWEPT_Z_START, &m_ZStart, &TP_DATA::initial_depth);
  BindReal(IDC_SETUP_Z_START, &m_Depth, &TP_DATA::swept_depth);
  // Without the new name a refused depth would be reported as "Z Start". It has to follow the
  // binding it renames.
  NameField(IDC_SETUP_Z_START, "Depth");
  BindCheck(IDC_SETUP_ZIGZAG, &m_Zigzag, &TP_DATA::zigzag);
}

bool CSweptDlg::Run() { return run_on_current_doc<CSweptDlg>(); }

bool CSweptDlg::CheckValues() {
  return CheckStep(IDC_SETUP_XY_STEP, m_XYStep, uistr::kXYStepTooSmall);
}

// --- Engrave -----------------------------------------------------------------------------------------------
CEngrDlg::CEngrDlg(TP_DATA* tp)
    : CSetupDlg(IDD_ENGRAVE_SETUP, tp, {kNameEngrave, OP_ENGRAVE, false, false, false, true}) {
  // Besides the common boxes only Z values are bound, as this dialog has no step across and no
  // finish amounts.
  BindReal(IDC_SETUP_Z_STEP, &m_ZStep, &TP_DATA::z_stepsize);
  BindReal(IDC_SETUP_Z_RAPID, &m_ZRapid, &TP_DATA::rapid_depth);
  BindReal(IDC_SETUP_Z_START, &m_ZStart, &TP_DATA::initial_depth);
  BindReal(IDC_SETUP_Z_FINAL, &m_ZFinal, &TP_DATA::final_depth);
}

bool CEngrDlg::Run() { return run_on_current_doc<CEngrDlg>(); }

bool CEngrDlg::CheckValues() {
  return CheckStep(IDC_SETUP_Z_STEP, m_ZStep, uistr::kZStepTooSmall);
}

bool CEngrDlg::RunChecks() { return CheckSpindle(); }
