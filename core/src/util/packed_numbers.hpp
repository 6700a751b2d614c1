// PackedNumbers: a list of unsigned numbers that all stay below a bound known in advance, held in
// four bytes each when the bound allows it and in eight otherwise. Indexes of large files (a
// million positions) are held this way, at half the memory of a list of 64-bit numbers.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace vantorelle {

class PackedNumbers {
 public:
  // Every number pushed will be at most `largest`.
  explicit PackedNumbers(std::uint64_t largest = 0)
      : wide_(largest > std::numeric_limits<std::uint32_t>::max()) {}

  void push_back(std::uint64_t value) {
    if (wide_) {
      wide_values_.push_back(value);
    } else {
      narrow_values_.push_back(static_cast<std::uint32_t>(value));
    }
  }

  std::uint64_t operator[](std::size_t i) const {
    return wide_ ? wide_values_[i] : narrow_values_[i];
  }

  std::size_t size() const { return wide_ ? wide_values_.size() : narrow_values_.size(); }

  void reserve(std::size_t count) {
    if (wide_) {
      wide_values_.reserve(count);
    } else {
      narrow_values_.reserve(count);
    }
  }

  // Appends the numbers of `other`, each at most this list's bound.
  void append(const PackedNumbers& other) {
    if (wide_ == other.wide_) {
      wide_values_.insert(wide_values_.end(), other.wide_values_.begin(), other.wide_values_.end());
      narrow_values_.insert(narrow_values_.end(), other.narrow_values_.begin(),
                            other.narrow_values_.end());
      return;
    }
    for (std::size_t i = 0; i < other.size(); ++i) push_back(other[i]);
  }

  void shrink_to_fit() {
    wide_values_.shrink_to_fit();
    narrow_values_.shrink_to_fit();
  }

  // Calls `change` with the numbers as one span of their stored type, to reorder them in place.
  template <typename Change>
  void rearrange(Change&& change) {
    if (wide_) {
      change(std::span(wide_values_));
    } else {
      change(std::span(narrow_values_));
    }
  }

 private:
  bool wide_;
  std::vector<std::uint64_t> wide_values_;
  std::vector<std::uint32_t> narrow_values_;
};

}  // namespace vantorelle
