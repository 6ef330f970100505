// The base of every dialog of the program: the dialog opens again where the user last left it
// (its position kept in the profile, section DLGPOS, key = the dialog id), numbers in edit
// boxes show a chosen number of decimals without trailing zeros, and an edit box selects its
// whole text when it gains the focus. Also the two accessors through which dialogs reach the
// current job: the active document and the active CAM view.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ddx.h"
#include "platform/dialog.h"
#include "ui/dialogs/value_limits.h"

class CQuenvarDoc;
class COwnerDrawControl;
namespace platform {
class DocView;
}

class CBaseDialog : public platform::Dialog {
 public:
  // The dialog on the template of dialog_id (resources/dialogs.h); default decimals 6.
  explicit CBaseDialog(int dialog_id);

  // n decimals for a control (0 is kept as "zero decimals", apart from "not set").
  void SetPrecision(int control_id, int n);
  void SetDefaultPrecision(int n);
  // The decimals a control shows: its own setting, else the default.
  int Precision(int control_id) const;

  // x with n decimals and no trailing zeros (at least one digit after the point); the
  // general form with n significant digits above 1e8 and for negatives above -1e-8.
  static std::string FormatDouble(double x, int n);

  // Loading: the value with the control's decimals; saving: the framework's exchange.
  void DDX_Double(platform::DataExchange* dx, int control_id, double& value);
  void DDX_TextInt(platform::DataExchange* dx, int control_id, int& value);
  void DDX_TextString(platform::DataExchange* dx, int control_id, std::string& value);
  // Binds an owner-drawn control object to its control (on loading).
  void DDX_Control(platform::DataExchange* dx, int control_id, COwnerDrawControl& object);

  // Shows the message and puts the focus on the control (an edit with its text selected);
  // false.
  bool RefuseText(const std::string& text, int control_id);
  // The value within the limit of its kind in the current job's units (value_limits.h);
  // otherwise refused with the message naming the field. Likewise a tool's whole number.
  bool CheckLimit(int control_id, std::string_view field, ValueKind kind, double value);
  bool CheckCount(int control_id, std::string_view field, int value);

  void SavePosition();
  void RestorePosition();
  // r brought back onto the desktop (20-pixel margins).
  platform::Rect ClampToDesktop(platform::Rect r) const;

  const std::string& position_key() const { return position_key_; }

 protected:
  bool OnInitDialog() override;
  void OnShowWindow() override;  // RestorePosition
  void OnDestroy() override;     // SavePosition
  // After the handler: an edit that gained the focus selects its whole text.
  void OnCommand(int id, int code) override;

 private:
  int default_decimals_ = 6;
  std::vector<unsigned> decimals_;  // by control id: 0 not set, ~0u zero decimals, else n
  std::string position_key_;
};

// A saved position: two integers separated by blanks ("%d %d"); false for anything else.
bool ParseDialogPosition(std::string_view text, int* x, int* y);

// The document of the main frame's active child frame (null when there is none).
CQuenvarDoc* GetCurrentDoc();
// The active view of the main frame's active child frame when it is a CAM view; null
// otherwise.
platform::DocView* GetActiveCamView();
