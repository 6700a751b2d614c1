// Which idle engines a game worker quits so that the engines it keeps stay within its share of
// the machine's memory (host/resident_engines.hpp).
//
// An engine is idle when it runs in the worker and does not play the coming game. Those played
// longest ago go first, so a schedule that comes back to the same engines soon finds them
// running. The two engines of the coming game are never chosen, whatever they take.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vantorelle {

class IdleEngines {
 public:
  // `estimates_mb` per participant; without a budget no engine is ever chosen.
  IdleEngines(std::vector<std::uint64_t> estimates_mb, std::optional<std::uint64_t> budget_mb);

  // Before the game of `white` and `black`, `running` telling whose engines run in the worker:
  // the participants whose idle engines to quit, in that order, until the engines kept and those
  // the game starts fit the budget (or no idle engine is left). Both players count as having
  // played now.
  std::vector<std::uint64_t> to_quit(const std::vector<bool>& running, std::uint64_t white,
                                     std::uint64_t black);

 private:
  std::vector<std::uint64_t> estimates_mb_;
  std::optional<std::uint64_t> budget_mb_;
  std::vector<std::uint64_t> last_played_;  // per participant: the game count then, 0 never
  std::uint64_t games_ = 0;
};

}  // namespace vantorelle
