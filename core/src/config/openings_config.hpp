// The `openings` table: the opening file or engine-generated positions, their order, where to
// begin, when the next one is taken and what happens when they run out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/enums.hpp"
#include "config/table_reader.hpp"
#include "util/toml.hpp"

namespace vantorelle {

struct OpeningsConfig {
  std::optional<std::filesystem::path> file{};
  std::optional<BookFormat> format{};
  BookOrder order = BookOrder::Sequential;
  uint32_t plies = 1024;
  size_t start = 1;
  AdvancePolicy policy = AdvancePolicy::Default;
  ExhaustionPolicy exhaustion = ExhaustionPolicy::Wrap;
  std::optional<std::string> genfens{};
  std::optional<EpdCounters> epd_counters{};

  friend bool operator==(const OpeningsConfig&, const OpeningsConfig&) = default;
};

template <>
const RecordDescriptor<OpeningsConfig>& descriptor_of<OpeningsConfig>();

// How the `openings` table's `file` is read: its `format`, else by the file's extension (epd and
// fen EPD/FEN, bin Polyglot, anything else PGN).
BookFormat opening_file_format(const OpeningsConfig& config, const std::filesystem::path& file);

// Whether the openings are positions without moves (generated ones, or an EPD file's lines), which
// `plies` cannot shorten.
bool openings_are_positions(const OpeningsConfig& config);

// Besides a higher `maxmoves`, what keeps openings from reaching it, as a clause: shortening them
// with `plies`, or for positions (openings_are_positions) counting each game's length from its own
// with `maxmoves-count = "game-plies"`.
std::string_view openings_past_maxmoves_remedy(bool positions);

}  // namespace vantorelle
