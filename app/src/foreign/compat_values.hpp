// Reading the values of one option of a foreign command line. `option` is the option as written;
// every message starts with the tool name of the dialect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/enums.hpp"
#include "error_chain.hpp"
#include "foreign/dialect.hpp"

namespace vantorelle {

struct CompatOption {
  CompatDialect dialect;
  std::string_view name;
  std::span<const std::string> values;

  std::string_view tool() const { return tool_name(dialect); }
  AppError error(std::string_view message) const;
  // A fault of one item as written, in the form of every check of a translated line:
  // "{tool}: {option} {item}: {message}".
  AppError item_error(std::string_view item, std::string_view message) const;
  // The same for a key=value item: "{tool}: {option} {key}={value}: {message}".
  AppError item_error(std::string_view key, std::string_view value, std::string_view message) const;
};

using KeyValue = std::pair<std::string_view, std::string_view>;

// The item as written: "key=value".
std::string item_text(const KeyValue& item);

// A word a line may hold and the value it stands for.
template <typename E>
struct WordOf {
  std::string_view word;
  E value;
};

// A word that no row holds is the option's item error: "{problem} (write ...)".
AppError unknown_word(const CompatOption& option, std::string_view item, std::string_view problem,
                      std::span<const std::string_view> words);

// A key the option does not take: "{tool}: {option} {key}={value}: unknown parameter (write one
// of `a=`, `b=`)".
AppError unknown_key(const CompatOption& option, const KeyValue& item,
                     std::span<const std::string_view> keys);

// The value of `word`, or the error of `item` (the item as written) that names every word the
// option takes.
template <typename E, std::size_t N>
AppResult<E> read_word(const CompatOption& option, const std::array<WordOf<E>, N>& words,
                       std::string_view item, std::string_view word, std::string_view problem) {
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) {
    if (words[i].word == word) return words[i].value;
    names[i] = words[i].word;
  }
  return std::unexpected(unknown_word(option, item, problem, names));
}

// The value of an item whose words are an enumeration's spellings, or the error that names them.
template <typename E>
AppResult<E> read_spelling(const CompatOption& option, const KeyValue& item,
                           std::string_view problem) {
  auto value = enum_from_spelling<E>(item.second);
  if (value) return *value;
  return std::unexpected(unknown_word(option, item_text(item), problem, enum_spellings<E>()));
}

// What the user can write in place of a word the line may not hold: "(write `a` or `b`)", or
// "(write one of `a=`, `b=`, `c=`)" with `suffix` "=" for the keys of an option.
std::string what_to_write(std::span<const std::string_view> words, std::string_view suffix = "");

// The -engine option numbered from 1 in the order of the line, as messages name it: "-engine #2".
std::string engine_option_name(std::size_t index);

// Split at the first "=": the value may be empty or hold further "=". Nothing without "=".
std::optional<KeyValue> split_key_value(std::string_view text);

// The items of an option that takes key=value items only, in order; an item without "=" ends
// with "{tool}: '{option}' takes key=value items, got '{item}'".
AppResult<std::vector<KeyValue>> option_items(const CompatOption& option);

// Numbers inside key=value items; a failure names the tool, the option and the item.
AppResult<uint32_t> item_u32(const CompatOption& option, const KeyValue& item);
AppResult<uint64_t> item_u64(const CompatOption& option, const KeyValue& item);
AppResult<double> item_f64(const CompatOption& option, const KeyValue& item);

// Exactly one value: "{tool}: '{option}' takes exactly one value, got {n}".
AppResult<std::string> parse_compat_text_value(const CompatOption& option);
// Exactly one value, a "+" and decimal digits within the type: "{tool}: '{option}' expects a
// number, got '{value}'".
AppResult<uint32_t> parse_compat_u32_value(const CompatOption& option);
AppResult<uint64_t> parse_compat_u64_value(const CompatOption& option);

// Stores a value that was read, or passes its failure on.
template <typename T, typename U>
AppResult<void> assign(T& field, AppResult<U> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  field = std::move(*value);
  return {};
}

// Tablebase directories in one text: split at ";" only when a piece is a drive (C: or C:/) or the
// text holds a backslash, else at ";" and ":"; pieces trimmed, empty ones dropped.
std::vector<std::filesystem::path> split_path_list(std::string_view text);

}  // namespace vantorelle
