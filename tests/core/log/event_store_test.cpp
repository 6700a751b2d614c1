// The event-log writer: failures and their reports, the log file it appends to, and the run
// control through which it stops a run.
#include "log/event_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "../events/fake_sink.hpp"
#include "../platform/temp_dir.hpp"
#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

using testing::FakeSink;
using testing::FakeSinkState;
using testing::SinkStep;

// A MovePlayed that differs only in ply; together with ended() below it gives the two event kinds
// these tests mix.
Event move(uint32_t ply) {
  return MovePlayed{1, ply, Color::White, "e2e4", "e4", 0, 0, {}, false, "x"};
}
Event ended() {
  return GameEnded{1, 1, 1, "a", "b", GameResult{}, 0, "x"};
}

TEST(EventStore, AFailureStopsTheRunAndIsReported) {
  struct Case {
    SinkStep step;
    size_t call;
    std::vector<Event> events;
    std::string report;
    std::string warning;
  };
  // Judging by the expected reports, flush calls are counted per event, so flush call 2 is
  // sequence 2. Syncs fall only on the GameEnded events: in the sync case the calls land on
  // sequences 1 and 2. "Last durable" is the last synced sequence, or none when the first append
  // fails.
  const std::vector<Case> cases = {
      {SinkStep::Append,
       0,
       {ended()},
       "event-store failure at /run/out/events.jsonl (sequence 0; last durable sequence none): "
       "writing event 0: No space left on device (os error 28). The run stopped and must be "
       "resumed from the durable event log.",
       "error: event-store failure at /run/out/events.jsonl sequence 0: writing event 0: No "
       "space left on device (os error 28); stopping safely\n"},
      {SinkStep::Flush,
       2,
       {ended(), move(1), move(2), move(3)},
       "event-store failure at /run/out/events.jsonl (sequence 2; last durable sequence 0): "
       "flushing event 2: No space left on device (os error 28). The run stopped and must be "
       "resumed from the durable event log.",
       "error: event-store failure at /run/out/events.jsonl sequence 2: flushing event 2: No "
       "space left on device (os error 28); stopping safely\n"},
      {SinkStep::Sync,
       1,
       {move(1), ended(), ended(), move(2)},
       "event-store failure at /run/out/events.jsonl (sequence 2; last durable sequence 1): "
       "syncing event 2: No space left on device (os error 28). The run stopped and must be "
       "resumed from the durable event log.",
       "error: event-store failure at /run/out/events.jsonl sequence 2: syncing event 2: No "
       "space left on device (os error 28); stopping safely\n"},
  };
  for (const Case& c : cases) {
    auto bus = std::make_shared<EventBus>(0);
    auto sink = std::make_shared<FakeSinkState>();
    sink->fail_at(c.step, c.call);
    auto control = std::make_shared<RunControl>();
    // The run is already stopped by "operator", yet the cause must end as persistence-failure,
    // following the precedence shown in the RunControl test.
    control->request_stop("operator");
    auto store =
        attach_event_store(bus, std::make_unique<FakeSink>(sink), "/run/out/events.jsonl", control);
    ASSERT_TRUE(store.has_value());
    ::testing::internal::CaptureStderr();
    for (const Event& e : c.events) bus->emit_event(e);
    // Every test here drops its bus reference before joining the writer.
    bus.reset();
    auto health = store->join_event_log_writer();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);

    // join_event_log_writer reports the writer's health; persistence_failure extracts the failure
    // from it, if there is one.
    auto failure = persistence_failure(*health);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(format_persistence_failure(*failure), c.report);
    EXPECT_EQ(control->stop_cause(), "persistence-failure");
    EXPECT_TRUE(control->stop_requested());
  }
}

// Only one store may attach to a bus. The refused second attach must leave the first one's sink
// receiving the single event.
TEST(EventStore, ASecondStoreIsRefusedAndTheFirstKeepsWriting) {
  auto bus = std::make_shared<EventBus>(0);
  auto control = std::make_shared<RunControl>();
  auto first_sink = std::make_shared<FakeSinkState>();
  auto first = attach_event_store(bus, std::make_unique<FakeSink>(first_sink), "a", control);
  ASSERT_TRUE(first.has_value());
  auto second = attach_event_store(
      bus, std::make_unique<FakeSink>(std::make_shared<FakeSinkState>()), "b", control);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().display(), "config error: an event store is already attached");

  bus->emit_event(ended());
  bus.reset();
  first->join_event_log_writer();
  EXPECT_EQ(first_sink->written().size(), 1U);
}

// The store and its writer are gone while another subscriber remains.
TEST(EventStore, DroppedBeforeTheBusItLetsTheBusGoOnWithoutIt) {
  auto bus = std::make_shared<EventBus>(0);
  auto subscriber = bus->subscribe_events();
  {
    auto store =
        attach_event_store(bus, std::make_unique<FakeSink>(std::make_shared<FakeSinkState>()),
                           "log", std::make_shared<RunControl>());
    ASSERT_TRUE(store.has_value());
  }
  // Emitting runs on another thread with a 60-second limit, so a blocked emit fails the test
  // instead of hanging it; the surviving subscriber must still receive the event.
  auto done = std::async(std::launch::async, [&] { return bus->emit_event(ended()); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(subscriber.try_recv().has_value());
}

std::string stored_line(uint64_t seq) {
  return serialize_logged_event({seq, 1, 2, move(1)}).value();
}

TEST(EventStore, AppendsToTheLogAfterEndingItWithACompleteLine) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no file (nor directory) yet
    uint64_t next_seq;
    std::string kept;
  };
  // A damaged final line is cut off whether or not it ends in a line end. This covers torn text, a
  // non-object such as "[1, 2]", and non-UTF-8 text. A readable last line lacking its end gets
  // "\n" appended, so a lone "\r" becomes "\r\n". Terminated blank lines after the last record
  // stay, but an unterminated blank tail such as "  \t" is cut.
  const std::vector<Case> cases = {
      {"no log yet", std::nullopt, 0, ""},
      {"complete log", stored_line(0) + "\n", 1, stored_line(0) + "\n"},
      {"torn last line", stored_line(0) + "\n" + R"({"seq":1,"t_ms":5,"wall)", 1,
       stored_line(0) + "\n"},
      {"only a torn line", R"({"seq":0,"t)", 0, ""},
      {"blanks after the last line", stored_line(0) + "\n  \t", 1, stored_line(0) + "\n"},
      {"readable last line without its line end", stored_line(0) + "\n" + stored_line(1), 2,
       stored_line(0) + "\n" + stored_line(1) + "\n"},
      {"readable last line ending in a carriage return", stored_line(0) + "\r", 1,
       stored_line(0) + "\r\n"},
      {"torn last line that ends with its line end", stored_line(0) + "\n{\"seq\":1,\"t_\n", 1,
       stored_line(0) + "\n"},
      {"last line that is no event", stored_line(0) + "\r\n[1, 2]\r\n", 1, stored_line(0) + "\r\n"},
      {"last line that is not UTF-8", stored_line(0) + "\n" + stored_line(1) + "\xff\n", 1,
       stored_line(0) + "\n"},
      {"blank lines after the last record", stored_line(0) + "\n\n \n", 1,
       stored_line(0) + "\n\n \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    std::filesystem::path dir = tmp.path() / "run" / "out";
    if (c.before) {
      std::filesystem::create_directories(dir);
      std::ofstream(dir / "events.jsonl", std::ios::binary) << *c.before;
    }
    auto bus = std::make_shared<EventBus>(c.next_seq);
    auto store = attach_event_store(bus, dir, std::make_shared<RunControl>());
    ASSERT_TRUE(store.has_value()) << store.error().display();
    // emit_event returns the LoggedEvent it produced, so the expected appended line is built from
    // that event.
    std::string added = serialize_logged_event(*bus->emit_event(ended())).value() + "\n";
    bus.reset();
    EXPECT_FALSE(persistence_failure(*store->join_event_log_writer()).has_value());
    EXPECT_EQ(platform::read_file(dir / "events.jsonl"), c.kept + added);
  }
}

// The default cause is "completed". The first request fixes the cause, except that
// persistence-failure replaces any earlier cause and is not replaced afterwards.
TEST(RunControl, TheFirstCauseWinsExceptAPersistenceFailure) {
  RunControl control;
  EXPECT_FALSE(control.stop_requested());
  EXPECT_EQ(control.stop_cause(), "completed");
  control.request_stop("sprt-h1");
  control.request_stop("operator");
  EXPECT_TRUE(control.stop_requested());
  EXPECT_EQ(control.stop_cause(), "sprt-h1");
  control.request_stop("persistence-failure");
  control.request_stop("engine-failure");
  EXPECT_EQ(control.stop_cause(), "persistence-failure");
}

}  // namespace
}  // namespace vantorelle
