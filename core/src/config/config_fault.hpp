// A failure of the validation of a specification, with the key it concerns and what to write to
// mend it, so that a caller can point at the key in the user's own file.
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "config/key_path.hpp"
#include "error.hpp"

namespace vantorelle {

// `key` is the key as the specification holds it: "concurrency", "sprt.alpha", "engine" (the list
// of entries), "engine[1].tc" (a key of one entry, counted from 0) or "each.tc" (a key that the
// entry takes from `each`). Within the resolution of one entry it is the entry's own key ("tc").
// `fix` is a sentence saying what to write.
struct ConfigFault {
  KeyPath key;
  CoreError error;
  std::string fix;
};

template <typename T>
using Keyed = std::expected<T, ConfigFault>;

inline std::unexpected<ConfigFault> config_fault(KeyPath key, std::string message,
                                                 std::string fix) {
  return std::unexpected(
      ConfigFault{std::move(key), CoreError::config(std::move(message)), std::move(fix)});
}

// A plain failure of a check of its own, placed under `key` with `fix`.
inline Keyed<void> under_key(KeyPath key, Result<void> checked, std::string fix) {
  if (checked) return {};
  return std::unexpected(ConfigFault{std::move(key), std::move(checked).error(), std::move(fix)});
}

// The failure alone, for a caller that has no use for the key.
template <typename T>
Result<T> without_key(Keyed<T> keyed) {
  if (!keyed) return std::unexpected(std::move(keyed).error().error);
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*keyed);
  }
}

}  // namespace vantorelle
