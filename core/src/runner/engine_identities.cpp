#include "runner/engine_identities.hpp"

#include <utility>

#include "engine/program_digest.hpp"

namespace vantorelle {

EngineIdentities::EngineIdentities(RunEnvironmentCaptured environment, std::size_t participants,
                                   std::shared_ptr<EventBus> bus)
    : environment_(std::move(environment)), claimed_(participants, false), bus_(std::move(bus)) {
  environment_.engines.emplace();
}

void EngineIdentities::started(std::size_t p, const EngineProfile& profile, const Engine& engine) {
  {
    std::lock_guard lock(mutex_);
    if (p >= claimed_.size() || claimed_[p]) return;
    claimed_[p] = true;
  }
  EngineIdentity identity{profile.name, engine_program_sha256(profile), engine.own_name()};
  // Published under the lock, so that each environment in the log holds all of the one before.
  std::lock_guard lock(mutex_);
  environment_.engines->push_back(std::move(identity));
  bus_->emit_event(environment_);
}

}  // namespace vantorelle
