#include "config/game_terms.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/record_fields.hpp"
#include "config/toml_writer.hpp"
#include "util/toml.hpp"

namespace vantorelle {
namespace {

// Puts every run-only key of `record`, and of the records under it, back to its default.
template <ModelRecord Record>
void clear_run_only(Record& record) {
  [[maybe_unused]] static const Record kStart{};
  for_each_key<Record>([&](const auto& declared) {
    constexpr auto kMember = std::decay_t<decltype(declared)>::kMember;
    auto& value = record.*kMember;
    using T = std::decay_t<decltype(value)>;
    if (declared.scope == KeyScope::RunOnly) {
      value = kStart.*kMember;
    } else if constexpr (ModelRecord<T>) {
      clear_run_only(value);
    } else if constexpr (OptionalMember<T>) {
      if constexpr (ModelRecord<typename T::value_type>) {
        if (value) clear_run_only(*value);
      }
    } else if constexpr (RecordList<T>) {
      for (auto& element : value) clear_run_only(element);
    }
  });
}

// The values of a terms text by their key, in text order, each as written. An entry of an array
// of tables is known by its index; an array of plain values is one value. A text that does not
// read (never one game_terms_text wrote) has no keys, so that every key of the other side counts
// as changed.
using TermLines = std::vector<std::pair<KeyPath, std::string_view>>;

void add_terms(std::string_view text, const toml::Table& table, const KeyPath& path,
               TermLines& lines) {
  for (const toml::Entry& entry : table.entries) {
    const KeyPath key = path.key(entry.key);
    if (const toml::Table* inner = entry.value.as_table()) {
      add_terms(text, *inner, key, lines);
      continue;
    }
    const toml::Array* array = entry.value.as_array();
    const bool of_tables = array != nullptr && !array->items.empty() &&
                           std::ranges::all_of(array->items, &toml::Value::is_table);
    if (of_tables) {
      for (std::size_t i = 0; i < array->items.size(); ++i) {
        add_terms(text, *array->items[i].as_table(), key.at(i), lines);
      }
      continue;
    }
    const toml::Span span = entry.value.span.value_or(toml::Span{});
    lines.emplace_back(key, text.substr(span.begin, span.end - span.begin));
  }
}

TermLines term_lines(std::string_view text) {
  TermLines lines;
  auto document = toml::parse(text);
  if (document && document->as_table()) add_terms(text, *document->as_table(), KeyPath{}, lines);
  return lines;
}

const std::string_view* value_of(const TermLines& lines, const KeyPath& key) {
  for (const auto& [name, value] : lines) {
    if (name == key) return &value;
  }
  return nullptr;
}

}  // namespace

Result<std::string> game_terms_text(const TournamentConfig& config) {
  TournamentConfig terms = config;
  clear_run_only(terms);
  return tournament_config_to_toml(terms);
}

std::optional<ChangedTerm> first_changed_term(std::string_view logged, std::string_view current) {
  const TermLines before = term_lines(logged);
  const TermLines after = term_lines(current);
  constexpr std::string_view kAbsent = "absent";
  for (const auto& [key, value] : after) {
    const std::string_view* old = value_of(before, key);
    if (old == nullptr || *old != value) {
      return ChangedTerm{key, std::string(old ? *old : kAbsent), std::string(value)};
    }
  }
  for (const auto& [key, value] : before) {
    if (value_of(after, key) == nullptr) {
      return ChangedTerm{key, std::string(value), std::string(kAbsent)};
    }
  }
  return std::nullopt;
}

}  // namespace vantorelle
