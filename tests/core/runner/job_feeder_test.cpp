// The batch feeder: what it sends, and where it stops sending.
#include "runner/job_feeder.hpp"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <memory>
#include <vector>

namespace vantorelle {
namespace {

// Jobs are numbered 1 to n with only the game field set, so the order they arrive in shows in
// their numbers.
std::vector<GameJob> batch_of(std::uint64_t n) {
  std::vector<GameJob> jobs;
  for (std::uint64_t game = 1; game <= n; ++game) jobs.push_back(GameJob{.game = game});
  return jobs;
}

// Takes every job already queued without blocking and stops at the first empty receive, so it
// shows what had been sent when it was called.
std::vector<std::uint64_t> drain(Receiver<GameJob>& jobs) {
  std::vector<std::uint64_t> games;
  while (auto job = jobs.try_recv()) games.push_back(job->game);
  return games;
}

TEST(JobFeeder, SendsTheWholeBatchInOrder) {
  auto [sender, receiver] = make_bounded_channel<GameJob>(10);
  // The channel holds ten, so all five jobs are sent without the feeder blocking; the result is
  // the count it sent.
  EXPECT_EQ(feed_batch_thread(sender, batch_of(5), new_run_control(), 0), 5u);
  EXPECT_EQ(drain(receiver), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

TEST(JobFeeder, HaltStopRequestOrNoWorkerSendsNothing) {
  {
    auto [sender, receiver] = make_bounded_channel<GameJob>(10);
    RunControl halted = new_run_control();
    halted.halt();
    EXPECT_EQ(feed_batch_thread(sender, batch_of(4), halted, 0), 0u);
    EXPECT_TRUE(drain(receiver).empty());
  }
  {
    auto [sender, receiver] = make_bounded_channel<GameJob>(10);
    RunControl control = new_run_control();
    control.request_stop("operator");
    EXPECT_EQ(feed_batch_thread(sender, batch_of(4), control, 0), 0u);
    EXPECT_TRUE(drain(receiver).empty());
  }
  auto [sender, receiver] = make_bounded_channel<GameJob>(10);
  { auto gone = std::move(receiver); }
  EXPECT_EQ(feed_batch_thread(sender, batch_of(4), new_run_control(), 0), 0u);
}

// The longest `wait` is a long wait, not none, and a stop or a halt still cuts it short.
TEST(JobFeeder, LongestWaitHoldsTheNextJobUntilStopOrHalt) {
  for (const bool by_stop : {true, false}) {
    SCOPED_TRACE(by_stop ? "stop" : "halt");
    auto [sender, receiver] = make_bounded_channel<GameJob>(10);
    RunControl control = new_run_control();
    // The feeder runs on its own thread, so this thread can take the first job while the feeder is
    // held before the next one.
    auto feeder = std::async(std::launch::async, feed_batch_thread, sender, batch_of(3), control,
                             std::numeric_limits<std::uint64_t>::max());
    auto first = receiver.recv();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->game, 1u);
    if (by_stop) {
      control.request_stop("operator");
    } else {
      control.halt();
      // Only the halt path wakes gate waiters; the stop path expects request_stop alone to end the
      // wait.
      control.wake_gate_waiters();
    }
    // Only the first job counts as sent, and nothing more reaches the channel.
    EXPECT_EQ(feeder.get(), 1u);
    EXPECT_TRUE(drain(receiver).empty());
  }
}

}  // namespace
}  // namespace vantorelle
