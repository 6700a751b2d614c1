// Readers of single TOML values into the kinds of value the configuration model holds.
//
// Each reader takes one value and gives the model's value or the reading failure, with the
// expecting text of its kind in the words of a TOML file: "a whole number from 0 to 4294967295",
// "a number", "a boolean", "a string", "a path written as a string", "an array", "a table".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/read_errors.hpp"
#include "util/toml.hpp"

namespace vantorelle {

template <typename T>
using ReadResult = std::expected<T, toml::ParseError>;

// The type a reader function gives on success.
template <auto Read>
using ReadType = typename std::invoke_result_t<decltype(Read), const toml::Value&>::value_type;

ReadResult<uint32_t> read_u32(const toml::Value& value);
ReadResult<uint64_t> read_u64(const toml::Value& value);
// An evaluation bound in centipawns, written as its size: a negative number is answered with the
// magnitude to write.
ReadResult<uint32_t> read_score_magnitude(const toml::Value& value);
ReadResult<size_t> read_usize(const toml::Value& value);
// An integer is taken as the nearest float.
ReadResult<double> read_f64(const toml::Value& value);
ReadResult<bool> read_bool(const toml::Value& value);
ReadResult<std::string> read_string(const toml::Value& value);
// The string as written; nothing is checked or normalised.
ReadResult<std::filesystem::path> read_path(const toml::Value& value);

// The entries of a table in ascending byte order of their keys, the order every reader takes them.
std::vector<const toml::Entry*> entries_by_key(const toml::Table& table);

// An array read element by element; the first failing element ends the reading.
template <auto Read>
ReadResult<std::vector<ReadType<Read>>> read_sequence(const toml::Value& value) {
  const toml::Array* array = value.as_array();
  if (array == nullptr) return std::unexpected(invalid_type(value, "an array"));
  std::vector<ReadType<Read>> out;
  out.reserve(array->items.size());
  for (size_t i = 0; i < array->items.size(); ++i) {
    auto item = Read(array->items[i]);
    if (!item) return std::unexpected(within(std::move(item).error(), std::to_string(i)));
    out.push_back(std::move(*item));
  }
  return out;
}

// A table whose every value is read by Read, keyed by the table's keys. Anything else, a
// date-time included, is refused: a date-time is not a map of anything the user wrote.
template <auto Read>
ReadResult<std::map<std::string, ReadType<Read>>> read_map(const toml::Value& value) {
  const toml::Table* table = value.as_table();
  if (table == nullptr) return std::unexpected(invalid_type(value, "a table"));
  std::map<std::string, ReadType<Read>> out;
  for (const toml::Entry* entry : entries_by_key(*table)) {
    auto item = Read(entry->value);
    if (!item) return std::unexpected(within(std::move(item).error(), entry->key));
    out.emplace(entry->key, std::move(*item));
  }
  return out;
}

}  // namespace vantorelle
