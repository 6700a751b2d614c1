#include "distributed/finished_job.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "events/events.hpp"

namespace vantorelle {
namespace {

GameEnded game_ended(uint64_t game, Termination reason) {
  GameEnded ended;
  ended.game = game;
  ended.white = "A";
  ended.black = "B";
  ended.result.outcome =
      reason == Termination::Voided ? GameOutcome::Unterminated : GameOutcome::WhiteWins;
  ended.result.reason = reason;
  return ended;
}

TournamentFinished finished(std::string stop_cause, double points) {
  StandingRow row;
  row.rank = 1;
  row.name = "A";
  row.points = points;
  return {{row}, std::move(stop_cause), {}};
}

void write_log(const std::filesystem::path& dir, const std::vector<Event>& events) {
  std::ofstream out(dir / "events.jsonl", std::ios::binary);
  uint64_t seq = 0;
  for (const Event& event : events) {
    out << serialize_logged_event({seq, seq, 0, event}).value() << "\n";
    ++seq;
  }
}

// Games count over the whole log, voided ones left out; standings and stop cause are those of
// the last finish (a log that was resumed after a finish can hold more than one).
TEST(FinishedJob, CountsGamesThatStandAndTakesTheLastFinish) {
  testing::TempDir dir;
  write_log(dir.path(), {game_ended(1, Termination::Checkmate), game_ended(2, Termination::Voided),
                         finished("max-games", 1.0), game_ended(3, Termination::Resignation),
                         finished("completed", 2.0)});
  auto job = read_finished_job(dir.path());
  ASSERT_TRUE(job) << job.error().display();
  ASSERT_TRUE(*job);
  EXPECT_EQ((*job)->games, 2u);
  EXPECT_EQ((*job)->stop_cause, "completed");
  ASSERT_EQ((*job)->standings.size(), 1u);
  EXPECT_EQ((*job)->standings[0].points, 2.0);
}

TEST(FinishedJob, NothingWithoutAFinishAndAnErrorWithoutALog) {
  testing::TempDir dir;
  write_log(dir.path(), {game_ended(1, Termination::Checkmate)});
  auto unfinished = read_finished_job(dir.path());
  ASSERT_TRUE(unfinished);
  EXPECT_FALSE(*unfinished);
  // What it played counts all the same, for a job that failed there.
  EXPECT_EQ(logged_job_games(dir.path()).value_or(0), 1u);

  // Stopped by its operator: paused, so still to be continued.
  write_log(dir.path(), {game_ended(1, Termination::Checkmate), finished("operator", 1.0)});
  auto paused = read_finished_job(dir.path());
  ASSERT_TRUE(paused);
  EXPECT_FALSE(*paused);

  std::filesystem::remove(dir.path() / "events.jsonl");
  EXPECT_FALSE(logged_job_games(dir.path()));
  auto missing = read_finished_job(dir.path());
  ASSERT_FALSE(missing);
  ASSERT_NE(missing.error().io_error(), nullptr);
  EXPECT_EQ(missing.error().io_error()->kind(), IoError::Kind::NotFound);
}

}  // namespace
}  // namespace vantorelle
