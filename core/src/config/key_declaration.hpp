// A key of the tournament specification, declared once in the keys header beside its record.
//
// A declaration holds everything the program knows about one key: its name, the member it is read
// into and the reader, whether it is required, its documentation, whether it only changes how a
// run is run (resume accepts a changed value), what an optional key left out stands for,
// where its value goes (each game's rules, each engine's profile, each search's limits), the
// condition under which a key that is set takes no effect, and the values it refuses whatever else
// the specification says.
// Each record of the specification lists its declarations, in the order of its members, as
// `RecordKeys<Record>::kList`, a tuple of typed declarations, in the record's keys header beside it
// (`config/engine_keys.hpp` for `config/engine_config.hpp`); the reader's field rows, the writers,
// the key reference, the `[each]` overlay, resume's terms, validation's refusals of single values,
// the preflight's warnings, and the filling of each game's rules and of each engine's profile and
// search limits all walk that one list.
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
#include <variant>
#include <vector>

#include "config/table_reader.hpp"
#include "util/member_traits.hpp"

namespace vantorelle {

struct TournamentConfig;
struct EngineConfig;
struct GameRules;
struct EngineProfile;
struct SearchLimits;

// Why a key that is set does nothing, and what would make it count.
struct NoEffect {
  // Said after "`key` has no effect ": "with `format = \"match\"`: only a scheduled ...".
  std::string reason;
  std::string remedy;  // a sentence: what to write instead
  // The warning's code; empty: the key's path in lower case with "_" for "-", then ".unused".
  std::string code{};
  // `reason` is the whole problem, naming the key in words of its own.
  bool whole_line = false;
};

// Where a set key stands when its condition is asked. For a key of an `[[engine]]` entry, `entry`
// is that entry with `[each]` laid under it and `engine` its 0-based index; for a key of `[each]`,
// `entry` is the `[each]` table and `engine` nothing; for a key of a `[[kibitzer]]` entry, `entry`
// is that entry (`[each]` never applies to kibitzers) and `kibitzer` its 0-based index. Keys of
// other tables have none of them.
struct KeyPlace {
  const TournamentConfig& config;
  const EngineConfig* entry = nullptr;
  std::optional<size_t> engine{};
  std::optional<size_t> kibitzer{};
};

// What a set key does where it stands: nothing to say when it takes effect; otherwise why not and
// the remedy, once, or for a key of `[each]` once for each engine that takes it in vain.
class KeyEffect {
 public:
  KeyEffect() = default;
  KeyEffect(std::nullopt_t /*takes effect*/) {}  // NOLINT: `return std::nullopt;` reads best
  KeyEffect(NoEffect none) { findings_.push_back(std::move(none)); }  // NOLINT: as above

  void add(NoEffect none) { findings_.push_back(std::move(none)); }
  // True when the key takes no effect somewhere.
  explicit operator bool() const { return !findings_.empty(); }
  const std::vector<NoEffect>& findings() const { return findings_; }

 private:
  std::vector<NoEffect> findings_;
};

using NoEffectCheck = KeyEffect (*)(const KeyPlace& place);

// Why a key's value is refused on its own, and what to write instead.
struct Refusal {
  std::string message;
  std::string remedy;  // a sentence: what to write instead
};

// Who holds a key, for a refusal that names it: an `[[engine]]` or `[[kibitzer]]` entry, by its
// role ("engine", "kibitzer") and the name it plays under; empty for the keys of other tables.
struct KeyHolder {
  std::string_view role;
  std::string_view name;
};

// Nothing when the value may stand; otherwise the refusal. The value alone decides; the holder
// only words the message. Asked only of a value that is written (an optional key that holds one)
// or that a plain member holds.
template <typename Value>
using RefusalCheck = std::optional<Refusal> (*)(const Value& value, const KeyHolder& holder);

// Whether a changed value changes what the games measure (a term, which a resumed run keeps) or
// only how the run is carried out.
enum class KeyScope : uint8_t { Term, RunOnly };

// The value an optional key stands for when it is left out, for a value that can be held at
// compile time; other keys have none.
template <typename Value>
using FallbackOf =
    std::conditional_t<std::is_trivially_copyable_v<Value>, std::optional<Value>, std::monostate>;

namespace detail {

// The record whose member `Given` is; void for no member (nullptr).
template <auto Given>
struct GivenRecord {
  using Type = typename MemberOf<decltype(Given)>::Record;
};
template <>
struct GivenRecord<nullptr> {
  using Type = void;
};

}  // namespace detail

// `Given`, when not null, is where the key's effective value goes: a member of the settings each
// game is given (GameRules), of the profile an engine entry's engine is run with (EngineProfile),
// or of the limits each of its searches is told (SearchLimits).
template <auto Member, auto Read, auto Given = nullptr>
struct Key {
  using Record = typename detail::MemberOf<decltype(Member)>::Record;
  using Type = typename detail::MemberOf<decltype(Member)>::Type;
  using Value = typename detail::OptionalValue<Type>::Type;
  using GivenTo = typename detail::GivenRecord<Given>::Type;
  static constexpr auto kMember = Member;
  static constexpr auto kGiven = Given;

  std::string_view name;
  Presence presence = Presence::Defaulted;
  FieldDoc doc{};
  KeyScope scope = KeyScope::Term;
  NoEffectCheck no_effect = nullptr;
  // What an optional key left out stands for, when the program rather than the feature's absence
  // decides it; the key reference shows it as the default.
  FallbackOf<Value> fallback{};
  RefusalCheck<Value> refusal = nullptr;
  // given_to_players or for_players_only: only engines that play games take the value; a kibitzer
  // ignores it (keeping the profile's own value).
  bool players_only = false;
  // resolved_by_hand: the value needs judgement, and the code resolving an entry reads it itself.
  bool by_hand = false;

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

  constexpr Key refuse_when(RefusalCheck<Value> check) const {
    Key out = *this;
    out.refusal = check;
    return out;
  }

  constexpr Key absent_means(Value value) const {
    static_assert(detail::kIsOptional<Type>, "a plain member holds its default itself");
    Key out = *this;
    out.fallback = value;
    return out;
  }

  // Each game is given the key's effective value in `GameMember`. An optional key that the game
  // takes as a plain value stands for the game's default when it is left out.
  template <auto GameMember>
  constexpr Key<Member, Read, GameMember> given_to_games() const {
    using Rules = typename detail::GivenRecord<GameMember>::Type;
    static_assert(std::is_same_v<Rules, GameRules>,
                  "given_to_games<&GameRules::m>: name a member of GameRules; an engine entry's "
                  "key is given_to_engines<&EngineProfile::m>() or "
                  "given_to_searches<&SearchLimits::m>()");
    Key<Member, Read, GameMember> out = given<GameMember>();
    if constexpr (!std::is_same_v<typename detail::MemberOf<decltype(GameMember)>::Type, Type>) {
      out.fallback = Rules{}.*GameMember;
    }
    return out;
  }

  // Every engine started from the entry (players and kibitzers) is run with the key's effective
  // value in `ProfileMember`. An optional key that the profile holds as a plain value needs
  // .absent_means(), the value its absence stands for.
  template <auto ProfileMember>
  constexpr Key<Member, Read, ProfileMember> given_to_engines() const {
    static_assert(std::is_same_v<typename detail::GivenRecord<ProfileMember>::Type, EngineProfile>,
                  "given_to_engines<&EngineProfile::m>: name a member of EngineProfile; a limit "
                  "told to each search is given_to_searches<&SearchLimits::m>()");
    return given<ProfileMember>();
  }

  // As given_to_engines, for the engines that play games only: a kibitzer keeps the profile's own
  // value of `ProfileMember`.
  template <auto ProfileMember>
  constexpr Key<Member, Read, ProfileMember> given_to_players() const {
    Key<Member, Read, ProfileMember> out = given_to_engines<ProfileMember>();
    out.players_only = true;
    return out;
  }

  // Every search of an engine started from the entry (in games and by kibitzers) is told the key's
  // value in `LimitMember`.
  template <auto LimitMember>
  constexpr Key<Member, Read, LimitMember> given_to_searches() const {
    static_assert(std::is_same_v<typename detail::GivenRecord<LimitMember>::Type, SearchLimits>,
                  "given_to_searches<&SearchLimits::m>: name a member of SearchLimits; a setting "
                  "of the engine itself is given_to_engines<&EngineProfile::m>()");
    return given<LimitMember>();
  }

  // Only engines that play games read the key, which is resolved by hand: a kibitzer ignores it.
  constexpr Key for_players_only() const {
    Key out = *this;
    out.players_only = true;
    return out;
  }

  // The value is not copied to one place: the code resolving the record judges it (a name made
  // unique, texts read into a time control, a default taken from elsewhere).
  constexpr Key resolved_by_hand() const {
    static_assert(std::is_same_v<GivenTo, void>,
                  "resolved_by_hand(): the key already names where its value goes; keep one");
    Key out = *this;
    out.by_hand = true;
    return out;
  }

 private:
  // This declaration, its value going to `To`; the destination's type is checked here.
  template <auto To>
  constexpr Key<Member, Read, To> given() const {
    using ToType = typename detail::MemberOf<decltype(To)>::Type;
    static_assert(std::is_same_v<ToType, Type> || std::is_same_v<std::optional<ToType>, Type>,
                  "given_to_*<&R::m>: `m` must hold the key's type, or the value of the key's "
                  "std::optional; give the member of R that type");
    static_assert(std::is_same_v<GivenTo, void>,
                  "the key already names where its value goes: give it one destination");
    return {name, presence, doc, scope, no_effect, fallback, refusal, players_only, by_hand};
  }
};

// Sets the member that `declared` names (Key::kGiven) in `target` to the key's effective value in
// `record`: the value itself, or for an optional key that `target` holds as a plain value, the
// value or, when left out, its declaration's fallback.
template <typename Declared>
void give_effective(const Declared& declared, const typename Declared::Record& record,
                    typename Declared::GivenTo& target) {
  const auto& value = record.*Declared::kMember;
  auto& slot = target.*Declared::kGiven;
  using Slot = std::decay_t<decltype(slot)>;
  if constexpr (std::is_same_v<Slot, typename Declared::Type>) {
    slot = value;
  } else if constexpr (std::is_same_v<std::optional<Slot>, typename Declared::Type>) {
    slot = value.value_or(*declared.fallback);
  }  // any other destination is refused where the declaration names it
}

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
  static_assert(!detail::kIsOptional<typename Key<Member, Read>::Type>,
                "a required key is read into a plain member: drop the std::optional, or declare "
                "the key with key<>() to have it optional");
  return {.name = name, .presence = Presence::Required, .doc = doc};
}

// Specialized beside each record of the specification: `kTypeName`, the name reading messages
// give the record, and `kList`, its key declarations in member order. A record may also state
// `kPositional`, the names of the keys its positional form (an array) reads, in that form's order;
// without it the positional form reads every key in declaration order.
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

namespace detail {

template <auto A, auto B>
constexpr bool same_member() {
  if constexpr (std::is_same_v<decltype(A), decltype(B)>) {
    return A == B;
  } else {
    return false;
  }
}

template <auto Member, typename List, size_t... I>
constexpr size_t key_index(std::index_sequence<I...> /*positions*/) {
  size_t found = sizeof...(I);
  ((found = found == sizeof...(I) && same_member<Member, std::tuple_element_t<I, List>::kMember>()
                ? I
                : found),
   ...);
  return found;
}

// Converts to any type, so that a record that can be initialized from N of them has N members at
// least (every member of a record of the specification has an initializer).
struct AnyMember {
  template <typename T>
  operator T() const;  // NOLINT: asked only in unevaluated operands, never defined
};

template <typename Record, size_t... I>
constexpr bool initializable_from(std::index_sequence<I...> /*members*/) {
  return requires {
    Record{(void(I), AnyMember{})...};
  };
}

// How many members the aggregate `Record` has.
template <typename Record, size_t Counted = 0>
constexpr size_t member_count() {
  if constexpr (initializable_from<Record>(std::make_index_sequence<Counted + 1>{})) {
    return member_count<Record, Counted + 1>();
  } else {
    return Counted;
  }
}

// Whether every name of `names` is the key of one row of `rows`, and no name is listed twice.
template <typename Record, size_t N, size_t M>
consteval bool declared_once(const std::array<std::string_view, N>& names,
                             const std::array<FieldSpec<Record>, M>& rows) {
  for (size_t i = 0; i < N; ++i) {
    size_t rows_found = 0;
    for (const FieldSpec<Record>& row : rows) rows_found += row.key == names[i] ? 1 : 0;
    if (rows_found != 1) return false;
    for (size_t j = 0; j < i; ++j) {
      if (names[j] == names[i]) return false;
    }
  }
  return true;
}

// The rows of `rows` whose keys `names` lists, in its order.
template <typename Record, size_t N, size_t M>
consteval std::array<FieldSpec<Record>, N> rows_named(
    const std::array<std::string_view, N>& names, const std::array<FieldSpec<Record>, M>& rows) {
  std::array<FieldSpec<Record>, N> out{};
  for (size_t i = 0; i < N; ++i) {
    for (const FieldSpec<Record>& row : rows) {
      if (row.key == names[i]) out[i] = row;
    }
  }
  return out;
}

}  // namespace detail

// The declaration of the key read into `Member`.
template <auto Member>
constexpr const auto& declaration_of() {
  using Record = typename detail::MemberOf<decltype(Member)>::Record;
  using List = std::decay_t<decltype(RecordKeys<Record>::kList)>;
  constexpr size_t kCount = std::tuple_size_v<List>;
  constexpr size_t kIndex = detail::key_index<Member, List>(std::make_index_sequence<kCount>{});
  static_assert(kIndex < kCount,
                "no key of the record is read into this member: declare one in "
                "RecordKeys<Record>::kList");
  return std::get<kIndex>(RecordKeys<Record>::kList);
}

// What an optional key stands for in `record`: its value, or its declaration's fallback.
template <auto Member>
constexpr auto effective(const typename detail::MemberOf<decltype(Member)>::Record& record) {
  constexpr auto kFallback = declaration_of<Member>().fallback;
  static_assert(!std::is_same_v<std::decay_t<decltype(kFallback)>, std::monostate>,
                "effective<> needs a value known at compile time: read the member's optional "
                "yourself");
  static_assert(kFallback.has_value(),
                "the key declares no value for its absence: add .absent_means(v) (or "
                ".given_to_games<>()) to its declaration");
  return (record.*Member).value_or(*kFallback);
}

// The reading descriptor of a record, made of its declarations' rows. A member without a
// declaration would be left out of reading, writing, the overlay and resume alike: it does not
// compile.
template <ModelRecord Record>
const RecordDescriptor<Record>& keyed_descriptor() {
  static_assert(detail::member_count<Record>() ==
                    std::tuple_size_v<std::decay_t<decltype(RecordKeys<Record>::kList)>>,
                "every member of the record needs a key: declare one for each in "
                "RecordKeys<Record>::kList, in member order");
  static constexpr auto kRows = std::apply(
      [](const auto&... declared) {
        return std::array<FieldSpec<Record>, sizeof...(declared)>{declared.row()...};
      },
      RecordKeys<Record>::kList);
  if constexpr (requires { RecordKeys<Record>::kPositional; }) {
    static_assert(detail::declared_once(RecordKeys<Record>::kPositional, kRows),
                  "RecordKeys<Record>::kPositional lists keys declared in kList, each once: "
                  "correct the name, or declare the key");
    static constexpr auto kPositionalRows =
        detail::rows_named(RecordKeys<Record>::kPositional, kRows);
    static constexpr RecordDescriptor<Record> kDescriptor{RecordKeys<Record>::kTypeName, kRows,
                                                          kPositionalRows};
    return kDescriptor;
  } else {
    static constexpr RecordDescriptor<Record> kDescriptor{RecordKeys<Record>::kTypeName, kRows};
    return kDescriptor;
  }
}

}  // namespace vantorelle
