// What a foreign command line has built so far while its options are applied in order: the
// tournament specification and what can only be settled once the whole line is read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/tournament_config.hpp"

namespace vantorelle {

struct TranslationState {
  TournamentConfig config;
  bool format_given = false;
  bool repeat_given = false;
  bool seeds_given = false;
  bool rounds_given = false;
  // The items of every -engine; the -each items are applied after them when the line is done.
  std::vector<std::span<const std::string>> engines{};
  std::vector<std::string> each{};
  bool each_given = false;
  // fastchess's engine start and new-game waits, both of which our start timeout governs.
  std::optional<uint64_t> engine_wait{};
  bool force_concurrency = false;
  // fastchess's negative -concurrency: how many hardware threads to leave free.
  std::optional<uint64_t> threads_left{};
  // Options (or items of one) that change only what the foreign program prints or saves, in the
  // order given.
  std::vector<std::string> ignored{};
  // fastchess's -report penta=false and -output format=cutechess: its SPRT then weighs single
  // games, not game pairs. Each is the item as written, or empty.
  std::string report_trinomial{};
  std::string output_trinomial{};
  // Whether -openings named its format; cutechess-cli reads PGN otherwise.
  bool openings_format_given = false;
  // Lines to print on standard error where the line means what its author may not expect.
  std::vector<std::string> notices{};
};

}  // namespace vantorelle
