// Publishing: numbering, order at the store and at every subscriber, and how the store's pace
// and failures reach publishers.
#include "events/event_bus.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "../platform/process_table.hpp"
#include "../platform/temp_dir.hpp"
#include "fake_sink.hpp"
#include "log/event_store.hpp"
#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

using testing::FakeSink;
using testing::FakeSinkState;
using testing::SinkStep;

Event move(uint64_t game, uint32_t ply) {
  return MovePlayed{game, ply, Color::White, "e2e4", "e4", 0, 0, {}, false, "x"};
}

Event ended(uint64_t game) {
  return GameEnded{game, 1, 1, "a", "b", GameResult{}, 0, "x"};
}

std::vector<uint64_t> seqs_received(Receiver<SharedEvent>& subscriber) {
  std::vector<uint64_t> seqs;
  while (auto e = subscriber.try_recv()) seqs.push_back((*e)->seq);
  return seqs;
}

// Runs `publish` on a thread of its own, failing the test instead of hanging when it never ends.
template <typename F>
auto finishes(F publish) {
  auto done = std::async(std::launch::async, publish);
  EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  return done.get();
}

struct Attached {
  std::shared_ptr<EventBus> bus = std::make_shared<EventBus>(0);
  std::shared_ptr<FakeSinkState> sink = std::make_shared<FakeSinkState>();
  std::shared_ptr<RunControl> control = std::make_shared<RunControl>();
  std::optional<EventStore> store;

  Attached() {
    auto attached = attach_event_store(bus, std::make_unique<FakeSink>(sink), "log", control);
    EXPECT_TRUE(attached.has_value());
    store.emplace(std::move(*attached));
  }
};

TEST(EventBus, WithoutStoreEverySubscriberGetsEachLaterEventAtOnce) {
  EventBus bus(42);
  auto early = bus.subscribe_events();
  auto dropped = bus.subscribe_events();
  SharedEvent first = bus.emit_event(ended(1));
  auto late = bus.subscribe_events();
  { auto gone = std::move(dropped); }
  SharedEvent second = bus.emit_event(move(1, 1));

  EXPECT_EQ(first->seq, 42U);
  EXPECT_EQ(second->seq, 43U);
  EXPECT_EQ(first->event, ended(1));
  auto a = early.try_recv();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->get(), first.get());  // one shared object, not a copy per subscriber
  EXPECT_EQ(seqs_received(early), std::vector<uint64_t>{43});
  EXPECT_EQ(seqs_received(late), std::vector<uint64_t>{43});
}

// A subscription holds publishers back while it is full and loses nothing: the subscriber gets
// every event in order however far behind it fell. It is bounded unless it asks not to be; an
// unbounded one, never read meanwhile, holds nobody back.
TEST(EventBus, ABoundedSubscriptionHoldsPublishersBackAndLosesNothing) {
  for (std::optional<std::size_t> asked :
       {std::optional<std::size_t>(4), std::optional<std::size_t>()}) {
    const std::size_t bound = asked.value_or(EventBus::kSubscriberCapacity);
    SCOPED_TRACE(bound);
    EventBus bus(0);
    auto held = asked ? bus.subscribe_events(*asked) : bus.subscribe_events();
    auto unbounded = bus.subscribe_unbounded_events();
    const uint64_t events = bound + 100;
    std::atomic<uint64_t> published = 0;
    std::jthread publisher([&] {
      for (uint64_t i = 0; i < events; ++i) {
        bus.emit_event(move(i, 1));
        ++published;
      }
    });
    // The publication after the bound waits for room.
    ASSERT_TRUE(testing::eventually([&] { return held.blocked() == 1; }));
    EXPECT_EQ(published.load(), bound);
    std::vector<uint64_t> seqs;
    while (seqs.size() < events) {
      auto e = held.recv_for(std::chrono::seconds(60));
      ASSERT_TRUE(e.has_value());
      seqs.push_back((*e)->seq);
    }
    publisher.join();
    for (uint64_t i = 0; i < events; ++i) EXPECT_EQ(seqs[i], i);
    EXPECT_EQ(seqs_received(unbounded).size(), events);
  }
}

TEST(EventBus, OnlyDurableEventsWaitForTheDisk) {
  Attached run;
  auto subscriber = run.bus->subscribe_events();

  // The writer is held before it appends anything: a move is still passed on once queued.
  run.sink->hold_at(SinkStep::Append);
  finishes([&] { return run.bus->emit_event(move(1, 1)); });
  EXPECT_TRUE(run.sink->wait_until_held(SinkStep::Append));
  EXPECT_EQ(seqs_received(subscriber), std::vector<uint64_t>{0});

  // A game end waits until the writer has synced it.
  run.sink->hold_at(SinkStep::Sync);
  auto publishing = std::async(std::launch::async, [&] { return run.bus->emit_event(ended(1)); });
  EXPECT_TRUE(run.sink->wait_until_held(SinkStep::Sync));
  EXPECT_EQ(run.sink->written().size(), 2U);
  EXPECT_TRUE(seqs_received(subscriber).empty());
  run.sink->release();
  ASSERT_EQ(publishing.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(seqs_received(subscriber), std::vector<uint64_t>{1});

  run.bus.reset();
  auto health = run.store->join_event_log_writer();
  EXPECT_EQ(health->last_durable_seq(), 1U);
  EXPECT_FALSE(persistence_failure(*health).has_value());
}

TEST(EventBus, EventsPublishedWhileADurableOneSyncsDoNotWaitButFollowIt) {
  Attached run;
  auto subscriber = run.bus->subscribe_events();
  run.sink->hold_at(SinkStep::Sync);
  auto ending = std::async(std::launch::async, [&] { return run.bus->emit_event(ended(1)); });
  EXPECT_TRUE(run.sink->wait_until_held(SinkStep::Sync));

  // Other games go on while the game end is synced; nobody sees their moves before it.
  finishes([&] { return run.bus->emit_event(move(2, 1)); });
  finishes([&] { return run.bus->emit_event(move(3, 1)); });
  EXPECT_TRUE(seqs_received(subscriber).empty());

  run.sink->release();
  ASSERT_EQ(ending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(seqs_received(subscriber), (std::vector<uint64_t>{0, 1, 2}));
  // Once nothing syncs, a move is passed on at once again.
  finishes([&] { return run.bus->emit_event(move(2, 2)); });
  EXPECT_EQ(seqs_received(subscriber), std::vector<uint64_t>{3});

  run.bus.reset();
  auto health = run.store->join_event_log_writer();
  EXPECT_EQ(health->last_durable_seq(), 0U);
  EXPECT_EQ(run.sink->written().size(), 4U);
}

TEST(EventBus, EventsPublishedTogetherShareOneSyncAndKeepTheirOrder) {
  Attached run;
  auto subscriber = run.bus->subscribe_events();
  run.sink->hold_at(SinkStep::Sync);
  auto publishing = std::async(std::launch::async, [&] {
    Event events[] = {move(1, 1), ended(1), move(2, 1), ended(2)};
    run.bus->emit_events(events);
  });
  // The writer took all four at once: every line is written before the one sync, and only the
  // move in front of the first durable event is passed on meanwhile.
  EXPECT_TRUE(run.sink->wait_until_held(SinkStep::Sync));
  EXPECT_EQ(run.sink->written().size(), 4U);
  // The writer may reach the sync before the publisher has passed the move on: wait for it.
  auto first = subscriber.recv_for(std::chrono::seconds(60));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)->seq, 0U);
  EXPECT_EQ(seqs_received(subscriber), std::vector<uint64_t>{});
  run.sink->release();
  ASSERT_EQ(publishing.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(seqs_received(subscriber), (std::vector<uint64_t>{1, 2, 3}));

  run.bus.reset();
  auto health = run.store->join_event_log_writer();
  EXPECT_EQ(health->last_durable_seq(), 3U);
  EXPECT_FALSE(persistence_failure(*health).has_value());
  EXPECT_EQ(run.sink->calls[static_cast<int>(SinkStep::Sync)], 1U);
}

TEST(EventBus, EventsPublishedTogetherWhoseSyncFailsWithholdTheirDurableOnes) {
  Attached run;
  auto subscriber = run.bus->subscribe_events();
  run.sink->fail_at(SinkStep::Sync, 0);
  ::testing::internal::CaptureStderr();
  Event events[] = {move(1, 1), ended(1), move(2, 1), ended(2)};
  run.bus->emit_events(events);
  Event after[] = {ended(3), move(3, 1)};  // finds the writer gone
  run.bus->emit_events(after);
  std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(seqs_received(subscriber), (std::vector<uint64_t>{0, 2, 5}));
  EXPECT_EQ(errors,
            "error: event-store failure at log sequence 3: syncing event 3: No space left on "
            "device (os error 28); stopping safely\n");
  EXPECT_EQ(run.control->stop_cause(), "persistence-failure");
}

TEST(EventBus, FullStoreChannelHoldsThePublisherBack) {
  Attached run;
  run.sink->hold_at(SinkStep::Append);
  std::atomic<size_t> published = 0;
  constexpr size_t kTotal = EventBus::kStoreCapacity + 2;
  std::thread publisher([&] {
    for (uint32_t i = 0; i < kTotal; ++i) {
      run.bus->emit_event(move(1, i + 1));
      ++published;
    }
  });
  // One event is with the writer, 4096 fill the channel; the next publication has to wait.
  EXPECT_TRUE(run.sink->wait_until_held(SinkStep::Append));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (published < kTotal - 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(published, kTotal - 1);
  // The last publication waits for room, as it should, or got through.
  while (run.bus->store_waiting() == 0 && published < kTotal &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(run.bus->store_waiting(), 1U);
  EXPECT_EQ(published, kTotal - 1);

  run.sink->release();
  publisher.join();
  run.bus.reset();
  run.store->join_event_log_writer();
  std::vector<std::string> lines = run.sink->written();
  ASSERT_EQ(lines.size(), kTotal);
  EXPECT_EQ(lines.back().substr(0, 13), "{\"seq\":4097,\"");
}

TEST(EventBus, FailedWriterWithholdsDurableEventsUntilTheStoreIsDetached) {
  Attached run;
  auto subscriber = run.bus->subscribe_events();
  run.sink->fail_at(SinkStep::Sync, 0);
  ::testing::internal::CaptureStderr();
  run.bus->emit_event(move(1, 1));  // 0: written
  run.bus->emit_event(ended(1));    // 1: its sync fails
  run.bus->emit_event(ended(2));    // 2: finds the writer gone and detaches it
  run.bus->emit_event(ended(3));    // 3: no store any more
  run.bus->emit_event(move(4, 1));  // 4
  std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(seqs_received(subscriber), (std::vector<uint64_t>{0, 3, 4}));
  EXPECT_EQ(run.sink->written().size(), 2U);
  EXPECT_EQ(errors,
            "error: event-store failure at log sequence 1: syncing event 1: No space left on "
            "device (os error 28); stopping safely\n");
  EXPECT_EQ(run.control->stop_cause(), "persistence-failure");
}

TEST(EventBus, ConcurrentPublishersGetOneOrderInTheFileAndAtEverySubscriber) {
  constexpr uint64_t kThreads = 8;
  constexpr uint32_t kPerThread = 1000;
  testing::TempDir dir;
  auto bus = std::make_shared<EventBus>(0);
  std::vector<Receiver<SharedEvent>> subscribers;
  // Read once every publisher is done.
  for (int i = 0; i < 3; ++i) subscribers.push_back(bus->subscribe_unbounded_events());
  auto store = attach_event_store(bus, dir.path(), std::make_shared<RunControl>());
  ASSERT_TRUE(store.has_value());

  std::vector<std::thread> publishers;
  for (uint64_t t = 0; t < kThreads; ++t) {
    publishers.emplace_back([&bus, t] {
      for (uint32_t i = 1; i <= kPerThread; ++i) {
        bus->emit_event(i % 250 == 0 ? ended(t) : move(t, i));
      }
    });
  }
  for (std::thread& p : publishers) p.join();
  bus.reset();
  auto health = store->join_event_log_writer();
  EXPECT_FALSE(persistence_failure(*health).has_value());

  auto text = platform::read_file(dir.path() / "events.jsonl");
  ASSERT_TRUE(text.has_value());
  std::vector<std::string> lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), kThreads * kPerThread);
  std::vector<uint32_t> last_ply(kThreads, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto e = decode_logged_event(lines[i]);
    ASSERT_TRUE(e.has_value()) << lines[i];
    ASSERT_EQ(e->seq, i);
    if (const auto* m = std::get_if<MovePlayed>(&e->event)) {
      ASSERT_GT(m->ply, last_ply[m->game]);  // each publisher's own order is kept
      last_ply[m->game] = m->ply;
    }
  }
  for (auto& subscriber : subscribers) {
    size_t i = 0;
    while (auto e = subscriber.recv()) {
      ASSERT_LT(i, lines.size());
      ASSERT_EQ(serialize_logged_event(**e), lines[i]);
      ++i;
    }
    EXPECT_EQ(i, lines.size());
  }
}

}  // namespace
}  // namespace vantorelle
