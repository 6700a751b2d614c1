/*
 * Turns `tc` texts into TimeControl values and back, and scales them. parse_time_control splits
 * the text on ':' and passes each piece to parse_period, which splits once on '/' and once on '+'
 * and turns seconds into milliseconds. format_time_control goes the other way through
 * format_tc_session and format_seconds, writing milliseconds as the shortest exact decimal of
 * seconds. scale_time_control passes every stored time through scale_ms and leaves move counts,
 * delay and hourglass as they are.
 */
#include "clock/time_control.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "util/decimal.hpp"
#include "util/number_reading.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

Result<TimeControlPeriod> parse_period(std::string_view period) {
  auto refuse = [&](std::string_view what) {
    return std::unexpected(CoreError::config(fmt::format("{} in tc '{}'", what, period)));
  };
  TimeControlPeriod out;
  std::string_view time_part = period;
  if (size_t slash = period.find('/'); slash != std::string_view::npos) {
    auto moves = parse_u32_text(trim_white_space(period.substr(0, slash)));
    if (!moves) return refuse("bad move count");
    // A move count of 0 is stored as absent, so "0/60" is the same sudden-death period as "60".
    if (*moves != 0) out.moves = moves;
    time_part = period.substr(slash + 1);
  }
  std::string_view base_text = time_part;
  std::string_view increment_text;
  if (size_t plus = time_part.find('+'); plus != std::string_view::npos) {
    base_text = time_part.substr(0, plus);
    increment_text = time_part.substr(plus + 1);
  }
  auto base = parse_f64(trim_white_space(base_text));
  if (!base) return refuse("bad base time");
  std::optional<double> increment = 0.0;
  // A '+' was found exactly when base_text is shorter than time_part; without one the increment
  // stays 0.
  if (base_text.size() != time_part.size()) increment = parse_f64(trim_white_space(increment_text));
  if (!increment) return refuse("bad increment");
  // NaN fails every comparison and so passes this test, leaving it to the finiteness check below;
  // negative infinity is refused here as negative.
  if (*base < 0 || *increment < 0) return refuse("negative time");
  if (!std::isfinite(*base) || !std::isfinite(*increment)) {
    return std::unexpected(
        CoreError::config(fmt::format("time in tc '{}' must be a finite number", period)));
  }
  // A base under the clock's 1 ms grain gives no time at all, and an increment that was written
  // is never rounded away: "0.0009+0" has no time to move, "0+0.0001" earns 1 ms a move.
  out.base_ms = *base < 0.001 ? 0 : saturating_round_u64(*base * 1000);
  out.increment_ms =
      *increment > 0 ? std::max<uint64_t>(1, saturating_round_u64(*increment * 1000)) : 0;
  return out;
}

uint64_t scale_ms(uint64_t ms, double factor) {
  // Zero stays zero, and any other time keeps at least 1 ms: 300 ms scaled by 0.001 gives 0.3,
  // which becomes 1.
  if (ms == 0) return 0;
  return std::max<uint64_t>(1, saturating_round_u64(static_cast<double>(ms) * factor));
}

// Whole seconds as an integer, else the exact decimal fraction without trailing zeros.
std::string format_seconds(uint64_t ms) {
  if (ms % 1000 == 0) return fmt::format("{}", ms / 1000);
  // The remainder is not 0 here, so the padded digits hold a nonzero one and the trim never
  // empties them. For 1050 ms, "050" is trimmed to "05", giving "1.05".
  std::string fraction = fmt::format("{:03}", ms % 1000);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return fmt::format("{}.{}", ms / 1000, fraction);
}

}  // namespace

TimeControl TimeControl::sessions(std::vector<TimeControlPeriod> periods) {
  return TimeControl{SessionControl{std::move(periods), DelayKind::None, 0, false}};
}

TimeControl TimeControl::unlimited() {
  return TimeControl{UnlimitedTime{}};
}

TimeControl TimeControl::per_move(uint64_t ms) {
  return TimeControl{FixedMoveTime{ms}};
}

std::optional<uint64_t> TimeControl::move_time_ms() const {
  if (auto* fixed = std::get_if<FixedMoveTime>(&form)) return fixed->ms;
  return std::nullopt;
}

Result<TimeControl> parse_time_control(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  if (equals_ignoring_ascii_case(trimmed, "inf") ||
      equals_ignoring_ascii_case(trimmed, "infinite")) {
    return TimeControl::unlimited();
  }
  if (trimmed.empty())
    return std::unexpected(CoreError::config(fmt::format("empty tc '{}'", trimmed)));
  std::vector<TimeControlPeriod> periods;
  size_t begin = 0;
  while (true) {
    size_t colon = trimmed.find(':', begin);
    // For the last piece colon is npos, and substr takes the rest of the text.
    auto period = parse_period(trimmed.substr(begin, colon - begin));
    if (!period) return std::unexpected(period.error());
    periods.push_back(*period);
    if (colon == std::string_view::npos) break;
    begin = colon + 1;
  }
  // Every period except the last needs a move count. A last period with a count begins again once
  // its moves are made.
  for (size_t i = 0; i + 1 < periods.size(); ++i) {
    if (!periods[i].moves) {
      return std::unexpected(CoreError::config(
          fmt::format("only the final session of tc '{}' may omit a move count", trimmed)));
    }
  }
  return TimeControl::sessions(std::move(periods));
}

TimeControl scale_time_control(const TimeControl& tc, double factor) {
  TimeControl out = tc;
  // An unlimited control matches neither branch and is returned unchanged.
  if (auto* fixed = std::get_if<FixedMoveTime>(&out.form)) fixed->ms = scale_ms(fixed->ms, factor);
  if (SessionControl* session = out.session()) {
    for (TimeControlPeriod& p : session->periods) {
      p.base_ms = scale_ms(p.base_ms, factor);
      p.increment_ms = scale_ms(p.increment_ms, factor);
    }
  }
  return out;
}

std::string format_tc_session(const TimeControlPeriod& period) {
  std::string out;
  if (period.moves) out = fmt::format("{}/", *period.moves);
  out += format_seconds(period.base_ms);
  if (period.increment_ms != 0) out += "+" + format_seconds(period.increment_ms);
  return out;
}

std::string format_time_control(const TimeControl& tc) {
  if (tc.is_unlimited()) return "-";
  if (auto ms = tc.move_time_ms()) return format_seconds(*ms) + "/move";
  std::string out;
  for (const TimeControlPeriod& p : tc.session()->periods) {
    if (!out.empty()) out.push_back(':');
    out += format_tc_session(p);
  }
  return out;
}

}  // namespace vantorelle
