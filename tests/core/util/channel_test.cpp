/*
 * Tests the channel from make_channel, which returns a sender and a receiver that can both be
 * copied and that are bounded by a capacity or unbounded. The tests check that each producer's
 * messages stay in order and that receiver copies split the messages. They check that a bounded
 * send waits for room, that timed receives tell Timeout from Disconnected, and that close or the
 * loss of every end finishes the channel, as well as wait_filled. Threads are ordered without
 * sleeps by polling tx.blocked() through testing::eventually; here it counts a blocked sender as
 * well as a blocked receiver.
 */
#include "util/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "../platform/process_table.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

TEST(Channel, EachProducersMessagesArriveInTheirOrder) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 2000;
  // Runs once unbounded and once with capacity 3, where producers often have to wait for room.
  for (std::optional<std::size_t> capacity :
       {std::optional<std::size_t>(), std::optional<std::size_t>(3)}) {
    auto [tx, rx] = make_channel<std::pair<int, int>>(capacity);
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
      // Each producer owns its own copy of tx, and the channel ends when the last copy goes.
      producers.emplace_back([p, tx = tx] mutable {
        for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(tx.send({p, i}));
      });
    }
    { auto drop = std::move(tx); }
    std::vector<int> next(kProducers, 0);
    // The main thread's tx was dropped just above, so recv returns nullopt once every producer
    // finishes; if it were still held, this loop would never end.
    while (auto message = rx.recv()) {
      auto [p, i] = *message;
      // Messages from different producers may interleave, but each producer's must come in the
      // order 0, 1, 2 and so on.
      ASSERT_EQ(i, next[p]) << "producer " << p;
      ++next[p];
    }
    EXPECT_EQ(next, std::vector<int>(kProducers, kPerProducer));
  }
}

TEST(Channel, ReceiversShareTheMessagesWithoutDuplicates) {
  auto [tx, rx] = make_bounded_channel<int>(8);
  std::mutex mutex;
  std::multiset<int> seen;
  std::vector<std::jthread> consumers;
  for (int c = 0; c < 3; ++c) {
    // Each consumer holds its own receiver copy, and the copies draw from one queue.
    consumers.emplace_back([&, rx = rx] mutable {
      while (auto v = rx.recv()) {
        std::lock_guard lock(mutex);
        seen.insert(*v);
      }
    });
  }
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(i));
  { auto drop = std::move(tx); }
  // Clearing the vector joins the consumers, which stop once the sender is gone and the queue is
  // empty.
  consumers.clear();
  // 1000 entries, 1000 distinct values, the lowest 0 and the highest 999, so each value arrived
  // exactly once.
  ASSERT_EQ(seen.size(), 1000u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 999);
  EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 1000u);
}

TEST(Channel, BoundedSendWaitsForRoom) {
  auto [tx, rx] = make_bounded_channel<int>(2);
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send(2));
  std::atomic<bool> third_sent = false;
  // The channel already holds 2, its capacity, so send(3) must wait.
  std::jthread sender([&, tx = tx] mutable {
    EXPECT_TRUE(tx.send(3));
    third_sent = true;
  });
  // The sender either waits for room, as it should, or got through.
  ASSERT_TRUE(testing::eventually([&] { return tx.blocked() == 1 || third_sent; }));
  EXPECT_FALSE(third_sent);
  // Taking 1 frees a slot so that send(3) can finish; the join then makes sure it did.
  EXPECT_EQ(rx.recv(), 1);
  sender.join();
  EXPECT_TRUE(third_sent);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), 3);
}

TEST(Channel, TimedReceiveTellsTimeoutFromDisconnection) {
  auto [tx, rx] = make_unbounded_channel<int>();
  // An empty channel that is still open reports Timeout, not Disconnected.
  EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Timeout));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_for(20ms), std::unexpected(RecvError::Timeout));
  // recv_for waited the whole 20 ms before giving up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);

  // Sent only once the receiver waits for it.
  std::jthread late([tx = std::move(tx)] mutable {
    testing::eventually([&] { return tx.blocked() == 1; });
    tx.send(7);
  });
  EXPECT_EQ(rx.recv_for(60s), 7);
  // The sender is gone with the thread: the end, reported at once, not after the deadline.
  late.join();
  // With no sender left and nothing queued, even an endless deadline returns Disconnected.
  EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::time_point::max()),
            std::unexpected(RecvError::Disconnected));
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, QueuedMessagesOutliveTheSendersAndCloseEndsTheChannel) {
  auto [tx, rx] = make_unbounded_channel<int>();
  // A second sender on the same channel.
  auto copy = tx;
  tx.send(1);
  copy.send(2);
  // A close from one copy ends the channel for every sender, yet 1 and 2, already queued, are
  // still delivered before Disconnected.
  copy.close();
  EXPECT_FALSE(tx.send(3));
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_EQ(rx.recv_for(60s), 2);
  EXPECT_EQ(rx.recv_for(60s), std::unexpected(RecvError::Disconnected));
}

TEST(Channel, SendFailsOnceEveryReceiverIsGoneAndWakesAWaitingSender) {
  auto [tx, rx] = make_bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  std::atomic<int> result = -1;
  // result stays -1 while send(2) waits on the full one-slot channel, then becomes 1 or 0.
  std::jthread sender([&, tx = tx] mutable { result = tx.send(2) ? 1 : 0; });
  ASSERT_TRUE(testing::eventually([&] { return tx.blocked() == 1 || result != -1; }));
  EXPECT_EQ(result, -1);
  { auto drop = std::move(rx); }
  // Dropping the only receiver has to wake the waiting sender with a failure.
  sender.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(tx.send(3));
}

// A wait for a fill ends at the count (or when a bounded channel that holds fewer is full), at
// the end of the channel, or at its deadline; fewer messages leave it unfilled, and a waiter is
// woken by the message that makes the count.
TEST(Channel, WaitForAFillEndsAtTheCountTheEndOrTheDeadline) {
  // A deadline already passed when the wait begins.
  const auto passed = [] { return std::chrono::steady_clock::now(); };
  {
    auto [tx, rx] = make_bounded_channel<int>(4);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tx.send(i));
    // The count 100 is more than the capacity of 4, so the wait would end at a full channel; 3
    // messages are not full and the deadline has passed.
    EXPECT_FALSE(rx.wait_filled(100, passed()))
        << "three messages are fewer than the channel holds";
    std::atomic<int> filled = -1;
    std::jthread waiter([&, rx = rx] mutable {
      filled = rx.wait_filled(100, std::chrono::steady_clock::now() + 60s) ? 1 : 0;
    });
    ASSERT_TRUE(testing::eventually([&] { return tx.blocked() == 1; }));
    // The fourth message fills the channel and wakes the waiter with true.
    ASSERT_TRUE(tx.send(3));
    waiter.join();
    EXPECT_EQ(filled, 1);
    EXPECT_TRUE(rx.wait_filled(100, passed())) << "full";
  }
  {
    auto [tx, rx] = make_unbounded_channel<int>();
    // Sends one message and then closes; the wait for 10 ends at the close with true, and the
    // message can still be received.
    std::jthread closer([tx = tx] mutable {
      testing::eventually([&] { return tx.blocked() == 1; });
      tx.send(1);
      tx.close();
    });
    EXPECT_TRUE(rx.wait_filled(10, std::chrono::steady_clock::now() + 60s));
    closer.join();
    EXPECT_EQ(rx.try_recv(), 1);
  }
  auto [tx, rx] = make_unbounded_channel<int>();
  tx.send(1);
  // One message is fewer than 2, so the wait runs out after 1 ms; a count of 1 is met at once.
  EXPECT_FALSE(rx.wait_filled(2, std::chrono::steady_clock::now() + 1ms));
  EXPECT_TRUE(rx.wait_filled(1, std::chrono::steady_clock::time_point::max()));
  EXPECT_EQ(rx.try_recv(), 1);
}

TEST(Channel, CloseWakesAWaitingReceiver) {
  auto [tx, rx] = make_unbounded_channel<int>();
  // Closes only after the receiver is seen waiting.
  std::jthread closer([tx = tx] mutable {
    testing::eventually([&] { return tx.blocked() == 1; });
    tx.close();
  });
  // tx is still held here, so only close() can end the wait.
  EXPECT_EQ(rx.recv_for(60s), std::unexpected(RecvError::Disconnected));
}

}  // namespace
}  // namespace vantorelle
