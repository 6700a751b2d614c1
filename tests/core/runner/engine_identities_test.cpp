// The record of a pass's engines: programs read ahead on threads of their own once the pass has
// games to play, each engine published once, and the end of a pass that neither waits for a
// digest without bound nor loses an engine, and marks each digest it gave up.
#include "runner/engine_identities.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// A digest that waits until the test lets it go, or until the digest is given up. A program whose
// engine is named "unreadable..." cannot be read.
class HeldDigest {
 public:
  // What the digest answers once let go: the engine's name with a mark.
  EngineIdentities::ProgramDigest function() {
    return [this](const EngineProfile& profile,
                  std::stop_token stop) -> std::optional<std::string> {
      std::unique_lock lock(mutex_);
      asked_.push_back(profile.name);
      changed_.notify_all();
      changed_.wait(lock, stop, [&] { return released_; });
      if (!released_ || profile.name.starts_with("unreadable")) return std::nullopt;
      const int build = builds_[profile.name];
      return "digest of " + profile.name + (build == 0 ? "" : " build " + std::to_string(build));
    };
  }
  // The stamp of a program: its build, and how often it was touched without being changed.
  EngineIdentities::ProgramStamp stamp() {
    return [this](const EngineProfile& profile) -> std::optional<platform::FileStamp> {
      std::lock_guard lock(mutex_);
      return platform::FileStamp{.inode = static_cast<std::uint64_t>(builds_[profile.name]),
                                 .modified_ns = touches_[profile.name]};
    };
  }
  // Another program at the path of `name`'s, or the same one dated anew.
  void rebuild(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++builds_[name];
  }
  void touch(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++touches_[name];
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Waits until the digest was asked `count` times; a deadline only to catch a hang.
  bool wait_until_asked(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return asked_.size() >= count; });
  }
  // The engines whose programs were asked for, by name.
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names = asked_;
    std::ranges::sort(names);
    return names;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<std::string> asked_;
  std::map<std::string, int> builds_;
  std::map<std::string, std::int64_t> touches_;
  bool released_ = false;
};

EngineProfile profile_named(std::string name, std::string cmd = {}) {
  EngineProfile profile;
  profile.name = std::move(name);
  profile.cmd = cmd.empty() ? "/engines/" + profile.name : std::move(cmd);
  return profile;
}

class EngineIdentitiesTest : public ::testing::Test {
 protected:
  std::unique_ptr<EngineIdentities> identities(std::vector<EngineProfile> participants) {
    return std::make_unique<EngineIdentities>(RunEnvironmentCaptured{}, std::move(participants),
                                              bus_, held_.function(), held_.stamp());
  }
  std::unique_ptr<EngineIdentities> identities(std::size_t participants) {
    std::vector<EngineProfile> profiles;
    for (std::size_t p = 0; p < participants; ++p) {
      profiles.push_back(profile_named(std::string(1, static_cast<char>('A' + p))));
    }
    return identities(std::move(profiles));
  }

  // The engines of the last environment published, by name, once each environment is found to
  // hold all of the one before and one engine more (the digests are taken on more than one thread,
  // so the order of the engines is not fixed).
  std::vector<EngineIdentity> published() {
    std::vector<EngineIdentity> last;
    while (auto event = events_.try_recv()) {
      const auto& environment = std::get<RunEnvironmentCaptured>((*event)->event);
      const auto engines = environment.engines.value_or(std::vector<EngineIdentity>{});
      EXPECT_EQ(engines.size(), last.size() + 1);
      EXPECT_TRUE(std::ranges::equal(last, engines | std::views::take(last.size())));
      last = engines;
    }
    std::ranges::stable_sort(last, {}, &EngineIdentity::name);
    return last;
  }

  std::shared_ptr<EventBus> bus_ = std::make_shared<EventBus>();
  Receiver<SharedEvent> events_ = bus_->subscribe_unbounded_events();
  HeldDigest held_;
};

// The worker that starts an engine goes on to its game while the digest is being taken; the
// identity is published once the digest is known.
TEST_F(EngineIdentitiesTest, AStartDoesNotWaitForTheDigest) {
  auto record = identities(2);
  record->started(0, profile_named("A"), "Alpha 1.0", 1);
  ASSERT_TRUE(held_.wait_until_asked(1));
  EXPECT_TRUE(published().empty());
  held_.release();
  record->settle(60s);
  EXPECT_EQ(published(), (std::vector<EngineIdentity>{{"A", "digest of A", "Alpha 1.0"}}));
}

// Once the pass has games to play the programs are read, before any engine starts, each file
// once however many participants start it; the end of a pass does not wait for programs read
// ahead for engines that did not start, and records none of them.
TEST_F(EngineIdentitiesTest, ProgramsAreReadAheadOncePerFile) {
  auto record = identities({profile_named("A"), profile_named("B"),
                            profile_named("A with other options", "/engines/A")});
  record->read_ahead();
  record->read_ahead();
  static_assert(EngineIdentities::kMaxDigesters >= 2, "both files are read at once");
  ASSERT_TRUE(held_.wait_until_asked(2));
  EXPECT_EQ(held_.asked(), (std::vector<std::string>{"A", "B"}));
  // Held for as long as the test runs, were the end of the pass to wait for it.
  record->settle(std::chrono::hours(1));
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(held_.asked(), (std::vector<std::string>{"A", "B"}));
}

// A pass with nothing to play (a resumed log played out) reads no program ahead: only those of
// the engines that start.
TEST_F(EngineIdentitiesTest, NothingIsReadAheadBeforeThePassHasGamesToPlay) {
  auto record = identities(3);
  held_.release();
  record->started(1, profile_named("B"), "Beta", 1);
  record->settle(60s);
  EXPECT_EQ(published(), (std::vector<EngineIdentity>{{"B", "digest of B", "Beta"}}));
  EXPECT_EQ(held_.asked(), (std::vector<std::string>{"B"}));
}

// Each participant once, however often its engine starts; each environment holds all of the
// one before it.
TEST_F(EngineIdentitiesTest, EachEngineIsPublishedOnceAndTheEnvironmentGrows) {
  auto record = identities(2);
  held_.release();
  record->started(1, profile_named("B"), std::nullopt, 1);
  record->started(1, profile_named("B"), "restarted", 2);
  record->started(0, profile_named("A"), "Alpha", 2);
  record->started(5, profile_named("stray"), "not a participant", 3);
  record->settle(60s);
  EXPECT_EQ(published(), (std::vector<EngineIdentity>{{"A", "digest of A", "Alpha"},
                                                      {"B", "digest of B", std::nullopt}}));
}

// An engine that restarts from another program at its path (rebuilt during the run) is recorded
// again, with the game it restarted for; a restart from the same file, or from one dated anew with
// the same bytes, records nothing, and nor does a program gone at a restart.
TEST_F(EngineIdentitiesTest, ARestartFromAnotherProgramIsRecordedWithItsGame) {
  auto record = identities(1);
  held_.release();
  record->started(0, profile_named("A"), "Alpha", 1);
  // The first start's digest is taken before the program changes.
  auto first = events_.recv_until(std::chrono::steady_clock::now() + 60s);
  ASSERT_TRUE(first);
  std::vector<EngineIdentity> engines = *std::get<RunEnvironmentCaptured>((*first)->event).engines;
  record->started(0, profile_named("A"), "Alpha", 2);
  held_.touch("A");
  // The file is read again for the new stamp before it changes.
  const std::size_t asked = held_.asked().size();
  record->started(0, profile_named("A"), "Alpha", 3);
  ASSERT_TRUE(held_.wait_until_asked(asked + 1));
  held_.rebuild("A");
  record->started(0, profile_named("A"), "Alpha 2", 9);
  record->started(0, profile_named("A"), "Alpha 2", 10);
  // Another stamp, a program that cannot be read.
  record->started(0, profile_named("unreadable"), "Alpha 3", 11);
  record->settle(60s);
  while (auto event = events_.try_recv()) {
    engines = *std::get<RunEnvironmentCaptured>((*event)->event).engines;
  }
  EXPECT_EQ(engines,
            (std::vector<EngineIdentity>{{"A", "digest of A", "Alpha"},
                                         {"A", "digest of A build 1", "Alpha 2", false, 9}}));
}

// A digest that does not finish in the grace is given up: its engine and those still waiting
// are recorded without one and marked so, and the digesting threads have ended when settle
// returns.
TEST_F(EngineIdentitiesTest, TheEndOfAPassGivesUpDigestsThatTakeTooLong) {
  auto record = identities(2);
  record->started(0, profile_named("A"), "Alpha", 1);
  record->started(1, profile_named("B"), "Beta", 1);
  ASSERT_TRUE(held_.wait_until_asked(1));
  record->settle(0s);
  EXPECT_EQ(published(), (std::vector<EngineIdentity>{{"A", std::nullopt, "Alpha", true},
                                                      {"B", std::nullopt, "Beta", true}}));
  held_.release();
  record.reset();
  EXPECT_TRUE(published().empty());
}

// A program that cannot be read is recorded without a digest, not as a digest given up.
TEST_F(EngineIdentitiesTest, AnUnreadableProgramIsNoDigestGivenUp) {
  auto record = identities({profile_named("unreadable")});
  held_.release();
  record->started(0, profile_named("unreadable"), "Broken", 1);
  record->settle(60s);
  EXPECT_EQ(published(),
            (std::vector<EngineIdentity>{{"unreadable", std::nullopt, "Broken", false}}));
}

// A run that fails before it settles still ends the threads and records what it was given.
TEST_F(EngineIdentitiesTest, DroppingTheRecordEndsItsThreads) {
  auto record = identities(1);
  record->started(0, profile_named("A"), "Alpha", 1);
  ASSERT_TRUE(held_.wait_until_asked(1));
  record.reset();
  EXPECT_EQ(published(), (std::vector<EngineIdentity>{{"A", std::nullopt, "Alpha", true}}));
}

}  // namespace
}  // namespace vantorelle
