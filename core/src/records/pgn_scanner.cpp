/*
 * Implements the line-by-line PGN reading. line sorts each line into tag line or movetext and
 * opens and closes games around it. take_tag splits a tag pair and unescapes its value.
 * take_movetext walks characters, tracking brace comments and variation depth across lines, and
 * hands each finished token to flush_token. That state persists between calls until begin_game
 * resets it.
 */
#include "records/pgn_scanner.hpp"

#include <algorithm>
#include <array>

#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::array<std::string_view, 4> kResultTokens = {"*", "1-0", "0-1", "1/2-1/2"};

bool is_result(std::string_view token) {
  return std::ranges::find(kResultTokens, token) != kResultTokens.end();
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The move a main-line token names, with its move number gone; empty for NAGs and bare numbers.
std::string_view without_move_number(std::string_view token) {
  if (token.starts_with('$')) return {};
  // Castling with zeros starts with a digit, so it is returned before digits are stripped;
  // "12...Nf3" becomes "Nf3", while "0-0-0" stays whole.
  if (token.starts_with("0-0")) return token;
  while (!token.empty() && token.front() >= '0' && token.front() <= '9') token.remove_prefix(1);
  while (token.starts_with('.')) token.remove_prefix(1);
  return token;
}

}  // namespace

void PgnScanner::line(std::string_view text, std::uint64_t start) {
  // Escape lines are skipped only outside a brace comment; inside one, a leading % is comment
  // text.
  if (!in_comment_ && text.starts_with('%')) return;
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  if (!in_comment_ && trimmed.starts_with('[')) {
    // A tag line after movetext closes that game at this line's offset, so one game's end is the
    // next game's start.
    if (part_ == Part::Moves) end_game(start);
    if (part_ == Part::None) begin_game(start);
    part_ = Part::Tags;
    take_tag(trimmed);
    return;
  }
  if (part_ == Part::None) begin_game(start);
  part_ = Part::Moves;
  take_movetext(trimmed);
}

void PgnScanner::finish(std::uint64_t end) {
  if (part_ != Part::None) end_game(end);
}

void PgnScanner::begin_game(std::uint64_t start) {
  game_start_ = start;
  in_comment_ = false;
  depth_ = 0;
  result_last_ = false;
  visitor_.game_started(start);
}

void PgnScanner::end_game(std::uint64_t end) {
  const bool has_movetext = part_ == Part::Moves;
  visitor_.game_ended(PgnGameEnd{
      .start = game_start_,
      .end = end,
      .has_movetext = has_movetext,
      .complete = has_movetext && !in_comment_ && depth_ == 0 && result_last_,
  });
  part_ = Part::None;
}

void PgnScanner::take_tag(std::string_view line) {
  std::string_view content = line.substr(1);
  if (content.ends_with(']')) content.remove_suffix(1);
  content = trim_white_space(content);
  const std::size_t open = content.find('"');
  const std::size_t close = content.rfind('"');
  // Without a quoted value (no quote, or a single one), the first word is the name and the rest of
  // the line is the value.
  if (open == std::string_view::npos || close == open) {
    const std::string_view name = take_word(content);
    visitor_.tag(name, trim_white_space(content));
    return;
  }
  value_.clear();
  for (std::size_t i = open + 1; i < close; ++i) {
    // A backslash right before the closing quote has nothing to escape and is kept as written.
    const bool escape = content[i] == '\\' && i + 1 < close;
    if (escape && (content[i + 1] == '"' || content[i + 1] == '\\')) ++i;
    value_ += content[i];
  }
  visitor_.tag(trim_white_space(content.substr(0, open)), value_);
}

void PgnScanner::take_movetext(std::string_view line) {
  for (char c : line) {
    if (in_comment_) {
      in_comment_ = c != '}';
      continue;
    }
    switch (c) {
      case '{':
        flush_token();
        in_comment_ = true;
        break;
      case ';':
        flush_token();
        return;
      case '(':
        flush_token();
        ++depth_;
        break;
      case ')':
        flush_token();
        // An unmatched ')' is clamped at zero instead of making depth negative.
        depth_ = std::max(0, depth_ - 1);
        break;
      default:
        if (is_space(c)) {
          flush_token();
        } else {
          token_ += c;
        }
    }
  }
  flush_token();
}

void PgnScanner::flush_token() {
  if (token_.empty()) return;
  // Tokens inside a variation are dropped and leave result_last_ as it was.
  if (depth_ == 0) {
    result_last_ = is_result(token_);
    const std::size_t move_size = result_last_ ? 0 : without_move_number(token_).size();
    if (move_size > 0) {
      const auto move = token_.end() - static_cast<std::ptrdiff_t>(move_size);
      // Every '0' in the move part becomes 'O', so "12.0-0-0" reaches the visitor as "O-O-O".
      std::replace(move, token_.end(), '0', 'O');
      visitor_.move(std::string_view(move, token_.end()));
    }
  }
  token_.clear();
}

}  // namespace vantorelle
