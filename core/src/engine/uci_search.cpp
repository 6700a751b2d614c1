// The search of UciEngine: from "go" (or "ponderhit") to "bestmove", under the deadline rule.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "engine/uci.hpp"
#include "engine/uci_text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;

// A ponder miss waits this long at least for the abandoned search's reply.
constexpr std::uint64_t kMinPonderMissDrainMs = 1000;

// A search cut short by its owner waits this long, at most, for the reply to "stop", as long as
// an engine is given to exit after "quit".
constexpr std::uint64_t kInterruptedSearchGraceMs = 2000;

std::unexpected<SearchFailure> uci_search_failure(EngineFailureKind kind, std::string detail) {
  return std::unexpected(SearchFailure{kind, std::move(detail)});
}

}  // namespace

// Reads one search's lines until its reply or a failure.
class UciEngine::Search {
 public:
  Search(UciEngine& engine, const SearchBudget& budget, Clock::time_point start)
      : engine_(engine),
        budget_(budget),
        start_(start),
        last_line_(start),
        eval_(engine.profile().score_line) {}

  SearchOutcome run() {
    for (;;) {
      auto line = engine_.channel_.search_line(deadline(), "engine exited mid-search");
      if (!line) {
        if (!engine_.channel_.take_interrupt()) return std::unexpected(std::move(line.error()));
        if (auto failed = cut_short()) return *failed;
        continue;
      }
      if (*line) {
        last_line_ = (*line)->arrived;
        if (auto done = read_line(trim_white_space((*line)->text), (*line)->arrived)) return *done;
        continue;
      }
      if (auto failed = deadline_passed()) return *failed;
    }
  }

 private:
  SearchDeadline current() const { return search_deadline(budget_, start_, last_line_); }
  Clock::time_point deadline() const { return stopped_ ? final_deadline_ : current().at; }

  std::optional<SearchOutcome> deadline_passed() {
    if (stopped_) {
      ++engine_.owed_replies_;
      return stall();
    }
    auto passed = current();
    if (passed.flag) return flag_fell();
    if (passed.capped) {
      cap_ms_ = elapsed_ms(start_, passed.at);
      refuses_reply_ = budget_.budget_ms.has_value();
    }
    if (auto failed = send_stop()) return failed;
    stopped_ = true;
    final_deadline_ = deadline_after(Clock::now(), budget_.grace_ms);
    return std::nullopt;
  }

  // Nothing, or the failure of an engine whose input is gone.
  std::optional<SearchOutcome> send_stop() {
    if (engine_.send("stop")) return std::nullopt;
    return uci_search_failure(EngineFailureKind::Crash,
                              fmt::format("{}: pipe closed sending stop", engine_.name()));
  }

  // The owner wants the search over: the engine is asked to stop, if it was not yet, and has a
  // short grace for its reply, however long its own grace.
  std::optional<SearchOutcome> cut_short() {
    const auto grace_end = deadline_after(Clock::now(), kInterruptedSearchGraceMs);
    if (stopped_) {
      final_deadline_ = std::min(final_deadline_, grace_end);
    } else {
      if (auto failed = send_stop()) return failed;
      stopped_ = true;
      final_deadline_ = grace_end;
    }
    cut_short_ = true;
    return std::nullopt;
  }

  // The game is lost on time now, whatever the engine still writes. It is asked to stop, and its
  // reply, when it comes, is skipped as owed. What the search cost is read first.
  SearchOutcome flag_fell() {
    SearchFailure lost{EngineFailureKind::OutOfTime, "", elapsed_ms(start_, Clock::now()),
                       engine_.channel_.search_cpu_us()};
    if (engine_.send("stop")) ++engine_.owed_replies_;
    return std::unexpected(std::move(lost));
  }

  SearchOutcome stall() const {
    if (cut_short_) {
      return uci_search_failure(EngineFailureKind::Stall,
                                fmt::format("{}: no bestmove within {} ms of stop", engine_.name(),
                                            kInterruptedSearchGraceMs));
    }
    if (cap_ms_) {
      return uci_search_failure(
          EngineFailureKind::Stall,
          fmt::format("{}: no bestmove within the hard cap of {} ms", engine_.name(), *cap_ms_));
    }
    return uci_search_failure(EngineFailureKind::Stall,
                              fmt::format("{}: no bestmove within budget + grace", engine_.name()));
  }

  std::optional<SearchOutcome> read_line(std::string_view line, Clock::time_point arrived) {
    if (engine_.skips_earlier_output(line)) return std::nullopt;
    if (line.starts_with("bestmove")) {
      if (refuses_reply_) return stall();
      return reply(line.substr(8), arrived);
    }
    if (line.starts_with("info string ")) {
      auto text = trim_white_space(line.substr(12));
      if (!text.empty()) info_string_ = std::string(text);
    } else if (line.starts_with("info ")) {
      eval_.update(line.substr(5));
    }
    return std::nullopt;
  }

  SearchOutcome reply(std::string_view words, Clock::time_point arrived) {
    auto best = take_word(words);
    if (best.empty())
      return uci_search_failure(EngineFailureKind::Protocol, "bestmove without a move");
    SearchReply result;
    result.best_move = std::string(best);
    if (take_word(words) == "ponder") {
      if (auto ponder = take_word(words); !ponder.empty()) result.ponder_move = std::string(ponder);
    }
    result.eval = std::move(eval_).result();
    engine_.channel_.add_search_cpu(result);
    result.info_string = std::move(info_string_);
    result.elapsed_ms = elapsed_ms(start_, arrived);
    return result;
  }

  UciEngine& engine_;
  const SearchBudget& budget_;
  Clock::time_point start_;
  Clock::time_point last_line_;
  bool stopped_ = false;
  // Its owner cut it short (see cut_short).
  bool cut_short_ = false;
  // Set when the stop was sent at the hard cap (this many ms after the start).
  std::optional<std::uint64_t> cap_ms_;
  // The search overran its time budget by the whole cap: it fails whatever the engine answers.
  bool refuses_reply_ = false;
  Clock::time_point final_deadline_;
  RunningEval eval_;
  std::optional<std::string> info_string_;
};

std::expected<Clock::time_point, SearchFailure> UciEngine::begin_search(
    const SearchPosition& position, const SearchLimits& limits) {
  auto crash = [](const CoreError& e) {
    return uci_search_failure(EngineFailureKind::Crash, e.display());
  };
  if (ponder_pending_) {
    bool hit = !position.moves.empty() && position.moves.size() == ponder_expected_moves_ &&
               position.moves.back() == *ponder_pending_;
    if (hit) {
      ponder_pending_.reset();
      auto sent = send("ponderhit");
      if (!sent) return crash(sent.error());
      return *sent;
    }
    stop_pondering(std::max(profile().stall_timeout_ms, kMinPonderMissDrainMs));
  }
  format_position_line(line_buffer_, position);
  format_go_line(go_buffer_, limits, GoKind::Move);
  auto sent = send_position_and_go();
  if (!sent) return crash(sent.error());
  return *sent;
}

SearchOutcome UciEngine::search(const SearchPosition& position, const SearchLimits& limits,
                                const SearchBudget& budget) {
  auto started = begin_search(position, limits);
  if (!started) return std::unexpected(started.error());
  auto outcome = Search(*this, budget, *started).run();
  if (outcome) start_pondering(position, limits, *outcome);
  return outcome;
}

void UciEngine::start_pondering(const SearchPosition& position, const SearchLimits& limits,
                                const SearchReply& reply) {
  if (!profile().ponder || !reply.ponder_move) return;
  std::array<std::string_view, 2> expected = {reply.best_move, *reply.ponder_move};
  format_position_line(line_buffer_, position, expected);
  format_go_line(go_buffer_, ponder_limits(position, limits, reply.elapsed_ms), GoKind::Ponder);
  if (!send_position_and_go()) return;
  ponder_pending_ = *reply.ponder_move;
  ponder_expected_moves_ = position.moves.size() + 2;
}

}  // namespace vantorelle
