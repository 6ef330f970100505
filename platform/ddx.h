// Dialog data exchange: members to controls (loading) and controls to members (saving, with
// validation), in the framework's forms.
//
// A dialog's DoDataExchange calls the DDX_ functions for its controls in order, each followed
// by its DDV_ checks. On saving, a text that is not a number, or a value out of its range,
// shows the framework's message through the host's message box ("Please enter a number.",
// "Please enter a number between 0 and 5000.", the integer forms), puts the focus on the
// control with its whole text selected and marks the exchange failed; later exchanges of the
// same pass do nothing. Numbers are read and written without regard to the locale.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class Control;
class Dialog;

// The framework's messages.
inline constexpr std::string_view kDdxNumberMessage = "Please enter a number.";
inline constexpr std::string_view kDdxIntegerMessage = "Please enter an integer.";
std::string ddx_number_range_message(double min, double max);
std::string ddx_integer_range_message(long min, long max);

class DataExchange {
 public:
  DataExchange(Dialog* dialog, bool save_and_validate)
      : dialog_(dialog), save_(save_and_validate) {}

  Dialog* dialog() const { return dialog_; }
  bool saving() const { return save_; }
  bool failed() const { return failed_; }

  // The control the next checks refer to; null (and nothing to do) once the pass failed or
  // when the dialog has no such control.
  Control* prepare(int id);
  // Refuses the value: the focus to the prepared control (an edit's text all selected).
  void Fail();

 private:
  Dialog* dialog_;
  bool save_;
  bool failed_ = false;
  int last_id_ = 0;
};

void DDX_Text(DataExchange* dx, int id, double& value);
void DDX_Text(DataExchange* dx, int id, int& value);
void DDX_Text(DataExchange* dx, int id, std::string& value);
// Check boxes: 0, 1 or 2 (indeterminate).
void DDX_Check(DataExchange* dx, int id, int& value);
// The radio group starting at first_id: the index of the checked radio, -1 when none.
void DDX_Radio(DataExchange* dx, int first_id, int& index);
// A combo box's or list's current row, -1 when none.
void DDX_CBIndex(DataExchange* dx, int id, int& index);

// Only on saving, after the DDX_ of the same control.
void DDV_MinMaxDouble(DataExchange* dx, double value, double min, double max);
void DDV_MinMaxInt(DataExchange* dx, long value, long min, long max);

// The texts the exchange writes and reads.
std::string ddx_format_double(double value);                 // 15 significant digits, "%g" form
bool ddx_parse_double(std::string_view text, double* out);  // blanks around; whole text
bool ddx_parse_int(std::string_view text, int* out);         // blanks around; whole text

}  // namespace platform
