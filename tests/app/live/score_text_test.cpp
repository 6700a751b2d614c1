// The per-engine lines of a run's closing block: who lost games by their own fault, the most
// first, whatever order the standings give the engines in.
#include "live/score_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_rows.hpp"

namespace vantorelle {
namespace {

using fault_rows_test::faults;

TEST(EngineFaultLines, NameTheMostFirstThenByName) {
  const struct {
    const char* what;
    std::vector<StandingRow> rows;
    std::string lines;
  } cases[] = {
      {"more losses further down the standings",
       {faults("B", 2, 0, 0), faults("A", 1, 0, 0), faults("C", 5, 0, 0)},
       "Games lost on time: C 5, B 2, A 1\n"},
      {"equal counts by name, byte order",
       {faults("beta", 1, 0, 0), faults("Zed", 1, 0, 0), faults("Alpha", 1, 0, 0),
        faults("None", 0, 0, 0)},
       "Games lost on time: Alpha 1, Zed 1, beta 1\n"},
      {"each line ordered on its own count",
       {faults("A", 1, 3, 0), faults("B", 2, 0, 1), faults("C", 0, 3, 4)},
       "Games lost on time: B 2, A 1\n"
       "Games lost by a crash or stall: A 3, C 3\n"
       "Games lost by an illegal move or protocol violation: C 4, B 1\n"},
      {"nobody at fault", {faults("A", 0, 0, 0), faults("B", 0, 0, 0)}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(engine_fault_lines(c.rows), c.lines);
  }
}

}  // namespace
}  // namespace vantorelle
