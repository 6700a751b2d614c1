// The records of one engine search and the deadline rule both protocol adapters follow.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/variant.hpp"
#include "clock/search_limits.hpp"
#include "color.hpp"
#include "records/game_result.hpp"

namespace vantorelle {

// The position to search: the start position and every move played from it.
struct SearchPosition {
  std::optional<std::string> start_fen{};  // absent: the standard initial position
  std::vector<std::string> moves{};        // UCI notation, oldest first, opening moves included
  VariantKind variant = VariantKind::Standard;
};

// The side to move after the position's moves: White in the initial position, else the side
// the start FEN's second field names.
Color side_to_move(const SearchPosition& position);

// How long the adapter waits for a search; never sent to the engine.
struct SearchBudget {
  std::optional<std::uint64_t> budget_ms;  // absent for an unlimited time control
  std::uint64_t grace_ms = 0;              // the longest silence allowed
  // The longest the search may take before the mover's flag falls; absent when no clock is at
  // stake. Once it has passed without a reply the game is lost on time: the search ends there,
  // however busily the engine writes, asks the engine to stop and fails with OutOfTime.
  std::optional<std::uint64_t> flag_ms{};
};

enum class EngineFailureKind { Crash, Stall, Protocol, Resigned, OutOfTime };

// "crash", "stall" or "protocol" (the engine_error kinds); empty for Resigned and OutOfTime,
// which are no engine errors.
std::string_view engine_failure_kind_text(EngineFailureKind kind);

// A result an engine claims on a line of its own, as CECP engines write it: "1-0 {White mates}",
// "1/2-1/2 {Draw by repetition}", "* {...}", or "resign".
struct ResultClaim {
  GameOutcome outcome = GameOutcome::Unterminated;  // "*" claims no result
  bool resign = false;
  std::string comment;  // between the braces, without them
  // Not a result: the engine's answer, during the game, whose first word starts with "Illegal"
  // ("Illegal move: sd 3", "Illegal command: sd 3"), which cutechess-cli judges as a claim that
  // what it was sent is illegal.
  std::string refused;
  friend bool operator==(const ResultClaim&, const ResultClaim&) = default;
};

struct SearchReply {
  std::string best_move;  // as the engine wrote it, not yet checked against the position
  std::optional<std::string> ponder_move;
  std::optional<EvalInfo> eval;
  std::optional<std::string> info_string;
  bool draw_offered = false;
  std::uint64_t elapsed_ms = 0;
  // Read only while claims are watched (Engine::watch_claims): a claim written during the search.
  // An untrusted engine's draw claim comes with the move that followed it, which it claims draws;
  // any other claim ended the search, so the reply has no move.
  std::optional<ResultClaim> claim{};
  // The CPU the engine and every process it started used up to the reply, in microseconds (see
  // EngineChannel::search_cpu_us); absent where it could not be read.
  std::optional<std::uint64_t> cpu_us{};
};

struct SearchFailure {
  EngineFailureKind kind = EngineFailureKind::Crash;
  std::string detail;  // empty for Resigned and OutOfTime
  // OutOfTime: how long the search that lost the game ran and the CPU its engine used in it.
  std::uint64_t elapsed_ms = 0;
  std::optional<std::uint64_t> cpu_us{};
};

// Diagnostic form: the kind's name and the quoted detail, Crash("…"), or the bare Resigned and
// OutOfTime.
std::string failure_debug_form(const SearchFailure& failure);

using SearchOutcome = std::expected<SearchReply, SearchFailure>;

// The Protocol failure of a search whose engine flooded its output.
SearchFailure flooded_search_failure(std::string_view engine_name);

// A search is stopped at the latest this many graces beyond its budget, however often the
// engine writes: an engine that keeps printing lines would otherwise never be asked to stop.
// A search with a time budget fails there whatever the engine answers; one without (a depth or
// node limit) takes the reply that follows the stop within one grace.
inline constexpr std::uint64_t kSearchCapGraces = 30;

struct SearchDeadline {
  std::chrono::steady_clock::time_point at;
  // The overall cap, not silence, set this deadline.
  bool capped = false;
  // The mover's flag falls at this deadline.
  bool flag = false;
};

// When the engine is asked to stop if no reply came: the later of the last line's arrival (the
// start before any line) plus the grace and the start plus budget plus grace, but never after
// the start plus budget plus kSearchCapGraces graces, nor after the first millisecond beyond the
// time to flag.
SearchDeadline search_deadline(const SearchBudget& budget,
                               std::chrono::steady_clock::time_point start,
                               std::chrono::steady_clock::time_point last_line);

// `from` plus `ms` milliseconds, any wait beyond a century taken as a century, so that a huge
// configured timeout cannot overflow the clock.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point from,
                                                     std::uint64_t ms);
// The same for a duration; a negative one is no wait.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point from,
                                                     std::chrono::milliseconds wait);

// `to` − `from` in whole milliseconds, rounded down; 0 when `to` is earlier.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point from,
                         std::chrono::steady_clock::time_point to);

}  // namespace vantorelle
