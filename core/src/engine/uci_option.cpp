/*
 * Turns the text after "option name " into a UciOption in one pass over its words. Each keyword
 * switches where later plain words are collected, and each plain word is added to the current
 * target. The Field slots hold what is collected, Collected also records whether each keyword
 * appeared, and the result is built from the slots at the end.
 */
#include "engine/uci_option.hpp"

#include <array>
#include <utility>

#include "util/unicode.hpp"

namespace vantorelle {
namespace {

enum Field : std::size_t { kName, kType, kDefault, kMin, kMax, kVar, kFieldCount };

constexpr std::array<std::pair<std::string_view, Field>, 5> kKeywords = {{
    {"type", kType},
    {"default", kDefault},
    {"min", kMin},
    {"max", kMax},
    {"var", kVar},
}};

std::optional<Field> keyword(std::string_view word) {
  for (const auto& [text, field] : kKeywords) {
    if (word == text) return field;
  }
  return std::nullopt;
}

void append_word(std::string& joined, std::string_view word) {
  if (!joined.empty()) joined.push_back(' ');
  joined.append(word);
}

// The words of one field, and whether its keyword appeared at all.
struct Collected {
  std::string words;
  bool seen = false;
};

}  // namespace

std::optional<UciOption> parse_uci_option(std::string_view text) {
  std::array<Collected, kFieldCount> fields;
  fields[kName].seen = true;
  std::vector<std::string> vars;
  // Where the next plain word goes: only a keyword's first occurrence counts, but every "var".
  std::string* into = &fields[kName].words;
  std::string ignored;
  for (auto word = take_word(text); !word.empty(); word = take_word(text)) {
    auto field = keyword(word);
    if (!field) {
      append_word(*into, word);
    } else if (*field == kVar) {
      into = &vars.emplace_back();
    } else {
      // A repeated keyword sends its words to `ignored`: "default a default b" keeps "a" as the
      // default and drops "b".
      into = fields[*field].seen ? &ignored : &fields[*field].words;
      fields[*field].seen = true;
    }
  }
  // A line that starts with a keyword leaves the name empty and yields nothing.
  if (fields[kName].words.empty()) return std::nullopt;
  UciOption option;
  option.name = std::move(fields[kName].words);
  option.type = fields[kType].seen ? std::move(fields[kType].words) : "string";
  if (fields[kDefault].seen) option.default_value = std::move(fields[kDefault].words);
  // An absent min or max stays empty, because parsing empty text fails. An unreadable one stays
  // empty too.
  option.min = parse_uci_number<std::int64_t>(fields[kMin].words);
  option.max = parse_uci_number<std::int64_t>(fields[kMax].words);
  option.var = std::move(vars);
  return option;
}

}  // namespace vantorelle
