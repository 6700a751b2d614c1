#include "config/game_terms.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "config/toml_writer.hpp"
#include "util/toml.hpp"

namespace vantorelle {
namespace {

// Keys of an engine entry that change how the engine is run, not how it plays.
void clear_run_only(EngineConfig& engine) {
  engine.name.reset();  // the engine list is compared on its own, with its own message
  engine.dir.reset();
  engine.env.clear();
  engine.restart.reset();
  engine.whitepov.reset();
  engine.start_timeout.reset();
  engine.stall_timeout.reset();
  engine.resource_threads.reset();
  engine.resource_memory_mb.reset();
  engine.priority.reset();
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
  terms.schema_version.reset();
  terms.event.reset();
  terms.site.reset();
  terms.dutch_backend = TournamentConfig{}.dutch_backend;
  terms.pairing_engine.reset();
  terms.tie_breaks.reset();
  terms.concurrency = TournamentConfig{}.concurrency;
  terms.resources = {};
  terms.seed.reset();  // a continued tournament keeps the seed its log holds
  terms.wait = TournamentConfig{}.wait;
  terms.recover = TournamentConfig{}.recover;
  terms.kibitzer.clear();
  terms.max_crashes.reset();
  terms.output = {};
  for (EngineConfig& engine : terms.engine) clear_run_only(engine);
  if (terms.each) clear_run_only(*terms.each);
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
