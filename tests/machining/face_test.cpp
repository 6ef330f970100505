#include "machining/face.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

// A Face job read back from its entities: the cutting levels in order, each with its rows.
struct Row {
  double y, from_x, to_x;
};
struct Level {
  double z;
  std::vector<Row> rows;
};

std::vector<Level> cuts_of(const DML_LIST* list) {
  std::vector<Level> levels;
  PT3 pos{0, 0, 0};
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    PT3 p;
    if (!tpe_position(e, &p)) continue;
    if (e->etype == TPE_LINEAR) {
      const bool along_x = std::fabs(p.y - pos.y) < kTol && std::fabs(p.x - pos.x) > kTol;
      if (along_x) {
        if (levels.empty() || std::fabs(levels.back().z - p.z) > kTol ||
            (!levels.back().rows.empty() && levels.back().rows.back().y > p.y + kTol))
          levels.push_back({p.z, {}});
        levels.back().rows.push_back({p.y, pos.x, p.x});
      }
    }
    pos = p;
  }
  return levels;
}

struct FaceJob {
  StockDim stock;
  TP_DATA tp;
};

FaceJob make_job(StockDim stock, double r, double xy, double dz, double z_start, double facing,
                 int finish, double finish_amt, int zigzag) {
  FaceJob j;
  j.stock = stock;
  tp_data_init(&j.tp);
  j.tp.tp_type = OP_FACE;
  j.tp.tool_rad = r;
  j.tp.xy_stepsize = xy;
  j.tp.z_stepsize = dz;
  j.tp.rapid_depth = z_start + 0.5;
  j.tp.initial_depth = z_start;
  j.tp.facing_depth = facing;
  j.tp.z_finish = finish;
  j.tp.z_finish_amt = finish_amt;
  j.tp.zigzag = zigzag;
  return j;
}

DML_LIST* generate(const FaceJob& j) {
  DML_LIST* lists = tp_lists_new();
  EXPECT_EQ(gen_face_toolpath(&j.stock, &j.tp, lists), 1);
  EXPECT_EQ(dml_count(lists), 1);
  return lists;
}

const DML_LIST* only_list(const DML_LIST* lists) {
  return static_cast<const DML_LIST*>(dml_first_record(lists));
}

struct LayoutCase {
  const char* name;
  FaceJob job;
  std::vector<double> levels;  // every cutting level, the finish level last
  int rows;
  double first_y, last_y;
  double x0, x1;  // the stock's X extent stepped over by the tool radius + 0.1
};

const StockDim kInchStock{0, 0, 0, 3, 2, 1};
const StockDim kMmStock{10, 20, 5, 100, 50, 25};

std::vector<LayoutCase> layout_cases() {
  return {
      // One level at -0.05: the first z, -0.1, is already below the bottom.
      {"inch one level",
       make_job(kInchStock, 0.25, 0.25, 0.1, 0, -0.05, 0, 0, 0),
       {-0.05},
       9,
       0,
       2,
       -0.35,
       3.35},
      {"inch one level zigzag",
       make_job(kInchStock, 0.25, 0.25, 0.1, 0, -0.05, 0, 0, 1),
       {-0.05},
       9,
       0,
       2,
       -0.35,
       3.35},
      {"inch finish",
       make_job(kInchStock, 0.25, 0.25, 0.1, 0, -0.05, 1, 0.02, 0),
       {-0.03, -0.05},
       9,
       0,
       2,
       -0.35,
       3.35},
      {"inch finish zigzag",
       make_job(kInchStock, 0.25, 0.25, 0.1, 0, -0.05, 1, 0.02, 1),
       {-0.03, -0.05},
       9,
       0,
       2,
       -0.35,
       3.35},
      // A finish amount without the finish flag is not used: the facing reaches Z Final.
      {"inch amount without finish",
       make_job(kInchStock, 0.25, 0.25, 0.1, 0, -0.05, 0, 0.02, 0),
       {-0.05},
       9,
       0,
       2,
       -0.35,
       3.35},
      // Negative steps behave as their absolute values.
      {"inch negative steps",
       make_job(kInchStock, 0.25, -0.25, -0.1, 0, -0.05, 0, 0, 0),
       {-0.05},
       9,
       0,
       2,
       -0.35,
       3.35},
      // A depth that is a multiple of the step: exactly one level per step, no sliver.
      {"inch -0.9 by 0.1",
       make_job(kInchStock, 0.25, 0.5, 0.1, 0, -0.9, 0, 0, 0),
       {-0.1, -0.2, -0.3, -0.4, -0.5, -0.6, -0.7, -0.8, -0.9},
       5,
       0,
       2,
       -0.35,
       3.35},
      {"inch -1.0 by 0.1 zigzag finish",
       make_job(kInchStock, 0.25, 0.5, 0.1, 0, -1.0, 1, 0, 1),
       {-0.1, -0.2, -0.3, -0.4, -0.5, -0.6, -0.7, -0.8, -0.9, -1.0, -1.0},
       5,
       0,
       2,
       -0.35,
       3.35},
      // A step that does not divide the stock: a last row at the far Y edge.
      {"inch last row at the far edge",
       make_job({0, 0, 0, 3, 2.1, 1}, 0.25, 0.25, 0.1, 0, -0.05, 0, 0, 0),
       {-0.05},
       10,
       0,
       2.1,
       -0.35,
       3.35},
      // A Y size that is a multiple of the step keeps its last row.
      {"inch row on the edge",
       make_job({0, 0, 0, 1, 0.3, 1}, 0.05, 0.1, 0.1, 0, -0.05, 0, 0, 0),
       {-0.05},
       4,
       0,
       0.3,
       -0.15,
       1.15},
      {"mm", make_job(kMmStock, 6, 5, 1, 5, 2.5, 0, 0, 0), {4, 3, 2.5}, 11, 20, 70, 3.9, 116.1},
      {"mm zigzag",
       make_job(kMmStock, 6, 5, 1, 5, 2.5, 0, 0, 1),
       {4, 3, 2.5},
       11,
       20,
       70,
       3.9,
       116.1},
      {"mm finish",
       make_job(kMmStock, 6, 5, 1, 5, 2.5, 1, 0.3, 0),
       {4, 3, 2.8, 2.5},
       11,
       20,
       70,
       3.9,
       116.1},
      {"mm finish zigzag",
       make_job(kMmStock, 6, 5, 1, 5, 2.5, 1, 0.3, 1),
       {4, 3, 2.8, 2.5},
       11,
       20,
       70,
       3.9,
       116.1},
  };
}

TEST(Face, RowsAndLevels) {
  for (const auto& c : layout_cases()) {
    SCOPED_TRACE(c.name);
    DML_LIST* lists = generate(c.job);
    const std::vector<Level> levels = cuts_of(only_list(lists));
    ASSERT_EQ(levels.size(), c.levels.size());
    for (size_t l = 0; l < levels.size(); ++l) {
      SCOPED_TRACE("level " + std::to_string(l));
      EXPECT_NEAR(levels[l].z, c.levels[l], kTol);
      const auto& rows = levels[l].rows;
      ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
      EXPECT_NEAR(rows.front().y, c.first_y, kTol);
      EXPECT_NEAR(rows.back().y, c.last_y, kTol);
      // Zigzag alternates on roughing levels; the finish level is always one-way.
      const bool finish = c.job.tp.z_finish && l + 1 == levels.size();
      const bool zig = c.job.tp.zigzag && !finish;
      for (size_t i = 0; i < rows.size(); ++i) {
        const bool back = zig && i % 2 == 1;
        EXPECT_NEAR(rows[i].from_x, back ? c.x1 : c.x0, kTol) << "row " << i;
        EXPECT_NEAR(rows[i].to_x, back ? c.x0 : c.x1, kTol) << "row " << i;
        const double step = std::fabs(c.job.tp.xy_stepsize);
        if (i > 0 && i + 1 < rows.size()) {
          EXPECT_NEAR(rows[i].y - rows[i - 1].y, step, kTol);
        }
        if (i > 0) {
          EXPECT_LE(rows[i].y - rows[i - 1].y, step + kTol);
        }
      }
    }
    tp_lists_free(lists);
  }
}

std::vector<int> codes_of(const DML_LIST* list, int from, int n) {
  std::vector<int> out;
  int i = 0;
  for (DML_NODE* nd = dml_first(list); nd; nd = dml_next(nd), ++i)
    if (i >= from && i < from + n) out.push_back(static_cast<TP_ENTITY*>(dml_record(nd))->etype);
  return out;
}

PT3 point_at(const DML_LIST* list, int i) {
  DML_NODE* n = dml_first(list);
  while (i-- > 0) n = dml_next(n);
  PT3 p{};
  tpe_position(static_cast<TP_ENTITY*>(dml_record(n)), &p);
  return p;
}

// One-way rows: each one approaches the stock top beside the stock (no higher than Z Start),
// plunges to the level, cuts and retracts.
TEST(Face, OneWayRowSequence) {
  FaceJob j = make_job({0, 0, 0.05, 3, 0.25, 1}, 0.25, 0.25, 0.1, 0, -0.05, 0, 0, 0);
  DML_LIST* lists = generate(j);
  const DML_LIST* list = only_list(lists);
  ASSERT_EQ(dml_count(list), 7 + 2 * 6);
  const PT3 start = point_at(list, 1);
  EXPECT_NEAR(start.x, -0.35, kTol);
  EXPECT_NEAR(start.y, 0, kTol);
  EXPECT_NEAR(start.z, 0.5, kTol);
  const std::vector<int> row = {TPE_RAPID,  TPE_RPLUNGE, TPE_PLUNGE,
                                TPE_PLUNGE, TPE_LINEAR,  TPE_RETRACT};
  EXPECT_EQ(codes_of(list, 7, 6), row);
  EXPECT_EQ(codes_of(list, 13, 6), row);
  EXPECT_NEAR(point_at(list, 8).z, 0.07, kTol);    // Z Start + 0.07
  EXPECT_NEAR(point_at(list, 9).z, 0, kTol);       // Z Start, below the stock top
  EXPECT_NEAR(point_at(list, 10).z, -0.05, kTol);  // the level
  EXPECT_NEAR(point_at(list, 12).z, 0.5, kTol);    // Z Rapid
  EXPECT_NEAR(point_at(list, 13).y, 0.25, kTol);
  tp_lists_free(lists);
}

// Zigzag: one plunge per level, a zero-length first feed, feed moves between rows.
TEST(Face, ZigzagLevelSequence) {
  FaceJob j = make_job({0, 0, 0, 3, 0.25, 1}, 0.25, 0.25, 0.1, 0, -0.05, 0, 0, 1);
  DML_LIST* lists = generate(j);
  const DML_LIST* list = only_list(lists);
  const std::vector<int> level = {TPE_RAPID,  TPE_RPLUNGE, TPE_PLUNGE, TPE_PLUNGE, TPE_LINEAR,
                                  TPE_LINEAR, TPE_LINEAR,  TPE_LINEAR, TPE_RETRACT};
  ASSERT_EQ(dml_count(list), 7 + 9);
  EXPECT_EQ(codes_of(list, 7, 9), level);
  const PT3 first = point_at(list, 11);
  EXPECT_NEAR(first.x, -0.35, kTol);  // already there: zero length
  EXPECT_NEAR(first.y, 0, kTol);
  const PT3 link = point_at(list, 13);
  EXPECT_NEAR(link.x, 3.35, kTol);  // straight up to the next row at the level
  EXPECT_NEAR(link.y, 0.25, kTol);
  EXPECT_NEAR(link.z, -0.05, kTol);
  tp_lists_free(lists);
}

// Steps of 0 would never end the row or level loop, a step too small for the depth would
// run for ever: refused, nothing appended; so are a stock with no size, nothing to face,
// rapids below Z Start and a Z Start above the stock's top (its origin's Z).
TEST(Face, RefusesUnusableParameters) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct RefuseCase {
    const char* name;
    double xy, dz, facing;
    int want;
    double r = 0.25, finish = 0;
    int z_finish = 0;
    StockDim stock{0, 0, 0, 3, 0.001, 1};
    double rapid = 0.5;
  };
  const RefuseCase cases[] = {
      {"xy 0", 0, 0.1, -0.1, FACE_XY_STEP_TOO_SMALL},
      {"xy tiny negative", -0.00005, 0.1, -0.1, FACE_XY_STEP_TOO_SMALL},
      {"xy nan", nan, 0.1, -0.1, FACE_XY_STEP_TOO_SMALL},
      {"z 0", 0.25, 0, -0.1, FACE_Z_STEP_TOO_SMALL},
      {"z tiny", 0.25, 0.00009, -0.1, FACE_Z_STEP_TOO_SMALL},
      {"facing -inf", 0.25, 0.1, -inf, FACE_BAD_NUMBERS},
      {"facing far below", 0.25, 0.0001, -1e300, FACE_TOO_MANY_LEVELS},
      {"more levels than the limit", 0.25, 0.0001, -10, FACE_TOO_MANY_LEVELS},
      {"as many levels as the limit", 0.25, 0.0001, -1, FACE_OK},
      {"smallest steps", 0.0001, 0.0001, -0.0005, FACE_OK},
      {"tool radius 0", 0.25, 0.1, -0.1, FACE_BAD_TOOL, 0},
      {"tool radius negative", 0.25, 0.1, -0.1, FACE_BAD_TOOL, -3},
      {"Z Final above Z Start", 0.25, 0.1, 0.2, FACE_FINAL_ABOVE_START},
      {"Z Start below the facing depth", 0.25, 0.1, 0.0001, FACE_FINAL_ABOVE_START},
      {"finish amount above Z Start", 0.25, 0.1, -0.1, FACE_FINAL_ABOVE_START, 0.25, 0.15, 1},
      {"an unchecked finish amount is not used", 0.25, 0.1, -0.1, FACE_OK, 0.25, 0.15, 0},
      {"Z Final at Z Start: rows at Z0", 0.25, 0.1, 0, FACE_NO_DEPTH},
      {"stock 0 long", 0.25, 0.1, -0.1, FACE_BAD_STOCK, 0.25, 0, 0, {0, 0, 0, 0, 2, 1}},
      {"stock 0 wide: a line", 0.25, 0.1, -0.1, FACE_BAD_STOCK, 0.25, 0, 0, {0, 0, 0, 3, 0, 1}},
      {"stock of negative size", 0.25, 0.1, -0.1, FACE_BAD_STOCK, 0.25, 0, 0, {0, 0, 0, 3, -2, 1}},
      {"stock 0 thick", 0.25, 0.1, -0.1, FACE_BAD_STOCK, 0.25, 0, 0, {0, 0, 0, 3, 2, 0}},
      {"Z Rapid below Z Start", 0.25, 0.1, -0.1, FACE_RAPID_BELOW_START, 0.25, 0, 0, {0, 0, 0, 3, 2, 1}, -2},
      {"Z Rapid at Z Start", 0.25, 0.1, -0.1, FACE_OK, 0.25, 0, 0, {0, 0, 0, 3, 2, 1}, 0},
      // The origin taken for the bottom corner: every level fed down to Z-20 beside the stock.
      {"Z Start above the stock's top", 0.25, 0.1, -0.1, FACE_START_ABOVE_STOCK, 0.25, 0, 0,
       {-5, -5, -20, 170, 70, 20}},
      {"Z Start below the stock's top", 0.25, 0.1, -0.1, FACE_OK, 0.25, 0, 0, {0, 0, 1, 3, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaceJob j = make_job(c.stock, c.r, c.xy, c.dz, 0, c.facing, c.z_finish, c.finish, 0);
    j.tp.rapid_depth = c.rapid;
    EXPECT_EQ(face_check(&j.stock, &j.tp), c.want);
    DML_LIST* lists = tp_lists_new();
    EXPECT_EQ(gen_face_toolpath(&j.stock, &j.tp, lists), c.want == FACE_OK ? 1 : 0);
    EXPECT_EQ(dml_count(lists), c.want == FACE_OK ? 1 : 0);
    if (c.want != FACE_OK) {
      EXPECT_NE(face_check_text(c.want), nullptr);
    }
    tp_lists_free(lists);
  }
  EXPECT_STREQ(face_check_text(FACE_XY_STEP_TOO_SMALL), "The XY step size too small.");
  EXPECT_STREQ(face_check_text(FACE_Z_STEP_TOO_SMALL), "The Z step size is too small.");
  EXPECT_STREQ(face_check_text(FACE_BAD_TOOL), "The tool's diameter must be greater than 0.");
  EXPECT_STREQ(face_check_text(FACE_RAPID_BELOW_START), "Z Rapid lies below Z Start.");
  EXPECT_STREQ(face_check_text(FACE_TOO_MANY_LEVELS),
               "The Z step size is too small: the job would take more than 10000 levels.");
  EXPECT_EQ(face_check_text(FACE_OK), nullptr);
}

}  // namespace
