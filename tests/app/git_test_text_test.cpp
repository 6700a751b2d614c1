// The text summary of a git-test: the games each revision lost by its own fault are said under the
// line of the completed test, as a run's closing lines say them.
#include <gtest/gtest.h>

#include <string>

#include "commands/git_test.hpp"
#include "live/fault_rows.hpp"

namespace vantorelle {
namespace {

using fault_rows_test::faults;

// Builds one finished git-test report and checks the text summary that render_git_test_text prints
// for it. played_report gives every case the same refs, commits, provenance path and ten-game
// completed run, and each case swaps in only its standings. So the expected text is always the
// shared head followed by that case's fault lines.
GitTestReport played_report() {
  GitTestReport report;
  report.baseline.requested_ref = "v1";
  report.baseline.commit = "1111111111111111111111111111111111111111";
  report.candidate.requested_ref = "main";
  report.candidate.commit = "2222222222222222222222222222222222222222";
  report.provenance_path = "out/git-provenance.json";
  report.run = RunSummary{.games = 10, .stop_cause = "completed", .standings = {}};
  return report;
}

TEST(GitTestText, TheSummaryCountsEachEnginesGamesLostByItsFaults) {
  // The commits appear cut to their first twelve characters.
  const std::string head =
      "baseline: v1 (111111111111)\n"
      "candidate: main (222222222222)\n"
      "provenance: out/git-provenance.json\n"
      "test complete: 10 games \u00b7 completed\n";
  // The three numbers given to faults map, as the expected lines show, to losses on time, by crash
  // or stall, and by illegal move; a kind with no losses gets no line.
  const struct {
    const char* what;
    std::vector<StandingRow> standings;
    std::string lines;
  } cases[] = {
      {"no faults", {faults("Candidate", 0, 0, 0), faults("Baseline", 0, 0, 0)}, ""},
      {"time losses on both sides",
       {faults("Candidate", 3, 0, 0), faults("Baseline", 4, 0, 0)},
       "Games lost on time: Baseline 4, Candidate 3\n"},
      {"every kind of fault",
       {faults("Candidate", 0, 2, 1), faults("Baseline", 1, 0, 0)},
       "Games lost on time: Baseline 1\n"
       "Games lost by a crash or stall: Candidate 2\n"
       "Games lost by an illegal move or protocol violation: Candidate 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GitTestReport report = played_report();
    // Only the standings change, so any difference from the head comes from the fault lines alone.
    report.run->standings = c.standings;
    EXPECT_EQ(render_git_test_text(report), head + c.lines);
  }
}

}  // namespace
}  // namespace vantorelle
