#include "machining/tp_data.h"

#include <cmath>
#include <cstring>

void tp_data_init(TP_DATA* tp) {
  std::memset(tp, 0, sizeof(*tp));
  tp->tp_type = OP_POCKET;
  tp->tp_flavor = POCKET_ZIGZAG;
  tp->tool_id = 1;
  tp->rapid_depth = 0.07;
  tp->centerline.valid = 1;
}

int tp_check_tool(const TP_DATA* tp) {
  return tp->tool_rad > 0 && std::isfinite(tp->tool_rad) ? TP_CHECK_OK : TP_CHECK_BAD_TOOL;
}

const char* tp_check_text(int code) {
  return code == TP_CHECK_BAD_TOOL ? "The tool's diameter must be greater than 0." : nullptr;
}

int feeds_compute(const TOOL_REC* tool, const MATERIAL_REC* mat, const MACHINE_REC* mach,
                  int metric, double* rpm, double* feed, double* plunge) {
  double v = tool->tool_material == TOOL_CARBIDE ? mat->carbide_speed : mat->hss_speed;
  double d = tool->diameter;
  if (!(d > 0.00001)) return -1;
  double k = metric ? 1000.0 : 12.0;
  double r = v * k / (3.141592653589793 * d);
  if (r < mach->min_rpm)
    r = mach->min_rpm;
  else if (r > mach->max_rpm)
    r = mach->max_rpm;
  *rpm = r;
  double f = tool->teeth * mat->advance_per_tooth * r * mach->feed_factor;
  *feed = f;
  if (mach->plunge_divisor > 0) {
    *plunge = f / mach->plunge_divisor;
    return 0;
  }
  return -1;
}
