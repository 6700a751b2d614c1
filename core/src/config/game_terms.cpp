#include "config/game_terms.hpp"

#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/record_fields.hpp"
#include "config/toml_writer.hpp"
#include "util/unicode.hpp"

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

// The end of a quoted key that starts `line`, past its closing quote.
std::size_t quoted_key_end(std::string_view line) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      return i + 1;
    }
  }
  return line.size();
}

// The key lines of a terms text, by their dotted key (tables and array tables spelled out), in
// text order.
using TermLines = std::vector<std::pair<std::string, std::string>>;

TermLines term_lines(std::string_view text) {
  TermLines lines;
  std::string table;                       // the key prefix of the current table
  std::map<std::string, int> array_count;  // entries of each array table so far
  std::string array_path;                  // the latest array table and its indexed form
  std::string array_indexed;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = trim_white_space(line);
    if (line.empty()) continue;
    if (line.starts_with("[[") && line.ends_with("]]")) {
      array_path = std::string(line.substr(2, line.size() - 4));
      array_indexed = array_path + "[" + std::to_string(++array_count[array_path]) + "]";
      table = array_indexed + ".";
      continue;
    }
    if (line.starts_with('[') && line.ends_with(']')) {
      std::string path(line.substr(1, line.size() - 2));
      if (!array_path.empty() && path.starts_with(array_path + ".")) {
        path = array_indexed + path.substr(array_path.size());
      }
      table = path + ".";
      continue;
    }
    const std::size_t key_end = line.starts_with('"') ? quoted_key_end(line) : line.find(" = ");
    const std::size_t equals = line.find(" = ", key_end == std::string_view::npos ? 0 : key_end);
    if (equals == std::string_view::npos) {
      lines.emplace_back(table + std::string(line), std::string());
    } else {
      lines.emplace_back(table + std::string(line.substr(0, equals)),
                         std::string(line.substr(equals + 3)));
    }
  }
  return lines;
}

const std::string* value_of(const TermLines& lines, const std::string& key) {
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
    const std::string* old = value_of(before, key);
    if (old == nullptr || *old != value) {
      return ChangedTerm{key, old ? *old : std::string(kAbsent), value};
    }
  }
  for (const auto& [key, value] : before) {
    if (value_of(after, key) == nullptr) return ChangedTerm{key, value, std::string(kAbsent)};
  }
  return std::nullopt;
}

}  // namespace vantorelle
