// The pairings file of a scheduled tournament, read when the scheduler is asked for its games.
// Its engines can be named by number or by name ("A", "B", "C", "3").
#include <vector>

#include "fuzz_support.hpp"
#include "scheduler/scheduler.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  static const std::vector<EngineProfile> engines = [] {
    std::vector<EngineProfile> list;
    for (const char* name : {"A", "B", "C", "3"}) list.push_back({.name = name, .cmd = "e"});
    return list;
  }();
  TournamentConfig config{
      .format = FormatKind::Scheduled,
      .pairings_file = fuzz::write_scratch("pairings.txt", fuzz::as_text(data, size))};
  auto scheduler = build_scheduler(config, engines, 1, SchedulerServices{});
  if (!scheduler) return 0;
  auto batch = scheduler->next_batch({});
  if (batch && *batch) {
    for (const GameJob& job : **batch) {
      fuzz::require(job.white < engines.size() && job.black < engines.size(),
                    "a game's engines are participants");
    }
  }
  return 0;
}
