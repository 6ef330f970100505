// Face milling.
//
// gen_face_toolpath: check the job -> lay out rows (the last at the far edge) and levels ->
// prologue -> cut every roughing level (one-way or zigzag) -> one-way finish level -> append
// the list. Each row (or zigzag level) is entered beside the stock: a rapid plunge to just
// above Z Start, a plunge to the stock's top (no lower than the level) and one to the level.
// Rows and levels are counted, then placed by multiplication: accumulated steps would
// drift and add a sliver level (or drop the last row) when a depth is a multiple of the step.
#include "machining/face.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Rows and levels larger than this are refused rather than overflowing a count.
constexpr double kMaxCount = INT_MAX / 2;

// Rows at y = oy + i s while i s <= sy (within the tolerance).
double row_count_real(double sy, double s) {
  const double tol = g_geo_tol;
  if (sy + tol < 0) return 0;
  return std::floor((sy + tol) / s) + 1;
}

int row_count(double sy, double s) {
  const double tol = g_geo_tol;
  int n = static_cast<int>(row_count_real(sy, s));
  while (n > 0 && (n - 1) * s > sy + tol) --n;
  while (n * s <= sy + tol) ++n;
  return n;
}

// Levels at start - k dz for k = 1, 2, ...; the first at or below bottom (within the
// tolerance) is cut at bottom and is the last.
double level_count_real(double start, double bottom, double dz) {
  const double k = std::ceil((start - bottom - g_geo_tol) / dz);
  return k < 1 ? 1 : k;
}

int level_count(double start, double bottom, double dz) {
  const double tol = g_geo_tol;
  int k = static_cast<int>(level_count_real(start, bottom, dz));
  while (k > 1 && start - (k - 1) * dz <= bottom + tol) --k;
  while (start - k * dz > bottom + tol) ++k;
  return k;
}

struct FaceRows {
  double x0, x1;  // row ends, overrunning the stock by the tool radius plus 0.1
  double oy, s;   // row i lies at oy + i s, the last one at the far edge
  double far_y;
  int count;
  double y(int i) const { return i == count - 1 ? far_y : oy + i * s; }
};

// Down beside the stock to the level: to the stock's top, but never below the level (nor
// up to a top above Z Start), then to the level.
void enter(double oz, double level, DML_LIST* list, TP_CONTEXT* ctx) {
  tp_add_approach(std::max(level, std::min(oz, ctx->z_start)), list, ctx);
  tp_add_plunge(level, list, ctx);
}

void cut_one_way(const FaceRows& rows, double oz, double level, DML_LIST* list, TP_CONTEXT* ctx) {
  for (int i = 0; i < rows.count; ++i) {
    const PT2 start{rows.x0, rows.y(i)};
    const PT2 end{rows.x1, rows.y(i)};
    tp_add_rapid(&start, list, ctx);
    enter(oz, level, list, ctx);
    tp_add_linear(&end, list, ctx);
    tp_add_retract(list, ctx);
  }
}

// One plunge per level; each row runs back the way the last came, joined by a feed move.
void cut_zigzag(const FaceRows& rows, double oz, double level, DML_LIST* list, TP_CONTEXT* ctx) {
  const PT2 first{rows.x0, rows.oy};
  tp_add_rapid(&first, list, ctx);
  enter(oz, level, list, ctx);
  for (int i = 0; i < rows.count; ++i) {
    const bool even = i % 2 == 0;
    const PT2 a{even ? rows.x0 : rows.x1, rows.y(i)};
    const PT2 b{even ? rows.x1 : rows.x0, rows.y(i)};
    tp_add_linear(&a, list, ctx);
    tp_add_linear(&b, list, ctx);
  }
  tp_add_retract(list, ctx);
}

}  // namespace

int face_check(const StockDim* stock, const TP_DATA* job) {
  const TP_DATA t = tp_checked_finish(*job);
  const TP_DATA* tp = &t;
  // Written so that NaN fails too.
  if (!(std::fabs(tp->xy_stepsize) >= FACE_MIN_STEP)) return FACE_XY_STEP_TOO_SMALL;
  if (!(std::fabs(tp->z_stepsize) >= FACE_MIN_STEP)) return FACE_Z_STEP_TOO_SMALL;
  const double values[] = {stock->x,         stock->y,          stock->z,
                           stock->sx,        stock->sy,         stock->sz,
                           tp->tool_rad,     tp->rapid_depth,   tp->initial_depth,
                           tp->facing_depth, tp->z_finish_amt};
  for (double v : values)
    if (!std::isfinite(v)) return FACE_BAD_NUMBERS;
  if (tp_check_tool(tp) != TP_CHECK_OK) return FACE_BAD_TOOL;
  if (!(stock->sx > 0) || !(stock->sy > 0) || !(stock->sz > 0)) return FACE_BAD_STOCK;
  if (tp_check_rapid(tp) != TP_CHECK_OK) return FACE_RAPID_BELOW_START;
  if (tp->initial_depth > stock->z + g_geo_tol) return FACE_START_ABOVE_STOCK;
  const double bottom = tp->facing_depth + tp->z_finish_amt;
  if (tp->facing_depth > tp->initial_depth + g_geo_tol || tp->initial_depth < bottom)
    return FACE_FINAL_ABOVE_START;
  if (tp->facing_depth >= tp->initial_depth - g_geo_tol) return FACE_NO_DEPTH;
  if (tp_check_level_count(tp->initial_depth, bottom, tp->z_stepsize) != TP_CHECK_OK)
    return FACE_TOO_MANY_LEVELS;
  if (row_count_real(stock->sy, std::fabs(tp->xy_stepsize)) > kMaxCount ||
      level_count_real(tp->initial_depth, bottom, std::fabs(tp->z_stepsize)) > kMaxCount)
    return FACE_BAD_NUMBERS;
  return FACE_OK;
}

const char* face_check_text(int code) {
  switch (code) {
    case FACE_XY_STEP_TOO_SMALL:
      return "The XY step size too small.";
    case FACE_Z_STEP_TOO_SMALL:
      return "The Z step size is too small.";
    case FACE_BAD_NUMBERS:
      return "The stock size or the facing depths are not usable.";
    case FACE_BAD_TOOL:
      return tp_check_text(TP_CHECK_BAD_TOOL);
    case FACE_FINAL_ABOVE_START:
      return tp_check_text(TP_CHECK_FINAL_ABOVE_START);
    case FACE_BAD_STOCK:
      return "The stock size must be greater than 0.";
    case FACE_NO_DEPTH:
      return "Z Final equals Z Start: there is nothing to face.";
    case FACE_RAPID_BELOW_START:
      return tp_check_text(TP_CHECK_RAPID_BELOW_START);
    case FACE_START_ABOVE_STOCK:
      return "Z Start lies above the top of the stock.";
    case FACE_TOO_MANY_LEVELS:
      return tp_check_text(TP_CHECK_TOO_MANY_LEVELS);
    default:
      return nullptr;
  }
}

int gen_face_toolpath(const StockDim* stock, const TP_DATA* job, DML_LIST* lists) {
  if (!stock || !job || !lists || face_check(stock, job) != FACE_OK) return 0;
  const TP_DATA t = tp_checked_finish(*job);
  const TP_DATA* tp = &t;

  const double r = tp->tool_rad;
  FaceRows rows;
  rows.x0 = stock->x - (r + 0.1);
  rows.x1 = stock->x + stock->sx + r + 0.1;
  rows.oy = stock->y;
  rows.s = std::fabs(tp->xy_stepsize);
  rows.count = row_count(stock->sy, rows.s);
  // A step that does not divide the stock gets a last row at the far edge, as the first
  // row runs along the near one.
  rows.far_y = rows.oy + (rows.count - 1) * rows.s;
  if (stock->sy > (rows.count - 1) * rows.s + g_geo_tol) {
    ++rows.count;
    rows.far_y = rows.oy + stock->sy;
  }

  const double bottom = tp->facing_depth + tp->z_finish_amt;
  const double dz = std::fabs(tp->z_stepsize);
  const int levels = level_count(tp->initial_depth, bottom, dz);

  TP_CONTEXT ctx;
  tp_context_init(tp, &ctx);
  DML_LIST* list = tp_list_new();
  if (!list) return 0;
  const PT2 start{rows.x0, rows.oy};
  tp_begin_operation(list, &start, &ctx);

  for (int k = 1; k <= levels; ++k) {
    const double level = k == levels ? bottom : tp->initial_depth - k * dz;
    if (tp->zigzag)
      cut_zigzag(rows, stock->z, level, list, &ctx);
    else
      cut_one_way(rows, stock->z, level, list, &ctx);
  }
  if (tp->z_finish) cut_one_way(rows, stock->z, tp->facing_depth, list, &ctx);

  if (!tp_list_append(lists, list)) {
    tp_list_free(list);
    return 0;
  }
  return 1;
}
