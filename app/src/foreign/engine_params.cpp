/*
 * Turns one -engine option's items into an EngineConfig. parse_compat_engine_params walks the
 * items in order. A key=value item goes to apply_key, and a bare word goes to apply_flag, which
 * accepts words only for cutechess-cli. Anything neither accepts becomes refused_or_unknown's
 * error: the refusal reason for a known foreign key, else how to write the item. A repeated key
 * overwrites single fields, while arg, args and initstr append. Time controls written with
 * minutes:seconds are rewritten to seconds by foreign_time_control.
 */
#include "foreign/engine_params.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "config/enums.hpp"
#include "util/number_reading.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kOptionPrefix = "option.";

// Keys the foreign programs have but that have no faithful equivalent here, with the reason and
// what the line can say instead.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRefusedKeys = {{
    {"conf",
     "an engine configuration file is not supported (write the engine's items on the line)"},
    {"debug",
     "per-engine debugging has no equivalent (write -debug for every engine's transcript)"},
    {"stderr",
     "a file for the engine's error output has no equivalent (write -debug for every engine's "
     "transcript)"},
    {"tscale", "per-engine time scaling has no equivalent (write the engine's own tc=)"},
}};

// "cecp" and "xboard" both give Cecp. The table's order is the order in which the words appear in
// the error.
constexpr auto kProtocols = std::to_array<WordOf<Proto>>({
    {"uci", Proto::Uci},
    {"cecp", Proto::Cecp},
    {"xboard", Proto::Cecp},
});

bool truth_value(std::string_view text) {
  // The comparison is exact and case-sensitive, so "On", "off", "0" and "" all give false.
  return text == "on" || text == "yes" || text == "true" || text == "1";
}

// An integer when the text is a sign and digits within 64 bits, a boolean for exactly "true" or
// "false", else the text itself.
OptionValue option_value(std::string_view text) {
  // Only lowercase "true" and "false" become booleans; "True" stays text.
  if (text == "true") return true;
  if (text == "false") return false;
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  // For example "+42" gives 42 and "-7" gives -7. "1.5" and a lone "+" stay text. Digits beyond
  // int64 make from_chars report an error, so they stay text too.
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    // from_chars takes "-" but not "+", so the "+" is dropped first.
    std::string_view number = text.starts_with('+') ? text.substr(1) : text;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc() && end == number.data() + number.size()) return value;
  }
  return std::string(text);
}

// Splits fastchess's args="..." into words at blanks; quotes group words and are dropped.
AppResult<std::vector<std::string>> split_words(const CompatOption& option, const KeyValue& item) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : item.second) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      // A word is pushed only when one has started, so runs of blanks make no empty words.
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote != 0)
    return std::unexpected(option.item_error(item.first, item.second, "unclosed quote"));
  if (in_word) words.push_back(std::move(word));
  return words;
}

// A search depth of 0 asks for no search at all; the foreign programs refuse it.
AppResult<uint32_t> depth_value(const CompatOption& option, const KeyValue& item) {
  // A read error from item_u32 passes through unchanged; only a valid 0 is refused here.
  auto plies = item_u32(option, item);
  if (plies && *plies == 0) {
    return std::unexpected(option.item_error(item.first, item.second, "must be at least 1"));
  }
  return plies;
}

// Sets the field of `item`'s key; false when no field has that key.
AppResult<bool> apply_key(const CompatOption& option, EngineConfig& entry, const KeyValue& item) {
  const auto [key, value] = item;
  const bool fastchess = option.dialect == CompatDialect::Fastchess;
  // A default AppResult<void> holds success, so branches that set a field directly still reach
  // `return true`.
  AppResult<void> read;
  if (key == "name") {
    entry.name = std::string(value);
  } else if (key == "cmd") {
    entry.cmd = std::string(value);
  } else if (key == "dir") {
    entry.dir = std::string(value);
  } else if (key == "arg") {
    entry.args.emplace_back(value);
  } else if (fastchess && key == "args") {
    auto words = split_words(option, item);
    if (!words) return std::unexpected(std::move(words.error()));
    entry.args.insert(entry.args.end(), words->begin(), words->end());
  } else if (key == "initstr") {
    entry.init.emplace_back(value);
  } else if (key == "tc") {
    read = assign(entry.tc, foreign_time_control(option, value));
  } else if (key == "st") {
    read = assign(entry.st, item_f64(option, item));
  } else if (key == "depth" || (fastchess && key == "plies")) {
    read = assign(entry.depth, depth_value(option, item));
  } else if (key == "bookdepth") {
    read = assign(entry.book_depth, item_u32(option, item));
  } else if (key == "nodes") {
    read = assign(entry.nodes, item_u64(option, item));
  } else if (key == "timemargin") {
    read = assign(entry.timemargin, item_u64(option, item));
  } else if (key == "book") {
    entry.book = std::string(value);
  } else if (key == "ponder") {
    entry.ponder = truth_value(value);
  } else if (key == "whitepov") {
    entry.whitepov = truth_value(value);
  } else if (key == "trust") {
    entry.trust = truth_value(value);
  } else if (key == "proto") {
    // fastchess speaks UCI only and says so in its own words.
    if (fastchess && value != "uci")
      return std::unexpected(option.item_error(item_text(item), "Unsupported protocol"));
    read = assign(entry.proto,
                  read_word(option, kProtocols, item_text(item), value, "unknown protocol"));
  } else if (key == "restart") {
    read = assign(entry.restart, read_spelling<RestartMode>(option, item, "unknown restart mode"));
  } else if (key.starts_with(kOptionPrefix)) {
    // The prefix is stripped, so "option.Hash=64" stores integer 64 under "Hash". A repeated
    // option replaces the earlier value.
    entry.option.insert_or_assign(std::string(key.substr(kOptionPrefix.size())),
                                  option_value(value));
  } else {
    // Returning false lets the caller choose between a refusal reason and an unknown-parameter
    // message.
    return false;
  }
  if (!read) return std::unexpected(std::move(read.error()));
  return true;
}

// cutechess-cli's flags without a value; a bare "debug" is refused like debug=.
bool apply_flag(const CompatOption& option, EngineConfig& entry, std::string_view flag) {
  // fastchess takes no bare flags, so every bare word there is an error.
  if (option.dialect != CompatDialect::Cutechess) return false;
  if (flag == "ponder") {
    entry.ponder = true;
  } else if (flag == "whitepov") {
    entry.whitepov = true;
  } else if (flag == "trust") {
    entry.trust = true;
  } else {
    return false;
  }
  return true;
}

// `item` as written, `key` its key or the whole of a bare word. An unknown key is most often an
// option of the engine's own, which the line writes with "option.".
AppError refused_or_unknown(const CompatOption& option, std::string_view item,
                            std::string_view key) {
  // Refused keys are checked first for both forms, so a bare "debug" gets the same reason as
  // "debug=".
  for (const auto& [refused, reason] : kRefusedKeys) {
    if (key == refused) return option.item_error(item, reason);
  }
  // The key equals the item only for a bare word.
  if (key == item) {
    const bool flags = option.dialect == CompatDialect::Cutechess;
    return option.item_error(
        item, fmt::format("unknown engine parameter (write key=value{})",
                          flags ? ", or one of the flags ponder, whitepov and trust" : ""));
  }
  // The hint repeats the item with the prefix: "Hash=64" suggests "option.Hash=64".
  return option.item_error(
      item,
      fmt::format("unknown engine parameter (an engine's own option is written option.{})", item));
}

}  // namespace

// Text without a colon before any "+" is returned unchanged. For "40/2:30+1", the minutes are "2"
// (after the slash) and the seconds "30", giving a total of 150 and the result "40/150+1";
// "1:30.5" gives "90.5".
AppResult<std::string> foreign_time_control(const CompatOption& option, std::string_view text) {
  const std::string_view minutes_end = text.substr(0, text.find('+'));
  const std::size_t colon = minutes_end.find(':');
  if (colon == std::string_view::npos) return std::string(text);
  auto refuse = [&] {
    return std::unexpected(option.item_error(
        "tc", text, "expected [moves/]seconds or [moves/]minutes:seconds, then [+increment]"));
  };
  const std::size_t slash = minutes_end.find('/');
  // A slash after the colon is not read as the moves separator, so the minutes then start at the
  // beginning of the text.
  const std::size_t base_start = slash == std::string_view::npos || slash > colon ? 0 : slash + 1;
  const std::string_view minutes = text.substr(base_start, colon - base_start);
  const std::string_view seconds = minutes_end.substr(colon + 1);
  // A second colon anywhere in the text, even in the increment, is refused, and so are empty
  // minutes as in "40/:30".
  if (text.find(':', colon + 1) != std::string_view::npos || minutes.empty()) return refuse();
  auto whole_minutes = read_unsigned(minutes, std::numeric_limits<uint32_t>::max());
  auto rest = read_float(seconds);
  // The `!(*rest >= 0)` test rejects negative seconds and NaN alike.
  if (!whole_minutes || !rest || !(*rest >= 0) || seconds.starts_with('+')) return refuse();
  const double total = static_cast<double>(*whole_minutes) * 60 + *rest;
  return fmt::format("{}{}{}", text.substr(0, base_start), total, text.substr(minutes_end.size()));
}

AppResult<EngineConfig> parse_compat_engine_params(const CompatOption& option) {
  EngineConfig entry;
  // The first failing item ends the read. A bare word is tried as a flag before it is reported.
  for (const std::string& text : option.values) {
    auto item = split_key_value(text);
    if (!item) {
      if (apply_flag(option, entry, text)) continue;
      return std::unexpected(refused_or_unknown(option, text, text));
    }
    auto known = apply_key(option, entry, *item);
    if (!known) return std::unexpected(std::move(known.error()));
    if (!*known) return std::unexpected(refused_or_unknown(option, text, item->first));
  }
  return entry;
}

}  // namespace vantorelle
