/*
 * Finds a throughput figure in free benchmark output. The text is scanned one line at a time from
 * the end, and each line is split into words with every colon as a word of its own. Within a line,
 * tokens are tried from the right, checking each label either before a colon or, for one-word
 * labels, right after a number. The first number that parses is returned.
 */
#include "diagnostics/benchmark_figures.hpp"

#include <string>
#include <vector>

#include "util/ascii.hpp"
#include "util/number_reading.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

bool is_ascii_alnum(char c) {
  // Plain ASCII ranges, independent of locale.
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// `token` without the characters at either end that `keep` refuses.
template <typename Keep>
std::string_view strip_outer(std::string_view token, Keep keep) {
  while (!token.empty() && !keep(token.front())) token.remove_prefix(1);
  while (!token.empty() && !keep(token.back())) token.remove_suffix(1);
  return token;
}

std::optional<uint64_t> read_number(std::string_view token) {
  std::string digits;
  // For example, "(1,234)" is stripped to "1,234" and then collected as "1234". Any other inner
  // character stays in place and makes the parse fail.
  for (char c : strip_outer(token, is_ascii_digit)) {
    if (c != ',' && c != '_') digits.push_back(c);
  }
  return parse_u64_text(digits);
}

// The words of a line, with every ':' a token of its own ("nodes:123" is three tokens).
std::vector<std::string_view> line_tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  for (auto word = take_word(line); !word.empty(); word = take_word(line)) {
    for (;;) {
      auto colon = word.find(':');
      // A word that starts with a colon adds no empty token. For example, "a::b" gives "a", ":",
      // ":", "b".
      if (colon != 0) tokens.push_back(word.substr(0, colon));
      if (colon == std::string_view::npos) break;
      tokens.push_back(word.substr(colon, 1));
      word.remove_prefix(colon + 1);
      // A trailing colon ends the word, so no empty token follows it.
      if (word.empty()) break;
    }
  }
  return tokens;
}

// Whether the tokens ending just before `end` spell `label`, word by word.
bool label_ends_at(std::span<const std::string_view> tokens, size_t end, std::string_view label) {
  std::vector<std::string_view> words;
  for (auto rest = label; !rest.empty();) {
    auto blank = rest.find(' ');
    words.push_back(rest.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  // This also keeps `end - words.size()` from underflowing.
  if (words.size() > end) return false;
  for (size_t k = 0; k < words.size(); ++k) {
    // Words line up with the tokens just before `end`. Punctuation is stripped first, so "(Nodes"
    // matches "nodes".
    auto token = strip_outer(tokens[end - words.size() + k], is_ascii_alnum);
    if (!equals_ignoring_ascii_case(token, words[k])) return false;
  }
  return true;
}

// The number the line gives for the figure, the rightmost one when it gives several.
std::optional<uint64_t> find_in_line(std::string_view line, BenchmarkLabels labels) {
  auto tokens = line_tokens(line);
  if (!tokens.empty() && tokens.front() == "info") return std::nullopt;
  // Tokens are tried from right to left, so the rightmost match wins.
  for (size_t i = tokens.size(); i-- > 0;) {
    for (std::string_view label : labels) {
      bool one_word = label.find(' ') == std::string_view::npos;
      // The number comes right before the label. In "4567890 nodes", i is 1, the label is checked
      // at tokens[1], and the number is read from tokens[0].
      if (one_word && i > 0 && label_ends_at(tokens, i + 1, label)) {
        if (auto number = read_number(tokens[i - 1])) return number;
      }
      // The label ends just before the colon. In "Nodes searched : 4567890", the colon is at i = 2
      // and the number at tokens[3].
      if (tokens[i] == ":" && i + 1 < tokens.size() && label_ends_at(tokens, i, label)) {
        if (auto number = read_number(tokens[i + 1])) return number;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> find_benchmark_number(std::string_view text, BenchmarkLabels labels) {
  while (!text.empty()) {
    // Searching from the last character means a trailing line feed first yields an empty line,
    // which finds nothing.
    auto newline = text.rfind('\n', text.size() - 1);
    auto start = newline == std::string_view::npos ? 0 : newline + 1;
    if (auto number = find_in_line(text.substr(start), labels)) return number;
    // Drops the line just tried together with its line feed. The first line leaves an empty view,
    // which ends the loop.
    text = text.substr(0, newline == std::string_view::npos ? 0 : newline);
  }
  return std::nullopt;
}

}  // namespace vantorelle
