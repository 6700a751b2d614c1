/*
 * Turns CECP text to and from our own types: engine feature lines and their "option" values, time
 * controls as "st" or "level" commands, old-form move echoes, refusals, result claims and thinking
 * lines. Each function reads only the text it is given and keeps no state between calls; the
 * engine adapter calls them as lines arrive.
 */
#include "engine/cecp_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// A score whose magnitude reaches the threshold is a mate, in (kMateScore - |score|) / 2 moves and
// at least one: 99995 gives mate in 2, -99999 gives mate in -1.
constexpr std::int64_t kMateScore = 100000;
constexpr std::int64_t kMateThreshold = 90000;

// Removes every leading and every trailing double quote, not just one pair.
std::string_view strip_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

// Words joined with single spaces.
std::string join_words(std::string_view text) {
  std::string joined;
  for (auto word = take_word(text); !word.empty(); word = take_word(text)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(word);
  }
  return joined;
}

// Splits the joined words on "///", strips leading '*' from each choice and drops empty pieces, so
// "a /// *b ///" yields ["a", "b"].
std::vector<std::string> combo_choices(std::string_view args) {
  std::vector<std::string> choices;
  auto joined = join_words(args);
  std::string_view rest = joined;
  for (;;) {
    auto cut = rest.find("///");
    auto piece = trim_white_space(rest.substr(0, cut));
    while (piece.starts_with('*')) piece.remove_prefix(1);
    if (!piece.empty()) choices.emplace_back(piece);
    if (cut == std::string_view::npos) return choices;
    rest.remove_prefix(cut + 3);
  }
}

// Seconds appear only when at least one whole second is left over, and any part of a second is
// dropped: 90500 ms gives "1:30" and 60400 ms gives "1".
std::string level_base(std::uint64_t ms) {
  auto minutes = ms / 60000;
  auto rest = ms % 60000;
  if (rest < 1000) return fmt::format("{}", minutes);
  return fmt::format("{}:{:02}", minutes, rest / 1000);
}

// Converts centiseconds to milliseconds and clamps at the maximum instead of wrapping around.
std::uint64_t saturating_times_ten(std::uint64_t value) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  return value > kMax / 10 ? kMax : value * 10;
}

}  // namespace

// Splits on spaces outside quotes; a quote inside a value only toggles quoting and is not kept. A
// word with no '=' or with an empty key is dropped. For example, option="Hash -spin 64 1 1024"
// ping=1 yields two pairs.
std::vector<FeaturePair> parse_feature_line(std::string_view text) {
  std::vector<FeaturePair> pairs;
  FeaturePair pair;
  bool in_value = false;
  bool quoted = false;
  auto finish = [&] {
    if (in_value && !pair.key.empty()) pairs.push_back(std::move(pair));
    pair = {};
    in_value = false;
    quoted = false;
  };
  for (char c : text) {
    if (!in_value && c == '=') {
      in_value = true;
    } else if (c == ' ' && !quoted) {
      finish();
    } else if (in_value && c == '"') {
      quoted = !quoted;
    } else {
      (in_value ? pair.value : pair.key).push_back(c);
    }
  }
  finish();
  return pairs;
}

// The name is the text before the first " -", the type is the next word and the first argument is
// the default. For spin and slider the second and third arguments are min and max: "Hash -spin 64
// 1 1024" gives default 64, min 1 and max 1024. Text with no " -" is no option.
std::optional<UciOption> parse_option_feature(std::string_view value) {
  value = strip_quotes(value);
  auto cut = value.find(" -");
  if (cut == std::string_view::npos) return std::nullopt;
  UciOption option;
  option.name = std::string(trim_white_space(value.substr(0, cut)));
  auto rest = value.substr(cut + 2);
  auto type = take_word(rest);
  std::vector<std::string_view> args;
  for (auto scan = rest, word = take_word(scan); !word.empty(); word = take_word(scan)) {
    args.push_back(word);
  }
  if (!args.empty()) option.default_value = std::string(args[0]);
  if ((type == "spin" || type == "slider") && args.size() >= 3) {
    option.min = parse_uci_number<std::int64_t>(args[1]);
    option.max = parse_uci_number<std::int64_t>(args[2]);
  }
  if (type == "combo") option.var = combo_choices(rest);
  if (type == "slider") {
    option.type = "spin";
  } else if (type == "file" || type == "path") {
    option.type = "string";
  } else {
    option.type = std::string(type);
  }
  return option;
}

// A fixed move time is sent as "st" in whole seconds, rounded up. When rounding happened the
// seconds are recorded: 1500 ms becomes "st 2". Otherwise a period past the last reuses the last
// one; 40 moves, 300000 ms and 500 ms give "level 40 5 0.5".
std::optional<CecpTimeCommand> cecp_time_command(const TimeControl& tc, std::size_t period) {
  if (auto move_ms = tc.move_time_ms()) {
    auto seconds = static_cast<std::uint64_t>(std::ceil(static_cast<double>(*move_ms) / 1000.0));
    CecpTimeCommand command{fmt::format("st {}", seconds), std::nullopt};
    if (*move_ms % 1000 != 0) command.rounded_seconds = seconds;
    return command;
  }
  const auto* session = tc.session();
  if (!session) return std::nullopt;
  const auto& periods = session->periods;
  const auto& current = periods[std::min(period, periods.size() - 1)];
  return CecpTimeCommand{
      fmt::format("level {} {} {}", current.moves.value_or(0), level_base(current.base_ms),
                  static_cast<double>(current.increment_ms) / 1000.0),
      std::nullopt};
}

// Accepts only "N... move" or "N. ... move", where N is all digits and exactly one word follows:
// "12. ... e7e5" yields "e7e5".
std::optional<std::string_view> old_form_move(std::string_view line) {
  std::string_view number = take_word(line);
  if (number.ends_with("...")) {
    number.remove_suffix(3);
  } else if (number.ends_with('.') && take_word(line) == "...") {
    number.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  if (number.empty() || !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::string_view move = take_word(line);
  if (move.empty() || !trim_white_space(line).empty()) return std::nullopt;
  return move;
}

// Compares only the first word of the refused command.
bool CecpRefusal::refuses(std::string_view word) const {
  std::string_view rest = command;
  return !word.empty() && take_word(rest) == word;
}

bool CecpRefusal::refuses_setting() const {
  static constexpr std::array<std::string_view, 4> kSettings = {"sd", "st", "level", "option"};
  return std::ranges::any_of(kSettings, [&](std::string_view word) { return refuses(word); });
}

// Only "Illegal" lines claim illegality. The command is the text after the first ": ", or empty if
// there is none: "Illegal move: e2e5" yields "e2e5".
std::optional<CecpRefusal> read_refusal(std::string_view line) {
  static constexpr std::array<std::string_view, 3> kRefusals = {"Illegal", "Invalid move", "Error"};
  if (std::ranges::none_of(kRefusals, [&](std::string_view r) { return line.starts_with(r); })) {
    return std::nullopt;
  }
  CecpRefusal refusal;
  refusal.claims_illegal = line.starts_with("Illegal");
  if (const auto colon = line.find(": "); colon != std::string_view::npos) {
    refusal.command = trim_white_space(line.substr(colon + 2));
  }
  return refusal;
}

// After a result word, one enclosing pair of braces is stripped from the comment: "1-0 {White
// mates}" gives WhiteWins with the comment "White mates".
std::optional<ResultClaim> parse_result_claim(std::string_view line) {
  if (line == "resign") return ResultClaim{.resign = true, .comment = {}, .refused = {}};
  static constexpr std::array<std::pair<std::string_view, GameOutcome>, 4> kResults = {{
      {"1-0", GameOutcome::WhiteWins},
      {"0-1", GameOutcome::BlackWins},
      {"1/2-1/2", GameOutcome::Draw},
      {"*", GameOutcome::Unterminated},
  }};
  const std::string_view word = take_word(line);
  const auto result =
      std::ranges::find(kResults, word, &std::pair<std::string_view, GameOutcome>::first);
  if (result == kResults.end()) return std::nullopt;
  std::string_view comment = trim_white_space(line);
  if (comment.starts_with('{') && comment.ends_with('}')) {
    comment = trim_white_space(comment.substr(1, comment.size() - 2));
  }
  return ResultClaim{.outcome = result->second, .comment = std::string(comment), .refused = {}};
}

// The line needs four leading numbers: depth, score, centiseconds and nodes. The remaining words
// form the PV, or the previous PV is kept when there are none. "12 35 150 200000 e2e4" gives depth
// 12, 35 cp and 1500 ms.
std::optional<EvalInfo> parse_thinking_line(std::string_view line,
                                            const std::optional<std::string>& previous_pv) {
  auto depth = parse_uci_number<std::uint32_t>(take_word(line));
  auto score = parse_uci_number<std::int32_t>(take_word(line));
  auto time = parse_uci_number<std::uint64_t>(take_word(line));
  auto nodes = parse_uci_number<std::uint64_t>(take_word(line));
  if (!depth || !score || !time || !nodes) return std::nullopt;
  EvalInfo eval;
  eval.depth = depth;
  std::int64_t size = std::abs(static_cast<std::int64_t>(*score));
  if (size >= kMateThreshold) {
    auto moves = static_cast<std::int32_t>(std::max<std::int64_t>(1, (kMateScore - size) / 2));
    eval.mate = *score < 0 ? -moves : moves;
  } else {
    eval.score_cp = score;
  }
  eval.time_ms = saturating_times_ten(*time);
  eval.nodes = nodes;
  auto pv = join_words(line);
  eval.pv = pv.empty() ? previous_pv : std::optional<std::string>(std::move(pv));
  return eval;
}

}  // namespace vantorelle
