#include "cli/progress.h"

#include <gtest/gtest.h>

namespace cecalc {
namespace {

TEST(Progress, LineShowsShareRowsAndRate) {
  struct Case {
    std::uint64_t rows, bytes_done, bytes_total;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, 1000, 0, "[....................]   0%  0 rows"},
      {350000, 351, 1000, 0.25, "[#######.............]  35%  350000 rows  1400000 rows/s"},
      {7, 999, 1000, 1, "[###################.]  99%  7 rows  7 rows/s"},
      {9, 1000, 1000, 3, "[####################] 100%  9 rows  3 rows/s"},
      // a file that grew while it was read, and an empty one
      {9, 2000, 1000, 3, "[####################] 100%  9 rows  3 rows/s"},
      {0, 0, 0, 1, "[####################] 100%  0 rows  0 rows/s"},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(FormatProgressLine(tc.rows, tc.bytes_done, tc.bytes_total, tc.seconds), tc.line);
  }
}

}  // namespace
}  // namespace cecalc
