/*
 * Looks up spellings by linear exact comparison, and maps four enums to the debug names that
 * reports print.
 */
#include "config/enums.hpp"

#include "util/read_messages.hpp"

namespace vantorelle {
namespace {

template <typename E, size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, E value) {
  // The count comes from the enum itself, so adding an enumerator without a debug name fails to
  // compile instead of indexing past the array.
  static_assert(N == enumerator_count<E>(), "one debug name per enumerator, in their order");
  return names[static_cast<size_t>(value)];
}

}  // namespace

std::expected<size_t, std::string> spelling_index(std::string_view text,
                                                  std::span<const std::string_view> spellings) {
  for (size_t i = 0; i < spellings.size(); ++i) {
    // The first exact, case-sensitive match wins, so "Swiss" does not match "swiss".
    if (spellings[i] == text) return i;
  }
  return std::unexpected(read_messages::unknown_variant(text, spellings));
}

std::string_view debug_name(VariantKind value) {
  static constexpr auto kNames = std::to_array<std::string_view>({"Standard", "Chess960", "Dfrc"});
  return name_at(kNames, value);
}

std::string_view debug_name(BookOrder value) {
  static constexpr auto kNames = std::to_array<std::string_view>({"Sequential", "Random"});
  return name_at(kNames, value);
}

std::string_view debug_name(AffinityMode value) {
  static constexpr auto kNames = std::to_array<std::string_view>({"Off", "Compact", "Spread"});
  return name_at(kNames, value);
}

std::string_view debug_name(ProcessPriority value) {
  // Positions follow the enum's declaration order: BelowNormal, value 1, gives "BelowNormal".
  static constexpr auto kNames =
      std::to_array<std::string_view>({"Idle", "BelowNormal", "Normal", "AboveNormal", "High"});
  return name_at(kNames, value);
}

}  // namespace vantorelle
