#include "preflight/preflight_settings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

#include "config/engine_resolution.hpp"
#include "config/enums.hpp"
#include "config/key_effects.hpp"
#include "config/kibitzer.hpp"
#include "config/sprt_keys.hpp"
#include "openings/suite.hpp"
#include "preflight/unused_keys.hpp"

namespace vantorelle {
namespace {

// More than this on one clock is a time control nobody plays; it usually comes from writing
// minutes or milliseconds where `tc` takes seconds.
constexpr uint64_t kDayMs = 24ull * 60 * 60 * 1000;

void warn_renamed_engines(PreflightReport& report, const TournamentConfig& config,
                          std::span<const EngineProfile> engines) {
  for (size_t i = 0; i < engines.size() && i < config.engine.size(); ++i) {
    const std::string asked = engine_base_name(overlay_each(config.engine[i], config.each));
    if (engines[i].name == asked) continue;
    push_preflight_warning(
        report, "engine.renamed", engine_entry_key(i).key("name"),
        fmt::format("an earlier engine is already named '{}'; this one is shown as '{}'", asked,
                    engines[i].name),
        "Give every engine a `name` of its own.");
  }
}

void warn_concurrency(PreflightReport& report, const TournamentConfig& config) {
  const uint64_t cpus = report.hardware.logical_cpus;
  if (config.concurrency <= cpus) return;
  push_preflight_warning(
      report, "concurrency.oversubscribed", "concurrency",
      fmt::format("{} games at the same time on {} logical CPUs: engines will share CPUs and "
                  "lose time to each other",
                  config.concurrency, cpus),
      fmt::format("Set `concurrency` to at most {}, unless the engines are meant to compete for "
                  "CPU time.",
                  cpus));
}

void warn_long_time_controls(PreflightReport& report, std::span<const EngineProfile> engines) {
  for (size_t i = 0; i < engines.size(); ++i) {
    const SessionControl* session = engines[i].tc.session();
    if (session == nullptr) continue;
    for (const TimeControlPeriod& period : session->periods) {
      if (period.base_ms <= kDayMs && period.increment_ms <= kDayMs) continue;
      push_preflight_warning(
          report, "engine.tc_excessive", engine_entry_key(i).key("tc"),
          fmt::format("engine '{}': its time control gives {:.1f} days on the clock",
                      engines[i].name,
                      static_cast<double>(std::max(period.base_ms, period.increment_ms)) /
                          static_cast<double>(kDayMs)),
          "Write `tc` times in seconds: \"60+1\" is one minute plus one second a move.");
      break;
    }
  }
}

void warn_rating_interval(PreflightReport& report, const OutputConfig& output) {
  if (output.rating_interval != 0u) return;
  push_preflight_warning(report, "output.rating_interval_zero", "output.rating-interval",
                         "with `rating-interval = 0` a two-engine run prints its score only at "
                         "the end, and a larger one prints the standings after every game",
                         "Write the number of games between two result blocks, or leave the key "
                         "out for 10.");
}

// Past 959 the number wraps; a `startpos` that takes no effect at all is said by its condition.
void warn_startpos_range(PreflightReport& report, const TournamentConfig& config) {
  constexpr uint32_t kChess960Positions = 960;
  if (!config.startpos || key_effects::startpos(KeyPlace{config})) return;
  const uint32_t number = *config.startpos;
  if (number < kChess960Positions) return;
  push_preflight_warning(
      report, "startpos.out_of_range", "startpos",
      fmt::format("Chess960 positions are numbered 0 to 959: `startpos = {}` plays position {}",
                  number, number % kChess960Positions),
      fmt::format("Write `startpos = {}`.", number % kChess960Positions));
}

void warn_tablebase_pieces(PreflightReport& report, const TournamentConfig& config) {
  if (!config.tb || !config.tb->pieces || *config.tb->pieces <= kLargestTbPieces) return;
  push_preflight_warning(
      report, "tb.pieces_beyond_tables", "tb.pieces",
      fmt::format("`tb.pieces = {}` probes no more than {} pieces: no Syzygy tables are larger",
                  *config.tb->pieces, kLargestTbPieces),
      fmt::format("Write `pieces = {}` or less.", kLargestTbPieces));
}

// A side counts a move as losing when its evaluation is at most -`score` (and, with `twosided`,
// its opponent's at least +`score`): a bound of 0 takes a level position for a lost one, so
// games that stay level end in a resignation after `movecount` moves.
void warn_level_resign_score(PreflightReport& report, const TournamentConfig& config) {
  if (!config.resign || config.resign->score != 0) return;
  push_preflight_warning(
      report, "resign.score_level", "resign.score",
      fmt::format("`resign.score = 0` counts a level position as lost: a side whose evaluation "
                  "is 0 for {} move(s) in a row loses the game",
                  config.resign->movecount),
      "Write the evaluation in centipawns from which a side counts as lost, such as "
      "`score = 1000`.");
}

// An engine answers a few milliseconds after its fixed move time has run out; without a margin
// that overrun is a loss on time. Said once per place the margin is written.
void warn_st_without_margin(PreflightReport& report, const TournamentConfig& config,
                            std::span<const EngineProfile> engines) {
  constexpr uint64_t kUsualMarginMs = 50;
  bool each_warned = false;
  for (size_t i = 0; i < engines.size() && i < config.engine.size(); ++i) {
    const std::optional<uint64_t> move_ms = engines[i].tc.move_time_ms();
    if (!move_ms || engines[i].timemargin_ms != 0) continue;
    const bool from_each = takes_from_each(config.engine[i], config.each, "st");
    if (from_each && std::exchange(each_warned, true)) continue;
    push_preflight_warning(
        report, "engine.st_without_timemargin",
        (from_each ? KeyPath{"each"} : engine_entry_key(i)).key("timemargin"),
        fmt::format("engine '{}': `st` gives {} ms a move and no `timemargin`: engines usually "
                    "answer 1 to 5 ms after their move time, and each such move loses on time",
                    engines[i].name, *move_ms),
        fmt::format("Set `timemargin` to the milliseconds of overrun to allow, such as "
                    "`timemargin = {}`.",
                    kUsualMarginMs));
  }
}

constexpr uint64_t kSecondMs = 1000;

// The per-move time of a CECP `st` that is not a whole number of seconds, which CECP cannot
// carry.
std::optional<uint64_t> cecp_part_seconds(const EngineProfile& profile) {
  const std::optional<uint64_t> move_ms = profile.tc.move_time_ms();
  if (profile.proto != Proto::Cecp || !move_ms || *move_ms % kSecondMs == 0) return std::nullopt;
  return move_ms;
}

std::string sent_as_whole_seconds(std::string_view role, std::string_view name, uint64_t move_ms) {
  return fmt::format(
      "{} '{}': CECP `st` takes whole seconds, so the {} ms per-move control is "
      "sent as {} s",
      role, name, move_ms, (move_ms + kSecondMs - 1) / kSecondMs);
}

// CECP's `st` counts whole seconds: a fixed move time between them is sent rounded up, and the
// engine, taking the longer time, overruns its own; a kibitzer thinks longer than it was given.
void warn_cecp_part_seconds(PreflightReport& report, const TournamentConfig& config,
                            std::span<const EngineProfile> engines) {
  for (size_t i = 0; i < engines.size() && i < config.engine.size(); ++i) {
    const std::optional<uint64_t> move_ms = cecp_part_seconds(engines[i]);
    if (!move_ms) continue;
    const bool from_each = takes_from_each(config.engine[i], config.each, "st");
    push_preflight_warning(
        report, "engine.cecp_st_whole_seconds",
        (from_each ? KeyPath{"each"} : engine_entry_key(i)).key("st"),
        sent_as_whole_seconds("engine", engines[i].name, *move_ms) + ": expect time forfeits",
        "Give this engine a `tc` instead, or an `st` of whole seconds.");
  }
  auto kibitzers = check_kibitzer_entries(config);
  if (!kibitzers) return;
  for (size_t i = 0; i < kibitzers->size(); ++i) {
    const std::optional<uint64_t> move_ms = cecp_part_seconds((*kibitzers)[i]);
    if (!move_ms) continue;
    push_preflight_warning(report, "kibitzer.cecp_st_whole_seconds",
                           KeyPath{"kibitzer"}.at(i).key("st"),
                           sent_as_whole_seconds("kibitzer", (*kibitzers)[i].name, *move_ms) +
                               ": it thinks that long on each position",
                           "Give the kibitzer an `st` of whole seconds.");
  }
}

// UCI engines report their scores from their own side: taken as White's, the scores of the
// engine's moves as Black are turned around before adjudication and the records read them.
void warn_uci_whitepov(PreflightReport& report, const TournamentConfig& config,
                       std::span<const EngineProfile> engines) {
  const auto warn = [&](KeyPath key, std::string_view role, std::string_view name) {
    push_preflight_warning(
        report, fmt::format("{}.whitepov_uci", role), std::move(key),
        fmt::format("{} '{}': `whitepov = true` takes its scores as White's, but UCI engines "
                    "report scores from their own side: the scores of its moves as Black are "
                    "turned around before `[draw]`, `[resign]` and the records read them",
                    role, name),
        "Leave `whitepov` out, unless this engine does report White's side.");
  };
  for (size_t i = 0; i < engines.size() && i < config.engine.size(); ++i) {
    if (engines[i].proto != Proto::Uci || !engines[i].whitepov) continue;
    const bool from_each = takes_from_each(config.engine[i], config.each, "whitepov");
    warn((from_each ? KeyPath{"each"} : engine_entry_key(i)).key("whitepov"), "engine",
         engines[i].name);
  }
  for (size_t i = 0; i < config.kibitzer.size(); ++i) {
    const EngineConfig& entry = config.kibitzer[i];
    if (entry.proto.value_or(EntryDefaults::kProto) != Proto::Uci || entry.whitepov != true) {
      continue;
    }
    warn(KeyPath{"kibitzer"}.at(i).key("whitepov"), "kibitzer", kibitzer_name(entry, i));
  }
}

// With no limit the whole of each PGN game is played from the book, and the engines begin only
// where it ends.
void warn_whole_game_openings(PreflightReport& report, const TournamentConfig& config) {
  if (!config.openings || !config.openings->file || config.openings->genfens) return;
  const OpeningsConfig& openings = *config.openings;
  if (openings.plies != 0 || opening_file_format(openings, *openings.file) != BookFormat::Pgn) {
    return;
  }
  push_preflight_warning(
      report, "openings.plies_whole_game", "openings.plies",
      "`plies = 0` sets no limit: every move of each PGN game is played as its opening, and the "
      "engines begin where the book's game ends",
      "Write how many plies of each game to play, such as `plies = 8`, or leave `plies` out.");
}

// The key that takes openings by round: `policy` of `[openings]`, else a variant's
// `variant-policy`.
std::string_view round_policy_key(const TournamentConfig& config) {
  return config.openings ? "policy" : "variant-policy";
}

// A `round-games` block that ends inside a pair of `repeat` games starts the pair's two games
// from different openings.
void warn_round_splitting_pairs(PreflightReport& report, const TournamentConfig& config) {
  const uint32_t block = *config.round_games;
  if (!config.repeat || (block != 0 && block % 2 == 0)) return;
  push_preflight_warning(
      report, "openings.round_splits_pairs", "round-games",
      fmt::format("`round-games = {}` ends rounds inside pairs of `repeat` games: with `{} = "
                  "\"round\"` the two games of such a pair start from different openings",
                  block, round_policy_key(config)),
      fmt::format("Write an even `round-games`, such as `round-games = {}`, so that every round "
                  "holds whole pairs.",
                  block < 2 ? 2 : block + 1));
}

// A match without `rounds`, or with `[sprt]`, holds all its games in one round, and so plays them
// all from one opening.
void warn_round_holding_the_match(PreflightReport& report, const TournamentConfig& config) {
  if (config.format != FormatKind::Match || (!config.sprt && config.rounds > 1)) return;
  const uint32_t pair_games = config.repeat ? 2 : 1;
  const uint64_t games = config.sprt ? effective<&SprtConfig::max_games>(*config.sprt)
                                     : std::max<uint32_t>(config.games, 1);
  if (games <= pair_games) return;
  const std::string_view key = round_policy_key(config);
  push_preflight_warning(
      report, "openings.round_holds_all_games",
      config.openings ? KeyPath{"openings"}.key("policy") : KeyPath{"variant-policy"},
      fmt::format("`{} = \"round\"` takes one opening for each round, and this match plays {}{} "
                  "games in one round: every game starts from the same opening",
                  key, config.sprt ? "up to " : "", games),
      fmt::format("Set `round-games` to the games that share an opening, such as `round-games = "
                  "{}` for each {}, or write `{} = \"default\"`.",
                  pair_games, config.repeat ? "pair" : "game", key));
}

// Openings taken by round where that rarely means what was written. A translated line folds its
// rounds into `round-games`, which no option of the line names, so it plays as its peer does
// without a word.
void warn_round_openings(PreflightReport& report, const TournamentConfig& config) {
  if (opening_policy(config) != AdvancePolicy::Round) return;
  if (config.round_games) {
    warn_round_splitting_pairs(report, config);
  } else {
    warn_round_holding_the_match(report, config);
  }
}

}  // namespace

void add_setting_warnings(PreflightReport& report, const TournamentConfig& config,
                          std::span<const EngineProfile> engines) {
  warn_renamed_engines(report, config, engines);
  warn_concurrency(report, config);
  warn_long_time_controls(report, engines);
  warn_rating_interval(report, config.output);
  warn_keys_without_effect(report, config, engines);
  warn_startpos_range(report, config);
  warn_tablebase_pieces(report, config);
  warn_level_resign_score(report, config);
  warn_st_without_margin(report, config, engines);
  warn_cecp_part_seconds(report, config, engines);
  warn_uci_whitepov(report, config, engines);
  warn_whole_game_openings(report, config);
  warn_round_openings(report, config);
}

}  // namespace vantorelle
