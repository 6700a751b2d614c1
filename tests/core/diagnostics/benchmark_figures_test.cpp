// Picking the node count and speed out of what a benchmark printed.
#include "diagnostics/benchmark_figures.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantorelle {
namespace {

// One captured benchmark output and the figures expected from it; `name` also names the test
// instance, so it must be a unique identifier of letters, digits and underscores.
struct FiguresCase {
  std::string name;
  std::string output;
  // std::nullopt means no figure may be found for that label set, as with UCI info lines or an
  // empty output.
  std::optional<uint64_t> nodes;
  std::optional<uint64_t> nps;
};

class BenchmarkFigures : public testing::TestWithParam<FiguresCase> {};

TEST_P(BenchmarkFigures, AreFoundByTheirLabels) {
  const auto& c = GetParam();
  // The same text is searched once per label set, so the count and the speed are found
  // independently: "10 nodes\n20 nodes\n" must give 20 nodes, the later pair winning, and no
  // speed.
  EXPECT_EQ(find_benchmark_number(c.output, kNodesLabels), c.nodes);
  EXPECT_EQ(find_benchmark_number(c.output, kNpsLabels), c.nps);
}

// The name generator returns each case's `name`, so a failing case is reported under it.
INSTANTIATE_TEST_SUITE_P(
    Outputs, BenchmarkFigures,
    testing::Values(
        FiguresCase{"NumberBeforeLabel", "bench done\nTotal 12345 nodes 678 nps\n", 12345, 678},
        FiguresCase{"StockfishTotals",
                    "===========================\nTotal time (ms) : 2345\n"
                    "Nodes searched  : 4567890\nNodes/second    : 1947927\n",
                    4567890, 1947927},
        FiguresCase{"LabelColonNumber", "nodes: 1,234,567\nnps:2_000_000\n", 1234567, 2000000},
        FiguresCase{"LabelInAnyCaseAndParentheses", "searched 42 (NODES) at 7 NPS.", 42, 7},
        // Per-search figures of UCI info lines are not the benchmark's.
        FiguresCase{"InfoLinesSkipped",
                    "info depth 5 nodes 220 nps 110000 time 2 pv e2e4\nbestmove e2e4\n",
                    std::nullopt, std::nullopt},
        FiguresCase{"InfoLinesBeforeTheTotals",
                    "info depth 9 nodes 999 nps 5000\nNodes searched : 43423\n"
                    "info depth 9 nodes 5 nps 7\n",
                    43423, std::nullopt},
        FiguresCase{"NeverAcrossALine", "12345\nnodes\nnps\n678\n", std::nullopt, std::nullopt},
        FiguresCase{"LastPairWins", "10 nodes\n20 nodes\n", 20, std::nullopt},
        FiguresCase{"UnreadableLaterPairSkipped", "10 nodes\n1.5 nodes\n", 10, std::nullopt},
        FiguresCase{"BeyondSixtyFourBits", "5 nodes 99999999999999999999 nodes", 5, std::nullopt},
        FiguresCase{"TimeIsNotANodeCount", "Total time (ms) : 2345\n", std::nullopt, std::nullopt},
        FiguresCase{"Nothing", "", std::nullopt, std::nullopt}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace vantorelle
