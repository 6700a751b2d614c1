/*
 * Turns a TOML value into the position of one enum spelling, from either a bare string or a
 * one-entry table keyed by the spelling. Each error carries the span of the part at fault: the
 * whole value, the table key or its payload.
 */
#include "config/enum_reader.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantorelle {
namespace {

ReadResult<size_t> index_of(std::string_view text, std::span<const std::string_view> spellings,
                            std::optional<toml::Span> span) {
  auto index = spelling_index(text, spellings);
  // The lookup's message is kept as it is and only given the span, so the wording and the location
  // come from separate places.
  if (!index) return std::unexpected(read_error(std::move(index).error(), span));
  return *index;
}

// Why the value of a one-entry table cannot stand for "no payload", or nothing when it can.
std::optional<std::string> payload_problem(const toml::Value& payload) {
  // Only an empty table or an empty array means no payload; any other value is named by its kind
  // for the error.
  return std::visit(
      [](const auto& data) -> std::optional<std::string> {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, toml::Table>) {
          if (data.entries.empty()) return std::nullopt;
          return "expected empty table";
        } else if constexpr (std::is_same_v<T, toml::Array>) {
          if (data.items.empty()) return std::nullopt;
          return "expected empty array";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return "expected table, found string";
        } else if constexpr (std::is_same_v<T, toml::Integer>) {
          return "expected table, found integer";
        } else if constexpr (std::is_same_v<T, double>) {
          return "expected table, found float";
        } else if constexpr (std::is_same_v<T, bool>) {
          return "expected table, found boolean";
        } else {
          // Any alternative not matched above ends up here and is reported as a datetime.
          return "expected table, found datetime";
        }
      },
      payload.data);
}

}  // namespace

ReadResult<size_t> read_spelling_index(const toml::Value& value,
                                       std::span<const std::string_view> spellings) {
  if (const auto* text = std::get_if<std::string>(&value.data)) {
    return index_of(*text, spellings, value.span);
  }
  const toml::Table* table = value.as_table();
  if (table == nullptr) return std::unexpected(read_error("wanted string or table", value.span));
  // An empty table and one with several entries both fail before any key is looked up, each with
  // its own message.
  if (table->entries.empty()) {
    return std::unexpected(read_error("wanted exactly 1 element, found 0 elements", value.span));
  }
  if (table->entries.size() > 1) {
    return std::unexpected(read_error("wanted exactly 1 element, more than 1 element", value.span));
  }
  const toml::Entry& entry = table->entries.front();
  auto index = index_of(entry.key, spellings, entry.key_span);
  // The key is judged before the payload, so `{ swsis = 1 }` reports the unknown spelling at the
  // key rather than the integer.
  if (!index) return index;
  if (auto problem = payload_problem(entry.value)) {
    return std::unexpected(read_error(std::move(*problem), entry.value.span));
  }
  return index;
}

}  // namespace vantorelle
