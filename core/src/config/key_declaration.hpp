// A key of the tournament specification, declared once beside its record's members.
//
// A declaration holds everything the program knows about one key: its name, the member it is read
// into and the reader, whether it is required, its documentation, whether it only changes how a
// run is run (resume accepts a changed value), and the condition under which a key that is set
// takes no effect. Each record of the specification lists its declarations, in the order of its
// members, as `RecordKeys<Record>::kList`, a tuple of typed declarations; the reader's field rows,
// the writers, the key reference, the `[each]` overlay, resume's terms and the preflight's
// warnings all walk that one list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "config/table_reader.hpp"
#include "util/member_traits.hpp"

namespace vantorelle {

struct TournamentConfig;
struct EngineConfig;

// Why a key that is set does nothing, and what would make it count.
struct NoEffect {
  // Said after "`key` has no effect ": "with `format = \"match\"`: only a scheduled ...".
  std::string reason;
  std::string remedy;  // a sentence: what to write instead
  // The warning's code; empty: the key's path in lower case with "_" for "-", then ".unused".
  std::string_view code{};
  // `reason` is the whole problem, naming the key in words of its own.
  bool whole_line = false;
};

// Where a set key stands when its condition is asked. For a key of an `[[engine]]` entry, `entry`
// is that entry with `[each]` laid under it and `engine` its 0-based index; for a key of `[each]`,
// `entry` is the `[each]` table and `engine` nothing. Keys of other tables have neither.
struct KeyPlace {
  const TournamentConfig& config;
  const EngineConfig* entry = nullptr;
  std::optional<size_t> engine{};
};

// Nothing when the key takes effect where it stands; otherwise why not, and the remedy.
using NoEffectCheck = std::optional<NoEffect> (*)(const KeyPlace& place);

// Whether a changed value changes what the games measure (a term, which a resumed run keeps) or
// only how the run is carried out.
enum class KeyScope : uint8_t { Term, RunOnly };

template <auto Member, auto Read>
struct Key {
  using Record = typename detail::MemberOf<decltype(Member)>::Record;
  using Type = typename detail::MemberOf<decltype(Member)>::Type;
  using Value = typename detail::OptionalValue<Type>::Type;
  static constexpr auto kMember = Member;

  std::string_view name;
  Presence presence = Presence::Defaulted;
  FieldDoc doc{};
  KeyScope scope = KeyScope::Term;
  NoEffectCheck no_effect = nullptr;

  // The reader's row of this key.
  constexpr FieldSpec<Record> row() const {
    return {name, presence, &detail::read_member<Member, Read>, doc};
  }

  constexpr Key run_only() const {
    Key out = *this;
    out.scope = KeyScope::RunOnly;
    return out;
  }

  constexpr Key no_effect_when(NoEffectCheck check) const {
    Key out = *this;
    out.no_effect = check;
    return out;
  }
};

// A key read into `Member` by `Read`: optional when the member is a std::optional, else defaulted.
template <auto Member, auto Read>
constexpr Key<Member, Read> key(std::string_view name, FieldDoc doc = {}) {
  using Type = typename Key<Member, Read>::Type;
  return {.name = name,
          .presence = detail::kIsOptional<Type> ? Presence::Optional : Presence::Defaulted,
          .doc = doc};
}

template <auto Member, auto Read>
constexpr Key<Member, Read> required_key(std::string_view name, FieldDoc doc = {}) {
  static_assert(!detail::kIsOptional<typename Key<Member, Read>::Type>);
  return {.name = name, .presence = Presence::Required, .doc = doc};
}

// Specialized beside each record of the specification: `kTypeName`, the name reading messages
// give the record, and `kList`, its key declarations in member order.
template <typename Record>
struct RecordKeys;

template <typename Record>
concept ModelRecord = requires {
  RecordKeys<Record>::kList;
};

// Calls visit(declaration) for every key of `Record`, in declaration order.
template <ModelRecord Record, typename Visit>
constexpr void for_each_key(Visit&& visit) {
  std::apply([&](const auto&... declared) { (visit(declared), ...); }, RecordKeys<Record>::kList);
}

// The reading descriptor of a record, made of its declarations' rows.
template <ModelRecord Record>
const RecordDescriptor<Record>& keyed_descriptor() {
  static constexpr auto kRows = std::apply(
      [](const auto&... declared) {
        return std::array<FieldSpec<Record>, sizeof...(declared)>{declared.row()...};
      },
      RecordKeys<Record>::kList);
  static constexpr RecordDescriptor<Record> kDescriptor{RecordKeys<Record>::kTypeName, kRows};
  return kDescriptor;
}

}  // namespace vantorelle
