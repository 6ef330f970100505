/*
 * Fills in starting values for an operation's parameters, checks its tool and heights, and works
 * out spindle speed and feeds. The checks return a code that tp_check_text turns into a message,
 * and each tests a single condition, so callers combine them.
 */
#include "machining/tp_data.h"

#include <cmath>
#include <cstring>
#include <string>

void tp_data_init(TP_DATA* tp) {
  std::memset(tp, 0, sizeof(*tp));
  tp->tp_type = OP_POCKET;
  tp->tp_flavor = POCKET_ZIGZAG;
  tp->tool_id = 1;
  tp->rapid_depth = 0.07;
  tp->centerline.valid = 1;
}

double tp_xy_allowance(const TP_DATA* tp) { return tp->xy_finish ? tp->xy_finish_amt : 0; }

// Works on a copy. Level code such as tp_check_z adds z_finish_amt without looking at z_finish, so
// an amount left over from a switched-off finish has to be zeroed.
TP_DATA tp_checked_finish(const TP_DATA& tp) {
  TP_DATA t = tp;
  if (!t.z_finish) t.z_finish_amt = 0;
  t.xy_finish_amt = tp_xy_allowance(&tp);
  return t;
}

int tp_check_tool(const TP_DATA* tp) {
  return tp->tool_rad > 0 && std::isfinite(tp->tool_rad) ? TP_CHECK_OK : TP_CHECK_BAD_TOOL;
}

int tp_check_rapid(const TP_DATA* tp) {
  return tp->rapid_depth < tp->initial_depth - g_geo_tol ? TP_CHECK_RAPID_BELOW_START : TP_CHECK_OK;
}

// The tolerance keeps rounding from adding a level: from 0 to -1 in steps of 0.25 the quotient
// falls just under 4 and rounds up to 4.
int tp_check_level_count(double start, double bottom, double dz) {
  // The levels' count as tp_level_count makes it, without counting them.
  const double levels = std::ceil((start - bottom - g_geo_tol) / std::fabs(dz));
  return levels > TP_MAX_LEVELS ? TP_CHECK_TOO_MANY_LEVELS : TP_CHECK_OK;
}

const char* tp_check_text(int code) {
  // Static, so the pointer returned from it stays valid after the call.
  static const std::string too_many =
      "The Z step size is too small: the job would take more than " +
      std::to_string(TP_MAX_LEVELS) + " levels.";
  switch (code) {
    case TP_CHECK_BAD_TOOL:
      return "The tool's diameter must be greater than 0.";
    case TP_CHECK_RAPID_BELOW_START:
      return "Z Rapid lies below Z Start.";
    case TP_CHECK_FINAL_ABOVE_START:
      return "Z Final lies above Z Start.";
    case TP_CHECK_TOO_MANY_LEVELS:
      return too_many.c_str();
    default:
      return nullptr;
  }
}

int feeds_compute(const TOOL_REC* tool, const MATERIAL_REC* mat, const MACHINE_REC* mach,
                  int metric, double* rpm, double* feed, double* plunge) {
  double v = tool->tool_material == TOOL_CARBIDE ? mat->carbide_speed : mat->hss_speed;
  double d = tool->diameter;
  if (!(d > 0.00001)) return -1;
  double k = metric ? 1000.0 : 12.0;
  // Surface speed over circumference, with k bringing feet to inches or metres to millimetres: 100
  // ft/min on a 0.5 inch tool gives about 764 rpm.
  double r = v * k / (3.141592653589793 * d);
  if (r < mach->min_rpm)
    r = mach->min_rpm;
  else if (r > mach->max_rpm)
    r = mach->max_rpm;
  *rpm = r;
  // Uses the speed after clamping, so the advance per tooth holds at the machine's limits.
  double f = tool->teeth * mat->advance_per_tooth * r * mach->feed_factor;
  *feed = f;
  if (mach->plunge_divisor > 0) {
    *plunge = f / mach->plunge_divisor;
    return 0;
  }
  // Speed and feed are already written here; only plunge is left unset.
  return -1;
}
