/*
 * Walks a record's declared keys, asks each key's refusal function about the value written there,
 * and returns the first refusal as a config fault under the key's path. RefusalWalk::record folds
 * over the declaration list and reaches nested records through key. The two public functions
 * differ only in the root record and in the KeyHolder that every refusal receives. Nested
 * EngineConfig values are not descended into.
 */
#include "config/refused_keys.hpp"

#include <type_traits>

#include "config/record_fields.hpp"

namespace vantorelle {
namespace {

class RefusalWalk {
 public:
  explicit RefusalWalk(const KeyHolder& holder) : holder_(holder) {}

  // Stops at the first refusal: a specification is refused for one fault at a time.
  template <ModelRecord Record>
  Keyed<void> record(const Record& value, const KeyPath& prefix) {
    Keyed<void> checked;
    for_each_key<Record>([&](const auto& declared) {
      // The fold over for_each_key cannot break early, so once checked holds a fault the remaining
      // keys are still visited but are no longer asked.
      if (checked) checked = key(declared, value, prefix);
    });
    return checked;
  }

 private:
  // Kept out of line, so that the fold over a large record stays a row of calls.
  template <typename Declared, typename Record>
  [[gnu::noinline]] Keyed<void> key(const Declared& declared, const Record& owner,
                                    const KeyPath& prefix) {
    const auto& value = owner.*Declared::kMember;
    using T = std::decay_t<decltype(value)>;
    // A null refusal means the declaration refuses no value, but the member may still be a record
    // that is descended into below.
    if (declared.refusal != nullptr) {
      const typename Declared::Value* written = nullptr;
      if constexpr (OptionalMember<T>) {
        if (value) written = &*value;
      } else {
        written = &value;
      }
      if (written) {
        if (auto refused = declared.refusal(*written, holder_)) {
          return config_fault(prefix.key(declared.name), std::move(refused->message),
                              std::move(refused->remedy));
        }
      }
    }
    if constexpr (OptionalMember<T>) {
      using Inner = typename T::value_type;
      if constexpr (ModelRecord<Inner> && !std::is_same_v<Inner, EngineConfig>) {
        if (value) return record(*value, prefix.key(declared.name));
      }
    } else if constexpr (ModelRecord<T> && !std::is_same_v<T, EngineConfig>) {
      return record(value, prefix.key(declared.name));
    }
    return {};
  }

  KeyHolder holder_;
};

}  // namespace

Keyed<void> refuse_single_values(const TournamentConfig& spec) {
  return RefusalWalk(KeyHolder{}).record(spec, KeyPath{});
}

Keyed<void> refuse_entry_values(const EngineConfig& entry, const KeyHolder& holder) {
  return RefusalWalk(holder).record(entry, KeyPath{});
}

}  // namespace vantorelle
