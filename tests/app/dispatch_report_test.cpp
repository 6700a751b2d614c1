// The dispatch report as text and as JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands/dispatch.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {
namespace {

// A success carries 10 games, stop cause "completed" and one standings row for anchor A at 6-2-2.
// A failure carries only an error. Both keep the same job id and run directory.
WorkerResponse response(bool success) {
  WorkerResponse r;
  r.job_id = "n-001";
  r.success = success;
  r.run_dir = "/srv/jobs/n-001";
  if (success) {
    r.games = 10;
    r.stop_cause = "completed";
    StandingRow anchor;
    anchor.name = "A";
    anchor.games = 10;
    anchor.wins = 6;
    anchor.losses = 2;
    anchor.draws = 2;
    r.standings = {anchor};
  } else {
    r.error = "engine 'A': failed to start";
  }
  return r;
}

// summarise_shards fills in the report's success flag and its aggregate from the shards. The
// anchor is set first, and the aggregate lines below are named after it.
DispatchReport report_of(std::vector<ShardRecord> shards) {
  DispatchReport report{.job = "n", .base_seed = 42, .shards = std::move(shards)};
  report.aggregate.anchor = "A";
  summarise_shards(report);
  return report;
}

// The shards cover a complete run, a worker failure, a transport failure with and without an
// error, and a run directory that cannot be printed. The two complete shards add 6-2-2 twice to
// 12-4-4. That scores (12 + 2/2)/20 = 70%, and -400·log10(1/0.7 - 1) gives Elo +147.2.
TEST(DispatchText, EveryKindOfShardLine) {
  ShardRecord ok{.worker = "w1",
                 .job_id = "n-001",
                 .games_requested = 10,
                 .attempts = 1,
                 .response = response(true)};
  ShardRecord failed{.worker = "w2",
                     .job_id = "n-002",
                     .games_requested = 10,
                     .attempts = 1,
                     .response = response(false)};
  ShardRecord lost{.worker = "w3",
                   .job_id = "n-003",
                   .games_requested = 10,
                   .attempts = 2,
                   .transport_error = "launching worker 'w3': No such file or directory"};
  // Neither a response nor a transport error: the line falls back to "unknown error".
  ShardRecord silent{.worker = "w4", .job_id = "n-004", .games_requested = 10, .attempts = 3};
  ShardRecord odd_dir = ok;
  odd_dir.worker = "w5";
  // A byte that is not valid text replaces the path with "run recorded" on w5's line.
  odd_dir.response->run_dir = std::string("/srv/\xff");
  EXPECT_EQ(render_dispatch_text(report_of({ok, failed, lost, silent, odd_dir})),
            "DISTRIBUTED RUN INCOMPLETE\n"
            "job: n \u00b7 base seed: 42\n"
            "w1: complete \u00b7 10/10 games \u00b7 1 attempt(s) \u00b7 /srv/jobs/n-001\n"
            "w2: failed \u00b7 0/10 games \u00b7 1 attempt(s) \u00b7 engine 'A': failed to start\n"
            "w3: transport failure after 2 attempt(s) \u00b7 launching worker 'w3': No such file "
            "or directory\n"
            "w4: transport failure after 3 attempt(s) \u00b7 unknown error\n"
            "w5: complete \u00b7 10/10 games \u00b7 1 attempt(s) \u00b7 run recorded\n"
            "aggregate A: 12-4-4 \u00b7 score 70.00% \u00b7 Elo +147.2 \u00b1145.0\n");
}

// A worker's job that stopped early is a success of the worker but not of the match: its games
// still count, the line says why it stopped, and the run is incomplete.
TEST(DispatchText, ShardsThatPlayedLessThanTheirShareLeaveTheRunIncomplete) {
  // The worker succeeded but stopped for an engine failure after 10 of 200 games.
  ShardRecord stopped{.worker = "w1",
                      .job_id = "n-001",
                      .games_requested = 200,
                      .attempts = 1,
                      .response = response(true)};
  stopped.response->stop_cause = "engine-failure";
  // Stop cause "completed" with 10 of 12 games is still short of its share, so it is incomplete as
  // well.
  ShardRecord short_of_games = stopped;
  short_of_games.worker = "w2";
  short_of_games.games_requested = 12;
  short_of_games.response->stop_cause = "completed";
  for (const ShardRecord& shard : {stopped, short_of_games}) {
    const DispatchReport report = report_of({shard});
    EXPECT_FALSE(report.success) << shard.worker;
    // The games of an incomplete shard still reach the aggregate.
    EXPECT_EQ(report.aggregate.games, 10u) << shard.worker;
  }
  EXPECT_EQ(render_dispatch_text(report_of({stopped, short_of_games})),
            "DISTRIBUTED RUN INCOMPLETE\n"
            "job: n \u00b7 base seed: 42\n"
            "w1: incomplete \u00b7 10/200 games \u00b7 1 attempt(s) \u00b7 stop cause "
            "engine-failure \u00b7 /srv/jobs/n-001\n"
            "w2: incomplete \u00b7 10/12 games \u00b7 1 attempt(s) \u00b7 stop cause completed "
            "\u00b7 /srv/jobs/n-001\n"
            "aggregate A: 12-4-4 \u00b7 score 70.00% \u00b7 Elo +147.2 \u00b1145.0\n");
  // Only all requested games together with stop cause "completed" make the run a success.
  ShardRecord whole = stopped;
  whole.games_requested = 10;
  whole.response->stop_cause = "completed";
  EXPECT_TRUE(report_of({whole}).success);
}

// What a worker or its transport said reaches the terminal on one line, with nothing a terminal
// would obey, and cut when long.
TEST(DispatchText, WorkerTextIsEscapedAndCut) {
  ShardRecord painted{.worker = "w1",
                      .job_id = "n-001",
                      .games_requested = 10,
                      .attempts = 1,
                      .response = response(false)};
  painted.response->error = "\x1b[2J\x1b[HDISTRIBUTED RUN COMPLETE\r\nfix: \xc2\x9b";
  // The worker name holds a bell character, and the transport error runs to 100000 bytes.
  ShardRecord flooded{.worker = "w\x07",
                      .job_id = "n-002",
                      .games_requested = 10,
                      .attempts = 2,
                      .transport_error = std::string(100000, 'y')};
  const std::string text = render_dispatch_text(report_of({painted, flooded}));
  EXPECT_NE(text.find("\nw1: failed \u00b7 0/10 games \u00b7 1 attempt(s) \u00b7 "
                      "\\u{1b}[2J\\u{1b}[HDISTRIBUTED RUN COMPLETE\\r\\nfix: \\u{9b}\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nw\\u{7}: transport failure after 2 attempt(s) \u00b7 yyy"),
            std::string::npos)
      << text;
  // Cutting keeps the text small. Five newlines means two header lines, two shard lines and the
  // aggregate: the error's own \r\n added no line.
  EXPECT_LT(text.size(), 2500u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  // No raw escape, bell or carriage return survives anywhere in the text.
  EXPECT_EQ(text.find_first_of("\x1b\x07\r"), std::string::npos);
}

// With no games there is nothing to estimate an Elo from; an even score shows a plain zero.
TEST(DispatchText, NoGamesShowNoEloAndAnEvenScoreNoNegativeZero) {
  // With no shards nothing failed, so the run counts as complete. The aggregate says "no games
  // counted" in place of a score and an Elo.
  const std::string none = render_dispatch_text(report_of({}));
  EXPECT_TRUE(none.starts_with("DISTRIBUTED RUN COMPLETE\n")) << none;
  EXPECT_TRUE(none.ends_with("aggregate A: 0-0-0 \u00b7 no games counted\n")) << none;

  ShardRecord even{.worker = "w",
                   .job_id = "n-001",
                   .games_requested = 10,
                   .attempts = 1,
                   .response = response(true)};
  // At 4-4-2 the score is exactly 50%, and the Elo prints as +0.0, never as -0.0.
  even.response->standings[0].wins = 4;
  even.response->standings[0].losses = 4;
  const std::string text = render_dispatch_text(report_of({even}));
  EXPECT_NE(text.find("aggregate A: 4-4-2 \u00b7 score 50.00% \u00b7 Elo +0.0 \u00b1"),
            std::string::npos)
      << text;
}

// The compact writer keeps the fields in a fixed order and writes null for the absent response.
// Even with zero games, the JSON aggregate carries score 0.5, Elo 0.0 and a finite error, where
// the text says "no games counted".
TEST(DispatchJson, FieldsInOrderWithNulls) {
  ShardRecord lost{.worker = "w",
                   .job_id = "n-001",
                   .games_requested = 2,
                   .seed = 42,
                   .attempts = 1,
                   .transport_error = "worker 'w' exited with exit code: 1: "};
  std::string text;
  json::Writer w(text);
  ASSERT_TRUE(serialize_dispatch_report(w, report_of({lost})));
  EXPECT_EQ(text,
            "{\"schema_version\":1,\"success\":false,\"job\":\"n\",\"base_seed\":42,\"shards\":[{"
            "\"worker\":\"w\",\"job_id\":\"n-001\",\"games_requested\":2,\"seed\":42,"
            "\"attempts\":1,\"response\":null,\"transport_error\":\"worker 'w' exited with exit "
            "code: 1: \"}],\"aggregate\":{\"anchor\":\"A\",\"games\":0,\"wins\":0,\"losses\":0,"
            "\"draws\":0,\"score\":0.5,\"elo\":0.0,\"elo_error\":680.9737476242988,"
            "\"time_losses\":0,\"crashes\":0,\"illegal\":0}}");

  ShardRecord ok{.worker = "w",
                 .job_id = "n-001",
                 .games_requested = 10,
                 .attempts = 1,
                 .response = response(true)};
  std::string with_response;
  // Pretty output nests the worker's response with its own schema_version, indented two levels. A
  // successful shard writes transport_error as null.
  json::Writer pretty(with_response, json::Style::Pretty);
  ASSERT_TRUE(serialize_dispatch_report(pretty, report_of({ok})));
  EXPECT_NE(with_response.find("\"response\": {\n        \"schema_version\": 1,\n"),
            std::string::npos)
      << with_response;
  EXPECT_NE(with_response.find("\"transport_error\": null"), std::string::npos);
}

// A stopped dispatch names each shard by its state: running ones are being stopped, ended ones
// say how they ended, and the way on follows.
TEST(InterruptedDispatch, NamesEveryShardByItsState) {
  using State = ShardProgress::State;
  // The second worker name holds an escape byte, which the rendered text must show escaped.
  const std::vector<ShardProgress> shards = {
      {"n-001", "lab-1", State::Ended, "complete, 4 of 4 games"},
      {"n-002", "lab\x1b-2", State::Running},
      {"n-003", "cluster", State::Ended, "no answer after 2 attempt(s)"},
      {"n-004", "cluster", State::Running},
      {"n-005", "cluster", State::NotStarted},
  };
  // The text opens with a newline. Running shards come first with their count, then ended shards
  // with their notes in parentheses, then those not started. The continuation is appended as
  // given.
  EXPECT_EQ(render_interrupted_dispatch(shards, "continue with: X\n"),
            "\ndispatch stopped by a signal: stopping the workers of 2 running shard(s): n-002 on "
            "'lab\\u{1b}-2', n-004 on 'cluster'\n"
            "finished shards: n-001 on 'lab-1' (complete, 4 of 4 games), n-003 on 'cluster' (no "
            "answer after 2 attempt(s))\n"
            "not started: n-005 on 'cluster'\n"
            "continue with: X\n");
  // With nothing running, that line says so. The empty "not started" list is left out, and an
  // empty continuation adds nothing.
  EXPECT_EQ(render_interrupted_dispatch({{"n-001", "w", State::Ended, "complete, 2 of 2 games"}},
                                        ""),
            "\ndispatch stopped by a signal: no worker was running\n"
            "finished shards: n-001 on 'w' (complete, 2 of 2 games)\n");
}

// The command that goes on reads back in a shell as the same arguments, with the job prefix in
// use; without a seed in the specification the shards would be given other games, so the seed
// to add comes first.
TEST(InterruptedDispatch, TheContinuationRepeatsTheCommandWithItsJob) {
  // The config path holds a space, one worker spec an apostrophe, and the request's job "n ight"
  // differs from the prefix passed below.
  const DispatchRequest request{.config = "my match.toml",
                                .worker_specs = {"a.toml", "it's/b.toml"},
                                .job = "n ight"};
  // The job prefix passed in replaces the request's job in the command. Words needing it are
  // single-quoted, with an apostrophe written as '\''. Without a seed to add there is no seed
  // line.
  EXPECT_EQ(dispatch_continuation(request, "night", std::nullopt),
            "continue with: vantorelle dispatch 'my match.toml' --worker-spec a.toml "
            "--worker-spec 'it'\\''s/b.toml' --job night\n"
            "(finished shards are answered from their jobs, stopped ones go on from their event "
            "logs)\n");
  // When a seed is given, the line asking for it to be added to the specification comes before the
  // command.
  EXPECT_TRUE(dispatch_continuation(request, "dispatch-1-2", 12345)
                  .starts_with("the specification has no seed: add `seed = 12345` to 'my "
                               "match.toml' first, so that every shard is asked for the same "
                               "games again\ncontinue with: vantorelle dispatch 'my match.toml' "
                               "--worker-spec a.toml --worker-spec 'it'\\''s/b.toml' --job "
                               "dispatch-1-2\n"));
}

}  // namespace
}  // namespace vantorelle
