// One SPSA iteration's match: the tournament it plays, where it plays it, and its SPSA+ row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "preflight_text.hpp"
#include "run_control/control.hpp"
#include "spsa/spsa_algorithm.hpp"
#include "spsa/spsa_spec.hpp"
#include "standings/standings.hpp"

namespace vantorelle {

// The document a run is fingerprinted by: [spec values, template as JSON, engine name] in compact
// JSON.
Result<std::string> spsa_fingerprint_source(const SpsaSpec& spec, const TournamentConfig& tmpl,
                                            std::string_view engine);

// "spsa-v1-" and the FNV-1a hash of the document.
std::string spsa_fingerprint(std::string_view source);

// `output`/iteration-NNNN, at least four digits.
std::filesystem::path spsa_run_dir(const std::filesystem::path& output, uint32_t n);

// The template as a two-engine match of SPSA+ (the `plus` values) against SPSA- (the `minus`
// values), both cloned from `entry`, playing into `run_dir` with iteration n's seed.
TournamentConfig spsa_iteration_config(const TournamentConfig& tmpl, const EngineConfig& entry,
                                       const SpsaSpec& spec, uint32_t n,
                                       std::span<const double> plus, std::span<const double> minus,
                                       const std::filesystem::path& run_dir);

// How the iteration's match ended: its final standings, or the operator paused it.
struct SpsaMatch {
  std::vector<StandingRow> standings;
  bool paused = false;
};

// Plays the iteration's match under `control`. A run directory left by an earlier invocation
// whose match finished with this very configuration gives its recorded standings without playing
// again, and one whose match the operator paused goes on from its log; any other leftover there is
// moved aside whole first, so one directory never mixes two matches.
AppResult<SpsaMatch> play_spsa_match(const TournamentConfig& config,
                                     const PreflightWarningWording& word = {},
                                     RunControl control = new_run_control());

}  // namespace vantorelle
