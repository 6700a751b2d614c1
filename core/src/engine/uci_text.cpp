/*
 * Builds the "position" and "go" lines sent to a UCI engine and reads the scores and search counts
 * of its "info" lines into a RunningEval. It also works out the clock limits for the ponder search
 * that follows a reply. Both formatters replace their output string on each call, so a caller can
 * reuse one buffer per line. RunningEval is fed one line at a time through update() and is read
 * through result().
 */
#include "engine/uci_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/uci_option.hpp"
#include "util/fmt_instances.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

template <typename T>
void set_number(std::optional<T>& field, std::string_view word) {
  // An unreadable word leaves the field's earlier value in place.
  if (auto value = parse_uci_number<T>(word)) field = value;
}

// Replaces any stored pv with the rest of the line, its words joined by single spaces.
void append_pv(std::optional<std::string>& pv, std::string_view rest) {
  std::string joined;
  for (auto word = take_word(rest); !word.empty(); word = take_word(rest)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(word);
  }
  pv = std::move(joined);
}

// A principal line whose score is exact: neither a bound nor on another line of a multipv search.
bool exact_principal_score(std::string_view words) {
  bool scored = false;
  // Scanning stops at "pv", so the move words are never read as keywords.
  for (auto word = take_word(words); !word.empty() && word != "pv"; word = take_word(words)) {
    // Reading the multipv value consumes it, so "multipv 2 score cp 10" returns false before the
    // score is reached.
    if (word == "multipv" && take_word(words) != "1") return false;
    if (word == "lowerbound" || word == "upperbound") return false;
    if (word == "score") scored = true;
  }
  return scored;
}

}  // namespace

void format_position_line(std::string& out, const SearchPosition& position,
                          std::span<const std::string_view> extra) {
  out.assign("position ");
  if (position.start_fen) {
    out.append("fen ");
    out.append(*position.start_fen);
  } else {
    out.append("startpos");
  }
  // With no moves the line ends here, as in "position startpos", without " moves".
  if (position.moves.empty() && extra.empty()) return;
  // The moves are most of the line, and a game's line grows by one at each search: the line is
  // sized once and each move copied in place, not appended with a check and a length update for
  // every move and every space.
  constexpr std::string_view kMoves = " moves";
  std::size_t bytes = kMoves.size();
  for (const auto& move : position.moves) bytes += 1 + move.size();
  for (auto move : extra) bytes += 1 + move.size();
  const std::size_t at = out.size();
  // `bytes` counts " moves" plus a space and the text of each move. For example, e2e4 and e7e5
  // give 6 + 5 + 5 = 16 bytes, all written through `to` after a single resize.
  out.resize(at + bytes);
  char* to = std::copy(kMoves.begin(), kMoves.end(), out.data() + at);
  const auto put = [&](std::string_view move) {
    *to++ = ' ';
    std::memcpy(to, move.data(), move.size());
    to += move.size();
  };
  for (const auto& move : position.moves) put(move);
  for (auto move : extra) put(move);
}

void format_go_line(std::string& out, const SearchLimits& limits, GoKind kind) {
  const bool ponder = kind == GoKind::Ponder;
  out.assign("go");
  auto it = std::back_inserter(out);
  if (ponder) out.append(" ponder");
  if (limits.movetime) fmt::format_to(it, " movetime {}", *limits.movetime);
  if (limits.wtime) fmt::format_to(it, " wtime {}", *limits.wtime);
  if (limits.btime) fmt::format_to(it, " btime {}", *limits.btime);
  // A zero increment is left out. The optional fields are printed whenever they are set.
  if (limits.winc != 0) fmt::format_to(it, " winc {}", limits.winc);
  if (limits.binc != 0) fmt::format_to(it, " binc {}", limits.binc);
  if (limits.movestogo) fmt::format_to(it, " movestogo {}", *limits.movestogo);
  for_each_entry_limit([&](const auto& limit) {
    const auto& value = limits.*limit.kMember;
    if (!value) return;
    out.push_back(' ');
    out.append(limit.uci);
    fmt::format_to(it, " {}", *value);
  });
  // A ponder search never gets " infinite". Increments and movestogo alone do not limit a search,
  // so a limit of winc 100 alone gives "go winc 100 infinite".
  if (!ponder && !limits.movetime && !limits.wtime && !limits.btime && !has_entry_limit(limits)) {
    out.append(" infinite");
  }
}

void RunningEval::update(std::string_view words) {
  // Under LastExact a rejected line is dropped whole, so its depth and nodes are not taken either.
  if (rule_ == ScoreLine::LastExact && !exact_principal_score(words)) return;
  bool principal = true;
  for (auto word = take_word(words); !word.empty(); word = take_word(words)) {
    if (word == "depth") {
      set_number(eval_.depth, take_word(words));
    } else if (word == "seldepth") {
      set_number(eval_.seldepth, take_word(words));
    } else if (word == "nodes") {
      set_number(eval_.nodes, take_word(words));
    } else if (word == "time") {
      set_number(eval_.time_ms, take_word(words));
    } else if (word == "multipv") {
      principal = take_word(words) == "1";
    } else if (word == "score") {
      // The score is read on a copy, so a "score" followed by fewer than two words consumes
      // nothing.
      auto ahead = words;
      auto unit = take_word(ahead);
      auto number = take_word(ahead);
      if (number.empty()) continue;
      words = ahead;
      auto bound = take_word(ahead);
      // A bound after the number is skipped so that it is not read as a keyword. Under Last the
      // bounded score still counts, because bounds are rejected only by the LastExact check above.
      if (bound == "lowerbound" || bound == "upperbound") words = ahead;
      if (!principal) continue;
      // A cp score clears any earlier mate and a mate score clears cp, so at most one of them is
      // set.
      auto value = parse_uci_number<std::int32_t>(number);
      if (!value || (unit != "cp" && unit != "mate")) continue;
      (unit == "cp" ? eval_.score_cp : eval_.mate) = value;
      (unit == "cp" ? eval_.mate : eval_.score_cp).reset();
      scored_ = true;
    } else if (word == "pv") {
      if (principal) append_pv(eval_.pv, words);
      // The pv takes the rest of the line, so reading ends here.
      return;
    }
  }
}

std::optional<EvalInfo> RunningEval::result() const& {
  if (!scored_) return std::nullopt;
  return eval_;
}

std::optional<EvalInfo> RunningEval::result() && {
  if (!scored_) return std::nullopt;
  return std::move(eval_);
}

SearchLimits ponder_limits(const SearchPosition& position, const SearchLimits& limits,
                           std::uint64_t elapsed_ms) {
  SearchLimits after = limits;
  // The side to move in `position` is the one that just searched, and it is that clock which is
  // charged.
  bool white = side_to_move(position) == Color::White;
  auto& time = white ? after.wtime : after.btime;
  if (!time) return after;
  *time = (*time > elapsed_ms ? *time - elapsed_ms : 0) + (white ? after.winc : after.binc);
  // movestogo 5 becomes 4. At 1 the period ends with this move, so the count is dropped.
  if (after.movestogo && *after.movestogo > 1) {
    --*after.movestogo;
  } else {
    after.movestogo.reset();
  }
  return after;
}

}  // namespace vantorelle
