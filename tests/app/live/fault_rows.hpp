// A standings row that carries only the games an engine lost by its own fault, for the tests of
// the closing lines that name them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "standings/standings.hpp"

namespace vantorelle::fault_rows_test {

inline StandingRow faults(std::string name, std::uint64_t time_losses, std::uint64_t crashes,
                          std::uint64_t illegal) {
  StandingRow row;
  row.name = std::move(name);
  row.time_losses = time_losses;
  row.crashes = crashes;
  row.illegal = illegal;
  return row;
}

}  // namespace vantorelle::fault_rows_test
