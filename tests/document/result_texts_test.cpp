// Every result family has its success value at 0 (or its own named value) with no message,
// and a distinct, non-empty message for each failure and for a code it does not know.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "document/bstream.h"
#include "document/chain.h"
#include "document/dxf_import.h"
#include "document/libraries.h"
#include "document/session.h"
#include "dxf/dxf_curve.h"
#include "machining/nc_writer.h"
#include "machining/scan_pocket.h"
#include "platform/file_ops.h"

namespace {

// Runs one set of checks over a table of result families, each given by its text function, its
// success value and its failure codes. The success value must have no text, and each failure a
// text that no other failure in the family shares. A new failure code is covered only once it is
// added to its family's row.
struct Family {
  const char* name;
  const char* (*text)(int);
  int ok;                   // the success value
  std::vector<int> failures;
};

// Gives the platform function the plain int signature that Family::text needs.
const char* read_file_text(int r) { return platform::read_file_result_text(r); }

TEST(ResultTexts, SuccessHasNoMessageAndEachFailureItsOwn) {
  const Family families[] = {
      {"ReadFileResult", read_file_text, platform::READ_OK,
       {platform::READ_MISSING, platform::READ_FAILED}},
      {"LibResult", lib_result_text, LIB_OK, {LIB_UNREADABLE, LIB_UNITS}},
      {"NcResult", nc_result_text, NC_DONE,
       {NC_POST_UNREADABLE, NC_FILE_UNWRITABLE, NC_BAD_ENTITY, NC_UNITS_MISMATCH,
        NC_EMPTY_PLACEHOLDER}},
      {"scan status", scan_status_text, SCAN_OK, {SCAN_FAILED}},
      {"SessionWriteResult", session_result_text, SESSION_OK,
       {SESSION_NO_DOCUMENT, SESSION_CANNOT_CREATE, SESSION_VIEWS_FAILED, SESSION_WRITE_FAILED,
        SESSION_UNSTORABLE}},
      {"BsError", bs_error_text, BS_OK,
       {BS_ERR_IO, BS_ERR_END, BS_ERR_FORMAT, BS_ERR_UNSTORABLE, BS_ERR_MEMORY}},
      {"BsProbe", bs_probe_text, BS_PROBE_OK,
       {BS_PROBE_UNREADABLE, BS_PROBE_NOT_SESSION, BS_PROBE_NEWER, BS_PROBE_NO_MEMORY}},
      {"edge check", edge_check_text, EDGE_VALID, {EDGE_NONE, EDGE_NO_LIST, EDGE_BAD_COLOUR}},
      {"expansion", dxf_expand_text, DXF_EXPAND_OK,
       {DXF_EXPAND_NO_BLOCK, DXF_EXPAND_RECURSIVE, DXF_EXPAND_TOO_DEEP, DXF_EXPAND_TOO_MANY,
        DXF_EXPAND_FAILED, DXF_EXPAND_ZERO_SCALE}},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.text(f.ok), nullptr);
    // The set starts empty for each family, so two families may use the same wording.
    std::set<std::string> seen;
    for (int code : f.failures) {
      const char* t = f.text(code);
      // Asserted because building a std::string from a null pointer is undefined.
      ASSERT_NE(t, nullptr) << code;
      EXPECT_NE(std::string(t), "") << code;
      EXPECT_TRUE(seen.insert(t).second) << "two failures share \"" << t << "\"";
    }
    // No row lists 12345, so the function must fall back to a general text, which may not equal a
    // listed failure's.
    const char* unknown = f.text(12345);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(seen.count(unknown), 0u) << "an unknown code reads as a known failure";
  }
}

// The results that say "done" are all 0, the scan-line engines' included.
TEST(ResultTexts, SuccessValuesAreZero) {
  // Callers may compare these with 0, so the numeric value matters here and not just the name.
  const int oks[] = {platform::READ_OK, LIB_OK, NC_DONE, SCAN_OK, SESSION_OK, BS_OK,
                     EDGE_VALID, DXF_EXPAND_OK};
  for (int ok : oks) EXPECT_EQ(ok, 0);
}

// The loop relies on the reasons being consecutive: one added between the two ends is covered by
// itself, one added after IMPORT_SKIP_FAR is not.
TEST(ResultTexts, ImportSkipReasonsAreWorded) {
  std::set<std::string> seen;
  for (int r = IMPORT_SKIP_UNKNOWN; r <= IMPORT_SKIP_FAR; ++r)
    EXPECT_TRUE(seen.insert(import_skip_text(r)).second) << r;
  // A value outside the range must not borrow the text of a real reason.
  EXPECT_EQ(seen.count(import_skip_text(-1)), 0u);
}

}  // namespace
