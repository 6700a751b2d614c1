// The tournament specification: the root table of a specification document and every table under
// it. Fields follow the declaration order of the keys, which is also the order of the key list in
// reading messages and the order in which the tournament specification is written back. Every
// member of these records has an initializer, so designated initializers may leave any of them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/adjudication.hpp"
#include "config/engine_config.hpp"
#include "config/enums.hpp"
#include "config/human_player.hpp"
#include "config/openings_config.hpp"
#include "config/output_config.hpp"
#include "config/resource_policy.hpp"
#include "config/sprt_config.hpp"
#include "config/table_reader.hpp"
#include "config/tb_config.hpp"
#include "config/tie_break_policy.hpp"
#include "util/toml.hpp"

namespace vantorelle {

// The settings of the tournament each game is given, as the game loop reads them. Each is filled
// from the key whose declaration names it (`given_to_games`); its initializer is what the key left
// out stands for.
struct GameRules {
  std::optional<uint32_t> maxmoves{};
  MaxMovesCount maxmoves_count = MaxMovesCount::FullmoveNumber;
  std::optional<DrawAdjudication> draw{};
  DrawRule draw_rule = DrawRule::PerSide;
  std::optional<ResignAdjudication> resign{};
  std::optional<ResignRule> resign_rule{};  // absent: centipawn scores only, per side
  std::optional<TrustRule> trust_rule{};    // absent: nothing acts on an engine's `trust`
  std::optional<ClaimRule> claim_rule{};    // absent: result claims are not read
  ClockStart clock_start = ClockStart::Base;
  bool tb_probe_start = true;  // false: the tables judge only positions reached by a move
  TbProbeClock tb_probe_clock = TbProbeClock::Any;

  friend bool operator==(const GameRules&, const GameRules&) = default;
};

struct TournamentConfig {
  std::optional<uint32_t> schema_version{};
  TournamentMode mode = TournamentMode::Engine;
  std::optional<std::string> event{};
  std::optional<std::string> site{};
  FormatKind format = FormatKind::Match;
  SwissPairingSystem pairing_system = SwissPairingSystem::ScoreSwissLegacy;
  DutchPairingBackend dutch_backend = DutchPairingBackend::BbpPairings;
  std::optional<std::filesystem::path> pairing_engine{};
  InitialColor initial_color = InitialColor::White;
  uint32_t rounds = 1;
  uint32_t games = 2;
  bool repeat = true;
  bool noswap = false;
  bool reverse = false;
  std::optional<ColorRule> color_rule{};      // absent: each encounter's own colours
  std::optional<uint32_t> round_games{};      // absent: rounds as the format numbers them
  std::optional<PairingRule> pairing_rule{};  // absent: the formats' own pairings
  std::optional<EncounterOrder> encounter_order{};
  uint32_t seeds = 1;
  double swiss_bye = 1.0;
  std::optional<TieBreakPolicy> tie_breaks{};  // absent: the format's default criteria
  size_t concurrency = 1;
  ResourcePolicy resources{};
  std::optional<uint64_t> seed{};  // absent: chosen from the clock when a run starts
  bool armageddon = false;
  VariantKind variant = VariantKind::Standard;
  std::optional<uint32_t> startpos{};
  std::optional<AdvancePolicy> variant_policy{};
  std::optional<uint64_t> opening_cycle{};  // absent: the whole opening suite
  uint64_t wait = 0;
  bool recover = true;
  std::optional<uint32_t> maxmoves{};
  std::optional<MaxMovesCount> maxmoves_count{};
  std::optional<DrawRule> draw_rule{};
  std::optional<ResignRule> resign_rule{};  // absent: centipawn scores only, per side
  std::optional<TrustRule> trust_rule{};
  std::optional<ClaimRule> claim_rule{};
  std::optional<ScoreLine> score_line{};
  std::optional<ClockStart> clock_start{};
  std::optional<bool> tb_probe_start{};
  std::optional<TbProbeClock> tb_probe_clock{};
  std::optional<bool> pgn_crashes{};
  std::vector<EngineConfig> kibitzer{};
  std::optional<uint64_t> max_crashes{};
  std::vector<EngineConfig> engine{};  // document order: the engines are numbered by it
  std::vector<HumanPlayerConfig> player{};
  std::optional<EngineConfig> each{};
  std::optional<OpeningsConfig> openings{};
  std::optional<DrawAdjudication> draw{};
  std::optional<ResignAdjudication> resign{};
  std::optional<TbConfig> tb{};
  std::optional<SprtConfig> sprt{};
  std::optional<std::filesystem::path> pairings_file{};
  OutputConfig output{};

  friend bool operator==(const TournamentConfig&, const TournamentConfig&) = default;
};

template <>
const RecordDescriptor<TournamentConfig>& descriptor_of<TournamentConfig>();

// The game settings of `config`, from the keys declared as given to games.
GameRules game_rules(const TournamentConfig& config);

// What two optional keys read outside the key walks stand for in `config`: the value written, else
// the one their declarations give (compiled with the declarations, which their readers need not
// include).
bool effective_pgn_crashes(const TournamentConfig& config);

// When the games take their next opening: `policy` of `[openings]`, else the `variant-policy` by
// which a variant's games take its start positions; nothing when the games take no openings
// (standard chess without `[openings]`).
std::optional<AdvancePolicy> opening_policy(const TournamentConfig& config);

// The root table of a parsed document; the first reading failure otherwise.
ReadResult<TournamentConfig> read_tournament_config(const toml::Value& root);

}  // namespace vantorelle
