// Unsigned arithmetic that stops at the type's bounds instead of wrapping: a huge configured
// time or size must stay huge, not turn small.
#pragma once

#include <concepts>
#include <limits>

namespace vantorelle {

template <std::unsigned_integral T>
constexpr T saturating_add(T a, T b) {
  T sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<T>::max() : sum;
}

template <std::unsigned_integral T>
constexpr T saturating_mul(T a, T b) {
  T product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<T>::max() : product;
}

template <std::unsigned_integral T>
constexpr T saturating_sub(T a, T b) {
  return a > b ? a - b : T{0};
}

}  // namespace vantorelle
