// Time controls: how much thinking time one engine gets in a game.
//
// A time control is one of three forms: sessions (one or more periods played in order, with an
// optional simple or Bronstein delay and the hourglass rule), unlimited (no clock at all), or a
// fixed time per move. Texts: parse_time_control reads the `tc` text of an engine entry;
// format_time_control writes the PGN TimeControl value, which for the session form is also a
// `tc` text that reads back to the same periods.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.hpp"

namespace vantorelle {

struct TimeControlPeriod {
  std::optional<uint32_t> moves;  // moves to make in the period; never 0, absent: sudden death
  uint64_t base_ms = 0;           // added when the period begins
  uint64_t increment_ms = 0;      // added after every move made in the period
  friend bool operator==(const TimeControlPeriod&, const TimeControlPeriod&) = default;
};

enum class DelayKind { None, Simple, Bronstein };

// What a session clock holds when a game starts: the first period's base, or the base and one
// increment of that period, as fastchess starts its clocks.
enum class ClockStart { Base, BasePlusIncrement };

// The session form. Only the last period may lack a move count; a last period with one begins
// again when its moves are made.
struct SessionControl {
  std::vector<TimeControlPeriod> periods;  // never empty
  DelayKind delay_kind = DelayKind::None;
  uint64_t delay_ms = 0;
  bool hourglass = false;  // time a side uses goes to its opponent
  friend bool operator==(const SessionControl&, const SessionControl&) = default;
};

struct UnlimitedTime {
  friend bool operator==(const UnlimitedTime&, const UnlimitedTime&) = default;
};

struct FixedMoveTime {
  uint64_t ms = 0;
  friend bool operator==(const FixedMoveTime&, const FixedMoveTime&) = default;
};

struct TimeControl {
  std::variant<SessionControl, UnlimitedTime, FixedMoveTime> form;

  static TimeControl sessions(std::vector<TimeControlPeriod> periods);
  static TimeControl unlimited();
  static TimeControl per_move(uint64_t ms);

  SessionControl* session() { return std::get_if<SessionControl>(&form); }
  const SessionControl* session() const { return std::get_if<SessionControl>(&form); }
  bool is_unlimited() const { return std::holds_alternative<UnlimitedTime>(form); }
  // The milliseconds per move of the fixed form; nothing for the other forms.
  std::optional<uint64_t> move_time_ms() const;

  friend bool operator==(const TimeControl&, const TimeControl&) = default;
};

// Reads a `tc` text: "inf" or "infinite" (any case) for unlimited, else sessions separated by
// ":", each "[moves/]base[+increment]" with times in seconds, rounded to whole milliseconds
// except that a base under 1 ms is 0 and an increment above 0 at least 1 ms. Gives the session
// form without delay and hourglass. Failures are Config errors:
//   "empty tc '{}'", "only the final session of tc '{}' may omit a move count" (the trimmed text);
//   "bad move count in tc '{}'", "bad base time in tc '{}'", "bad increment in tc '{}'",
//   "negative time in tc '{}'", "time in tc '{}' must be a finite number" (the period's text).
Result<TimeControl> parse_time_control(std::string_view text);

// Every time multiplied by `factor` and rounded to whole milliseconds; a time that was not 0
// stays at least 1 ms. Move counts, the delay and the hourglass flag are kept as they are.
TimeControl scale_time_control(const TimeControl& tc, double factor);

// The PGN TimeControl value: "-" for unlimited, "5/move" or "0.5/move" for a fixed time per move,
// and the period texts joined with ":" for sessions (delay and hourglass are not written).
std::string format_time_control(const TimeControl& tc);

// One period: "40/5400+30", "60", "0.5+0.05"; the increment only when it is not 0.
std::string format_tc_session(const TimeControlPeriod& period);

}  // namespace vantorelle
