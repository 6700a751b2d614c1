/*
 * Tests the search deadline, whole-millisecond elapsed time and failure texts: each case calls one
 * free function with chosen times or values and compares the result with a fixed expectation, all
 * measured from a single `Clock::now()` start.
 */
#include "engine/search.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SearchDeadline, SilenceCountsFromTheLastLineButNotBeforeTheBudgetIsUsed) {
  struct Case {
    std::optional<std::uint64_t> budget_ms;
    std::uint64_t grace_ms;
    std::chrono::milliseconds last_line;  // after the start
    std::chrono::milliseconds expected;
    bool capped;
  };
  // The expected values fit a deadline of the later of budget and last line, plus one grace, e.g.
  // 1,000 budget and a line at 14,000 give 14,000 + 10,000 = 24,000; they also fit a cap at budget
  // plus thirty graces, 5,000 + 300,000 = 305,000 and 30 × 100 = 3,000, which the last two cases
  // straddle.
  std::vector<Case> cases = {
      // A silent engine without a budget is stopped one grace after the start.
      {std::nullopt, 10'000, 0ms, 10'000ms, false},
      // The budget postpones the moment at which silence counts.
      {1'000, 10'000, 0ms, 11'000ms, false},
      {1'000, 10'000, 14'000ms, 24'000ms, false},
      {5'000, 10'000, 0ms, 15'000ms, false},
      {5'000, 10'000, 30'000ms, 40'000ms, false},
      // An engine that never stops writing is stopped at the cap.
      {5'000, 10'000, 300'000ms, 305'000ms, true},
      {std::nullopt, 100, 2'950ms, 3'000ms, true},
      {std::nullopt, 100, 2'899ms, 2'999ms, false},
  };
  auto start = Clock::now();
  for (const auto& c : cases) {
    auto deadline = search_deadline({c.budget_ms, c.grace_ms}, start, start + c.last_line);
    EXPECT_EQ(deadline.at - start, c.expected)
        << c.budget_ms.value_or(0) << "/" << c.grace_ms << "/" << c.last_line.count();
    EXPECT_EQ(deadline.capped, c.capped) << c.last_line.count();
  }
}

// Each maximal budget or grace must still give a deadline past a year rather than wrap around to
// an earlier time.
TEST(SearchDeadline, HugeBudgetsDoNotOverflow) {
  auto start = Clock::now();
  auto max = std::numeric_limits<std::uint64_t>::max();
  for (auto budget :
       {SearchBudget{max, 10}, SearchBudget{std::nullopt, max}, SearchBudget{max, max}}) {
    auto deadline = search_deadline(budget, start, start);
    EXPECT_GT(deadline.at - start, std::chrono::hours(24 * 365));
  }
}

TEST(ElapsedMs, RoundsDownAndNeverGoesNegative) {
  auto start = Clock::now();
  // 1,999,999 µs truncates to 1,999 ms, and an end before the start gives 0.
  EXPECT_EQ(elapsed_ms(start, start + 1999999us), 1999u);
  EXPECT_EQ(elapsed_ms(start, start), 0u);
  EXPECT_EQ(elapsed_ms(start, start - 5ms), 0u);
}

TEST(SearchFailure, KindTextsAndDiagnosticForm) {
  EXPECT_EQ(engine_failure_kind_text(EngineFailureKind::Crash), "crash");
  EXPECT_EQ(engine_failure_kind_text(EngineFailureKind::Stall), "stall");
  EXPECT_EQ(engine_failure_kind_text(EngineFailureKind::Protocol), "protocol");
  // Inner quotes of the message are escaped inside the kind's quoted form.
  EXPECT_EQ(failure_debug_form({EngineFailureKind::Crash, "engine 'x': write 'go': \"gone\""}),
            R"(Crash("engine 'x': write 'go': \"gone\""))");
  EXPECT_EQ(failure_debug_form({EngineFailureKind::Stall, "x: no bestmove within budget + grace"}),
            R"(Stall("x: no bestmove within budget + grace"))");
  EXPECT_EQ(failure_debug_form({EngineFailureKind::Protocol, "bestmove without a move"}),
            R"(Protocol("bestmove without a move"))");
  // A Resigned failure with an empty message prints as the bare kind name.
  EXPECT_EQ(failure_debug_form({EngineFailureKind::Resigned, ""}), "Resigned");
}

}  // namespace
}  // namespace vantorelle
