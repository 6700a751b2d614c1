// Tournament: a validated configuration made ready to run, with what an interrupted run left in
// its event log carried over (seed, finished games, byes, withdrawn engines, pairing warnings).
//
// Nothing is published or started while preparing; the caller attaches the event store (and any
// live consumers) to the bus before handing the tournament to run_tournament, so the run's first
// event already reaches the log.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"
#include "events/event_bus.hpp"
#include "host/hardware_profile.hpp"
#include "records/game_result.hpp"
#include "run_control/control.hpp"
#include "runner/job_clock.hpp"

namespace vantorelle {

// What a game lost on time by its loser's fault cost that loser, as its log shows: the CPU its
// searches of the game used and how long they ran, the search that ran out of time included, and
// how long the game had lasted then and for how long of it work on the machine waited for a CPU.
struct TimeLossThinking {
  std::uint64_t cpu_us = 0;
  std::uint64_t wall_ms = 0;
  std::optional<std::uint64_t> game_ms{};
  std::optional<std::uint64_t> game_cpu_wait_us{};
  friend bool operator==(const TimeLossThinking&, const TimeLossThinking&) = default;
};

// One finished game as the log's game_ended shows it.
struct LoggedGame {
  std::string white;
  std::string black;
  GameResult result;
  std::uint64_t pair = 0;
  std::uint32_t round = 0;
  std::uint32_t plies = 0;
  bool armageddon = false;  // false as well in logs of versions that did not say
  // The log's sequence number of that game_ended: games end, and their records are appended, in
  // this order.
  std::uint64_t seq = 0;
  // The plies of the opening its last game_started names; absent when the log holds no start of
  // that game.
  std::optional<std::uint32_t> opening_plies{};
  // Of a game lost on time by its loser's fault, what the loser's thinking cost; absent for other
  // games.
  std::optional<TimeLossThinking> time_loss{};
};

// A bye the log shows as awarded.
struct LoggedBye {
  std::uint32_t round = 0;
  std::string participant;
  double points = 0.0;
};

// An engine the log withdrew or disqualified.
struct LoggedWithdrawal {
  std::string engine;
  std::string reason;
};

// Where a tournament's records begin in its PGN and EPD files: a file named by a later run is
// appended to, so it may hold the games of earlier runs before them. The sizes of the files when
// the tournament started; 0 for a file that did not exist (or with no such file configured).
struct RecordStarts {
  std::uint64_t pgn = 0;
  std::uint64_t epd = 0;
  // The digests of what stood before those offsets (record_head_digest), which show whether the
  // offsets still hold; absent for an empty or missing file, and in logs that predate them.
  std::optional<std::uint64_t> pgn_head{};
  std::optional<std::uint64_t> epd_head{};
  friend bool operator==(const RecordStarts&, const RecordStarts&) = default;
};

// What a continued tournament takes over from the event log of its interrupted run; empty for a
// new run.
struct CarriedOver {
  std::optional<std::uint64_t> seed{};
  std::unordered_map<std::uint64_t, LoggedGame> finished{};  // by game number, none voided
  std::vector<LoggedBye> byes{};
  std::vector<LoggedWithdrawal> withdrawals{};
  // The texts of the log's "pairing-warning" operator actions: said before, they are not said
  // again.
  std::set<std::string> pairing_warnings{};
  std::uint64_t first_seq = 0;  // the number of records already in the log
  // Absent for a new run, whose files are measured when it starts.
  std::optional<RecordStarts> record_starts{};
  // The armageddon shares the log's tournament started with; absent for a new run, and for a log
  // that does not hold them (another format, or an earlier version).
  std::optional<ArmageddonClock> armageddon_clock{};
};

struct Tournament {
  TournamentConfig config;
  std::vector<EngineProfile> participants;  // configuration order
  std::shared_ptr<EventBus> bus;
  std::uint64_t seed = 0;
  std::unordered_map<std::uint64_t, LoggedGame> finished_games;          // by game number
  std::map<std::pair<std::uint32_t, std::string>, double> awarded_byes;  // (round, name)
  RunControl control;
  std::optional<RecordStarts> record_starts;  // absent: measured when the run starts
  // The host as the preflight just found it, so that the run does not probe it again; absent:
  // probed when the run starts.
  std::optional<HardwareProfile> hardware;
  std::set<std::string> logged_pairing_warnings{};  // as CarriedOver::pairing_warnings
  // The memory the machine has available, in MiB, which bounds the engines kept between games;
  // absent: read when the run starts.
  std::optional<std::uint64_t> available_memory_mb{};
  // What the armageddon games give each side: the carried shares, else this version's.
  ArmageddonClock armageddon_clock{};
};

// Validates the configuration and carries over what a resumed run's log holds. The seed is the
// carried one, else the configuration's, else the wall clock in nanoseconds since 1970; so are the
// armageddon shares, else this version's; the bus
// numbers its first event `first_seq`. The run is controlled through `control`, into which the
// carried withdrawals are entered: a caller that listens for the operator before the tournament
// is prepared hands over the control it listens for.
Result<Tournament> prepare_tournament(TournamentConfig config, CarriedOver carried,
                                      RunControl control = new_run_control());

// A tournament with nothing carried over.
Result<Tournament> prepare_new_tournament(TournamentConfig config);

}  // namespace vantorelle
