// Events: the closed set of 18 things a run reports, and the log line of one published event.
//
// The kinds and their order are fixed: a kind's index is its identity in the table of kinds (its
// tag, its name and its durability), in the numeric form of its tag and in every table keyed by
// kind. A LoggedEvent is one
// published event with its number and time stamps; the bus creates it once and everyone (the
// store, every subscriber) shares the same immutable object.
//
// The line of an event is compact JSON: "seq", "t_ms", "wall_ms", "type" (the kind's tag), then
// the kind's fields in their fixed order. Reading accepts the members in any order, skips
// unknown ones and refuses a repeated one; failures use the program's fixed reader texts.
//
// A number that is not finite would be written as null, which the reader refuses where a kind
// expects a number, so an event holding one is refused at encoding instead of leaving a line in
// the log that can never be read back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "events/game_events.hpp"
#include "events/human_events.hpp"
#include "events/result_events.hpp"
#include "events/run_events.hpp"
#include "util/json.hpp"

namespace vantorelle {

inline constexpr size_t kEventKindCount = 18;

// The kinds in their fixed order: a kind's index is its alternative's index.
using Event = std::variant<TournamentStarted, RunEnvironmentCaptured, HumanPlayerRegistered,
                           HumanRoundGenerated, HumanRoundPublished, HumanAvailabilityChanged,
                           HumanResultRecorded, HumanByeRecorded, GameStarted, MovePlayed,
                           GameEnded, EngineError, PairCompleted, SprtUpdate, ByeAwarded,
                           OperatorAction, StandingsSnapshot, TournamentFinished>;
static_assert(std::variant_size_v<Event> == kEventKindCount);

struct LoggedEvent {
  uint64_t seq = 0;
  uint64_t t_ms = 0;    // since the creation of the run's bus, monotonic
  int64_t wall_ms = 0;  // since the Unix epoch, UTC
  Event event;
  friend bool operator==(const LoggedEvent&, const LoggedEvent&) = default;
};

using SharedEvent = std::shared_ptr<const LoggedEvent>;

// A durable event is on disk before anyone sees it; a buffered one is written in its turn and
// reaches the disk with the next sync.
enum class Durability : uint8_t { Buffered, Durable };

struct EventKindRow {
  std::string_view tag;   // the JSON "type" value
  std::string_view name;  // the name reader failures give it ("struct variant Event::GameStarted")
  Durability durability;
};

// One row per kind, in the kinds' order. Durable: the run's start and environment, the human
// tournament's records, game ends, byes, operator actions and the run's end.
inline constexpr std::array<EventKindRow, kEventKindCount> kEventKinds = {{
    {"tournament_started", "TournamentStarted", Durability::Durable},
    {"run_environment_captured", "RunEnvironmentCaptured", Durability::Durable},
    {"human_player_registered", "HumanPlayerRegistered", Durability::Durable},
    {"human_round_generated", "HumanRoundGenerated", Durability::Durable},
    {"human_round_published", "HumanRoundPublished", Durability::Durable},
    {"human_availability_changed", "HumanAvailabilityChanged", Durability::Durable},
    {"human_result_recorded", "HumanResultRecorded", Durability::Durable},
    {"human_bye_recorded", "HumanByeRecorded", Durability::Durable},
    {"game_started", "GameStarted", Durability::Buffered},
    {"move_played", "MovePlayed", Durability::Buffered},
    {"game_ended", "GameEnded", Durability::Durable},
    {"engine_error", "EngineError", Durability::Buffered},
    {"pair_completed", "PairCompleted", Durability::Buffered},
    {"sprt_update", "SprtUpdate", Durability::Buffered},
    {"bye_awarded", "ByeAwarded", Durability::Durable},
    {"operator_action", "OperatorAction", Durability::Durable},
    {"standings_snapshot", "StandingsSnapshot", Durability::Buffered},
    {"tournament_finished", "TournamentFinished", Durability::Durable},
}};

// The JSON "type" value of a kind index: "game_started" for 8.
constexpr std::string_view event_type_tag(size_t kind) {
  return kEventKinds[kind].tag;
}

// The durable kinds as bits, so that the test every publish makes is a shift and no load.
inline constexpr uint32_t kDurableKinds = [] {
  uint32_t mask = 0;
  for (size_t kind = 0; kind < kEventKindCount; ++kind) {
    if (kEventKinds[kind].durability == Durability::Durable) mask |= 1U << kind;
  }
  return mask;
}();

constexpr bool is_durable(size_t kind) {
  return kind < kEventKindCount && ((kDurableKinds >> kind) & 1U) != 0;
}

// The line text without its line end, or the failure "`{}` is not a finite number" naming the
// first key whose number is NaN or infinite (a rating excepted: it is written as null); nothing
// is appended then.
json::Expected<void> append_logged_event(std::string& out, const LoggedEvent& e);
json::Expected<std::string> serialize_logged_event(const LoggedEvent& e);

// The index of the kind whose tag is exactly `tag`, or the unknown-variant failure listing the
// 18 tags.
json::Expected<size_t> match_event_type_tag(std::string_view tag);

// The index of the kind a "type" value names: by its tag, or directly as an unsigned integer.
json::Expected<size_t> visit_event_variant_index(const json::Value& type);

// One line (surrounding blanks and a trailing "\r" allowed) read back into an event.
//
// Lines in the form the program writes take the plain scanner (scan_logged_event), which builds
// no value tree; any other line, malformed ones included, goes through the full reader
// (decode_logged_event_via_tree), which alone decides what to refuse and with which text. The
// two agree on every line the scanner takes.
json::Expected<LoggedEvent> decode_logged_event(std::string_view line);
std::optional<LoggedEvent> scan_logged_event(std::string_view line);
json::Expected<LoggedEvent> decode_logged_event_via_tree(std::string_view line);

}  // namespace vantorelle
