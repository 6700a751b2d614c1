// The search of CecpEngine: from "go" to the engine's "move", under the deadline rule, then "?"
// and one more grace.
#include <fmt/format.h>

#include "engine/cecp.hpp"
#include "engine/cecp_text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<SearchFailure> failure(EngineFailureKind kind, std::string detail) {
  return std::unexpected(SearchFailure{kind, std::move(detail)});
}

// A reply that is `claim`, without a move.
SearchReply claim_reply(ResultClaim claim) {
  SearchReply reply;
  reply.claim = std::move(claim);
  return reply;
}

}  // namespace

// Reads one search's lines until its move or a failure.
class CecpEngine::Search {
 public:
  Search(CecpEngine& engine, const SearchBudget& budget, Clock::time_point start)
      : engine_(engine), budget_(budget), start_(start), last_line_(start) {}

  SearchOutcome run() {
    for (;;) {
      auto deadline = search_deadline(budget_, start_, last_line_);
      auto line = engine_.channel_.search_line(deadline.at, "engine exited");
      if (!line) return std::unexpected(std::move(line.error()));
      if (*line) {
        last_line_ = (*line)->arrived;
        if (auto done = read_line(trim_white_space((*line)->text), (*line)->arrived)) return *done;
        continue;
      }
      if (deadline.flag) {
        // The game is lost on time now; "?" ends the engine's thinking, once what the search
        // cost is read.
        SearchFailure lost{EngineFailureKind::OutOfTime, "", elapsed_ms(start_, Clock::now()),
                           engine_.channel_.search_cpu_us()};
        (void)engine_.send("?");
        return std::unexpected(std::move(lost));
      }
      return ask_for_move(deadline);
    }
  }

 private:
  // The engine overran its time: "?" asks it to move at once. Engines commonly print their last
  // thinking line before the move, so lines are read as before until one grace has passed.
  SearchOutcome ask_for_move(const SearchDeadline& passed) {
    if (!engine_.send("?")) {
      return failure(EngineFailureKind::Crash, fmt::format("{}: pipe closed", engine_.name()));
    }
    // A search with a time budget that reached the cap fails whatever the engine answers.
    bool refuses_move = passed.capped && budget_.budget_ms.has_value();
    auto deadline = deadline_after(Clock::now(), budget_.grace_ms);
    for (;;) {
      auto line = engine_.channel_.search_line(deadline, "engine exited mid-search");
      if (!line) return std::unexpected(std::move(line.error()));
      if (!*line) break;
      auto done = read_line(trim_white_space((*line)->text), (*line)->arrived);
      if (done && (!refuses_move || !*done)) return *done;
      if (done) break;
    }
    if (passed.capped) {
      return failure(EngineFailureKind::Stall,
                     fmt::format("{}: no move within the hard cap of {} ms", engine_.name(),
                                 elapsed_ms(start_, passed.at)));
    }
    return failure(EngineFailureKind::Stall,
                   fmt::format("{}: no move within budget + grace", engine_.name()));
  }

  std::optional<SearchOutcome> read_line(std::string_view line, Clock::time_point arrived) {
    if (line.starts_with("move ")) return reply(line.substr(5), arrived);
    if (line == "resign") {
      engine_.move_owed_ = false;
      return failure(EngineFailureKind::Resigned, "");
    }
    if (line == "offer draw") {
      draw_offered_ = true;
    } else if (auto eval = parse_thinking_line(line, eval_ ? eval_->pv : std::nullopt)) {
      eval_ = std::move(eval);
    } else if (auto old_form = old_form_move(line)) {
      // GNU Chess echoes the move on a line of its own ("My move is : c4d5"), which is no move
      // form: only this line is the move.
      return reply(*old_form, arrived);
    } else if (engine_.take_aside(line)) {
      // Under the claim rule a refusal is the engine's loss.
      if (auto claim = engine_.take_refusal()) return claimed(std::move(*claim), arrived);
    } else if (engine_.claims_) {
      if (auto claim = parse_result_claim(line)) return thought_claim(std::move(*claim), arrived);
    }
    return std::nullopt;
  }

  // cutechess-cli takes a draw an untrusted engine claims while thinking for a claim that the
  // move to come draws: it keeps the claim until that move, which comes with it. Any other claim,
  // and a trusted engine's, is the engine's word on the position it was given, and ends the
  // search at once: a move written after it must never be played behind a decided result.
  std::optional<SearchOutcome> thought_claim(ResultClaim claim, Clock::time_point arrived) {
    if (claim.outcome == GameOutcome::Draw && !engine_.profile().trust) {
      if (!claim_) claim_ = std::move(claim);
      return std::nullopt;
    }
    return claimed(std::move(claim), arrived);
  }

  // Ends the search with `claim` in place of a move.
  SearchOutcome claimed(ResultClaim claim, Clock::time_point arrived) {
    claim_ = std::move(claim);
    (void)engine_.send("force");
    return reply_of(std::string(), arrived);
  }

  SearchOutcome reply(std::string_view move, Clock::time_point arrived) {
    // Taken first, so that the engine's CPU is read before anything more is asked of it.
    SearchReply result = reply_of(std::string(trim_white_space(move)), arrived);
    (void)engine_.send("force");
    ++engine_.moves_sent_;
    engine_.move_owed_ = false;
    return result;
  }

  SearchReply reply_of(std::string move, Clock::time_point arrived) {
    SearchReply result;
    result.best_move = std::move(move);
    result.eval = std::move(eval_);
    engine_.channel_.add_search_cpu(result);
    result.draw_offered = draw_offered_;
    result.elapsed_ms = elapsed_ms(start_, arrived);
    result.claim = std::move(claim_);
    return result;
  }

  CecpEngine& engine_;
  const SearchBudget& budget_;
  Clock::time_point start_;
  Clock::time_point last_line_;
  std::optional<EvalInfo> eval_;
  bool draw_offered_ = false;
  std::optional<ResultClaim> claim_;
};

Result<void> CecpEngine::send_position(const SearchPosition& position) {
  if (position.moves.size() < moves_sent_) {
    forget_game();
    last_period_ = 0;
    if (auto sent = send_game_setup(position.variant); !sent) return sent;
    if (auto sent = send_time_control(0); !sent) return sent;
    // "new" took the limits of the set-up away.
    if (claims_) send_entry_limits(profile().search_limits);
  }
  if (!board_set_ && position.start_fen) {
    if (!features_.setboard)
      return std::unexpected(channel_.error("engine lacks setboard; cannot start from a FEN"));
    if (auto sent = send(fmt::format("setboard {}", *position.start_fen)); !sent) {
      return std::unexpected(sent.error());
    }
  }
  board_set_ = true;
  for (; moves_sent_ < position.moves.size(); ++moves_sent_) {
    auto move = move_text(position, moves_sent_);
    auto sent = features_.usermove ? send(fmt::format("usermove {}", move)) : send(move);
    if (!sent) return std::unexpected(sent.error());
  }
  return {};
}

std::string CecpEngine::move_text(const SearchPosition& position, std::size_t index) {
  const auto& move = position.moves[index];
  if (!chess960_rules(position.variant)) return move;
  if (!chess960_board_) {
    auto start = position.start_fen ? game_from_fen(*position.start_fen, VariantKind::Chess960)
                                    : Result<ChessGame>(game_from_startpos());
    if (!start) return move;
    chess960_board_ = std::move(*start);
  }
  auto& board = *chess960_board_;
  // The engine's own moves come back in later positions.
  while (board.moves().size() < index) {
    if (!apply_move_text(board, position.moves[board.moves().size()])) break;
  }
  auto parsed = parse_uci_move(board, move);
  if (board.moves().size() != index || !parsed) {
    // Our record and the board parted: send the text as it is and let the engine judge it.
    chess960_board_.reset();
    return move;
  }
  auto san = play_move(board, *parsed);
  if (san.starts_with("O-O-O")) return "O-O-O";
  if (san.starts_with("O-O")) return "O-O";
  return move;
}

std::expected<Clock::time_point, SearchFailure> CecpEngine::begin_search(
    const SearchPosition& position, const SearchLimits& limits) {
  auto crash = [](const CoreError& e) { return failure(EngineFailureKind::Crash, e.display()); };
  if (!channel_.process()) return crash(channel_.error(kProcessNotStarted));
  if (auto placed = send_position(position); !placed) return crash(placed.error());
  if (limits.period != last_period_) {
    last_period_ = limits.period;
    if (auto sent = send_time_control(limits.period); !sent) return crash(sent.error());
  }
  bool white = side_to_move(position) == Color::White;
  auto mine = white ? limits.wtime : limits.btime;
  auto theirs = white ? limits.btime : limits.wtime;
  if (mine && !send(fmt::format("time {}", *mine / 10))) {
    return failure(EngineFailureKind::Crash, fmt::format("{}: pipe closed", name()));
  }
  if (theirs) (void)send(fmt::format("otim {}", *theirs / 10));
  // Under the claim rule they went out with the game's set-up.
  if (!claims_) send_entry_limits(limits);
  channel_.start_search_cpu();
  auto sent = send("go");
  if (!sent) return crash(sent.error());
  move_owed_ = true;
  return *sent;
}

std::optional<ResultClaim> CecpEngine::take_claim() {
  EngineProcess* process = channel_.process();
  if (!claims_ || !process) return std::nullopt;
  // Lines that are no claim were written after the move and mean nothing now; the next search
  // would drop them anyway.
  if (auto refusal = take_refusal()) return refusal;
  for (;;) {
    auto line = process->next_line(Clock::now());
    if (!line) return std::nullopt;
    const std::string_view text = trim_white_space(line->text);
    if (take_aside(text)) {
      if (auto refusal = take_refusal()) return refusal;
      continue;
    }
    if (auto claim = parse_result_claim(text)) return claim;
  }
}

void CecpEngine::send_entry_limits(const SearchLimits& limits) {
  for_each_entry_limit([&](const auto& limit) {
    const auto& value = limits.*limit.kMember;
    if (value && !limit.cecp.empty()) (void)send(fmt::format("{} {}", limit.cecp, *value));
  });
}

std::optional<SearchOutcome> CecpEngine::read_before_search() {
  EngineProcess* process = channel_.process();
  std::optional<SearchOutcome> ended;
  for (const auto written_by = process ? process->read_written_output() : Clock::now();
       process && process->unread_bytes() > 0;) {
    auto line = process->next_line(written_by);
    if (!line) break;
    const std::string_view text = trim_white_space(line->text);
    if (take_aside(text) || ended) continue;
    if (text == "resign") {
      ended = failure(EngineFailureKind::Resigned, "");
    } else if (claims_) {
      if (auto claim = parse_result_claim(text)) ended = claim_reply(std::move(*claim));
    }
  }
  // The first refusal of the game goes first: a time control refused at its start, say.
  if (auto refusal = take_refusal()) return claim_reply(std::move(*refusal));
  return ended;
}

SearchOutcome CecpEngine::search(const SearchPosition& position, const SearchLimits& limits,
                                 const SearchBudget& budget) {
  if (auto ended = read_before_search()) return std::move(*ended);
  auto started = begin_search(position, limits);
  if (!started) return std::unexpected(started.error());
  return Search(*this, budget, *started).run();
}

}  // namespace vantorelle
