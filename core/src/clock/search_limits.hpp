// What an engine is told about the limits of one search: the clocks' times, a fixed time per move,
// and the limits of its own entry (depth, nodes). The entry's part is filled once for each engine
// (EngineProfile::search_limits); each search adds the clocks' part to a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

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

}  // namespace vantorelle
