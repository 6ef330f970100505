// The dialog base: decimals, number texts, the saved position, select-all on focus, and the
// accessors of the current document and CAM view.
#include "ui/dialogs/base_dialog.h"

#include <charconv>
#include <cmath>

#include "document/quenvar_doc.h"
#include "platform/app_host.h"
#include "platform/doc_view.h"
#include "platform/profile.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "ui/dialogs/color_controls.h"
#include "ui/dialogs/ui_strings.h"

namespace {

// Gives dialogs their shared behaviour: numbers are shown with a precision set per control or by
// default, refused entries bring a message and put the user back in the field, and the window
// position is kept in the profile between uses. Data exchange formats doubles here when loading,
// but leaves reading them back to the platform. The position is restored when the dialog is shown
// and saved when it is destroyed. The document and view accessors start from the host's active
// view and give null when there is none.
constexpr char kPositionSection[] = "DLGPOS";
// In the table 0 means "not set", so a wish for no decimals needs this separate mark.
constexpr unsigned kZeroDecimals = ~0u;
constexpr int kMaxControlId = 0xFFFF;
constexpr int kDesktopMargin = 20;

}  // namespace

CBaseDialog::CBaseDialog(int dialog_id) : platform::Dialog(res_dialog(dialog_id)), position_key_(std::to_string(dialog_id)) {}

// Growing the table fills the gap with 0, meaning not set. On an empty table, SetPrecision(5, 0)
// makes six entries: Precision(5) then gives 0, while Precision(4) still gives the default.
void CBaseDialog::SetPrecision(int control_id, int n) {
  if (control_id < 0 || control_id > kMaxControlId) return;
  const size_t at = static_cast<size_t>(control_id);
  if (decimals_.size() <= at) decimals_.resize(at + 1, 0);
  decimals_[at] = n == 0 ? kZeroDecimals : static_cast<unsigned>(n);
}

void CBaseDialog::SetDefaultPrecision(int n) { default_decimals_ = n; }

int CBaseDialog::Precision(int control_id) const {
  const size_t at = static_cast<size_t>(control_id);
  const unsigned own = control_id >= 0 && at < decimals_.size() ? decimals_[at] : 0;
  if (own == 0) return default_decimals_;
  return own == kZeroDecimals ? 0 : static_cast<int>(own);
}

std::string CBaseDialog::FormatDouble(double x, int n) {
  char buf[400];
  if (n < 0) n = 0;
  if (n > 100) n = 100;
  // Values above 1e8 and those that are not finite take the general form, where n counts
  // significant digits: 123456789 with n = 3 gives "1.23e+08".
  if (x > 1e8 || (x < 0 && x > -1e-8) || !std::isfinite(x)) {
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, n > 0 ? n : 1);
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, n);
  std::string s(buf, r.ptr);
  // The point must be there before zeros are trimmed, or 100 with n = 0 would shrink to "1". As it
  // is, "100" becomes "100." and then "100.0", and 2.5 with n = 3 goes from "2.500" to "2.5".
  if (s.find('.') == std::string::npos) s += '.';
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s += '0';
  return s;
}

void CBaseDialog::DDX_Double(platform::DataExchange* dx, int control_id, double& value) {
  if (dx->saving()) return platform::DDX_Text(dx, control_id, value);
  if (platform::Control* c = dx->prepare(control_id)) c->set_text(FormatDouble(value, Precision(control_id)));
}

void CBaseDialog::DDX_TextInt(platform::DataExchange* dx, int control_id, int& value) {
  platform::DDX_Text(dx, control_id, value);
}

void CBaseDialog::DDX_TextString(platform::DataExchange* dx, int control_id, std::string& value) {
  platform::DDX_Text(dx, control_id, value);
}

void CBaseDialog::DDX_Control(platform::DataExchange* dx, int control_id, COwnerDrawControl& object) {
  if (dx->saving() || !dx->prepare(control_id)) return;
  // Data may be loaded more than once in a dialog's life, so an object already attached to this
  // control is not attached again.
  if (object.control() != control(control_id)) object.SubclassDlgItem(control_id, this);
}

// The result is false in every case, so that a check can return it directly as its own refusal.
bool CBaseDialog::RefuseText(const std::string& text, int control_id) {
  message_box(text, res_string(uistr::kProgramTitle), platform::MbIcon::exclamation, platform::MbButtons::ok);
  GotoDlgCtrl(control_id);
  platform::Control* c = control(control_id);
  if (c && c->kind() == platform::ControlKind::edit) c->set_selection(0, -1);
  return false;
}

// An empty text from value_refusal means the value is accepted. Without a current document the
// limits are taken as not metric.
bool CBaseDialog::CheckLimit(int control_id, std::string_view field, ValueKind kind, double value) {
  const CQuenvarDoc* doc = GetCurrentDoc();
  const std::string why = value_refusal(field, kind, value, doc && doc->m_Metric);
  return why.empty() || RefuseText(why, control_id);
}

bool CBaseDialog::CheckCount(int control_id, std::string_view field, int value) {
  const std::string why = count_refusal(field, value);
  return why.empty() || RefuseText(why, control_id);
}

// Only the left and top edges are stored, as in "120 80", under the dialog's id. The size is not
// kept.
void CBaseDialog::SavePosition() {
  platform::AppHost* host = platform::app_host();
  if (!host) return;
  const platform::Rect r = GetWindowRect();
  platform::Profile(host->profile_path())
      .write_string(kPositionSection, position_key_, std::to_string(r.left) + " " + std::to_string(r.top));
}

void CBaseDialog::RestorePosition() {
  platform::AppHost* host = platform::app_host();
  if (!host) return;
  const std::string value = platform::Profile(host->profile_path()).get_string(kPositionSection, position_key_, "");
  int x = 0, y = 0;
  // With no stored position, or one that cannot be read, the dialog stays where it is.
  if (!ParseDialogPosition(value, &x, &y)) return;
  const platform::Rect now = GetWindowRect();
  // The stored corner is combined with the present size: "120 80" and a dialog of 300 by 200 give
  // the edges 120, 80, 420, 280.
  const platform::Rect r{x, y, x + (now.right - now.left), y + (now.bottom - now.top)};
  MoveWindow(ClampToDesktop(r));
}

// Moves the rectangle only when it is nearly or wholly outside; one that hangs over an edge a
// little stays put. On a desktop of 1920 by 1080, a dialog 200 high with its top at 1060 is
// shifted by 1080 - 1260 = -180, to 880. Above the desktop the top edge decides, whereas on the
// left the right edge does, so a dialog may stick out there while more than 20 units show.
platform::Rect CBaseDialog::ClampToDesktop(platform::Rect r) const {
  const platform::Rect d = desktop_rect();
  auto shift = [&r](int dx, int dy) { r = platform::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; };
  if (r.top >= d.bottom - kDesktopMargin)
    shift(0, d.bottom - r.bottom);
  else if (r.top < d.top - kDesktopMargin)
    shift(0, d.top - r.top);
  if (r.left >= d.right - kDesktopMargin)
    shift(d.right - r.right, 0);
  else if (r.right <= d.left + kDesktopMargin)
    shift(d.left - r.left, 0);
  return r;
}

bool CBaseDialog::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  return true;
}

void CBaseDialog::OnShowWindow() { RestorePosition(); }

void CBaseDialog::OnDestroy() { SavePosition(); }

void CBaseDialog::OnCommand(int id, int code) {
  platform::Dialog::OnCommand(id, code);
  if (code != platform::EN_SETFOCUS) return;
  platform::Control* c = control(id);
  // The focus is asked for again because the base handling above may have moved it elsewhere.
  if (c && c->kind() == platform::ControlKind::edit && focus() == id) c->set_selection(0, -1);
}

// Reads two whole numbers and ignores what follows them. When the second is missing, *x has
// already been written, so the outputs count only after a true result.
bool ParseDialogPosition(std::string_view text, int* x, int* y) {
  int* out[2] = {x, y};
  for (int* v : out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // std::from_chars refuses a '+', so it is skipped, but only before a digit: "+5" is read and
    // "+-5" is refused.
    if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *v);
    if (r.ec != std::errc() || r.ptr == text.data()) return false;
    text.remove_prefix(static_cast<size_t>(r.ptr - text.data()));
  }
  return true;
}

CQuenvarDoc* GetCurrentDoc() {
  platform::AppHost* host = platform::app_host();
  platform::DocView* view = host ? host->active_view() : nullptr;
  // The cast gives null when the active view's document is of another class.
  return view ? dynamic_cast<CQuenvarDoc*>(view->document()) : nullptr;
}

platform::DocView* GetActiveCamView() {
  platform::AppHost* host = platform::app_host();
  platform::DocView* view = host ? host->active_view() : nullptr;
  return view && view->view_kind() == platform::VIEW_CAM ? view : nullptr;
}
