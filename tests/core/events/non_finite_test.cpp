// Numbers that are not finite never reach the log as null: the encoder refuses the event, and the
// store reports it as a persistence failure, so the log stays readable.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "events/events.hpp"
#include "fake_sink.hpp"
#include "log/event_store.hpp"

namespace vantorelle {
namespace {

// Builds events that carry NaN or an infinity in a double member and passes them to
// append_logged_event, serialize_logged_event, and an event store attached to a bus. The refusal
// message names only the member key. The same key can therefore come from different depths, such
// as points in a bye, a standings row or a final table. A rating is handled differently: elo is
// written as null and reads back as absent.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

StandingRow row_with_points(double points) {
  StandingRow row;
  row.name = "a";
  row.points = points;
  return row;
}

TEST(NonFiniteNumbers, RefuseTheEventNamingTheKey) {
  StandingRow bad_tie_break = row_with_points(1.0);
  bad_tie_break.tie_breaks = {{TieBreakCriterion::Wins, 1.0}, {TieBreakCriterion::Koya, kNaN}};
  struct Case {
    Event event;
    std::string key;
  };
  // Each case puts the bad value in a different place. One is the second of two standing rows.
  // Another is a tie-break value behind a finite one. Another is the last number of a final table
  // row, reported as "points".
  const std::vector<Case> cases = {
      {ByeAwarded{1, "a", kInf}, "points"},
      {PairCompleted{1, "a", "b", kNaN}, "points_first"},
      {SprtUpdate{0.0, -kInf, 2.9, 2}, "lower"},
      {SprtUpdate{0.0, -2.9, kNaN, 2}, "upper"},
      {StandingsSnapshot{{row_with_points(1.0), row_with_points(-kInf)}}, "points"},
      {StandingsSnapshot{{bad_tie_break}}, "value"},
      {TournamentFinished{{}, "completed", {{"a", "b"}, {{0, 1, 0, 0, 1, kNaN}}}}, "points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // out starts with text so the test sees that a refused event neither appends anything nor
    // clears what was there.
    std::string out = "kept";
    auto done = append_logged_event(out, {3, 0, 0, c.event});
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "`" + c.key + "` is not a finite number");
    EXPECT_EQ(out, "kept");
  }
}

TEST(NonFiniteNumbers, ARatingIsWrittenAsNullAndReadsAsNone) {
  StandingRow rated = row_with_points(1.0);
  rated.elo = kNaN;
  auto line = serialize_logged_event({0, 0, 0, TournamentFinished{{rated}, "completed", {}}});
  ASSERT_TRUE(line.has_value());
  // The search text shows elo written as null directly after the illegal member, closing the
  // standings row.
  EXPECT_NE(line->find(R"("illegal":0,"elo":null})"), std::string::npos) << *line;
  auto back = decode_logged_event(*line);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_FALSE(std::get<TournamentFinished>(back->event).standings[0].elo.has_value());
}

TEST(NonFiniteNumbers, TheStoreStopsTheRunInsteadOfWritingAnUnreadableLine) {
  auto bus = std::make_shared<EventBus>(0);
  auto sink = std::make_shared<testing::FakeSinkState>();
  auto control = std::make_shared<RunControl>();
  auto store = attach_event_store(bus, std::make_unique<testing::FakeSink>(sink),
                                  "/run/out/events.jsonl", control);
  ASSERT_TRUE(store.has_value());
  ::testing::internal::CaptureStderr();
  // The first event is sequence 0 and is written. The second carries NaN in llr and is sequence 1,
  // so the sink holds one line and the message names sequence 1.
  bus->emit_event(PairCompleted{1, "a", "b", 1.0});
  bus->emit_event(SprtUpdate{kNaN, -2.9, 2.9, 2});
  bus.reset();
  auto failure = persistence_failure(*store->join_event_log_writer());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "error: event-store failure at /run/out/events.jsonl sequence 1: serializing event 1: "
            "`llr` is not a finite number; stopping safely\n");
  // The failure is both printed to stderr with the log path and returned by the writer. The run's
  // stop cause then records persistence-failure.
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message, "serializing event 1: `llr` is not a finite number");
  EXPECT_EQ(sink->written().size(), 1U);
  EXPECT_EQ(control->stop_cause(), "persistence-failure");
}

}  // namespace
}  // namespace vantorelle
