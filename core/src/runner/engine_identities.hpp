// The engines a pass of a run played with, as its log records them: when a participant's engine
// starts for the first time in the pass, the digest of its program file and the name it gave in
// its handshake are added to the pass's run environment, which is published again whole. So each
// engine is recorded once a pass; the last environment of a pass names every engine that started
// in it.
//
// The digests are taken off the path of the games: the worker that starts an engine only hands
// it over, and one thread of the pass, at the lowest priority, reads the programs one after the
// other and publishes each identity once its digest is known. No game waits for a digest. When
// the pass ends, `settle` gives the digests still being taken a bounded time to finish, then
// gives them up: an identity whose digest was given up is recorded without one, as one whose
// program could not be read. Every identity is thus on record before the pass's last event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "config/engine_profile.hpp"
#include "events/event_bus.hpp"

namespace vantorelle {

class EngineIdentities {
 public:
  // The digest of the program `profile` starts; nothing when it cannot be read, or when a stop
  // is requested before it is known.
  using ProgramDigest =
      std::function<std::optional<std::string>(const EngineProfile& profile, std::stop_token)>;

  // How long the end of a pass waits for the digests still being taken: a few large engines are
  // read in that time, and no run's end hangs on a huge file or a slow disk.
  static constexpr std::chrono::seconds kSettleGrace{10};

  // `environment` is the one the pass published at its start; `participants` counts the run's.
  // Starts the digesting thread (std::system_error when it cannot).
  EngineIdentities(RunEnvironmentCaptured environment, std::size_t participants,
                   std::shared_ptr<EventBus> bus, ProgramDigest digest);
  EngineIdentities(const EngineIdentities&) = delete;
  EngineIdentities& operator=(const EngineIdentities&) = delete;
  // Gives up the digests not yet taken, as settle does at once.
  ~EngineIdentities();

  // Records participant `p`'s engine, which has just started with `profile` and gave itself
  // `own_name`, unless it was recorded before in this pass. Called from any worker; does not wait
  // for the digest.
  void started(std::size_t p, const EngineProfile& profile, std::optional<std::string> own_name);

  // Waits at most `grace` for every digest handed over to be taken and its identity published,
  // then records the rest without a digest and ends the digesting thread. Called once, when
  // no worker starts engines any more.
  void settle(std::chrono::steady_clock::duration grace);

 private:
  struct Pending {
    EngineProfile profile;
    std::optional<std::string> own_name;
  };

  void digest_loop(std::stop_token stop);

  ProgramDigest digest_;
  std::shared_ptr<EventBus> bus_;
  RunEnvironmentCaptured environment_;  // touched by the digesting thread alone
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<bool> claimed_;    // by participant: its engine is being recorded or was
  std::deque<Pending> pending_;  // handed over, not yet taken up
  bool digesting_ = false;       // one is being taken or published
  std::jthread digester_;        // last: ends before the members it uses
};

}  // namespace vantorelle
