// A key of the tournament specification, declared once in the keys header beside its record.
//
// A declaration holds everything the program knows about one key: its name, the member it is read
// into and the reader, whether it is required, its documentation, whether it only changes how a
// run is run (resume accepts a changed value), what an optional key left out stands for, whether
// each game is given its value, the condition under which a key that is set takes no effect, and
// the values it refuses whatever else the specification says.
// Each record of the specification lists its declarations, in the order of its members, as
// `RecordKeys<Record>::kList`, a tuple of typed declarations, in the record's keys header beside it
// (`config/engine_keys.hpp` for `config/engine_config.hpp`); the reader's field rows, the writers,
// the key reference, the `[each]` overlay, resume's terms, validation's refusals of single values
// and the preflight's warnings all walk that one list.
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

// `Game`, when not null, is the member of the settings each game is given (GameRules) that the
// key's effective value fills.
template <auto Member, auto Read, auto Game = nullptr>
struct Key {
  using Record = typename detail::MemberOf<decltype(Member)>::Record;
  using Type = typename detail::MemberOf<decltype(Member)>::Type;
  using Value = typename detail::OptionalValue<Type>::Type;
  static constexpr auto kMember = Member;
  static constexpr auto kGame = Game;

  std::string_view name;
  Presence presence = Presence::Defaulted;
  FieldDoc doc{};
  KeyScope scope = KeyScope::Term;
  NoEffectCheck no_effect = nullptr;
  // What an optional key left out stands for, when the program rather than the feature's absence
  // decides it; the key reference shows it as the default.
  FallbackOf<Value> fallback{};
  RefusalCheck<Value> refusal = nullptr;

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
    using Rules = typename detail::MemberOf<decltype(GameMember)>::Record;
    using GameType = typename detail::MemberOf<decltype(GameMember)>::Type;
    Key<Member, Read, GameMember> out{name, presence, doc, scope, no_effect, fallback, refusal};
    constexpr bool kSameType = std::is_same_v<GameType, Type>;
    constexpr bool kOptionalOfIt = std::is_same_v<std::optional<GameType>, Type>;
    static_assert(kSameType || kOptionalOfIt,
                  "given_to_games<&GameRules::m>: `m` must hold the key's type, or the value of "
                  "the key's std::optional; give the GameRules member that type");
    if constexpr (kOptionalOfIt) out.fallback = Rules{}.*GameMember;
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
  static_assert(!detail::kIsOptional<typename Key<Member, Read>::Type>,
                "a required key is read into a plain member: drop the std::optional, or declare "
                "the key with key<>() to have it optional");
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
  static constexpr RecordDescriptor<Record> kDescriptor{RecordKeys<Record>::kTypeName, kRows};
  return kDescriptor;
}

}  // namespace vantorelle
