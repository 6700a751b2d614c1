// Reading a table of the configuration model, driven by the record's descriptor.
//
// A descriptor names the record's type and lists its keys in declaration order, each with its
// reader and whether it is required, optional (holds nothing when absent) or defaulted (keeps the
// record's default value when absent). The same descriptor reads both forms a record can take:
//   - a table: keys taken in ascending byte order; an unknown key, a key seen twice or, after the
//     last key, a required key not seen ends the reading;
//   - an array (the positional form): element i is the value of the i-th key of the positional
//     order, which is the declaration order unless the descriptor states one of its own; when the
//     array ends early a defaulted key keeps its default and any other key ends the reading with
//     "invalid length"; elements after the last key are ignored.
// Each key also carries its documentation, from which the reference of the specification's keys is
// generated.
//
// A date-time where a record is expected is refused as an unknown field named after the key under
// which TOML readers traditionally smuggle date-times; any other value with the invalid-type
// message expecting "a table".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "config/read_errors.hpp"
#include "config/value_readers.hpp"
#include "util/member_traits.hpp"
#include "util/toml.hpp"

namespace vantorelle {

enum class Presence { Required, Optional, Defaulted };

using ReadStatus = std::expected<void, toml::ParseError>;

// What a key is for, in the user's words. Records outside the tournament specification leave it
// empty.
struct FieldDoc {
  std::string_view meaning{};  // one line
  // What leaving the key out stands for, when a consumer rather than the record supplies it; for a
  // key that declares the value it stands for, the words said after that value.
  std::string_view when_absent{};
  // How the same word differs in a cutechess-cli or fastchess command line, when it does.
  std::string_view peers{};
};

template <typename Record>
struct FieldSpec {
  std::string_view key;
  Presence presence;
  ReadStatus (*read)(const toml::Value& value, Record& record);
  FieldDoc doc{};
};

template <typename Record>
struct RecordDescriptor {
  std::string_view type_name;
  std::span<const FieldSpec<Record>> fields;
  // The keys of the positional form, in its order; empty: every key, in declaration order.
  std::span<const FieldSpec<Record>> positional{};
};

namespace detail {

// Whether `Read` gives a value that `Member` can hold.
template <auto Member, auto Read>
concept ReadsInto = requires(const toml::Value& value,
                             typename MemberOf<decltype(Member)>::Type& member) {
  member = std::move(*Read(value));
};

template <auto Member, auto Read>
ReadStatus read_member(const toml::Value& value,
                       typename MemberOf<decltype(Member)>::Record& record) {
  static_assert(ReadsInto<Member, Read>,
                "the reader gives a value the member cannot hold: use the reader of the member's "
                "type (read_u32 for uint32_t, read_u64 for uint64_t, read_string for a string, "
                "read_enum<E> for an enum E, read_table<R> for a record R, read_sequence<r> for a "
                "vector)");
  if constexpr (ReadsInto<Member, Read>) {
    auto got = Read(value);
    if (!got) return std::unexpected(std::move(got).error());
    record.*Member = std::move(*got);
  }
  return {};
}

}  // namespace detail

// A key read into `Member` by `Read`: optional when the member is a std::optional, else defaulted.
template <auto Member, auto Read>
constexpr FieldSpec<typename detail::MemberOf<decltype(Member)>::Record> field(std::string_view key,
                                                                               FieldDoc doc = {}) {
  using Type = typename detail::MemberOf<decltype(Member)>::Type;
  return {key, detail::kIsOptional<Type> ? Presence::Optional : Presence::Defaulted,
          &detail::read_member<Member, Read>, doc};
}

template <auto Member, auto Read>
constexpr FieldSpec<typename detail::MemberOf<decltype(Member)>::Record> required_field(
    std::string_view key, FieldDoc doc = {}) {
  static_assert(!detail::kIsOptional<typename detail::MemberOf<decltype(Member)>::Type>,
                "a required key is read into a plain member: drop the std::optional, or use "
                "field<>() to have it optional");
  return {key, Presence::Required, &detail::read_member<Member, Read>, doc};
}

namespace detail {

template <typename Record>
std::vector<std::string_view> keys_of(const RecordDescriptor<Record>& descriptor) {
  std::vector<std::string_view> keys;
  for (const auto& spec : descriptor.fields) keys.push_back(spec.key);
  return keys;
}

template <typename Record>
ReadStatus read_table_form(const RecordDescriptor<Record>& descriptor, const toml::Value& value,
                           const toml::Table& table, Record& record) {
  const auto& fields = descriptor.fields;
  std::vector<bool> seen(fields.size(), false);
  for (const toml::Entry* entry : entries_by_key(table)) {
    size_t i = 0;
    while (i < fields.size() && fields[i].key != entry->key) ++i;
    if (i == fields.size()) {
      return std::unexpected(unknown_field(entry->key, entry->key_span, keys_of(descriptor)));
    }
    if (seen[i]) return std::unexpected(duplicate_field(*entry));
    seen[i] = true;
    if (auto status = fields[i].read(entry->value, record); !status) {
      return std::unexpected(within(std::move(status).error(), entry->key));
    }
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].presence == Presence::Required) {
      return std::unexpected(missing_field(fields[i].key, value));
    }
  }
  return {};
}

template <typename Record>
ReadStatus read_positional_form(const RecordDescriptor<Record>& descriptor,
                                const toml::Value& value, const toml::Array& array,
                                Record& record) {
  const auto& fields = descriptor.positional.empty() ? descriptor.fields : descriptor.positional;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i < array.items.size()) {
      if (auto status = fields[i].read(array.items[i], record); !status) {
        return std::unexpected(within(std::move(status).error(), std::to_string(i)));
      }
    } else if (fields[i].presence != Presence::Defaulted) {
      return std::unexpected(invalid_length(i, fields.size(), value));
    }
  }
  return {};
}

}  // namespace detail

// The key under which a date-time reaches a reader that expects a table.
inline constexpr std::string_view kDatetimeFieldKey = "$__toml_private_datetime";

// Each record of the model declares a specialization beside its type and defines it with the
// record's keys.
template <typename Record>
const RecordDescriptor<Record>& descriptor_of();

template <typename Record>
ReadResult<Record> read_table(const toml::Value& value) {
  const RecordDescriptor<Record>& descriptor = descriptor_of<Record>();
  Record record{};
  ReadStatus status;
  if (const toml::Table* table = value.as_table()) {
    status = detail::read_table_form(descriptor, value, *table, record);
  } else if (const toml::Array* array = value.as_array()) {
    status = detail::read_positional_form(descriptor, value, *array, record);
  } else if (std::holds_alternative<toml::Datetime>(value.data)) {
    status =
        std::unexpected(unknown_field(kDatetimeFieldKey, value.span, detail::keys_of(descriptor)));
  } else {
    status = std::unexpected(invalid_type(value, "a table"));
  }
  if (!status) return std::unexpected(std::move(status).error());
  return record;
}

}  // namespace vantorelle
