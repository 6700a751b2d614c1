// What a foreign command line has built so far while its options are applied in order: the
// tournament specification and what can only be settled once the whole line is read.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "config/tournament_config.hpp"

namespace vantorelle {

struct TranslationState {
  TournamentConfig config;
  bool format_given = false;
  bool repeat_given = false;
  // The items of every -engine; the -each items are applied after them when the line is done.
  std::vector<std::span<const std::string>> engines{};
  std::vector<std::string> each{};
  bool each_given = false;
};

}  // namespace vantorelle
