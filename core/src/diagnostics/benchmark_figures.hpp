// The throughput figures of an engine's command-line benchmark, picked out of what it printed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantorelle {

// The labels of one figure: each names it before a colon ("Nodes searched : 4567890",
// "nps: 1234"); a label of one word also names it right after its number ("4567890 nodes").
using BenchmarkLabels = std::span<const std::string_view>;
inline constexpr std::string_view kNodesLabels[] = {"nodes", "nodes searched"};
inline constexpr std::string_view kNpsLabels[] = {"nps", "nodes/second", "nodes per second"};

// The last number `text` gives for a figure, looking at one line at a time and skipping UCI
// "info" lines, whose numbers belong to single searches. Labels compare without regard to ASCII
// case and may carry punctuation around them ("(nodes)"); the number may have punctuation around
// it and "," or "_" inside ("1,234,567"), but nothing else: "1.5" does not count.
std::optional<uint64_t> find_benchmark_number(std::string_view text, BenchmarkLabels labels);

}  // namespace vantorelle
