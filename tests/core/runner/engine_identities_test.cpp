// The record of a pass's engines: digests taken on a thread of their own, each engine published
// once, and the end of a pass that neither waits for a digest without bound nor loses an engine.
#include "runner/engine_identities.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// A digest that waits until the test lets it go, or until the digest is given up.
class HeldDigest {
 public:
  // What the digest answers once let go: the engine's name with a mark.
  EngineIdentities::ProgramDigest function() {
    return [this](const EngineProfile& profile, std::stop_token stop) {
      std::unique_lock lock(mutex_);
      ++asked_;
      changed_.notify_all();
      changed_.wait(lock, stop, [&] { return released_; });
      return released_ ? std::optional<std::string>("digest of " + profile.name) : std::nullopt;
    };
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Waits until the digest was asked for `count` programs; a deadline only to catch a hang.
  bool wait_until_asked(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return asked_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  int asked_ = 0;
  bool released_ = false;
};

EngineProfile profile_named(std::string name) {
  EngineProfile profile;
  profile.name = std::move(name);
  profile.cmd = "/engines/" + profile.name;
  return profile;
}

class EngineIdentitiesTest : public ::testing::Test {
 protected:
  std::unique_ptr<EngineIdentities> identities(std::size_t participants) {
    return std::make_unique<EngineIdentities>(RunEnvironmentCaptured{}, participants, bus_,
                                              held_.function());
  }

  // The engines of every environment published so far, in order.
  std::vector<std::vector<EngineIdentity>> published() {
    std::vector<std::vector<EngineIdentity>> found;
    while (auto event = events_.try_recv()) {
      const auto& environment = std::get<RunEnvironmentCaptured>((*event)->event);
      found.push_back(environment.engines.value_or(std::vector<EngineIdentity>{}));
    }
    return found;
  }

  std::shared_ptr<EventBus> bus_ = std::make_shared<EventBus>();
  Receiver<SharedEvent> events_ = bus_->subscribe_unbounded_events();
  HeldDigest held_;
};

// The worker that starts an engine goes on to its game while the digest is being taken; the
// identity is published once the digest is known.
TEST_F(EngineIdentitiesTest, AStartDoesNotWaitForTheDigest) {
  auto record = identities(2);
  record->started(0, profile_named("A"), "Alpha 1.0");
  ASSERT_TRUE(held_.wait_until_asked(1));
  EXPECT_TRUE(published().empty());
  held_.release();
  record->settle(60s);
  EXPECT_EQ(published(),
            (std::vector<std::vector<EngineIdentity>>{{{"A", "digest of A", "Alpha 1.0"}}}));
}

// Each participant once, however often its engine starts; each environment holds all of the
// one before it.
TEST_F(EngineIdentitiesTest, EachEngineIsPublishedOnceAndTheEnvironmentGrows) {
  auto record = identities(2);
  held_.release();
  record->started(1, profile_named("B"), std::nullopt);
  record->started(1, profile_named("B"), "restarted");
  record->started(0, profile_named("A"), "Alpha");
  record->started(5, profile_named("stray"), "not a participant");
  record->settle(60s);
  const EngineIdentity a{"A", "digest of A", "Alpha"};
  const EngineIdentity b{"B", "digest of B", std::nullopt};
  EXPECT_EQ(published(), (std::vector<std::vector<EngineIdentity>>{{b}, {b, a}}));
}

// A digest that does not finish in the grace is given up: its engine and those still waiting
// are recorded without one, and the digesting thread has ended when settle returns.
TEST_F(EngineIdentitiesTest, TheEndOfAPassGivesUpDigestsThatTakeTooLong) {
  auto record = identities(2);
  record->started(0, profile_named("A"), "Alpha");
  record->started(1, profile_named("B"), "Beta");
  ASSERT_TRUE(held_.wait_until_asked(1));
  record->settle(0s);
  const EngineIdentity a{"A", std::nullopt, "Alpha"};
  const EngineIdentity b{"B", std::nullopt, "Beta"};
  EXPECT_EQ(published(), (std::vector<std::vector<EngineIdentity>>{{a}, {a, b}}));
  held_.release();
  record.reset();
  EXPECT_TRUE(published().empty());
}

// A run that fails before it settles still ends the thread and records what it was given.
TEST_F(EngineIdentitiesTest, DroppingTheRecordEndsItsThread) {
  auto record = identities(1);
  record->started(0, profile_named("A"), "Alpha");
  ASSERT_TRUE(held_.wait_until_asked(1));
  record.reset();
  EXPECT_EQ(published(),
            (std::vector<std::vector<EngineIdentity>>{{{"A", std::nullopt, "Alpha"}}}));
}

}  // namespace
}  // namespace vantorelle
