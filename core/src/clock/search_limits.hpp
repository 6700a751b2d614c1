// What an engine is told about the limits of one search: the clocks' times, a fixed time per move,
// and the limits of its own entry (depth, nodes). The entry's part is filled once for each engine
// (EngineProfile::search_limits); each search adds the clocks' part to a copy.
//
// kEntryLimits is the one list of the entry's limits: the adapters tell an engine each one it
// lists, and the keys of an engine entry that set them (given_to_searches, config/engine_keys.hpp)
// must match it one for one. What each entry says (how each protocol is told the limit, whether
// the limit ends a search on its own) is all that the checks of an entry and their warnings ask
// (config/search_limit_keys.hpp), so a limit added here is judged everywhere by what it says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace vantorelle {

// Times in milliseconds.
struct SearchLimits {
  std::optional<std::uint64_t> wtime{};
  std::optional<std::uint64_t> btime{};
  std::uint64_t winc = 0;  // 0: none
  std::uint64_t binc = 0;
  std::optional<std::uint32_t> movestogo{};
  std::optional<std::uint64_t> movetime{};
  std::optional<std::uint32_t> depth{};
  std::optional<std::uint64_t> nodes{};
  // Index of the mover's current time-control period (0 without periods).
  std::size_t period = 0;

  friend bool operator==(const SearchLimits&, const SearchLimits&) = default;
};

// A limit an engine's entry sets on each of its searches: the member of SearchLimits that holds it
// (a std::optional, absent when the entry sets none), how each protocol is told it, and whether it
// ends a search by itself.
template <auto Member>
struct EntryLimit {
  static constexpr auto kMember = Member;
  std::string_view uci;   // the word of "go" that carries it: "go depth 8"
  std::string_view cecp;  // the command sent before "go": "sd 8"; empty: CECP carries none
  // Whether a search told this limit and no time ends when it is reached, whatever the position:
  // a depth or a node count does; a search for a mate in N, which the position may not hold,
  // would not. Only such a limit stands in for a time control: it lets `tc = "inf"` pass, and
  // takes a kibitzer's default time per move away. A limit the engine is not told (CECP's empty
  // `cecp`) bounds nothing there.
  bool bounds_search;
};

inline constexpr auto kEntryLimits = std::make_tuple(
    EntryLimit<&SearchLimits::depth>{.uci = "depth", .cecp = "sd", .bounds_search = true},
    EntryLimit<&SearchLimits::nodes>{.uci = "nodes", .cecp = "", .bounds_search = true});

// Calls visit(limit) for every entry limit of kEntryLimits, in its order.
template <typename Visit>
constexpr void for_each_entry_limit(Visit&& visit) {
  std::apply([&](const auto&... limit) { (visit(limit), ...); }, kEntryLimits);
}

// Whether `limits` holds any limit of the entry's.
constexpr bool has_entry_limit(const SearchLimits& limits) {
  bool any = false;
  for_each_entry_limit(
      [&](const auto& limit) { any = any || (limits.*limit.kMember).has_value(); });
  return any;
}

}  // namespace vantorelle
