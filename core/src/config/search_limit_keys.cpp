#include "config/search_limit_keys.hpp"

#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "clock/search_limits.hpp"
#include "config/engine_keys.hpp"

namespace vantorelle {
namespace {

// Calls visit(declared) for every key of an entry given to each search.
template <typename Visit>
constexpr void for_each_limit_key(Visit&& visit) {
  for_each_key<EngineConfig>([&](const auto& declared) {
    using Declared = std::decay_t<decltype(declared)>;
    if constexpr (std::is_same_v<typename Declared::GivenTo, SearchLimits>) visit(declared);
  });
}

constexpr size_t kLimitKeyCount = [] {
  size_t count = 0;
  for_each_limit_key([&](const auto& /*declared*/) { ++count; });
  return count;
}();

// Whether the entry limit `limit` is given by exactly one key; with as many keys as entry
// limits, every key then gives a limit of its own.
template <typename Limit>
constexpr bool given_by_one_key() {
  size_t keys = 0;
  for_each_limit_key([&](const auto& declared) {
    using Given = std::decay_t<decltype(std::decay_t<decltype(declared)>::kGiven)>;
    if constexpr (std::is_same_v<Given, std::decay_t<decltype(Limit::kMember)>>) {
      keys += declared.kGiven == Limit::kMember ? 1 : 0;
    }
  });
  return keys == 1;
}

consteval bool keys_match_entry_limits() {
  bool matched = kLimitKeyCount == std::tuple_size_v<std::decay_t<decltype(kEntryLimits)>>;
  for_each_entry_limit([&](const auto& limit) {
    matched = matched && given_by_one_key<std::decay_t<decltype(limit)>>();
  });
  return matched;
}

static_assert(keys_match_entry_limits(),
              "the keys given_to_searches<&SearchLimits::m>() in RecordKeys<EngineConfig> and the "
              "limits of kEntryLimits (clock/search_limits.hpp) must match one for one: list a new "
              "limit in both");

// Whether a CECP engine is told the limit `Declared` gives.
template <typename Declared>
constexpr bool cecp_carries() {
  bool carried = false;
  for_each_entry_limit([&](const auto& limit) {
    using Member = std::decay_t<decltype(limit.kMember)>;
    if constexpr (std::is_same_v<Member, std::decay_t<decltype(Declared::kGiven)>>) {
      if (limit.kMember == Declared::kGiven) carried = !limit.cecp.empty();
    }
  });
  return carried;
}

template <bool kCecpOnly>
constexpr auto limit_key_names() {
  constexpr size_t kCount = [] {
    size_t count = 0;
    for_each_limit_key([&](const auto& declared) {
      using Declared = std::decay_t<decltype(declared)>;
      if (!kCecpOnly || cecp_carries<Declared>()) ++count;
    });
    return count;
  }();
  std::array<std::string_view, kCount> names{};
  size_t at = 0;
  for_each_limit_key([&](const auto& declared) {
    using Declared = std::decay_t<decltype(declared)>;
    if (!kCecpOnly || cecp_carries<Declared>()) names[at++] = declared.name;
  });
  return names;
}

constexpr auto kLimitKeys = limit_key_names<false>();
constexpr auto kCecpLimitKeys = limit_key_names<true>();

template <bool kCecpOnly>
bool sets_limit(const EngineConfig& entry) {
  bool set = false;
  for_each_limit_key([&](const auto& declared) {
    using Declared = std::decay_t<decltype(declared)>;
    if (kCecpOnly && !cecp_carries<Declared>()) return;
    set = set || (entry.*Declared::kMember).has_value();
  });
  return set;
}

}  // namespace

bool limits_each_search(const EngineConfig& entry) {
  return sets_limit<false>(entry);
}

bool limits_each_cecp_search(const EngineConfig& entry) {
  return sets_limit<true>(entry);
}

std::span<const std::string_view> search_limit_keys() {
  return kLimitKeys;
}

std::span<const std::string_view> cecp_search_limit_keys() {
  return kCecpLimitKeys;
}

std::string quoted_key_list(std::span<const std::string_view> names, std::string_view last) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? last : std::string_view(", ");
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

std::string quoted_key_list(std::initializer_list<std::string_view> lead,
                            std::span<const std::string_view> names, std::string_view last) {
  std::vector<std::string_view> all(lead);
  all.insert(all.end(), names.begin(), names.end());
  return quoted_key_list(all, last);
}

}  // namespace vantorelle
