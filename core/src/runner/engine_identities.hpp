// The engines a pass of a run played with, as its log records them: when a participant's engine
// starts for the first time in the pass, the digest of its program file and the name it gave in
// its handshake are added to the pass's run environment, which is published again whole. So each
// engine is digested once a pass, on the worker that first started it, and never on the path of a
// move; the last environment of a pass names every engine that started in it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "config/engine_profile.hpp"
#include "engine/engine.hpp"
#include "events/event_bus.hpp"

namespace vantorelle {

class EngineIdentities {
 public:
  // `environment` is the one the pass published at its start; `participants` counts the run's.
  EngineIdentities(RunEnvironmentCaptured environment, std::size_t participants,
                   std::shared_ptr<EventBus> bus);

  // Records participant `p`'s engine, which has just started with `profile`, unless it was
  // recorded before in this pass. Called from any worker.
  void started(std::size_t p, const EngineProfile& profile, const Engine& engine);

 private:
  std::mutex mutex_;
  RunEnvironmentCaptured environment_;
  std::vector<bool> claimed_;  // by participant: its engine is being recorded or was
  std::shared_ptr<EventBus> bus_;
};

}  // namespace vantorelle
