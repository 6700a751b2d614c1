/*
 * Derives what a search needs from its records: the side to move, the text forms of a failure, and
 * the instant at which an unanswered search is stopped. Every wait goes through clamp_wait, so a
 * configured time of any size, summed with a grace or added to a steady-clock instant, stays
 * within a century and cannot overflow. search_deadline takes the later of the silence and budget
 * deadlines, cuts that at the cap, and lets an earlier flag win.
 */
#include "engine/search.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/process.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;

// Beyond any real search, and small enough that adding it to a steady-clock instant cannot
// overflow.
constexpr std::uint64_t kMaxWaitMs = 100ull * 365 * 24 * 3600 * 1000;

std::uint64_t clamp_wait(std::uint64_t ms) {
  return std::min(ms, kMaxWaitMs);
}

// Each term is clamped first: two centuries in milliseconds sum far below 2^64, so the addition
// cannot wrap.
std::uint64_t clamped_wait_sum(std::uint64_t a, std::uint64_t b) {
  return clamp_wait(clamp_wait(a) + clamp_wait(b));
}

Clock::time_point after(Clock::time_point t, std::uint64_t ms) {
  return t + std::chrono::milliseconds(clamp_wait(ms));
}

}  // namespace

Color side_to_move(const SearchPosition& position) {
  Color first = Color::White;
  if (position.start_fen) {
    std::string_view fields = *position.start_fen;
    // The first word is the piece placement; the second is the side to move.
    take_word(fields);
    if (take_word(fields) == "b") first = Color::Black;
  }
  // Each move hands the turn over. From a FEN with "b" and three moves played, three is odd, so
  // White moves.
  return position.moves.size() % 2 == 0 ? first : opposite(first);
}

std::string_view engine_failure_kind_text(EngineFailureKind kind) {
  switch (kind) {
    case EngineFailureKind::Crash:
      return "crash";
    case EngineFailureKind::Stall:
      return "stall";
    case EngineFailureKind::Protocol:
      return "protocol";
    case EngineFailureKind::Resigned:
    case EngineFailureKind::OutOfTime:
      return "";
  }
  return "";
}

std::string failure_debug_form(const SearchFailure& failure) {
  std::string_view name;
  switch (failure.kind) {
    case EngineFailureKind::Crash:
      name = "Crash";
      break;
    case EngineFailureKind::Stall:
      name = "Stall";
      break;
    case EngineFailureKind::Protocol:
      name = "Protocol";
      break;
    case EngineFailureKind::Resigned:
      return "Resigned";
    case EngineFailureKind::OutOfTime:
      return "OutOfTime";
  }
  return fmt::format("{}({})", name, debug_quote(failure.detail));
}

SearchFailure flooded_search_failure(std::string_view engine_name) {
  return {EngineFailureKind::Protocol, fmt::format("{}: {}", engine_name, engine_flood_detail())};
}

SearchDeadline search_deadline(const SearchBudget& budget, Clock::time_point start,
                               Clock::time_point last_line) {
  auto silence = after(last_line, budget.grace_ms);
  if (budget.budget_ms)
    silence = std::max(silence, after(start, clamped_wait_sum(*budget.budget_ms, budget.grace_ms)));
  // Budget 1000 ms and grace 200 ms put the cap at start plus 1000 + 30 × 200 = 7000 ms; with no
  // budget, value_or(0) makes it 6000 ms.
  auto cap = after(start, clamped_wait_sum(budget.budget_ms.value_or(0),
                                           kSearchCapGraces * clamp_wait(budget.grace_ms)));
  // A tie goes to the cap, so `capped` is set when silence reaches it exactly.
  SearchDeadline deadline =
      silence >= cap ? SearchDeadline{.at = cap, .capped = true} : SearchDeadline{.at = silence};
  if (budget.flag_ms) {
    // A move that took one millisecond more than the time to flag has flagged.
    auto flag = after(start, clamped_wait_sum(*budget.flag_ms, 1));
    // A flag_ms of 900 stops at start plus 901 ms, unless the deadline falls sooner.
    if (flag <= deadline.at) return {.at = flag, .flag = true};
  }
  return deadline;
}

Clock::time_point deadline_after(Clock::time_point from, std::uint64_t ms) {
  return after(from, ms);
}

Clock::time_point deadline_after(Clock::time_point from, std::chrono::milliseconds wait) {
  return after(
      from, static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}

std::uint64_t elapsed_ms(Clock::time_point from, Clock::time_point to) {
  // Returns before the subtraction, whose negative count would wrap when cast to unsigned.
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace vantorelle
