// The small dialogs.
#include "ui/dialogs/small_dialogs.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>

#include "document/quenvar_doc.h"
#include "machining/post.h"
#include "platform/number_text.h"
#include "platform/user_folders.h"
#include "platform/version.h"
#include "resources/ids.h"

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;

// --- About ---------------------------------------------------------------------------------------------
std::string GetProgramVersion(const std::string& module_path) {
  std::string text;
  // A nonzero result counts as failure and gives an empty string, which the About box turns into
  // "Unknown Version!".
  if (platform::GetFileVersionString(module_path.empty() ? platform::exe_path() : module_path, &text) != 0)
    return {};
  return JoinVersionNumbers(text);
}

// Everything that is not a digit only separates numbers, so signs and letters are dropped. Each
// run is converted and printed again, which also drops leading zeros: "v1.02 beta 3" gives
// "1.2.3". Text without digits gives an empty string.
std::string JoinVersionNumbers(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    long long v = 0;
    // On overflow from_chars reports an error and leaves v at 0, so the error has to be tested as
    // well as the size. Either way the part becomes INT_MAX: "99999999999" is printed as
    // 2147483647.
    if (std::from_chars(text.data() + i, text.data() + j, v).ec != std::errc() || v > INT_MAX) v = INT_MAX;
    out += (out.empty() ? "" : ".") + std::to_string(v);
    i = j;
  }
  return out;
}

CAboutDlg::CAboutDlg() : CBaseDialog(IDD_ABOUT) {}

bool CAboutDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  const std::string version = GetProgramVersion(module_path);
  SetDlgItemText(IDC_ABOUT_VERSION, version.empty() ? "Unknown Version!" : "Version " + version);
  return true;
}

// --- Close Current Session ---------------------------------------------------------------------------
CAskOnExit::CAskOnExit() : CBaseDialog(IDD_ASK_ON_EXIT) {
  on(IDC_ASK_CANCEL, platform::BN_CLICKED, [this] { OnAbandon(); });
}

bool CAskOnExit::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // Each box is paired with the member the caller set. An item that is not modified gets a
  // disabled, unchecked box, so OnOK reads it back as 0.
  const std::pair<int, int> boxes[] = {{IDC_ASK_SAVE_MATERIALS, save_material},
                                       {IDC_ASK_SAVE_SESSION, save_session},
                                       {IDC_ASK_SAVE_TOOLS, save_tools},
                                       {IDC_ASK_SAVE_NC, save_nc}};
  for (auto [id, flag] : boxes) {
    EnableControl(id, flag == 1);
    CheckDlgButton(id, flag == 1 ? 1 : 0);
  }
  ShowControl(IDC_ASK_CANCEL, allow_cancel != 0);
  cancelled = 0;
  return true;
}

void CAskOnExit::OnOK() {
  save_material = IsDlgButtonChecked(IDC_ASK_SAVE_MATERIALS);
  save_session = IsDlgButtonChecked(IDC_ASK_SAVE_SESSION);
  save_tools = IsDlgButtonChecked(IDC_ASK_SAVE_TOOLS);
  save_nc = IsDlgButtonChecked(IDC_ASK_SAVE_NC);
  EndDialog(IDOK);
}

// Nothing is to be saved, but the close goes on: cancelled stays 0. OnAbandon ends with the same
// IDCANCEL, so the cancelled member, not the dialog's result, tells the two apart.
void CAskOnExit::OnCancel() {
  save_material = save_session = save_tools = save_nc = 0;
  cancelled = 0;
  EndDialog(IDCANCEL);
}

void CAskOnExit::OnAbandon() {
  save_material = save_session = save_tools = save_nc = 0;
  cancelled = 1;
  EndDialog(IDCANCEL);
}

void CAskOnExit::OnEscape() {
  if (allow_cancel) OnAbandon();
}

// The order of flags is the order of the request's enabled and checked arrays: material, session,
// tools, NC. Changing it here alone would save the wrong items. The result of DoModal is not
// needed, because each way out handled above leaves its answer in the members.
bool RunAskOnExit(platform::AskOnExitRequest* request) {
  CAskOnExit dlg;
  int* flags[4] = {&dlg.save_material, &dlg.save_session, &dlg.save_tools, &dlg.save_nc};
  for (int i = 0; i < 4; ++i) *flags[i] = request->enabled[i] ? 1 : 0;
  dlg.allow_cancel = request->cancel_allowed ? 1 : 0;
  dlg.DoModal();
  for (int i = 0; i < 4; ++i) request->checked[i] = *flags[i] == 1;
  return !dlg.cancelled;
}

// --- number entry ---------------------------------------------------------------------------------------
CEditInfo::CEditInfo() : CBaseDialog(IDD_EDIT_INFO) {}

bool CEditInfo::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetWindowText(title);
  SetDlgItemText(IDC_EDIT_INFO_LABEL, label);
  // Without a target the box shows value_text as the caller set it.
  if (target) {
    // Fixed notation writes out every digit: the largest double takes 309 digits, and with a sign,
    // the point and 6 decimals that is 317 characters, so 400 hold any finite value. to_chars adds
    // no terminator, hence the assign up to r.ptr.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, *target, std::chars_format::fixed, 6);
    value_text.assign(buf, r.ptr);
  }
  SetDlgItemText(IDC_EDIT_INFO_VALUE, value_text);
  return true;
}

namespace {
// Whether the text starts with a number (blanks, a sign, then a digit or a point and a digit).
bool starts_with_number(std::string_view t) {
  // "-.5" and " +3" pass; "-.", "- 5" and "abc" do not.
  size_t i = t.find_first_not_of(" \t");
  if (i == std::string_view::npos) return false;
  if (t[i] == '+' || t[i] == '-') ++i;
  if (i < t.size() && t[i] == '.') ++i;
  return i < t.size() && t[i] >= '0' && t[i] <= '9';
}
}  // namespace

// The number is a length (a depth, a coordinate): one beyond the length limit, or too large
// for a double, is refused, named by the label. A text that is no number still gives 0.
void CEditInfo::OnOK() {
  value_text = GetDlgItemText(IDC_EDIT_INFO_VALUE);
  double v = 0;
  // A number that fails to parse is taken as too large and becomes infinity, which no length limit
  // admits. The sign is not kept, since the limit is the same on both sides of 0. Text such as
  // "abc" skips this and leaves v at 0.
  if (!platform::parse_real_prefix(value_text, &v) && starts_with_number(value_text))
    v = std::numeric_limits<double>::infinity();
  // The message names the field without the label's punctuation: "Depth: " becomes "Depth".
  std::string_view field = label;
  while (!field.empty() && (field.back() == ':' || field.back() == ' ')) field.remove_suffix(1);
  // Returning here keeps the dialog open and the caller's double untouched; the target is written
  // only after the check.
  if (!CheckLimit(IDC_EDIT_INFO_VALUE, field, ValueKind::length, v)) return;
  if (target) *target = v;
  EndDialog(IDOK);
}

// --- Yes/No question ---------------------------------------------------------------------------------------
CYesNoDlg::CYesNoDlg() : CBaseDialog(IDD_YES_NO) {
  on(IDYES, platform::BN_CLICKED, [this] { EndDialog(IDYES); });
  on(IDNO, platform::BN_CLICKED, [this] { EndDialog(IDNO); });
  // Escape and the close button answer No, as a Yes/No message box does.
  on(IDCANCEL, platform::BN_CLICKED, [this] { EndDialog(IDNO); });
}

bool CYesNoDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetWindowText(title);
  SetDlgItemText(IDC_YES_NO_MESSAGE, message);
  return true;
}

// --- Post Processor File -----------------------------------------------------------------------------------
CPostDlg::CPostDlg() : CBaseDialog(IDD_POST) {
  on(IDC_POST_LIST, platform::LBN_SELCHANGE, [this] { OnChoose(); });
  // A double click only chooses the row, like a single one; it does not close the dialog.
  on(IDC_POST_LIST, platform::LBN_DBLCLK, [this] { OnChoose(); });
}

std::string CPostDlg::MachineName(const std::string& file) const {
  MACHINE_REC mach = {};
  if (pst_read_machine(directory.c_str(), file.c_str(), &mach) == -1) return {};
  // The name comes from a file and may fill the whole array, so the last byte is forced to 0
  // before the array is turned into a string.
  mach.machine_name[sizeof mach.machine_name - 1] = '\0';
  return mach.machine_name;
}

void CPostDlg::DoDataExchange(platform::DataExchange* dx) {
  DDX_TextString(dx, IDC_POST_FILE, post_file);
  DDX_TextString(dx, IDC_POST_DIRECTORY, directory);
  DDX_TextString(dx, IDC_POST_DESCRIPTION, description);
}

bool CPostDlg::OnInitDialog() {
  if (CQuenvarDoc* doc = GetCurrentDoc()) {
    post_file = doc->m_CurrentPostFile;
    directory = doc->m_PostFolder;
    platform::Control* list = control(IDC_POST_LIST);
    // The count is kept apart from the vector, so it is clamped to 0 and the vector's size; the
    // loop then never indexes outside it.
    const int n = std::clamp(doc->m_PostFileCount, 0, static_cast<int>(doc->m_PostFiles.size()));
    for (int i = 0; i < n; ++i) list->add_string(doc->m_PostFiles[static_cast<size_t>(i)]);
    // MachineName looks in the directory member, so that must be set first.
    description = MachineName(post_file);
  }
  // Called last, unlike in the other dialogs here, so that the three strings bound in
  // DoDataExchange are already filled in.
  return CBaseDialog::OnInitDialog();
}

void CPostDlg::OnChoose() {
  const platform::Control* list = control(IDC_POST_LIST);
  // current() is negative while no row is chosen; the file and description then stay as they are.
  if (!list || list->current() < 0) return;
  post_file = list->row_text(list->current());
  description = MachineName(post_file);
  SetDlgItemText(IDC_POST_FILE, post_file);
  SetDlgItemText(IDC_POST_DESCRIPTION, description);
}

void CPostDlg::OnOK() {
  // Reads the edits back into the members, so the file stored is what its edit holds, whether or
  // not it came from the list.
  if (!UpdateData(true)) return;
  // Only the file name goes back to the document, cut to DOC_PATH_MAX characters; a changed
  // directory is not stored.
  if (CQuenvarDoc* doc = GetCurrentDoc()) doc->m_CurrentPostFile = post_file.substr(0, DOC_PATH_MAX);
  EndDialog(IDOK);
}
