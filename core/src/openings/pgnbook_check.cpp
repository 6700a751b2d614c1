#include "openings/pgnbook_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "chess/chess_game.hpp"
#include "chess/variant_start.hpp"
#include "platform/file_lines.hpp"
#include "platform/path_text.hpp"
#include "records/pgn_scanner.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// The Variant tag values that writers use for Chess960.
constexpr std::array<std::string_view, 4> kChess960Variants = {"chess960", "chess 960",
                                                               "fischerandom", "fischer random"};

// How far past a cut the start of a game is looked for; a range without one goes on to the next.
constexpr std::uint64_t kGameSearch = 1 << 20;

bool names_chess960(const std::string* variant) {
  if (variant == nullptr) return false;
  return std::ranges::any_of(kChess960Variants, [&](std::string_view name) {
    return equals_ignoring_ascii_case(*variant, name);
  });
}

// Checks each game as it ends, as the opening made of it would be read, and keeps where the games
// that give openings start. Tags and move tokens are kept in buffers that serve every game, so a
// million games are checked without an allocation each.
class GameChecker final : public PgnVisitor {
 public:
  GameChecker(std::uint32_t plies, VariantKind variant, std::uint64_t largest_offset)
      : starts(largest_offset), plies_(plies), variant_(variant) {}

  void game_started(std::uint64_t start) override {
    start_ = start;
    has_fen_ = false;
    has_variant_ = false;
    tokens_.clear();
    token_count_ = 0;
  }

  void tag(std::string_view name, std::string_view value) override {
    if (name == "FEN") {
      fen_.assign(value);
      has_fen_ = true;
    } else if (name == "Variant") {
      variant_tag_.assign(value);
      has_variant_ = true;
    }
  }

  // Moves beyond the opening's length are never checked.
  void move(std::string_view token) override {
    if (plies_ != 0 && token_count_ >= plies_) return;
    tokens_.append(token);
    tokens_ += ' ';
    ++token_count_;
  }

  void game_ended(const PgnGameEnd& game) override {
    if (!game.has_movetext || problem) return;
    ++games;
    problem = problem_of_game();
    if (!problem && (token_count_ > 0 || has_fen_)) starts.push_back(start_);
  }

  PackedNumbers starts;
  std::uint64_t games = 0;  // games with movetext, the failing one included
  // Why the last game counted gives no opening.
  std::optional<std::string> problem;

 private:
  std::optional<std::string> problem_of_game() const {
    const VariantKind rules =
        rules_of_game(has_fen_, has_variant_ ? &variant_tag_ : nullptr, variant_);
    // Played in a tournament of standard chess, the game's own position would make it Chess960.
    if (rules != rules_of(variant_)) {
      return fmt::format(
          "a Chess960 game (Variant \"{}\") in a tournament of standard chess; write `variant = "
          "\"chess960\"` to play the book's Chess960 games",
          variant_tag_);
    }
    Position board = Position::startpos();
    if (const auto setup = setup_of(has_fen_ ? &fen_ : nullptr, rules)) {
      auto start = read_fen_setup(*setup, rules);
      if (!start) return fmt::format("{}", start.error());
      board = start->board;
    }
    for (std::string_view rest = tokens_; !rest.empty();) {
      const std::size_t space = rest.find(' ');
      const std::string_view token = rest.substr(0, space);
      rest.remove_prefix(space + 1);
      const auto move = parse_move_text(board, rules, token);
      if (!move) return illegal_book_move(token);
      board.make_move(*move);
    }
    return std::nullopt;
  }

  std::uint32_t plies_;
  VariantKind variant_;
  std::uint64_t start_ = 0;
  bool has_fen_ = false;
  bool has_variant_ = false;
  std::string fen_;
  std::string variant_tag_;
  std::string tokens_;  // each followed by one space
  std::uint32_t token_count_ = 0;
};

// What the check of one range of the file found.
struct PgnRangeCheck {
  explicit PgnRangeCheck(std::uint64_t largest_offset) : starts(largest_offset) {}

  PackedNumbers starts;
  std::uint64_t games = 0;
  std::optional<std::string> problem;
  // The last game's problem came to light only at the end of the range, where a reading from the
  // start reads the next range's first line before it ends the game.
  bool problem_at_end = false;
  std::optional<CoreError> failure;
  // The range could not be read before its first line was: the failure comes before the end of
  // the previous range's last game.
  bool failed_at_once = false;
  bool between_games = false;  // at its end, as PgnScanner::between_games says
};

PgnRangeCheck check_pgn_range(const OpeningSource& source, const ByteRange& range,
                              std::uint32_t plies, VariantKind variant, std::size_t index,
                              FirstFailure& first_failure) {
  GameChecker checker(plies, variant, source.size);
  PgnScanner scanner(checker);
  PgnRangeCheck check(source.size);
  bool visited = false;
  auto read =
      for_each_source_line(source, range.from, range.to, [&](const platform::FileLine& line) {
        visited = true;
        scanner.line(line.text, line.start);
        return !checker.problem && !first_failure.before(index);
      });
  if (!read) {
    check.failure = std::move(read).error();
    check.failed_at_once = !visited;
  } else if (!checker.problem && !first_failure.before(index)) {
    check.between_games = scanner.between_games();
    scanner.finish(range.to);
    check.problem_at_end = checker.problem.has_value();
  }
  if (check.failure || checker.problem) first_failure.note(index);
  check.starts = std::move(checker.starts);
  check.games = checker.games;
  check.problem = std::move(checker.problem);
  return check;
}

std::vector<PgnRangeCheck> check_pgn_ranges(const OpeningSource& source,
                                            const std::vector<ByteRange>& ranges,
                                            std::size_t threads, std::uint32_t plies,
                                            VariantKind variant) {
  std::vector<PgnRangeCheck> checks(ranges.size(), PgnRangeCheck(source.size));
  FirstFailure first_failure;
  check_side_by_side(ranges.size(), threads, [&](std::size_t i) {
    checks[i] = check_pgn_range(source, ranges[i], plies, variant, i, first_failure);
  });
  return checks;
}

// Whether every range that counts began where a reading from the start begins a game. A cut is
// only a guess at that: a line starting with "[" may stand in a brace comment of several lines.
bool cuts_hold(const std::vector<PgnRangeCheck>& checks) {
  for (std::size_t i = 0; i + 1 < checks.size(); ++i) {
    if (checks[i].failure || checks[i].problem) return true;
    if (!checks[i].between_games) return false;
  }
  return true;
}

// The first game of a range: a line starting with "[" after a line of movetext, at or after
// `offset`.
std::optional<std::uint64_t> next_game_start(const OpeningSource& source, std::uint64_t offset) {
  const auto from = next_line_start(source, offset);
  if (!from) return std::nullopt;
  std::optional<std::uint64_t> found;
  bool after_movetext = false;
  (void)platform::for_each_line(source.fd.get(), *from, std::min(source.size, *from + kGameSearch),
                                [&](const platform::FileLine& line) {
                                  const std::string_view text = trim_white_space(line.text);
                                  if (text.empty()) return true;
                                  if (after_movetext && line.text.starts_with('[')) {
                                    found = line.start;
                                    return false;
                                  }
                                  after_movetext = !text.starts_with('[');
                                  return true;
                                });
  return found;
}

}  // namespace

VariantKind rules_of_game(bool has_fen, const std::string* variant_tag, VariantKind variant) {
  const bool chess960 = chess960_rules(variant) || (has_fen && names_chess960(variant_tag));
  return chess960 ? VariantKind::Chess960 : VariantKind::Standard;
}

std::optional<std::string> setup_of(const std::string* fen, VariantKind rules) {
  if (fen != nullptr) return *fen;
  if (rules != VariantKind::Chess960) return std::nullopt;
  return dfrc_start_fen(kClassicalStartNumber, kClassicalStartNumber);
}

CoreError game_error(std::string_view file, std::uint64_t number, std::string_view what) {
  return CoreError::opening(fmt::format("{} game {}: {}", file, number, what));
}

std::string illegal_book_move(std::string_view token) {
  return fmt::format("illegal book move '{}'", token);
}

Result<RangeOffsets> check_pgn_book(const OpeningSource& source, std::uint32_t plies,
                                    VariantKind variant, const BookSplit& split) {
  const std::vector<ByteRange> cuts = cut_source(
      source, split, [&](std::uint64_t offset) { return next_game_start(source, offset); });
  std::vector<PgnRangeCheck> checks =
      check_pgn_ranges(source, cuts, split_threads(split), plies, variant);
  if (!cuts_hold(checks)) {
    checks = check_pgn_ranges(source, {ByteRange{.from = 0, .to = source.size}}, 1, plies, variant);
  }
  std::uint64_t games_before = 0;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    PgnRangeCheck& check = checks[i];
    if (check.failure) return std::unexpected(std::move(*check.failure));
    if (check.problem) {
      const bool next_fails_first =
          check.problem_at_end && i + 1 < checks.size() && checks[i + 1].failed_at_once;
      if (next_fails_first) return std::unexpected(std::move(*checks[i + 1].failure));
      return std::unexpected(
          game_error(path_display(source.path), games_before + check.games, *check.problem));
    }
    games_before += check.games;
  }
  return join_in_order(checks, &PgnRangeCheck::starts);
}

}  // namespace vantorelle
