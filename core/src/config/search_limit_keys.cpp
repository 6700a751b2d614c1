/*
 * Derives the facts about an engine entry's per-search limit keys at compile time from two lists:
 * the EngineConfig declarations whose GivenTo is SearchLimits, and kEntryLimits. A static_assert
 * holds the two lists one for one. facts_of reads each key's CECP support and whether it bounds a
 * search, and limit_key_names builds a fixed array of names for each LimitKind. The runtime
 * queries then either scan an entry's optionals or look a name up in those arrays.
 */
#include "config/search_limit_keys.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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
    // Keys given to any other record are skipped, so every count and list below covers search
    // limits only.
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
      // Member pointers of different types cannot be compared, so the if constexpr above limits
      // the == to keys whose kGiven has this limit's member type.
      keys += declared.kGiven == Limit::kMember ? 1 : 0;
    }
  });
  return keys == 1;
}

consteval bool keys_match_entry_limits() {
  // Equal counts plus exactly one key per limit leave no key over. For example, three limits each
  // matched by one of three keys use all three keys.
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

// What kEntryLimits says of the limit `Declared` gives.
struct LimitFacts {
  bool cecp_carries = false;
  bool bounds_search = false;
};

template <typename Declared>
constexpr LimitFacts facts_of() {
  LimitFacts facts;
  for_each_entry_limit([&](const auto& limit) {
    using Member = std::decay_t<decltype(limit.kMember)>;
    if constexpr (std::is_same_v<Member, std::decay_t<decltype(Declared::kGiven)>>) {
      if (limit.kMember == Declared::kGiven) {
        // A key whose limit does not appear in kEntryLimits keeps the all-false facts, which the
        // static_assert rules out.
        facts = LimitFacts{.cecp_carries = !limit.cecp.empty(),
                           .bounds_search = limit.bounds_search};
      }
    }
  });
  return facts;
}

// Which limit keys a question counts.
enum class LimitKind : uint8_t { Bounding, CecpBounding, CecpLacking };

template <typename Declared>
constexpr bool is_kind(LimitKind kind) {
  constexpr LimitFacts kFacts = facts_of<Declared>();
  switch (kind) {
    case LimitKind::Bounding:
      return kFacts.bounds_search;
    case LimitKind::CecpBounding:
      return kFacts.bounds_search && kFacts.cecp_carries;
    case LimitKind::CecpLacking:
      return !kFacts.cecp_carries;
  }
  return false;
}

template <LimitKind kKind>
constexpr auto limit_key_names() {
  // The first pass counts the names, because the std::array length must be a constant. The second
  // pass fills the array in declaration order.
  constexpr size_t kCount = [] {
    size_t count = 0;
    for_each_limit_key([&](const auto& declared) {
      if (is_kind<std::decay_t<decltype(declared)>>(kKind)) ++count;
    });
    return count;
  }();
  std::array<std::string_view, kCount> names{};
  size_t at = 0;
  for_each_limit_key([&](const auto& declared) {
    if (is_kind<std::decay_t<decltype(declared)>>(kKind)) names[at++] = declared.name;
  });
  return names;
}

constexpr auto kBoundingKeys = limit_key_names<LimitKind::Bounding>();
constexpr auto kCecpBoundingKeys = limit_key_names<LimitKind::CecpBounding>();
constexpr auto kCecpLackingKeys = limit_key_names<LimitKind::CecpLacking>();

// Only the keys of the given kind are read, and each of their members must offer has_value. An
// entry that sets only a key CECP lacks is therefore not CecpBounding.
bool sets_limit_of(const EngineConfig& entry, LimitKind kind) {
  bool set = false;
  for_each_limit_key([&](const auto& declared) {
    using Declared = std::decay_t<decltype(declared)>;
    set = set || (is_kind<Declared>(kind) && (entry.*Declared::kMember).has_value());
  });
  return set;
}

}  // namespace

bool bounds_each_search(const EngineConfig& entry) {
  return sets_limit_of(entry, LimitKind::Bounding);
}

bool bounds_each_cecp_search(const EngineConfig& entry) {
  return sets_limit_of(entry, LimitKind::CecpBounding);
}

bool bounds_each_search_over(const EngineConfig& entry, Proto proto) {
  return proto == Proto::Cecp ? bounds_each_cecp_search(entry) : bounds_each_search(entry);
}

std::span<const std::string_view> bounding_limit_keys() {
  return kBoundingKeys;
}

std::span<const std::string_view> cecp_bounding_limit_keys() {
  return kCecpBoundingKeys;
}

bool cecp_lacks_limit_key(std::string_view key) {
  return std::ranges::find(kCecpLackingKeys, key) != kCecpLackingKeys.end();
}

std::string quoted_key_list(std::span<const std::string_view> names, std::string_view last) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // The separator goes before every name after the first, and the last name gets `last`. For
    // {depth, nodes, mate} with " or " the result is `depth`, `nodes` or `mate`. A single name
    // gets no separator, and no names give an empty string.
    if (i > 0) out += i + 1 == names.size() ? last : std::string_view(", ");
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

std::string quoted_key_list(std::initializer_list<std::string_view> lead,
                            std::span<const std::string_view> names, std::string_view last) {
  // The lead names come first, and the span overload does the joining.
  std::vector<std::string_view> all(lead);
  all.insert(all.end(), names.begin(), names.end());
  return quoted_key_list(all, last);
}

}  // namespace vantorelle
