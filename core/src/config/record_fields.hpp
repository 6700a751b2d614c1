// Walking the records of the configuration model through their key declarations: the kinds of
// member the writers tell apart, and each member of a record with its key.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "config/tournament_keys.hpp"

namespace vantorelle {

// The kinds of member the walkers tell apart.
template <typename T>
concept OptionalMember = detail::kIsOptional<T>;
template <typename T>
concept MapMember = requires {
  typename T::mapped_type;
};
template <typename T>
inline constexpr bool kIsVector = false;
template <typename T>
inline constexpr bool kIsVector<std::vector<T>> = true;
template <typename T>
concept ListMember = kIsVector<T>;
template <typename T>
concept RecordList = ListMember<T> && ModelRecord<typename T::value_type>;
template <typename T>
concept SpelledEnum = requires {
  EnumSpellings<T>::kNames;
};

// Calls visit(key, member pointer) for every member in declaration order.
template <ModelRecord Record, typename Visit>
void for_each_member(Visit&& visit) {
  for_each_key<Record>([&](const auto& declared) {
    visit(declared.name, std::decay_t<decltype(declared)>::kMember);
  });
}

// Calls visit(key, value) for every member of `record` in declaration order.
template <ModelRecord Record, typename Visit>
void for_each_field(const Record& record, Visit&& visit) {
  for_each_member<Record>([&](std::string_view key, auto member) { visit(key, record.*member); });
}

}  // namespace vantorelle
