// How many engine processes a run keeps running at once, and how much declared memory they hold.
//
// Each game worker keeps its engines running from game to game. With `max-memory-mb` it quits
// them all after each game, so no more than two per game in play run (host/games_in_play.hpp).
// Without it, the engines a worker keeps are bounded by its share of the memory the machine had
// available when the run started: half of it, split evenly between the workers. Half, because an
// engine takes more than it declares (its code, tables, threads' stacks) and the machine has other
// work. A worker about to start an engine first quits idle ones until what it keeps fits its share;
// the two engines of its game always run, whatever their estimates, so the bound never stops a run.
// When the machine does not say what it has available, every engine is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/engine_profile.hpp"
#include "host/meetings.hpp"

namespace vantorelle {

struct ResidentEngines {
  std::optional<std::uint64_t> available_mb{};      // what the machine had, when it said
  std::optional<std::uint64_t> worker_budget_mb{};  // absent: a worker keeps every engine
  std::uint64_t engines = 0;      // the most engine processes the run holds at once
  std::uint64_t memory_mb = 0;    // the most declared memory they can hold at once, MiB
  bool quits_idle = false;        // the bound makes workers quit idle engines
  bool quits_after_game = false;  // `max-memory-mb`: every engine is quit after its game

  friend bool operator==(const ResidentEngines&, const ResidentEngines&) = default;
};

// The memory each engine is reckoned to take, in participant order: its declared figure (its
// `resource-memory-mb`, else its Hash option plus what an engine of its threads takes beyond its
// hash table), else that alone (config/engine_resources.hpp).
std::vector<std::uint64_t> resident_estimates_mb(std::span<const EngineProfile> engines);

// The bound for `concurrency` workers playing engines of these estimates, paired as `meetings`
// says, with the configured `max-memory-mb` and the machine's available memory in MiB. Sums
// saturate.
ResidentEngines plan_resident_engines(std::span<const std::uint64_t> estimates_mb,
                                      const Meetings& meetings, std::uint64_t concurrency,
                                      std::optional<std::uint64_t> max_memory_mb,
                                      std::optional<std::uint64_t> available_mb);

// Said once a run, when a worker first quits an idle engine to keep within the bound: why engines
// start again during the run. One line, ending with a line break.
std::string idle_quit_note(const ResidentEngines& resident);

// The memory the machine has available now, in MiB; nothing when it does not say.
std::optional<std::uint64_t> capture_available_memory_mb();

}  // namespace vantorelle
