// Reading an enum value of the tournament specification: a string holding one of the enum's
// spellings, or a table with exactly one entry whose key is the spelling and whose value is an
// empty table or an empty array (`format = { swiss = {} }`).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "config/enums.hpp"
#include "config/value_readers.hpp"
#include "util/toml.hpp"

namespace vantorelle {

// The position of the spelling the value names.
ReadResult<size_t> read_spelling_index(const toml::Value& value,
                                       std::span<const std::string_view> spellings);

template <typename E>
ReadResult<E> read_enum(const toml::Value& value) {
  auto index = read_spelling_index(value, enum_spellings<E>());
  if (!index) return std::unexpected(std::move(index).error());
  return static_cast<E>(*index);
}

}  // namespace vantorelle
