// Feeds arbitrary bytes to the readers of texts the dialogs and the start-up take from
// outside: numbers typed into edit boxes, a saved dialog position, an installation stamp.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ddx.h"
#include "ui/app/user_data.h"
#include "ui/dialogs/base_dialog.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double d = 1;
  if (platform::ddx_parse_double(text, &d)) {
    check(d == d);  // never NaN
    check(!platform::ddx_format_double(d).empty());
  } else {
    check(d == 0);
  }
  int i = 1;
  if (!platform::ddx_parse_int(text, &i)) check(i == 0);
  int x = 0, y = 0;
  ParseDialogPosition(text, &x, &y);
  check(install_time_of(text) >= 0);
  CBaseDialog::FormatDouble(d, static_cast<int>(size % 20));
  return 0;
}
