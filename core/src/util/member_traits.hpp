// What the field tables need to know about a pointer to member at compile time: the record it
// belongs to, the member's type, and whether that type is a std::optional (and of what).
#pragma once

#include <optional>

namespace vantorelle::detail {

template <typename T>
struct MemberOf;
template <typename R, typename M>
struct MemberOf<M R::*> {
  using Record = R;
  using Type = M;
};

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// The type an optional holds; any other type stands for itself.
template <typename T>
struct OptionalValue {
  using Type = T;
};
template <typename T>
struct OptionalValue<std::optional<T>> {
  using Type = T;
};

}  // namespace vantorelle::detail
