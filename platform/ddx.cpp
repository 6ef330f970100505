// Dialog data exchange: the framework's number texts, messages and focus on failure.
#include "platform/ddx.h"

#include <charconv>
#include <climits>
#include <system_error>

#include "platform/dialog.h"

namespace platform {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Returns the index after the run of digits, or i itself when there is none; the parsers compare
// the two to tell whether a digit was present.
size_t digits(std::string_view s, size_t i) {
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i;
}

void refuse(DataExchange* dx, std::string_view message) {
  Dialog::message_box(message, "", MbIcon::exclamation, MbButtons::ok);
  dx->Fail();
}

}  // namespace

std::string ddx_format_double(double value) {
  char buf[64];
  // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3". The result has no terminating
  // null, so the string is built from the end pointer.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

// The form is checked by hand before the conversion, because from_chars would also take "inf" and
// "nan" and takes no leading '+'. "5.", ".5" and "1e3" pass; ".", "1e" and "0x10" do not. For "
// -1.5e2 " the sign is set aside, "1.5e2" gives 150 and the result is -150. On failure *out is 0.
bool ddx_parse_double(std::string_view text, double* out) {
  *out = 0;
  std::string_view s = trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t start = i;
  size_t j = digits(s, i);
  bool any = j > i;
  if (j < s.size() && s[j] == '.') {
    const size_t k = digits(s, j + 1);
    any = any || k > j + 1;
    j = k;
  }
  if (!any) return false;
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    const size_t m = digits(s, k);
    if (m == k) return false;
    j = m;
  }
  if (j != s.size()) return false;
  double v = 0;
  auto r = std::from_chars(s.data() + start, s.data() + j, v, std::chars_format::general);
  // A well-formed number can still fail here when it is beyond a double's range, as "1e999" is.
  if (r.ec != std::errc() || r.ptr != s.data() + j) return false;
  *out = negative ? -v : v;
  return true;
}

bool ddx_parse_int(std::string_view text, int* out) {
  *out = 0;
  std::string_view s = trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t j = digits(s, i);
  if (j == i || j != s.size()) return false;
  // The wider type lets "-2147483648" through: its digits are read as 2147483648, which an int
  // can't hold, and negated before the range test.
  long long v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + j, v);
  if (r.ec != std::errc()) return false;
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

std::string ddx_number_range_message(double min, double max) {
  return "Please enter a number between " + ddx_format_double(min) + " and " + ddx_format_double(max) + ".";
}

std::string ddx_integer_range_message(long min, long max) {
  return "Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".";
}

// The id is remembered even when the dialog lacks the control. After a failure it is left as it
// was, so it still names the control that was refused.
Control* DataExchange::prepare(int id) {
  if (failed_) return nullptr;
  last_id_ = id;
  return dialog_->control(id);
}

void DataExchange::Fail() {
  failed_ = true;
  Control* c = dialog_->control(last_id_);
  if (!c) return;
  dialog_->GotoDlgCtrl(last_id_);
  if (c->kind() == ControlKind::edit) c->set_selection(0, -1);
}

void DDX_Text(DataExchange* dx, int id, double& value) {
  Control* c = dx->prepare(id);
  if (!c) return;
  if (!dx->saving()) return c->set_text(ddx_format_double(value));
  double v;
  // The text goes into a local first, so a refused one leaves the member with its old value.
  if (!ddx_parse_double(c->text(), &v)) return refuse(dx, kDdxNumberMessage);
  value = v;
}

void DDX_Text(DataExchange* dx, int id, int& value) {
  Control* c = dx->prepare(id);
  if (!c) return;
  if (!dx->saving()) return c->set_text(std::to_string(value));
  int v;
  if (!ddx_parse_int(c->text(), &v)) return refuse(dx, kDdxIntegerMessage);
  value = v;
}

void DDX_Text(DataExchange* dx, int id, std::string& value) {
  Control* c = dx->prepare(id);
  if (!c) return;
  if (dx->saving())
    value = c->text();
  else
    c->set_text(value);
}

void DDX_Check(DataExchange* dx, int id, int& value) {
  Control* c = dx->prepare(id);
  if (!c) return;
  if (dx->saving())
    value = c->check();
  else
    c->set_check(value);
}

// When several radios are checked, the last one counts, as the saving loop runs to the end. On
// loading, an index of -1 or past the group clears all of them.
void DDX_Radio(DataExchange* dx, int first_id, int& index) {
  Control* c = dx->prepare(first_id);
  if (!c) return;
  std::vector<Control*> group = dx->dialog()->radio_group(*c);
  if (dx->saving()) {
    index = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i]->check()) index = static_cast<int>(i);
    return;
  }
  for (size_t i = 0; i < group.size(); ++i) group[i]->set_check(static_cast<int>(i) == index ? 1 : 0);
}

void DDX_CBIndex(DataExchange* dx, int id, int& index) {
  Control* c = dx->prepare(id);
  if (!c) return;
  if (dx->saving())
    index = c->current();
  else
    c->set_current(index);
}

void DDV_MinMaxDouble(DataExchange* dx, double value, double min, double max) {
  // After a refused text the member still holds its old value; without the failed test, that value
  // could bring up a second message.
  if (!dx->saving() || dx->failed()) return;
  // Both bounds are allowed values: with 0 and 5000, 5000 passes and 5000.5 is refused.
  if (value < min || value > max) refuse(dx, ddx_number_range_message(min, max));
}

void DDV_MinMaxInt(DataExchange* dx, long value, long min, long max) {
  if (!dx->saving() || dx->failed()) return;
  if (value < min || value > max) refuse(dx, ddx_integer_range_message(min, max));
}

}  // namespace platform
