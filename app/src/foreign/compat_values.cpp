/*
 * Reads the values of one foreign option: a single text or number, key=value items, numbers inside
 * items, enumeration words and tablebase path lists. Every error passes through
 * CompatOption::error, so it begins with "{tool}: ". item_error, unknown_word and unknown_key add
 * the option name and the item as written. KeyValue views point into the option's strings, so they
 * live only as long as `values`.
 */
#include "foreign/compat_values.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "util/number_reading.hpp"
#include "util/read_messages.hpp"

namespace vantorelle {
namespace {

template <typename T>
AppResult<T> number_value(const CompatOption& option) {
  // The count is checked first, so a missing or repeated value is reported as a count, not as a
  // bad number.
  auto text = parse_compat_text_value(option);
  if (!text) return std::unexpected(std::move(text.error()));
  auto value = read_unsigned(*text, std::numeric_limits<T>::max());
  if (!value) {
    // read_unsigned's own message is dropped here, unlike item_unsigned, which passes it through.
    return std::unexpected(
        option.error(fmt::format("'{}' expects a number, got '{}'", option.name, *text)));
  }
  // The bound given to read_unsigned is the maximum of T, so this cast cannot narrow.
  return static_cast<T>(*value);
}

// Text of blanks only gives an empty view; otherwise " C: " gives "C:".
std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// "C:" alone or "C:/" and more: a Windows drive, whose colon separates nothing.
bool starts_with_drive(std::string_view piece) {
  bool letter = !piece.empty() &&
                ((piece[0] >= 'A' && piece[0] <= 'Z') || (piece[0] >= 'a' && piece[0] <= 'z'));
  // "C:" and "C:/tb" count as drives. "C:tb", "C:\tb" and "1:" do not; a backslash is caught
  // separately by split_path_list.
  return letter && piece.size() >= 2 && piece[1] == ':' && (piece.size() == 2 || piece[2] == '/');
}

// The result always has at least one piece, and empty pieces are kept: "a;;b" gives "a", "", "b",
// and "" gives one empty piece. When find_first_of returns npos, substr clamps the count to the
// rest of the text.
std::vector<std::string_view> split_at(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find_first_of(separators, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace

AppError CompatOption::error(std::string_view message) const {
  // For cutechess, "bad" becomes "cutechess-cli: bad".
  return AppError(fmt::format("{}: {}", tool(), message));
}

AppError CompatOption::item_error(std::string_view item, std::string_view message) const {
  // With name "-each" and item "tc=x", the message reads "{tool}: -each tc=x: {message}".
  return error(fmt::format("{} {}: {}", name, item, message));
}

AppError CompatOption::item_error(std::string_view key, std::string_view value,
                                  std::string_view message) const {
  return item_error(item_text({key, value}), message);
}

std::string item_text(const KeyValue& item) {
  return fmt::format("{}={}", item.first, item.second);
}

AppError unknown_word(const CompatOption& option, std::string_view item, std::string_view problem,
                      std::span<const std::string_view> words) {
  return option.item_error(item, fmt::format("{} {}", problem, what_to_write(words)));
}

AppError unknown_key(const CompatOption& option, const KeyValue& item,
                     std::span<const std::string_view> keys) {
  return option.item_error(item.first, item.second,
                           fmt::format("unknown parameter {}", what_to_write(keys, "=")));
}

std::string what_to_write(std::span<const std::string_view> words, std::string_view suffix) {
  // The decorated strings live in `written` while `shown` only views them, so `written` must
  // outlive the call to expected_names.
  std::vector<std::string> written;
  for (std::string_view word : words) written.push_back(fmt::format("{}{}", word, suffix));
  const std::vector<std::string_view> shown(written.begin(), written.end());
  return fmt::format("(write {})", read_messages::expected_names(shown));
}

std::string engine_option_name(std::size_t index) {
  return fmt::format("-engine #{}", index + 1);
}

std::optional<KeyValue> split_key_value(std::string_view text) {
  auto equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyValue{text.substr(0, equals), text.substr(equals + 1)};
}

// The first value without "=" ends the read; the items returned view the option's own strings.
AppResult<std::vector<KeyValue>> option_items(const CompatOption& option) {
  std::vector<KeyValue> items;
  for (const std::string& value : option.values) {
    auto item = split_key_value(value);
    if (!item) {
      return std::unexpected(
          option.error(fmt::format("'{}' takes key=value items, got '{}'", option.name, value)));
    }
    items.push_back(*item);
  }
  return items;
}

template <typename T>
AppResult<T> item_unsigned(const CompatOption& option, const KeyValue& item) {
  // Unlike number_value, the failure text of read_unsigned is kept as the message after the item.
  auto value = read_unsigned(item.second, std::numeric_limits<T>::max());
  if (!value) return std::unexpected(option.item_error(item.first, item.second, value.error()));
  return static_cast<T>(*value);
}

AppResult<uint32_t> item_u32(const CompatOption& option, const KeyValue& item) {
  return item_unsigned<uint32_t>(option, item);
}

AppResult<uint64_t> item_u64(const CompatOption& option, const KeyValue& item) {
  return item_unsigned<uint64_t>(option, item);
}

AppResult<double> item_f64(const CompatOption& option, const KeyValue& item) {
  auto value = read_float(item.second);
  if (!value) return std::unexpected(option.item_error(item.first, item.second, value.error()));
  return *value;
}

AppResult<std::string> parse_compat_text_value(const CompatOption& option) {
  // One check covers both zero values and several values.
  if (option.values.size() != 1) {
    return std::unexpected(option.error(
        fmt::format("'{}' takes exactly one value, got {}", option.name, option.values.size())));
  }
  return option.values.front();
}

AppResult<uint32_t> parse_compat_u32_value(const CompatOption& option) {
  return number_value<uint32_t>(option);
}

AppResult<uint64_t> parse_compat_u64_value(const CompatOption& option) {
  return number_value<uint64_t>(option);
}

std::vector<std::filesystem::path> split_path_list(std::string_view text) {
  // Every ";" piece is tested for a drive, so "/tb1; C:/x" splits at ";" only, while "/a:/b"
  // splits into "/a" and "/b". A backslash anywhere also forces ";" only, so "C:\tb" stays whole.
  bool semicolons_only = text.find('\\') != std::string_view::npos ||
                         std::ranges::any_of(split_at(text, ";"), [](std::string_view piece) {
                           return starts_with_drive(trim(piece));
                         });
  std::vector<std::filesystem::path> paths;
  for (std::string_view piece : split_at(text, semicolons_only ? ";" : ";:")) {
    // Pieces are trimmed before the empty test, so "a; ;b" gives two paths.
    if (auto path = trim(piece); !path.empty()) paths.emplace_back(path);
  }
  return paths;
}

}  // namespace vantorelle
