// Handing events to the event-log writer: what wakes the writer, what it takes, and what a
// publisher of a durable event can count on when it gets its confirmation.
#include "events/store_queue.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "../platform/process_table.hpp"
#include "../platform/temp_dir.hpp"
#include "events/event_bus.hpp"
#include "log/event_store.hpp"
#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// Long enough that only something other than the interval can wake the writer within a test.
constexpr auto kNeverDue = std::chrono::hours(1);
constexpr auto kHang = 60s;  // only to fail instead of hanging

SharedEvent logged(uint64_t seq) {
  return std::make_shared<const LoggedEvent>(
      LoggedEvent{seq, 0, 0, MovePlayed{1, 1, Color::White, "e2e4", "e4", 0, 0, {}, false, "x"}});
}

std::vector<uint64_t> seqs(const std::vector<StoreItem>& batch) {
  std::vector<uint64_t> out;
  for (const StoreItem& item : batch) out.push_back(item.event->seq);
  return out;
}

TEST(StoreQueue, OnlyADurableEventOrTheEndWakesTheWriterBeforeItsInterval) {
  struct Case {
    const char* name;
    bool durable_last;  // else the queue is closed after the ordinary events
  };
  for (const Case& c : {Case{"durable", true}, Case{"closed", false}}) {
    SCOPED_TRACE(c.name);
    StoreQueue queue(kNeverDue);
    std::vector<StoreItem> batch;
    auto taking = std::async(std::launch::async, [&] { return queue.take(batch); });
    ASSERT_TRUE(queue.push(logged(0), Durability::Buffered));
    ASSERT_TRUE(queue.push(logged(1), Durability::Buffered));
    // Ordinary events wait for the interval: the writer waits for it, not having taken them.
    ASSERT_TRUE(testing::eventually([&] {
      return queue.waiting() == 1 || taking.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_EQ(taking.wait_for(0s), std::future_status::timeout);
    if (c.durable_last) {
      ASSERT_TRUE(queue.push(logged(2), Durability::Durable));
    } else {
      queue.close();
    }
    ASSERT_EQ(taking.wait_for(kHang), std::future_status::ready);
    EXPECT_TRUE(taking.get());
    EXPECT_EQ(seqs(batch),
              (c.durable_last ? std::vector<uint64_t>{0, 1, 2} : std::vector<uint64_t>{0, 1}));
    queue.written();
    if (!c.durable_last) {
      EXPECT_FALSE(queue.take(batch));
    }
  }
}

TEST(StoreQueue, ABusyPublisherWakesTheWriterOnlyWhenTheQueueIsFull) {
  constexpr uint64_t kEvents = 5 * StoreQueue::kCapacity;
  StoreQueue queue(kNeverDue);
  std::thread publisher([&] {
    for (uint64_t seq = 0; seq < kEvents; ++seq)
      ASSERT_TRUE(queue.push(logged(seq), Durability::Buffered));
    queue.close();
  });
  std::vector<StoreItem> batch;
  std::vector<uint64_t> received;
  size_t takes = 0;
  while (queue.take(batch)) {
    ++takes;
    for (uint64_t seq : seqs(batch)) received.push_back(seq);
    queue.written();
  }
  publisher.join();
  ASSERT_EQ(received.size(), kEvents);
  for (uint64_t i = 0; i < kEvents; ++i) ASSERT_EQ(received[i], i);
  // One wake-up per full queue, plus the first event and the end.
  EXPECT_LE(takes, kEvents / StoreQueue::kCapacity + 2);
}

TEST(StoreQueue, AConfirmationWaitsForItsOwnEventAndAFailureEndsEveryWait) {
  StoreQueue queue(kNeverDue);
  ASSERT_TRUE(queue.push(logged(4), Durability::Durable));
  queue.synced(3);
  auto waiting = std::async(std::launch::async, [&] { return queue.wait_synced(4); });
  ASSERT_TRUE(testing::eventually([&] {
    return queue.waiting() == 1 || waiting.wait_for(0s) == std::future_status::ready;
  }));
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  queue.synced(4);
  ASSERT_EQ(waiting.wait_for(kHang), std::future_status::ready);
  EXPECT_TRUE(waiting.get());

  ASSERT_TRUE(queue.push(logged(5), Durability::Durable));
  auto failing = std::async(std::launch::async, [&] { return queue.wait_synced(5); });
  queue.fail();
  ASSERT_EQ(failing.wait_for(kHang), std::future_status::ready);
  EXPECT_FALSE(failing.get());
  EXPECT_TRUE(queue.wait_synced(4));  // confirmed before the failure
  EXPECT_FALSE(queue.push(logged(6), Durability::Buffered));
  std::vector<StoreItem> batch;
  EXPECT_FALSE(queue.take(batch));
}

std::vector<std::string> log_lines(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  std::vector<std::string> lines;
  if (!text) return lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Event game_end(uint64_t game) {
  return GameEnded{game, 1, 1, "a", "b", GameResult{}, 0, "x"};
}

Event move_event(uint64_t game, uint32_t ply) {
  return MovePlayed{game, ply, Color::White, "e2e4", "e4", 0, 0, {}, false, "x"};
}

// What a process killed at any moment would leave: once a durable event is confirmed, it and
// every event published before it are in the file, and a subscriber that sees it can read them.
TEST(EventStoreBatching, ADurableEventIsInTheFileWithEverythingBeforeItWhenAnyoneSeesIt) {
  testing::TempDir dir;
  const auto path = dir.path() / "events.jsonl";
  auto bus = std::make_shared<EventBus>(0);
  auto subscriber = bus->subscribe_events();
  auto store = attach_event_store(bus, dir.path(), std::make_shared<RunControl>());
  ASSERT_TRUE(store.has_value());

  // The subscriber checks the file as each game end reaches it.
  auto checking = std::async(std::launch::async, [&] {
    std::vector<std::string> failures;
    while (auto e = subscriber.recv()) {
      if (!std::holds_alternative<GameEnded>((*e)->event)) continue;
      const auto lines = log_lines(path);
      if (lines.size() <= (*e)->seq) {
        failures.push_back(
            fmt::format("game end {} seen with {} lines in the file", (*e)->seq, lines.size()));
      }
    }
    return failures;
  });
  uint64_t seq = 0;
  for (uint64_t game = 1; game <= 20; ++game) {
    for (uint32_t ply = 1; ply <= 30; ++ply, ++seq) bus->emit_event(move_event(game, ply));
    ASSERT_EQ(bus->emit_event(game_end(game))->seq, seq);
    const auto lines = log_lines(path);
    ASSERT_EQ(lines.size(), seq + 1) << "when game end " << seq << " was confirmed";
    ++seq;
  }
  // Ordinary events published last are not lost when the run ends within the interval.
  for (uint32_t ply = 1; ply <= 5; ++ply) bus->emit_event(move_event(21, ply));
  bus.reset();
  EXPECT_FALSE(persistence_failure(*store->join_event_log_writer()).has_value());
  ASSERT_EQ(checking.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(checking.get(), std::vector<std::string>{});

  const auto lines = log_lines(path);
  ASSERT_EQ(lines.size(), seq + 5);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto e = decode_logged_event(lines[i]);
    ASSERT_TRUE(e.has_value()) << lines[i];
    EXPECT_EQ(e->seq, i);
  }
}

// Ordinary events reach the file within about the interval while the run goes on, not only at
// its end or with the next durable event.
TEST(EventStoreBatching, OrdinaryEventsReachTheFileWhileTheRunGoesOn) {
  testing::TempDir dir;
  const auto path = dir.path() / "events.jsonl";
  auto bus = std::make_shared<EventBus>(0);
  auto store = attach_event_store(bus, dir.path(), std::make_shared<RunControl>());
  ASSERT_TRUE(store.has_value());
  for (uint32_t ply = 1; ply <= 3; ++ply) bus->emit_event(move_event(1, ply));
  const auto deadline = std::chrono::steady_clock::now() + kHang;
  while (log_lines(path).size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(log_lines(path).size(), 3U);
  bus.reset();
  store->join_event_log_writer();
}

}  // namespace
}  // namespace vantorelle
