// The fields of a JSON record, described once: the event kinds of the log and the records they
// carry.
//
// A record declares JsonFields<Record>: its fields in the order they are written, each a row
// naming the member, its JSON key, how the field is present and the codec of its value. From that
// one list come the writer of the record's members, the value-tree reader (failures named by
// `expecting`), the plain-form scanner with the set of keys it requires, and the check for
// numbers that could not be read back. So a field is added or changed in one row, and the four
// cannot disagree.
//
// How a field is present:
//   Required       always written; a text without it, or with null, is refused;
//   Optional       a std::optional left out when empty; missing or null reads as empty;
//   NullWhenEmpty  a std::optional written as null when empty; read as Optional;
//   Flag           a value stored as a JSON boolean (a bool, or through a FlagCodec), written only
//                  when true; missing reads as the value of false, null is refused;
//   Defaulted      always written; missing reads as the member type's default, null is refused.
//
// A codec C of a value of type T has `write(w, const T&)` and `read(const json::Value&)`
// (giving json::Expected<T>); where the plain form can hold the value also `scan(s, T&)`, which
// leaves the scanner declined on anything else; and where the value holds numbers JSON cannot
// hold (NaN, infinities), `non_finite(const T&, key)` giving the key to name. A record is
// scanned when every field's codec scans.
//
// Everything is resolved at compile time: writing a record is the straight sequence of its
// members' writes, with no table walked and nothing allocated beyond the text.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/json.hpp"
#include "util/member_traits.hpp"

namespace vantorelle {

// Specialised beside each record: `static constexpr auto kList` is a tuple of field rows.
template <typename Record>
struct JsonFields;

template <typename Record>
concept DescribedRecord = requires {
  JsonFields<Record>::kList;
};

namespace json_fields {

enum class Presence { Required, Optional, NullWhenEmpty, Flag, Defaulted };

// The codecs of plain values.
template <typename T>
struct Codec;

template <>
struct Codec<uint64_t> {
  static void write(json::Writer& w, uint64_t v) { w.unsigned_integer(v); }
  static constexpr auto read = json::read_u64;
  static void scan(json::PlainScanner& s, uint64_t& out) { out = s.u64(); }
};

template <>
struct Codec<uint32_t> {
  static void write(json::Writer& w, uint32_t v) { w.unsigned_integer(v); }
  static constexpr auto read = json::read_u32;
  static void scan(json::PlainScanner& s, uint32_t& out) { out = s.u32(); }
};

template <>
struct Codec<int32_t> {
  static void write(json::Writer& w, int32_t v) { w.integer(v); }
  static constexpr auto read = json::read_i32;
  static void scan(json::PlainScanner& s, int32_t& out) { out = s.i32(); }
};

template <>
struct Codec<double> {
  static void write(json::Writer& w, double v) { w.number(v); }
  static constexpr auto read = json::read_f64;
  static void scan(json::PlainScanner& s, double& out) { out = s.f64(); }
  static std::optional<std::string_view> non_finite(double v, std::string_view key) {
    if (std::isfinite(v)) return std::nullopt;
    return key;
  }
};

template <>
struct Codec<bool> {
  static void write(json::Writer& w, bool v) { w.boolean(v); }
  static constexpr auto read = json::read_bool;
  static void scan(json::PlainScanner& s, bool& out) { out = s.boolean(); }
};

template <>
struct Codec<std::string> {
  static void write(json::Writer& w, const std::string& v) { w.string(v); }
  static constexpr auto read = json::read_string;
  static void scan(json::PlainScanner& s, std::string& out) { out = s.string(); }
};

// A record or enumeration written by its write_json and read by `Read`; scanned by `Scan`
// (which gives nothing when the scanner declines) when one is given.
template <typename T, auto Read, auto Scan = nullptr>
struct JsonCodec {
  static void write(json::Writer& w, const T& v) { write_json(w, v); }
  static constexpr auto read = Read;
  static void scan(json::PlainScanner& s,
                   T& out) requires(!std::is_null_pointer_v<decltype(Scan)>) {
    if (auto v = Scan(s)) out = std::move(*v);
  }
};

// A value of type T stored as a JSON boolean: `ToFlag` gives the boolean of a value and `FromFlag`
// the value of a boolean.
template <typename T, auto ToFlag, auto FromFlag>
struct FlagCodec {
  using Type = T;
  static constexpr bool to_flag(const T& v) { return ToFlag(v); }
  static constexpr T from_flag(bool flag) { return FromFlag(flag); }
  static void write(json::Writer& w, const T& v) { w.boolean(to_flag(v)); }
  static json::Expected<T> read(const json::Value& v) {
    auto flag = json::read_bool(v);
    if (!flag) return std::unexpected(std::move(flag.error()));
    return from_flag(*flag);
  }
  static void scan(json::PlainScanner& s, T& out) { out = from_flag(s.boolean()); }
};

constexpr bool same_flag(bool flag) {
  return flag;
}

// A bool as itself.
using BoolFlag = FlagCodec<bool, same_flag, same_flag>;

// An enumeration written as its name in `Names` (indexed by its value) and read by `Read`; the
// plain form holds the name alone.
template <typename Enum, const auto& Names, auto Read>
struct NameCodec {
  static void write(json::Writer& w, Enum v) { w.string(Names[static_cast<size_t>(v)]); }
  static constexpr auto read = Read;
  static void scan(json::PlainScanner& s, Enum& out) { out = static_cast<Enum>(s.name_of(Names)); }
};

// A JSON array of values of one codec; the plain form holds no arrays.
template <typename Element>
struct ListCodec {
  template <typename T>
  static void write(json::Writer& w, const std::vector<T>& items) {
    w.begin_array();
    for (const T& item : items) Element::write(w, item);
    w.end_array();
  }
  static auto read(const json::Value& v) { return json::read_sequence(v, Element::read); }
};

// The member's type, and the type of its value (what an optional member holds).
template <auto Member>
using MemberType = typename detail::MemberOf<decltype(Member)>::Type;
template <auto Member>
using ValueType = typename detail::OptionalValue<MemberType<Member>>::Type;

// One row: the member, its codec and presence in the type, its key as the value.
template <auto Member, typename C, Presence P>
struct Field {
  using Codec = C;
  static constexpr auto kMember = Member;
  static constexpr Presence kPresence = P;
  std::string_view key;
};

// The makers of rows, as the base of every JsonFields specialisation so that its table names
// them bare.
struct Rows {
  // Optional when the member is a std::optional, else Required.
  template <auto Member, typename C = Codec<ValueType<Member>>>
  static constexpr auto field(std::string_view key) {
    constexpr Presence kPresence =
        detail::kIsOptional<MemberType<Member>> ? Presence::Optional : Presence::Required;
    return Field<Member, C, kPresence>{key};
  }

  template <auto Member, typename C = Codec<ValueType<Member>>>
  static constexpr auto null_when_empty(std::string_view key) {
    static_assert(detail::kIsOptional<MemberType<Member>>);
    return Field<Member, C, Presence::NullWhenEmpty>{key};
  }

  template <auto Member, typename C = BoolFlag>
  static constexpr auto flag(std::string_view key) {
    static_assert(std::is_same_v<MemberType<Member>, typename C::Type>);
    return Field<Member, C, Presence::Flag>{key};
  }

  template <auto Member, typename C = Codec<MemberType<Member>>>
  static constexpr auto defaulted(std::string_view key) {
    return Field<Member, C, Presence::Defaulted>{key};
  }
};

template <DescribedRecord Record>
inline constexpr size_t kFieldCount = std::tuple_size_v<decltype(JsonFields<Record>::kList)>;

// The keys in writing order.
template <DescribedRecord Record>
inline constexpr auto kKeys = std::apply(
    [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
    JsonFields<Record>::kList);

// Bit i for each required field i: what a text of the record must carry.
template <DescribedRecord Record>
inline constexpr uint32_t kRequired = std::apply(
    [](const auto&... f) {
      uint32_t mask = 0;
      uint32_t bit = 1;
      ((mask |= std::remove_cvref_t<decltype(f)>::kPresence == Presence::Required ? bit : 0U,
        bit <<= 1),
       ...);
      return mask;
    },
    JsonFields<Record>::kList);

template <typename F, typename Record>
concept ScansField = requires(json::PlainScanner& s, Record& e) {
  F::Codec::scan(s, std::declval<ValueType<F::kMember>&>());
};

// Whether the plain scanner reads the record: every field's codec scans.
template <DescribedRecord Record>
inline constexpr bool kScanned = std::apply(
    [](const auto&... f) { return (ScansField<std::remove_cvref_t<decltype(f)>, Record> && ...); },
    JsonFields<Record>::kList);

template <typename F, typename Record>
void write_field(json::Writer& w, const F& f, const Record& e) {
  using C = typename F::Codec;
  const auto& value = e.*F::kMember;
  if constexpr (F::kPresence == Presence::Optional) {
    if (value) C::write(w.key(f.key), *value);
  } else if constexpr (F::kPresence == Presence::NullWhenEmpty) {
    w.key(f.key);
    if (value) {
      C::write(w, *value);
    } else {
      w.null_value();
    }
  } else if constexpr (F::kPresence == Presence::Flag) {
    if (C::to_flag(value)) w.key(f.key).boolean(true);
  } else {
    C::write(w.key(f.key), value);
  }
}

// The record's members, after whatever the text holds before them.
template <DescribedRecord Record>
void write_members(json::Writer& w, const Record& e) {
  std::apply([&](const auto&... f) { (write_field(w, f, e), ...); }, JsonFields<Record>::kList);
}

// The record as a JSON object of its members.
template <DescribedRecord Record>
void write_object(json::Writer& w, const Record& e) {
  w.begin_object();
  write_members(w, e);
  w.end_object();
}

template <typename F, typename Record>
void read_field(json::RecordReader& r, size_t index, Record& e) {
  using C = typename F::Codec;
  auto& member = e.*F::kMember;
  if constexpr (F::kPresence == Presence::Required) {
    if (auto value = r.required(index, C::read)) member = std::move(*value);
  } else if constexpr (F::kPresence == Presence::Optional ||
                       F::kPresence == Presence::NullWhenEmpty) {
    member = r.optional(index, C::read);
  } else if constexpr (F::kPresence == Presence::Flag) {
    member = r.defaulted(index, C::from_flag(false), C::read);
  } else {
    member = r.defaulted(index, MemberType<F::kMember>{}, C::read);
  }
}

// The record read from `v` (an object, or an array of its fields in order); `expecting` names it in
// failures ("struct variant Event::GameStarted"). The fields are read in their order, so the first
// failing value in the text is the one reported, and a missing field only after every value.
template <DescribedRecord Record>
json::Expected<Record> read(const json::Value& v, std::string_view expecting) {
  auto record = json::RecordReader::open(v, expecting, kKeys<Record>);
  if (!record) return std::unexpected(record.error());
  Record e{};
  [&]<size_t... I>(std::index_sequence<I...>) {
    (read_field<std::tuple_element_t<I, std::remove_cvref_t<decltype(JsonFields<Record>::kList)>>>(
         *record, I, e),
     ...);
  }
  (std::make_index_sequence<kFieldCount<Record>>{});
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return e;
}

template <typename F, typename Record>
void scan_field(json::PlainScanner& s, Record& e) {
  using C = typename F::Codec;
  auto& member = e.*F::kMember;
  if constexpr (F::kPresence == Presence::Optional || F::kPresence == Presence::NullWhenEmpty) {
    if (s.null_next()) {
      member.reset();
    } else {
      C::scan(s, member.emplace());
    }
  } else {
    C::scan(s, member);
  }
}

// The members left in the object the scanner is in, read into `e`; false when it declines.
template <DescribedRecord Record>
requires kScanned<Record>
bool scan_members(json::PlainScanner& s, Record& e) {
  using List = std::remove_cvref_t<decltype(JsonFields<Record>::kList)>;
  return s.members(kKeys<Record>, kRequired<Record>, [&](size_t field) {
    [&]<size_t... I>(std::index_sequence<I...>) {
      (void)((field == I && (scan_field<std::tuple_element_t<I, List>>(s, e), true)) || ...);
    }
    (std::make_index_sequence<kFieldCount<Record>>{});
  });
}

// The record as a JSON object in the plain form; nothing when the scanner declines.
template <DescribedRecord Record>
requires kScanned<Record> std::optional<Record> scan_object(json::PlainScanner& s) {
  Record e{};
  s.begin_object();
  if (!scan_members(s, e)) return std::nullopt;
  return e;
}

template <typename F, typename Record>
std::optional<std::string_view> non_finite_field(const F& f, const Record& e) {
  using C = typename F::Codec;
  if constexpr (requires { C::non_finite(e.*F::kMember, f.key); }) {
    return C::non_finite(e.*F::kMember, f.key);
  } else {
    return std::nullopt;
  }
}

// The key of the first number in `e`, in writing order, that JSON could not hold, or
// nothing.
template <DescribedRecord Record>
std::optional<std::string_view> first_non_finite(const Record& e) {
  std::optional<std::string_view> found;
  std::apply([&](const auto&... f) { (void)((found = non_finite_field(f, e)) || ...); },
             JsonFields<Record>::kList);
  return found;
}

}  // namespace json_fields
}  // namespace vantorelle
