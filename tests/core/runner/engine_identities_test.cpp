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

#include "engine/program_digest.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// A digest that waits until the test lets it go, or until the digest is given up.
class HeldDigest {
 public:
  // What the digest of a file answers once let go: the file's name with a mark. A file named
  // "unreadable..." cannot be read.
  EngineIdentities::ProgramDigest function() {
    return [this](const ProgramFile& file, std::stop_token stop) -> std::optional<std::string> {
      return digest(file.path, stop);
    };
  }
  // Reading ahead asks for the command's file, by the engine's name.
  EngineIdentities::ReadAhead read_ahead() {
    return [this](const EngineProfile& profile, std::stop_token stop) {
      (void)digest(profile.name, stop);
    };
  }
  // The files an engine's start found: `names`, each with its build and how often it was
  // touched without being changed.
  StartedPrograms programs(const std::vector<std::string>& names) {
    std::lock_guard lock(mutex_);
    StartedPrograms programs;
    for (const std::string& name : names) {
      programs.files.push_back(
          ProgramFile{name,
                      platform::FileStamp{.inode = static_cast<std::uint64_t>(builds_[name]),
                                          .modified_ns = touches_[name]},
                      nullptr});
    }
    return programs;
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
  // The files whose digests were asked for, by name.
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names = asked_;
    std::ranges::sort(names);
    return names;
  }

 private:
  std::optional<std::string> digest(const std::string& name, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    asked_.push_back(name);
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return released_; });
    if (!released_ || name.starts_with("unreadable")) return std::nullopt;
    const int build = builds_[name];
    return "digest of " + name + (build == 0 ? "" : " build " + std::to_string(build));
  }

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
                                              bus_, held_.read_ahead(), held_.function());
  }
  std::unique_ptr<EngineIdentities> identities(std::size_t participants) {
    std::vector<EngineProfile> profiles;
    for (std::size_t p = 0; p < participants; ++p) {
      profiles.push_back(profile_named(std::string(1, static_cast<char>('A' + p))));
    }
    return identities(std::move(profiles));
  }

  // Participant `p`'s engine, named `name`, started for `game` running the file of its name.
  void start(EngineIdentities& record, std::size_t p, const std::string& name,
             std::optional<std::string> own_name, std::uint64_t game) {
    record.started(p, profile_named(name), std::move(own_name), game, held_.programs({name}));
  }

  // The engines of the last environment published, by name, once each environment is found to
  // hold all of the one before and one engine more (the digests are taken on more than one thread,
  // so the order of the engines is not fixed).
  std::vector<EngineIdentity> published() { return files_checked(published_with_files()); }
  std::vector<EngineIdentity> published_with_files() {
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

  // The engines, each found to list the file of its name as its program, without that list.
  static std::vector<EngineIdentity> files_checked(std::vector<EngineIdentity> engines) {
    for (EngineIdentity& engine : engines) {
      EXPECT_EQ(engine.programs, std::vector<std::string>{engine.name});
      engine.programs.reset();
    }
    return engines;
  }

  std::shared_ptr<EventBus> bus_ = std::make_shared<EventBus>();
  Receiver<SharedEvent> events_ = bus_->subscribe_unbounded_events();
  HeldDigest held_;
};

// The worker that starts an engine goes on to its game while the digest is being taken; the
// identity is published once the digest is known.
TEST_F(EngineIdentitiesTest, AStartDoesNotWaitForTheDigest) {
  auto record = identities(2);
  start(*record, 0, "A", "Alpha 1.0", 1);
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
  start(*record, 1, "B", "Beta", 1);
  record->settle(60s);
  EXPECT_EQ(published(), (std::vector<EngineIdentity>{{"B", "digest of B", "Beta"}}));
  EXPECT_EQ(held_.asked(), (std::vector<std::string>{"B"}));
}

// Each participant once, however often its engine starts; each environment holds all of the
// one before it.
TEST_F(EngineIdentitiesTest, EachEngineIsPublishedOnceAndTheEnvironmentGrows) {
  auto record = identities(2);
  held_.release();
  start(*record, 1, "B", std::nullopt, 1);
  start(*record, 1, "B", "restarted", 2);
  start(*record, 0, "A", "Alpha", 2);
  start(*record, 5, "stray", "not a participant", 3);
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
  start(*record, 0, "A", "Alpha", 1);
  // The first start's digest is taken before the program changes.
  auto first = events_.recv_until(std::chrono::steady_clock::now() + 60s);
  ASSERT_TRUE(first);
  std::vector<EngineIdentity> engines = *std::get<RunEnvironmentCaptured>((*first)->event).engines;
  start(*record, 0, "A", "Alpha", 2);
  held_.touch("A");
  // The file is read again for the new stamp before it changes.
  const std::size_t asked = held_.asked().size();
  start(*record, 0, "A", "Alpha", 3);
  ASSERT_TRUE(held_.wait_until_asked(asked + 1));
  held_.rebuild("A");
  start(*record, 0, "A", "Alpha 2", 9);
  start(*record, 0, "A", "Alpha 2", 10);
  // Another stamp, a program that cannot be read.
  record->started(0, profile_named("A"), "Alpha 3", 11, held_.programs({"unreadable"}));
  record->settle(60s);
  while (auto event = events_.try_recv()) {
    engines = *std::get<RunEnvironmentCaptured>((*event)->event).engines;
  }
  EXPECT_EQ(files_checked(engines),
            (std::vector<EngineIdentity>{{"A", "digest of A", "Alpha"},
                                         {"A", "digest of A build 1", "Alpha 2", false, 9}}));
}

// An engine of several programs (an interpreter and its script) is recorded with one digest of
// them all, found in any order; one running code that is in no file is recorded as unknown,
// without a digest and not as a digest given up.
TEST_F(EngineIdentitiesTest, SeveralProgramsMakeOneDigestAndCodeInNoFileNone) {
  auto record = identities(2);
  held_.release();
  StartedPrograms relay = held_.programs({"python3", "relay.py"});
  relay.observed = true;
  relay.interpreter = "python3.11";
  record->started(0, profile_named("A"), "Alpha", 1, relay);
  record->started(0, profile_named("A"), "Alpha", 2, held_.programs({"relay.py", "python3"}));
  StartedPrograms untold = relay;
  untold.untold = true;
  record->started(1, profile_named("B"), "Beta", 1, untold);
  record->settle(60s);
  EngineIdentity a{"A", combined_sha256({"digest of relay.py", "digest of python3"}), "Alpha"};
  a.programs = {"python3", "relay.py"};
  a.interpreter = "python3.11";
  a.processes_read = true;
  EngineIdentity b{"B", std::nullopt, "Beta"};
  b.programs = a.programs;
  b.interpreter = a.interpreter;
  b.processes_read = true;
  b.program_unknown = true;
  EXPECT_EQ(published_with_files(), (std::vector<EngineIdentity>{a, b}));
  EXPECT_NE(a.sha256, "digest of python3");
}

// A digest that does not finish in the grace is given up: its engine and those still waiting
// are recorded without one and marked so, and the digesting threads have ended when settle
// returns.
TEST_F(EngineIdentitiesTest, TheEndOfAPassGivesUpDigestsThatTakeTooLong) {
  auto record = identities(2);
  start(*record, 0, "A", "Alpha", 1);
  start(*record, 1, "B", "Beta", 1);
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
  start(*record, 0, "unreadable", "Broken", 1);
  record->settle(60s);
  EXPECT_EQ(published(),
            (std::vector<EngineIdentity>{{"unreadable", std::nullopt, "Broken", false}}));
}

// A run that fails before it settles still ends the threads and records what it was given.
TEST_F(EngineIdentitiesTest, DroppingTheRecordEndsItsThreads) {
  auto record = identities(1);
  start(*record, 0, "A", "Alpha", 1);
  ASSERT_TRUE(held_.wait_until_asked(1));
  record.reset();
  EXPECT_EQ(published(), (std::vector<EngineIdentity>{{"A", std::nullopt, "Alpha", true}}));
}

}  // namespace
}  // namespace vantorelle
