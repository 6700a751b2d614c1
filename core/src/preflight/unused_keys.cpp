/*
 * Walks the tournament configuration record by record and asks each set key that has a no-effect
 * condition whether it takes effect where it is written, pushing one preflight warning per
 * finding. UnusedKeyWalk::record folds over a record's declared keys and calls key for each. key
 * asks the key's condition and descends into nested records, `[each]`, and the entries of the
 * engine-typed lists, carrying a KeyPath prefix for the warning's path and a KeyPlace that tells
 * the condition which entry it stands in. warn turns a finding into the report's words, naming the
 * engine or kibitzer when the place has one.
 */
#include "preflight/unused_keys.hpp"

#include <fmt/format.h>

#include <string>
#include <type_traits>

#include "clock/search_limits.hpp"
#include "config/engine_resolution.hpp"
#include "config/key_effects.hpp"
#include "config/kibitzer.hpp"
#include "config/record_fields.hpp"

namespace vantorelle {
namespace {

// A key counts as set when its value is written: an optional holding one, a collection with an
// element, or a value other than the record's default.
template <typename T>
bool is_set(const T& value, const T& start) {
  // The optional test comes first, so an optional that holds a collection counts as set even when
  // that collection is empty.
  if constexpr (OptionalMember<T>) {
    return value.has_value();
  } else if constexpr (ListMember<T> || MapMember<T>) {
    return !value.empty();
  } else {
    // Anything else is compared with the default-constructed record's member; a bool whose default
    // is false counts as set only when true.
    return !(value == start);
  }
}

// "engine.book_depth.unused" for engine[0].book-depth.
std::string default_code(const KeyPath& path) {
  std::string code;
  // Only the segments' names are joined, so an entry's index never reaches the code.
  for (const KeyPath::Segment& segment : path.segments()) {
    if (!code.empty()) code += '.';
    for (char c : segment.name) code += c == '-' ? '_' : c;
  }
  return code + ".unused";
}

class UnusedKeyWalk {
 public:
  UnusedKeyWalk(PreflightReport& report, const TournamentConfig& config,
                std::span<const EngineProfile> engines)
      : report_(report), config_(config), engines_(engines) {}

  template <ModelRecord Record>
  void record(const Record& value, const KeyPath& prefix, const KeyPlace& place) {
    for_each_key<Record>([&](const auto& declared) { key(declared, value, prefix, place); });
  }

 private:
  // Kept out of line, so that the fold over a large record stays a row of calls.
  template <typename Declared, typename Record>
  [[gnu::noinline]] void key(const Declared& declared, const Record& owner,
                             const KeyPath& prefix, const KeyPlace& place) {
    // One default-constructed Record per instantiation, built once, is the baseline that is_set
    // compares against.
    static const Record kStart{};
    constexpr auto kMember = Declared::kMember;
    const auto& value = owner.*kMember;
    // In a kibitzer entry, a players-only key is only warned as ignored. Its own condition is not
    // asked, and nothing below it is walked.
    if (place.kibitzer && declared.players_only) {
      if (is_set(value, kStart.*kMember)) {
        warn(prefix, declared.name, kibitzer_ignores(declared.name), place);
      }
      return;
    }
    // Keys without a condition are never asked. One condition may give several findings, and each
    // becomes its own warning.
    if (declared.no_effect != nullptr && is_set(value, kStart.*kMember)) {
      const KeyEffect effect = declared.no_effect(place);
      for (const NoEffect& why : effect.findings()) warn(prefix, declared.name, why, place);
    }
    // Keys handed to SearchLimits are also checked on their formatted value, whether or not they
    // carry a no_effect condition.
    if constexpr (std::is_same_v<typename Declared::GivenTo, SearchLimits>) {
      if (value) {
        const KeyEffect effect =
            key_effects::search_limit(place, declared.name, fmt::format("{}", *value));
        for (const NoEffect& why : effect.findings()) warn(prefix, declared.name, why, place);
      }
    }
    using T = std::decay_t<decltype(value)>;
    using MemberPointer = std::remove_cv_t<decltype(kMember)>;  // kMember itself is const
    // `[each]` is walked under its own root path "each", with a place whose entry is the `[each]`
    // record and which has no entry index.
    if constexpr (std::is_same_v<MemberPointer, decltype(&TournamentConfig::each)>) {
      if (value) record(*value, KeyPath{"each"}, KeyPlace{config_, &*value, std::nullopt});
    } else if constexpr (std::is_same_v<MemberPointer, decltype(&TournamentConfig::engine)>) {
      // A member with the same pointer type as `engine` but other than it is walked with kibitzer
      // paths and places. The return keeps it out of the engine loop below.
      if (kMember != &TournamentConfig::engine) {
        for (size_t i = 0; i < value.size(); ++i) {
          record(value[i], KeyPath{"kibitzer"}.at(i),
                 KeyPlace{.config = config_, .entry = &value[i], .kibitzer = i});
        }
        return;
      }
      for (size_t i = 0; i < value.size(); ++i) {
        // The condition sees the entry with `[each]` overlaid, so it judges the values the run
        // will use. The walk still reads value[i], so only keys written in the entry itself count
        // as set there.
        const EngineConfig entry = overlay_each(value[i], config_.each);
        record(value[i], engine_entry_key(i), KeyPlace{config_, &entry, i});
      }
    } else if constexpr (OptionalMember<T>) {
      // An optional record is entered only when it holds one; optionals of plain values stop here.
      if constexpr (ModelRecord<typename T::value_type>) {
        if (value) record(*value, prefix.key(declared.name), place);
      }
    } else if constexpr (ModelRecord<T>) {
      record(value, prefix.key(declared.name), place);
    }
  }

  void warn(const KeyPath& prefix, std::string_view name, const NoEffect& why,
            const KeyPlace& place) {
    const KeyPath path = prefix.key(name);
    std::string problem;
    // A whole-line reason replaces the sentence built below instead of completing it.
    if (why.whole_line) {
      problem = why.reason;
    } else if (place.engine) {
      problem = fmt::format("`{}` has no effect {}", name, why.reason);
      // The engine's name is put in front only when validation gave a profile at that index.
      if (*place.engine < engines_.size()) {
        problem = fmt::format("engine '{}': {}", engines_[*place.engine].name, problem);
      }
    } else if (place.kibitzer) {
      problem = fmt::format("kibitzer '{}': `{}` has no effect {}",
                            kibitzer_name(*place.entry, *place.kibitzer), name, why.reason);
    } else {
      // Outside any entry, the key is named by its full dotted path rather than its bare name.
      problem = fmt::format("`{}` has no effect {}", path.text(), why.reason);
    }
    // A finding without its own code gets the path-derived one, e.g. "engine.book_depth.unused".
    push_preflight_warning(report_, why.code.empty() ? default_code(path) : std::string(why.code),
                           path, std::move(problem), why.remedy);
  }

  PreflightReport& report_;
  const TournamentConfig& config_;
  std::span<const EngineProfile> engines_;
};

}  // namespace

void warn_keys_without_effect(PreflightReport& report, const TournamentConfig& config,
                              std::span<const EngineProfile> engines) {
  // The walk starts at the top record, with an empty prefix and a place naming nothing but the
  // config.
  UnusedKeyWalk(report, config, engines).record(config, "", KeyPlace{config});
}

}  // namespace vantorelle
