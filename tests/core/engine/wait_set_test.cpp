// Engines driven from one thread through one wait set: the output of every engine of the set is
// read, stamped and transcribed while the thread waits for any one of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../platform/process_table.hpp"
#include "engine/engine_wait_set.hpp"
#include "engine/process.hpp"
#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::budget_of;
using testing::fake_choice;
using testing::fake_profile;
using testing::TempDir;
using testing::transcript_entries;
namespace fs = std::filesystem;

EngineCommand waiting_child(std::vector<std::string> args) {
  return EngineCommand{"child", VANTORELLE_TOOL_PROC_CHILD, std::move(args), {}, {}};
}

SearchLimits ten_seconds_each() {
  SearchLimits limits;
  limits.wtime = 10000;
  limits.btime = 10000;
  return limits;
}

std::size_t count_entries(const std::vector<std::string>& entries, std::string_view prefix) {
  return static_cast<std::size_t>(
      std::ranges::count_if(entries, [&](const auto& e) { return e.starts_with(prefix); }));
}

TEST(EngineWaitSet, LinesAreStampedWhenReadWhileAnotherEngineIsAwaited) {
  auto waits = EngineWaitSet::create();
  auto talker = spawn_engine_process(waiting_child({"echo one", "echo two"}), std::nullopt, waits);
  auto quiet = spawn_engine_process(waiting_child({}), std::nullopt, waits);
  ASSERT_TRUE(talker && quiet);
  // Only the quiet engine is waited for; the talker's lines are read meanwhile.
  const std::size_t both_lines = 2 * (3 + 64);
  ASSERT_TRUE(testing::eventually(
      [&] {
        EXPECT_FALSE(quiet->read_line(Clock::now() + 20ms));
        return talker->unread_bytes() >= both_lines;
      },
      60s));
  auto before_reading = Clock::now();
  std::this_thread::sleep_for(20ms);
  auto one = talker->read_line(Clock::now() + 60s);
  std::this_thread::sleep_for(20ms);
  auto two = talker->read_line(Clock::now() + 60s);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->text, "one");
  EXPECT_EQ(two->text, "two");
  EXPECT_LE(one->arrived, before_reading);
  EXPECT_LE(two->arrived, before_reading);
}

// An engine's standard error is read with or without a transcript: what it writes there while it
// starts may be all it says of why it did not.
TEST(EngineWaitSet, StandardErrorIsPipedWithOrWithoutATranscript) {
  TempDir dir;
  auto with = spawn_engine_process(waiting_child({}), dir.path() / "t.log");
  auto without = spawn_engine_process(waiting_child({}), std::nullopt);
  ASSERT_TRUE(with && without);
  for (pid_t pid : {with->pid(), without->pid()}) {
    const auto stderr_of = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/2").string();
    EXPECT_TRUE(stderr_of.starts_with("pipe:")) << stderr_of;
  }
}

// Two fake engines started as a game worker starts its engines: into one wait set.
class SharedWaitSet : public ::testing::Test {
 protected:
  UciEngine& start(std::string name, std::vector<std::string> args, bool ponder = false,
                   bool kept = true) {
    auto profile = fake_profile(std::move(args));
    profile.name = name;
    profile.ponder = ponder;
    auto& engine = engines_.emplace_back(std::make_unique<UciEngine>(
        profile, kept ? std::optional(transcript(name)) : std::nullopt, waits_));
    auto started = engine->start();
    EXPECT_TRUE(started) << started.error().display();
    return *engine;
  }

  fs::path transcript(const std::string& name) const { return dir_.path() / (name + ".log"); }
  fs::path mark() const { return dir_.path() / "chattered"; }
  // The idle engine (with a transcript when `kept`) chatters while the other searches.
  void chatter_while_the_other_searches(bool kept);

  TempDir dir_;
  std::shared_ptr<EngineWaitSet> waits_ = EngineWaitSet::create();
  std::vector<std::unique_ptr<UciEngine>> engines_;
};

// With or without a transcript of the idle engine: its standard error is read either way.
TEST_F(SharedWaitSet, AnIdleEngineWritingMoreThanAPipeHoldsIsReadWhileTheOtherSearches) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "with a transcript" : "without a transcript");
    engines_.clear();
    fs::remove(mark());
    chatter_while_the_other_searches(kept);
  }
}

void SharedWaitSet::chatter_while_the_other_searches(bool kept) {
  auto& idle = start("idle", {"--chatter-to", mark().string()}, false, kept);
  // The searching engine answers only once the idle engine's chatter got out, or after 30 s.
  auto& searching = start("searching", {"--await", mark().string()});
  auto first = idle.search({}, ten_seconds_each(), budget_of(10000, 5000));
  ASSERT_TRUE(first) << failure_debug_form(first.error());

  auto begin = Clock::now();
  auto reply = searching.search({std::nullopt, {first->best_move}}, ten_seconds_each(),
                                budget_of(60000, 60000));
  ASSERT_TRUE(reply) << failure_debug_form(reply.error());
  EXPECT_EQ(reply->info_string, "awaited");
  EXPECT_LT(Clock::now() - begin, 25s);

  // The chatter is no reply: the idle engine's next search takes its own.
  std::vector<std::string> moves = {first->best_move, reply->best_move};
  auto next = idle.search({std::nullopt, moves}, ten_seconds_each(), budget_of(10000, 5000));
  ASSERT_TRUE(next) << failure_debug_form(next.error());
  EXPECT_EQ(next->best_move, fake_choice(moves));
  EXPECT_EQ(next->info_string, "search 2");

  if (!kept) return;
  // Both of its streams reached the transcript.
  engines_.clear();
  auto entries = transcript_entries(transcript("idle"));
  EXPECT_GE(count_entries(entries, "<< info string chatter"), 4096u);
  EXPECT_GE(count_entries(entries, "!! info string chatter"), 4096u);
}

TEST_F(SharedWaitSet, ALatePonderReplyReadDuringTheOtherEnginesSearchIsNotTakenForTheNextOne) {
  // The ponder search answers its stop 1.3 s late: after stop() has given up waiting for it.
  auto& ponderer = start("ponderer", {"--stop-delay", "1300"}, true);
  auto& other = start("other", {"--delay", "1500"});
  auto first = ponderer.search({}, ten_seconds_each(), budget_of(10000, 5000));
  ASSERT_TRUE(first && first->ponder_move);
  ponderer.stop();
  // The late reply arrives while the other engine searches, and is read then.
  auto answer =
      other.search({std::nullopt, {first->best_move}}, ten_seconds_each(), budget_of(10000, 5000));
  ASSERT_TRUE(answer) << failure_debug_form(answer.error());
  std::vector<std::string> moves = {first->best_move, answer->best_move};
  auto next = ponderer.search({std::nullopt, moves}, ten_seconds_each(), budget_of(10000, 5000));
  ASSERT_TRUE(next) << failure_debug_form(next.error());
  EXPECT_EQ(next->info_string, "search 3");
  EXPECT_EQ(next->best_move, fake_choice(moves));
}

}  // namespace
}  // namespace vantorelle
