// Pairing a FIDE Dutch round with the outside program bbpPairings.
//
// Each round is one run: the tournament state goes into a TRF file in the system's temporary
// directory ("vantorelle-bbp-{pid}-{n}.trf", n counting the calls of this process from 0), the
// program is started as `{executable} --dutch {file} -p` without a shell, and its standard
// output, a count line followed by rows "WhiteTPN BlackTPN" (Black 0: the bye), is read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/tournament_config.hpp"
#include "error.hpp"
#include "scheduler/dutch_records.hpp"

namespace vantorelle {

// The pairing program run when `pairing-engine` is not set, searched along PATH: the name
// bbpPairings' own build gives it, or, when only that is found, the name without ".exe".
inline constexpr std::string_view kDefaultBbpExecutable = "bbpPairings.exe";
inline constexpr std::string_view kAlternateBbpExecutable = "bbpPairings";

// kDefaultBbpExecutable, unless only kAlternateBbpExecutable is found along PATH.
std::string default_bbp_executable();

// bbpPairings answers within a second even for large fields; a run this long has hung.
inline constexpr std::chrono::milliseconds kBbpTimeLimit = std::chrono::minutes(5);

// The round paired by `config.pairing_engine` (else default_bbp_executable()), with the
// rules label "FIDE Dutch 2026 via bbpPairings" and boards in the order of the program's rows.
// Reads `event`, `pairing-engine`, `initial-color`, `rounds` and the `player` list of `config`.
// Fails with the Io error of writing the TRF file, or a Config error when the program cannot be
// started, fails, runs past `time_limit` (it is killed then) or prints an unreadable pairing; a
// failure quotes the program's standard error with the TRF file's path (or name) given as "the
// TRF file of round N", so that the same failure reads the same in every process. The TRF file is
// gone when the call returns.
Result<DutchRoundOutput> pair_round_with_bbp(const TournamentConfig& config, uint32_t round,
                                             std::span<const DutchPlayer> players,
                                             std::chrono::milliseconds time_limit = kBbpTimeLimit);

// The exit code with which bbpPairings says that the round has no valid pairing.
inline constexpr int kBbpNoValidPairingExit = 1;

// What one run of bbpPairings answered: its pairing, or nothing when it found none (exit
// kBbpNoValidPairingExit), `refusal` then holding the error pair_round_with_bbp gives for it.
struct BbpAnswer {
  std::optional<DutchRoundOutput> pairing{};
  std::string refusal{};
};

// As pair_round_with_bbp, but a round bbpPairings finds no valid pairing for is an answer.
Result<BbpAnswer> ask_bbp(const TournamentConfig& config, uint32_t round,
                          std::span<const DutchPlayer> players,
                          std::chrono::milliseconds time_limit = kBbpTimeLimit);

// bbpPairings' standard output read against the players it was given.
Result<DutchRoundOutput> read_bbp_pairing(std::string_view output,
                                          std::span<const DutchPlayer> players);

}  // namespace vantorelle
