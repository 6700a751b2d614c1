// dispatch as users run it, with local `vantorelle worker` commands and the fake engine.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../core/platform/process_table.hpp"
#include "dispatch_support.hpp"
#include "terminal_screen.hpp"

namespace vantorelle::e2e {
namespace {

const std::string kDispatchEngine = VANTORELLE_TOOL_FAKE_ENGINE;

std::string fake_match(int games) {
  return "games = " + std::to_string(games) +
         "\nseed = 42\n[each]\nst = 0.05\ntimemargin = 1000\n"
         "[[engine]]\nname = \"Alpha\"\ncmd = \"" +
         kDispatchEngine + "\"\n[[engine]]\nname = \"Beta\"\ncmd = \"" + kDispatchEngine + "\"\n";
}

uint64_t u64(const json::Value& v, const char* key) {
  return v.find(key)->as_u64().value_or(~0ULL);
}

class DispatchCommand : public DispatchDir {};

TEST_F(DispatchCommand, TenPairedGamesOverThreeWorkersAddUpToTheMatch) {
  write("match.toml", fake_match(10));
  auto spec = worker_spec("local.toml", "local", local_worker("jobs"));
  auto run = dispatch({"match.toml", "--worker-spec", spec, "--worker-spec", spec, "--worker-spec",
                       spec, "--job", "ten", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto report = json::parse(run.out);
  ASSERT_TRUE(report) << run.out;
  EXPECT_EQ(report->find("success")->as_bool(), true);
  EXPECT_EQ(*report->find("job")->as_string(), "ten");
  EXPECT_EQ(u64(*report, "base_seed"), 42u);

  const auto& shards = *report->find("shards")->as_array();
  ASSERT_EQ(shards.size(), 3u);
  const uint64_t expected_games[] = {4, 4, 2};
  uint64_t wins = 0, losses = 0, draws = 0, games = 0;
  for (size_t i = 0; i < shards.size(); ++i) {
    const json::Value& shard = shards[i];
    EXPECT_EQ(*shard.find("job_id")->as_string(), "ten-00" + std::to_string(i + 1));
    EXPECT_EQ(u64(shard, "games_requested"), expected_games[i]);
    EXPECT_EQ(u64(shard, "attempts"), 1u);
    EXPECT_TRUE(shard.find("transport_error")->is_null());
    const json::Value& response = *shard.find("response");
    EXPECT_EQ(u64(response, "games"), expected_games[i]);
    EXPECT_EQ(*response.find("stop_cause")->as_string(), "completed");
    for (const json::Value& row : *response.find("standings")->as_array()) {
      if (*row.find("name")->as_string() != "Alpha") continue;
      wins += u64(row, "wins");
      losses += u64(row, "losses");
      draws += u64(row, "draws");
      games += u64(row, "games");
    }
  }
  const json::Value& aggregate = *report->find("aggregate");
  EXPECT_EQ(*aggregate.find("anchor")->as_string(), "Alpha");
  EXPECT_EQ(games, 10u);
  EXPECT_EQ(u64(aggregate, "games"), games);
  EXPECT_EQ(u64(aggregate, "wins"), wins);
  EXPECT_EQ(u64(aggregate, "losses"), losses);
  EXPECT_EQ(u64(aggregate, "draws"), draws);
  EXPECT_TRUE(run.out.ends_with("}\n"));

  // The same jobs again: every worker answers from its log, and the text form says so.
  auto again = dispatch({"match.toml", "--worker-spec", spec, "--worker-spec", spec,
                         "--worker-spec", spec, "--job", "ten"});
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string root = (dir_ / "jobs").string();
  const std::string expected_start =
      "DISTRIBUTED RUN COMPLETE\njob: ten \u00b7 base seed: 42\n"
      "local: complete \u00b7 4/4 games \u00b7 1 attempt(s) \u00b7 " +
      root + "/ten-001\nlocal: complete \u00b7 4/4 games \u00b7 1 attempt(s) \u00b7 " + root +
      "/ten-002\nlocal: complete \u00b7 2/2 games \u00b7 1 attempt(s) \u00b7 " + root +
      "/ten-003\naggregate Alpha: " + std::to_string(wins) + "-" + std::to_string(losses) + "-" +
      std::to_string(draws) + " \u00b7 score ";
  EXPECT_TRUE(again.out.starts_with(expected_start)) << again.out;
}

// What the specification alone warns of is said by the controller, once, whatever the number of
// shards; the workers judge their own machines.
TEST_F(DispatchCommand, TheSpecificationsWarningsAreSaidOnceBeforeTheShardsPlay) {
  write("match.toml",
        "games = 4\nseed = 42\n[each]\nst = 0.5\n[[engine]]\nname = \"Alpha\"\n"
        "cmd = \"" +
            kDispatchEngine + "\"\n[[engine]]\nname = \"Beta\"\ncmd = \"" + kDispatchEngine +
            "\"\n");
  auto spec = worker_spec("local.toml", "local", local_worker("jobs"));
  auto run = dispatch({"match.toml", "--worker-spec", spec, "--worker-spec", spec, "--job", "w"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "warning: [engine.st_without_timemargin] each.timemargin: engine 'Alpha': `st` gives "
            "500 ms a move and no `timemargin`: engines usually answer 1 to 5 ms after their move "
            "time, and each such move loses on time\n"
            "  fix: Set `timemargin` to the milliseconds of overrun to allow, such as "
            "`timemargin = 50`.\n");
}

TEST_F(DispatchCommand, FailedShardsAreReportedAndFailTheCommand) {
  write("match.toml", fake_match(6));
  write("not-a-dir", "");
  auto good = worker_spec("good.toml", "good", local_worker("jobs"));
  auto gone = worker_spec("gone.toml", "gone", {(dir_ / "no-such-program").string()});
  auto refused = worker_spec("refused.toml", "refused",
                             {VANTORELLE_BINARY, "worker", "--root", "not-a-dir/jobs"});
  auto run = dispatch({"match.toml", "--worker-spec", good, "--worker-spec", gone, "--worker-spec",
                       refused, "--job", "mixed"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: one or more distributed shards failed\n");
  EXPECT_TRUE(run.out.starts_with("DISTRIBUTED RUN INCOMPLETE\n")) << run.out;
  EXPECT_NE(run.out.find("\ngone: transport failure after 1 attempt(s) \u00b7 launching worker "
                         "'gone': No such file or directory\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nrefused: failed \u00b7 0/2 games \u00b7 1 attempt(s) \u00b7 "),
            std::string::npos)
      << run.out;

  // Only the good shard counts.
  auto json_run = dispatch({"match.toml", "--worker-spec", good, "--worker-spec", gone,
                            "--worker-spec", refused, "--job", "mixed", "--json"});
  EXPECT_EQ(json_run.status, 1);
  auto report = json::parse(json_run.out);
  ASSERT_TRUE(report) << json_run.out;
  EXPECT_EQ(report->find("success")->as_bool(), false);
  EXPECT_EQ(u64(*report->find("aggregate"), "games"), 2u);
  const auto& shards = *report->find("shards")->as_array();
  ASSERT_EQ(shards.size(), 3u) << json_run.out;
  EXPECT_TRUE(shards[1].find("response")->is_null());
  EXPECT_EQ(shards[2].find("response")->find("success")->as_bool(), false);
  EXPECT_TRUE(shards[2].find("transport_error")->is_null());
}

// An engine that crashes in the shard's first game and then cannot start again fails the job, and
// the shard still counts the games its worker logged before that.
TEST_F(DispatchCommand, AFailedShardCountsTheGamesItsWorkerLogged) {
  write("match.toml",
        "games = 6\nseed = 42\nrecover = true\n[[engine]]\nname = \"Alpha\"\n"
        "cmd = \"" +
            kDispatchEngine + "\"\nst = 0.05\ntimemargin = 1000\n" +
            engine_starting_only_toml("Beta", 1, dir_ / "starts", "--crash-at 1"));
  auto spec = worker_spec("local.toml", "local", local_worker("jobs"));
  auto run = dispatch({"match.toml", "--worker-spec", spec, "--job", "late"});
  EXPECT_EQ(run.status, 1);
  std::ifstream log(dir_ / "jobs" / "late-001" / "events.jsonl");
  size_t logged = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find("\"type\":\"game_ended\"") != std::string::npos) ++logged;
  }
  EXPECT_EQ(logged, 1u);
  EXPECT_NE(run.out.find("\nlocal: failed \u00b7 1/6 games \u00b7 1 attempt(s) \u00b7 "),
            std::string::npos)
      << run.out;
}

// A standings row; points are the wins and half the draws.
std::string row(const std::string& name, int wins, int losses, int draws) {
  const int halves = 2 * wins + draws;
  return "{\"rank\":1,\"shared_rank\":false,\"name\":\"" + name +
         "\",\"points\":" + std::to_string(halves / 2) + (halves % 2 == 0 ? ".0" : ".5") +
         ",\"games\":" + std::to_string(wins + losses + draws) +
         ",\"wins\":" + std::to_string(wins) + ",\"losses\":" + std::to_string(losses) +
         ",\"draws\":" + std::to_string(draws) +
         ",\"time_losses\":0,\"crashes\":0,\"illegal\":0,\"elo\":null,\"tie_breaks\":[]}";
}

// The answer of a worker that ran job `job_id` (by default "f-001") of two games and played
// `games`, stopping for `stop_cause`, with the standings rows given (by default every game drawn).
std::string played_answer(int games, const std::string& stop_cause, std::string rows = "",
                          const std::string& job_id = "f-001") {
  if (rows.empty()) rows = row("Alpha", 0, 0, games) + "," + row("Beta", 0, 0, games);
  return "{\"schema_version\":1,\"job_id\":\"" + job_id + "\",\"success\":true,\"run_dir\":\"/j/" +
         job_id + "\",\"games\":" + std::to_string(games) + ",\"stop_cause\":\"" + stop_cause +
         "\",\"standings\":[" + rows + "],\"error\":null}";
}

struct FakeWorkerCase {
  const char* name;
  std::string script;  // run by /bin/sh after the request has been read
  std::string line;    // the shard's line in the report
};

// Stand-ins for workers that answer with less than they were asked for, paint the terminal, or
// leave a child behind that keeps their pipes open.
TEST_F(DispatchCommand, WhatAWorkerAnswersIsJudgedAndShownSafely) {
  write("match.toml", fake_match(2));
  const std::string pid_file = (dir_ / "escaped.pid").string();
  const FakeWorkerCase cases[] = {
      {"stopped_early", "printf '%s' '" + played_answer(1, "engine-failure") + "'",
       "w: incomplete \u00b7 1/2 games \u00b7 1 attempt(s) \u00b7 stop cause engine-failure "
       "\u00b7 /j/f-001\n"},
      {"painting_stderr", "printf '\\033[2J\\033[HDISTRIBUTED RUN COMPLETE\\r' >&2; exit 1",
       "w: transport failure after 1 attempt(s) \u00b7 worker 'w' exited with exit code: 1: "
       "\\u{1b}[2J\\u{1b}[HDISTRIBUTED RUN COMPLETE\n"},
      // Both engines winning every game is no result of a match: never COMPLETE.
      {"contradictory_results",
       "printf '%s' '" +
           played_answer(2, "completed", row("Alpha", 2, 0, 0) + "," + row("Beta", 2, 0, 0)) + "'",
       "w: transport failure after 1 attempt(s) \u00b7 worker 'w' answered results that "
       "contradict each other: 'Alpha' 2-0-0 in 2 games, 2 points; 'Beta' 2-0-0 in 2 games, 2 "
       "points\n"},
      // The detached child holds the worker's outputs for as long as it lives.
      {"detached_child_holding_the_pipes",
       "setsid sh -c 'echo $$ > " + pid_file + "; exec sleep 600' & printf '%s' '" +
           played_answer(2, "completed") + "'",
       "w: complete \u00b7 2/2 games \u00b7 1 attempt(s) \u00b7 /j/f-001\n"},
  };
  for (const FakeWorkerCase& c : cases) {
    auto spec = worker_spec("fake.toml", "w", {"/bin/sh", "-c", "cat >/dev/null; " + c.script});
    auto run = dispatch({"match.toml", "--worker-spec", spec, "--job", "f"});
    if (std::filesystem::exists(pid_file)) {
      ::kill(std::stoi(slurp(pid_file)), SIGKILL);
      std::filesystem::remove(pid_file);
    }
    const bool complete = c.line.find(": complete ") != std::string::npos;
    EXPECT_EQ(run.status, complete ? 0 : 1) << c.name << "\n" << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with(complete ? "DISTRIBUTED RUN COMPLETE\n"
                                             : "DISTRIBUTED RUN INCOMPLETE\n"))
        << c.name << "\n"
        << run.out;
    EXPECT_NE(run.out.find("\n" + c.line), std::string::npos) << c.name << "\n" << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.name;
  }

  // A --job that loses characters on the way says what the job is called.
  auto spec = worker_spec(
      "fake.toml", "w",
      {"/bin/sh", "-c", "cat >/dev/null; printf '%s' '" + played_answer(2, "completed") + "'"});
  auto renamed = dispatch({"match.toml", "--worker-spec", spec, "--job", "f!"});
  EXPECT_EQ(renamed.status, 0) << renamed.out << renamed.err;
  EXPECT_EQ(renamed.err,
            "note: --job 'f!' is used as 'f' (only ASCII letters, digits, '-' and '_' are kept, "
            "at most 80)\n");
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string err_start;
};

TEST_F(DispatchCommand, RefusedBeforeAnyWorkerStarts) {
  write("match.toml", fake_match(2));
  write("odd.toml", fake_match(3));
  write("bad-spec.toml", "name = \"w\"\n");
  write("years.toml", "name = \"w\"\ncmd = \"w\"\nretries = 4294967295\n");
  auto spec = worker_spec("local.toml", "local", local_worker("jobs"));
  const RefusedCase cases[] = {
      {"no_worker_spec", {"match.toml"}, 2, "error: "},
      {"odd_paired_games",
       {"odd.toml", "--worker-spec", spec},
       1,
       "Error: paired distributed matches need an even games count\n"},
      {"more_workers_than_pairs",
       {"match.toml", "--worker-spec", spec, "--worker-spec", spec},
       1,
       "Error: 2 worker(s) cannot share 1 game pair(s): each worker needs at least one\n"},
      {"unparsable_spec",
       {"match.toml", "--worker-spec", "bad-spec.toml"},
       1,
       "Error: parsing bad-spec.toml\n\nCaused by:\n    "},
      {"missing_config", {"absent.toml", "--worker-spec", spec}, 1, "Error: loading absent.toml\n"},
      {"pauses_of_years",
       {"match.toml", "--worker-spec", "years.toml"},
       1,
       "Error: parsing years.toml\n\nCaused by:\n    `retries` = 4294967295 with `retry_delay_ms` "
       "= 250 would pause for more than a day between attempts"},
      {"job_without_permitted_characters",
       {"match.toml", "--worker-spec", spec, "--job", "./"},
       1,
       "Error: --job must contain at least one ASCII letter, digit, '-' or '_'\n"},
  };
  for (const RefusedCase& c : cases) {
    auto run = dispatch(c.args);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_TRUE(run.err.starts_with(c.err_start)) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "jobs"));
}

TEST_F(DispatchCommand, EveryRetryIsSaidWithItsPause) {
  write("match.toml", fake_match(2));
  write("gone.toml", "name = \"gone\"\ncmd = \"" + (dir_ / "no-such-program").string() +
                         "\"\nretries = 2\nretry_delay_ms = 1\n");
  auto run = dispatch({"match.toml", "--worker-spec", "gone.toml", "--job", "r"});
  EXPECT_EQ(run.status, 1);
  const std::string failure = "launching worker 'gone': No such file or directory\n";
  EXPECT_EQ(run.err, "shard r-001: attempt 1 of 3 failed, trying again in 1 ms: " + failure +
                         "shard r-001: attempt 2 of 3 failed, trying again in 1 ms: " + failure +
                         "Error: one or more distributed shards failed\n");
}

// A dispatch of one shard whose worker records the SIGTERM it is sent in `told` and never ends by
// itself, started once its worker runs. Its standard error goes to `err`, when one is given. On
// SIGTERM the worker runs `on_term` (shell commands) after the record, and exits with 0.
class StoppedDispatch : public DispatchDir {
 protected:
  struct Started {
    platform::ChildProcess dispatcher;
    pid_t worker = 0;
  };

  std::optional<Started> start_trapping(const std::string& label, const std::string& err = "") {
    return start_trapping_through(
        label, {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>" + (err.empty() ? "/dev/null" : err)});
  }

  // Starts the dispatch through `launch`, a program and its arguments to which the dispatch
  // command is added (the last of them a shell script that runs it as "$0" "$@").
  std::optional<Started> start_trapping_through(const std::string& label,
                                                std::vector<std::string> launch,
                                                const std::string& on_term = ":") {
    write("match.toml", fake_match(2));
    told_ = dir_ / ("told-" + label);
    const std::filesystem::path started = dir_ / ("started-" + label);
    // Its standard error goes nowhere: the shell reports its killed `sleep` there, to a reader
    // that is gone.
    auto spec =
        worker_spec("trapping.toml", "trapping",
                    {"/bin/sh", "-c",
                     "exec 2>/dev/null; cat >/dev/null; trap 'echo TERM >> \"" + told_.string() +
                         "\"; " + on_term + "; exit 0' TERM; echo $$ > \"" + started.string() +
                         "\"; while :; do sleep 0.1; done"});
    platform::SpawnOptions options;
    options.program = launch[0];
    options.args.assign(launch.begin() + 1, launch.end());
    options.args.insert(options.args.end(), {VANTORELLE_BINARY, "dispatch", "match.toml",
                                             "--worker-spec", spec, "--job", "stop"});
    options.dir = dir_;
    options.stdin_mode = options.stdout_mode = options.stderr_mode = platform::Stdio::Null;
    auto dispatcher = platform::ChildProcess::spawn(options);
    EXPECT_TRUE(dispatcher) << dispatcher.error().display();
    if (!dispatcher) return std::nullopt;
    EXPECT_TRUE(testing::eventually([&] { return slurp(started).ends_with("\n"); }));
    return Started{std::move(*dispatcher), std::stoi(slurp(started))};
  }

  // The dispatcher has ended, and so has its worker, told by SIGTERM first.
  platform::ExitStatus expect_ended(Started& started) {
    auto ended = started.dispatcher.wait_for(std::chrono::seconds(60));
    EXPECT_TRUE(ended && *ended);
    EXPECT_TRUE(testing::eventually([&] { return !testing::process_alive(started.worker); }));
    EXPECT_TRUE(slurp(told_).starts_with("TERM\n")) << slurp(told_);
    return ended && *ended ? **ended : platform::ExitStatus::from_wait_status(0);
  }

  std::filesystem::path told_;
};

// What the dispatch of StoppedDispatch says when it is stopped while its worker runs.
const std::string kStopped =
    "\ndispatch stopped by a signal: stopping the workers of 1 running shard(s): stop-001 on "
    "'trapping'\n"
    "finished shards: none\n"
    "continue with: vantorelle dispatch match.toml --worker-spec trapping.toml --job stop\n"
    "(finished shards are answered from their jobs, stopped ones go on from their event logs)\n";

// A worker command is asked to end with SIGTERM, which a launcher such as srun needs to release
// its job, whether dispatch is told to stop or killed outright (then by the kernel and the guard).
TEST_F(StoppedDispatch, AStoppedDispatchAsksItsWorkerToEnd) {
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    auto started = start_trapping(std::to_string(signal));
    ASSERT_TRUE(started);
    ::kill(started->dispatcher.pid(), signal);
    expect_ended(*started);
  }
}

// Ctrl-C or SIGTERM ends dispatch saying which workers it stops, which shards finished, and the
// command that goes on with the same jobs.
TEST_F(StoppedDispatch, AStoppedDispatchSaysWhatItStoppedAndHowToGoOn) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string err = "err-" + std::to_string(signal);
    auto started = start_trapping(std::to_string(signal), err);
    ASSERT_TRUE(started);
    ::kill(started->dispatcher.pid(), signal);
    const platform::ExitStatus status = expect_ended(*started);
    EXPECT_EQ(status.code(), 130);
    EXPECT_EQ(slurp(dir_ / err), kStopped);
  }
}

// `vantorelle dispatch … 2>&1 | tee console.log` at a terminal, and Ctrl-C: the terminal ends
// `tee` too, just before or just after the pipe takes what dispatch says as it stops. The operator
// still sees it on the terminal, once: the workers it stops, the finished shards and the command
// that goes on.
TEST_F(StoppedDispatch, ACtrlCThatEndsTheConsolesReaderIsAnsweredOnTheTerminal) {
  const struct {
    const char* name;
    const char* console;  // what the dispatch's output goes through
  } cases[] = {
      {"2>&1 | tee, ended by the same Ctrl-C", "2>&1 | tee console.log"},
      {"2>&1 into a pipe whose reader went first", "2>&1 | true"},
      {"| tee, standard error at the terminal", "| tee console.log"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    TerminalScreen terminal;
    const std::string tty = terminal.device();
    // A session of its own with the terminal as its controlling one, led by a shell that outlives
    // the Ctrl-C (a trap with a command is not passed on), so that the terminal stays the
    // session's while the dispatch and its reader are in its foreground.
    auto started = start_trapping_through(
        "terminal-" + std::to_string(i),
        {"/bin/sh", "-c",
         "exec /usr/bin/setsid --ctty --wait /bin/sh -c 'trap : INT; \"$0\" \"$@\" " +
             std::string(c.console) + "' \"$0\" \"$@\" <" + tty + " >" + tty + " 2>&1"});
    ASSERT_TRUE(started);
    terminal.type("\x03");
    EXPECT_TRUE(terminal.shows(kStopped)) << terminal.shown();
    expect_ended(*started);
    EXPECT_EQ(count_of(terminal.shown(), "dispatch stopped by a signal"), 1u) << terminal.shown();
  }
}

// `vantorelle dispatch … 2>&1 | tee -i console.log` at a terminal, and Ctrl-C: the reader outlives
// it, and dispatch gives the reader a second to go before it ends. Its worker is told to stop
// before that second, while dispatch still runs, and answers at once that its shard is complete:
// an answer that comes after the stop, so the terminal shows the stop, with no finished shard, and
// nothing after it but the status of a stopped dispatch.
TEST_F(StoppedDispatch, AStopWhoseReaderStaysStopsTheWorkersFirstAndSaysNoMore) {
  write("answer", played_answer(2, "completed", "", "stop-001"));
  const std::filesystem::path seen = dir_ / "seen";
  TerminalScreen terminal;
  const std::string tty = terminal.device();
  // As above, with the dispatch's status said through the same pipe after what it wrote.
  auto started = start_trapping_through(
      "tee-i",
      {"/bin/sh", "-c",
       "exec /usr/bin/setsid --ctty --wait /bin/sh -c 'trap : INT; { trap : INT; \"$0\" \"$@\"; "
       "echo \"dispatch ended: $?\"; } 2>&1 | tee -i console.log' \"$0\" \"$@\" <" +
           tty + " >" + tty + " 2>&1"},
      // Whether the dispatch that started the worker is still its parent, then the answer.
      "read -r _ _ _ parent _ < /proc/$$/stat; if [ \"$parent\" = \"$PPID\" ]; then echo "
      "running; else echo gone; fi > \"" +
          seen.string() + "\"; cat \"" + (dir_ / "answer").string() + "\"");
  ASSERT_TRUE(started);
  terminal.type("\x03");
  EXPECT_TRUE(terminal.shows(kStopped + "dispatch ended: 130\n")) << terminal.shown();
  expect_ended(*started);
  EXPECT_EQ(slurp(seen), "running\n");
  EXPECT_EQ(terminal.shown().find("DISTRIBUTED RUN"), std::string::npos) << terminal.shown();
  EXPECT_EQ(count_of(terminal.shown(), "dispatch stopped by a signal"), 1u) << terminal.shown();
}

}  // namespace
}  // namespace vantorelle::e2e
