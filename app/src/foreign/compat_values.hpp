// Reading the values of one option of a foreign command line. `option` is the option as written;
// every message starts with the tool name of the dialect.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error_chain.hpp"
#include "foreign/dialect.hpp"

namespace vantorelle {

struct CompatOption {
  CompatDialect dialect;
  std::string_view name;
  std::span<const std::string> values;

  std::string_view tool() const { return tool_name(dialect); }
  AppError error(std::string_view message) const;
  // A fault of one key=value item: "{tool}: '{option}' {key}={value}: {message}".
  AppError item_error(std::string_view key, std::string_view value, std::string_view message) const;
};

using KeyValue = std::pair<std::string_view, std::string_view>;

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

// What follows the first "=", or the whole text: file=games.pgn and games.pgn name one file.
std::string_view strip_key_prefix(std::string_view text);

// Tablebase directories in one text: split at ";" only when a piece is a drive (C: or C:/) or the
// text holds a backslash, else at ";" and ":"; pieces trimmed, empty ones dropped.
std::vector<std::filesystem::path> split_path_list(std::string_view text);

}  // namespace vantorelle
