#include "runner/engine_identities.hpp"

#include <utility>

#include "platform/placement.hpp"
#include "platform/thread_name.hpp"

namespace vantorelle {
namespace {

// The lowest priority: the digests take only what the engines and the workers leave.
constexpr int kDigestNice = 19;

}  // namespace

EngineIdentities::EngineIdentities(RunEnvironmentCaptured environment, std::size_t participants,
                                   std::shared_ptr<EventBus> bus, ProgramDigest digest)
    : digest_(std::move(digest)),
      bus_(std::move(bus)),
      environment_(std::move(environment)),
      claimed_(participants, false) {
  environment_.engines.emplace();
  digester_ = std::jthread([this](std::stop_token stop) { digest_loop(std::move(stop)); });
}

EngineIdentities::~EngineIdentities() {
  settle(std::chrono::steady_clock::duration::zero());
}

void EngineIdentities::started(std::size_t p, const EngineProfile& profile,
                               std::optional<std::string> own_name) {
  std::lock_guard lock(mutex_);
  if (p >= claimed_.size() || claimed_[p]) return;
  claimed_[p] = true;
  pending_.push_back(Pending{profile, std::move(own_name)});
  changed_.notify_all();
}

void EngineIdentities::settle(std::chrono::steady_clock::duration grace) {
  if (!digester_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, grace, [&] { return pending_.empty() && !digesting_; });
  }
  // The digest being taken ends at its next piece; those still pending end at once, unless kept
  // from before.
  digester_.request_stop();
  digester_.join();
}

void EngineIdentities::digest_loop(std::stop_token stop) {
  platform::set_current_thread_name("engine-digest");
  // Without the lower priority the digests still stay off the games' path, only less gently.
  (void)platform::set_current_thread_nice(kDigestNice);
  std::unique_lock lock(mutex_);
  // Whatever was handed over is published, also after the stop, which only makes digests quick.
  while (changed_.wait(lock, stop, [&] { return !pending_.empty(); })) {
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    digesting_ = true;
    lock.unlock();
    auto sha256 = digest_(next.profile, stop);
    // Published by this thread alone, so each environment in the log holds all of the one before.
    environment_.engines->push_back(
        EngineIdentity{next.profile.name, std::move(sha256), std::move(next.own_name)});
    bus_->emit_event(environment_);
    lock.lock();
    digesting_ = false;
    changed_.notify_all();
  }
}

}  // namespace vantorelle
