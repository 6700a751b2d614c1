#include "config/human_validation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "config/fide_dutch_check.hpp"
#include "config/tie_break_check.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

std::unexpected<CoreError> config_error(std::string message) {
  return std::unexpected(CoreError::config(std::move(message)));
}

bool is_federation_code(std::string_view code) {
  return code.size() == 3 && std::ranges::all_of(code, [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

Result<void> check_players(const std::vector<HumanPlayerConfig>& players) {
  std::set<std::string_view> ids;
  std::set<uint64_t> fide_ids;
  for (const HumanPlayerConfig& player : players) {
    if (trim_white_space(player.id).empty() || trim_white_space(player.name).empty()) {
      return config_error("every player needs a stable id and a name");
    }
    if (!ids.insert(player.id).second) {
      return config_error(fmt::format("duplicate player id '{}'", player.id));
    }
    if (player.fide_id && !fide_ids.insert(*player.fide_id).second) {
      return config_error(fmt::format("duplicate FIDE id {}", *player.fide_id));
    }
    if (player.federation && !is_federation_code(*player.federation)) {
      return config_error(
          fmt::format("player '{}': federation must be a three-letter code", player.name));
    }
  }
  return {};
}

Result<void> check_settings(const TournamentConfig& spec) {
  if (spec.mode != TournamentMode::Human) {
    return config_error("engine tournaments do not contain human players");
  }
  if (auto tie_breaks = validate_tie_breaks(spec); !tie_breaks) return tie_breaks;
  if (spec.format != FormatKind::Swiss) {
    return config_error("human mode currently supports format `swiss` only");
  }
  if (spec.pairing_system != SwissPairingSystem::FideDutch2026) {
    return config_error("human Swiss requires pairing-system `fide-dutch-2026`");
  }
  if (auto dutch = validate_fide_dutch_settings(spec); !dutch) return dutch;
  if (spec.player.size() < 2) return config_error("at least two human players are required");
  return {};
}

}  // namespace

Result<std::vector<HumanPlayerConfig>> validate_human_tournament(const TournamentConfig& spec) {
  if (auto settings = check_settings(spec); !settings) {
    return std::unexpected(std::move(settings).error());
  }
  if (auto players = check_players(spec.player); !players) {
    return std::unexpected(std::move(players).error());
  }
  std::vector<HumanPlayerConfig> seeded = spec.player;
  std::ranges::stable_sort(seeded, compare_human_players);
  return seeded;
}

}  // namespace vantorelle
