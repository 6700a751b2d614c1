#include "records/pgn_reader.hpp"

#include <algorithm>
#include <array>

#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::array<std::string_view, 4> kResultTokens = {"*", "1-0", "0-1", "1/2-1/2"};

bool is_tag_line(std::string_view line) {
  return line.starts_with('[') && line.ends_with(']');
}

// `Name "value"` with \" and \\ escapes in the value; a tag without quotes keeps the rest as it is.
PgnTag parse_tag(std::string_view line) {
  std::string_view content = trim_white_space(line.substr(1, line.size() - 2));
  std::size_t open = content.find('"');
  std::size_t close = content.rfind('"');
  PgnTag tag;
  if (open == std::string_view::npos || close == open) {
    tag.name = take_word(content);
    tag.value = trim_white_space(content);
    return tag;
  }
  tag.name = trim_white_space(content.substr(0, open));
  for (std::size_t i = open + 1; i < close; ++i) {
    bool escape = content[i] == '\\' && i + 1 < close;
    if (escape && (content[i + 1] == '"' || content[i + 1] == '\\')) ++i;
    tag.value += content[i];
  }
  return tag;
}

// The move a main-line token names, with move numbers gone and zeros read as castling letters;
// nothing for NAGs, results and bare move numbers.
std::optional<std::string> move_token(std::string_view token) {
  while (token.ends_with(')')) token.remove_suffix(1);
  if (token.empty() || token.starts_with('$')) return std::nullopt;
  if (std::ranges::find(kResultTokens, token) != kResultTokens.end()) return std::nullopt;
  if (!token.starts_with("0-0")) {
    while (!token.empty() && token.front() >= '0' && token.front() <= '9') token.remove_prefix(1);
    while (token.starts_with('.')) token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
  }
  std::string move(token);
  std::ranges::replace(move, '0', 'O');
  return move;
}

// The state of one game's movetext across its lines.
class MovetextScanner {
 public:
  explicit MovetextScanner(std::vector<std::string>& moves) : moves_(moves) {}

  void scan_line(std::string_view line) {
    for (std::string_view token = take_word(line); !token.empty(); token = take_word(line)) {
      scan_token(token);
    }
  }

 private:
  void scan_token(std::string_view token) {
    if (in_comment_) return scan_comment(token);
    if (token.starts_with('{')) {
      in_comment_ = true;
      return scan_comment(token.substr(1));
    }
    long opens = std::ranges::count(token, '(');
    long closes = std::ranges::count(token, ')');
    if (depth_ > 0 || opens > 0) {
      depth_ = std::max(0L, depth_ + opens - closes);
      return;
    }
    if (auto move = move_token(token)) moves_.push_back(std::move(*move));
  }

  // Text after a comment's closing brace is a token of its own.
  void scan_comment(std::string_view token) {
    std::size_t close = token.find('}');
    if (close == std::string_view::npos) return;
    in_comment_ = false;
    if (close + 1 < token.size()) scan_token(token.substr(close + 1));
  }

  std::vector<std::string>& moves_;
  bool in_comment_ = false;
  long depth_ = 0;
};

std::string_view take_line(std::string_view& text) {
  std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

}  // namespace

const std::string* PgnGame::tag(std::string_view name) const {
  auto found = std::ranges::find(tags.rbegin(), tags.rend(), name, &PgnTag::name);
  return found == tags.rend() ? nullptr : &found->value;
}

std::optional<PgnGame> PgnReader::next() {
  PgnGame game;
  MovetextScanner scanner(game.moves);
  bool has_movetext = false;
  while (!rest_.empty()) {
    std::string_view before = rest_;
    std::string_view line = trim_white_space(take_line(rest_));
    if (line.empty()) continue;
    if (!is_tag_line(line)) {
      has_movetext = true;
      scanner.scan_line(line);
    } else if (has_movetext) {
      rest_ = before;
      break;
    } else {
      game.tags.push_back(parse_tag(line));
    }
  }
  if (!has_movetext) return std::nullopt;
  game.number = ++games_read_;
  return game;
}

}  // namespace vantorelle
