// The resume subcommand of the built program: a run killed at several moments and resumed ends
// like an uninterrupted one; logs left in awkward states are repaired, refused or started afresh.
#include <gtest/gtest.h>

#include "log/event_log_reader.hpp"
#include "run_front_support.hpp"

namespace vantorelle::testing {
namespace {

constexpr int kGames = 12;  // 6 encounters of 2 games

std::string spec(const std::string& first, const std::string& args = "") {
  return "games = 2\nrounds = 1\nconcurrency = 2\nseed = 11\nformat = \"round-robin\"\n" +
         fake_engine_toml(first, args) + fake_engine_toml("Beta", args) +
         fake_engine_toml("Gamma", args) +
         fake_engine_toml("Delta", args + ", \"--reply\", \"illegal\"");
}

// Every game of the schedule finished exactly once, and the log replays.
void expect_complete_log(const fs::path& out) {
  LogCounts log = count_log(slurp(out / "events.jsonl"));
  EXPECT_EQ(log.finished_games.size(), static_cast<size_t>(kGames));
  for (const auto& [game, times] : log.finished_games) EXPECT_EQ(times, 1) << "game " << game;
  EXPECT_EQ(log.types["tournament_finished"], 1);
  auto replayed = read_event_log(out, [](std::string_view warning) { ADD_FAILURE() << warning; });
  EXPECT_TRUE(replayed.has_value()) << replayed.error().display();
}

TEST_F(SlowRunFrontTest, ResumeAfterAKillAtAnyMomentFinishesEveryGameOnce) {
  for (int killed_after : {0, 3, 8}) {
    SCOPED_TRACE("killed after " + std::to_string(killed_after) + " games");
    fs::remove_all(dir_ / "vantorelle-out");
    write_file("spec.toml", spec("Alpha", ", \"--delay\", \"15\""));
    auto child = start({"run", "spec.toml"});
    ASSERT_TRUE(killed_after == 0 ? log_reaches("vantorelle-out", "move_played", 1)
                                  : log_reaches("vantorelle-out", "game_ended", killed_after));
    ASSERT_EQ(::kill(-child.pid(), SIGKILL), 0);
    (void)finish(child);
    Outcome resumed = run({"resume", "vantorelle-out"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(resumed.out.starts_with("Resuming: ")) << resumed.out;
    expect_complete_log(dir_ / "vantorelle-out");
  }
}

class ResumeFixtureTest : public RunFrontTest {
 protected:
  // A finished round robin of the fast engines, and its log's lines.
  void play_whole_run(const std::string& first = "Alpha") {
    write_file("spec.toml", spec(first));
    Outcome done = run({"run", "spec.toml"});
    ASSERT_EQ(done.status, 0) << done.err;
    lines_ = lines_of(slurp(out() / "events.jsonl"));
  }
  fs::path out() const { return dir_ / "vantorelle-out"; }

  // The log cut after its `n`-th game_ended record.
  std::string log_after_games(int n) const {
    std::string text;
    int ended = 0;
    for (const std::string& line : lines_) {
      text += line + "\n";
      if (line.find("\"type\":\"game_ended\"") != std::string::npos && ++ended == n) break;
    }
    return text;
  }
  void set_log(const std::string& text) {
    std::ofstream(out() / "events.jsonl", std::ios::binary | std::ios::trunc) << text;
  }

  std::vector<std::string> lines_;
};

TEST_F(ResumeFixtureTest, DamagedTailsAreRepairedBeforeTheRunAppends) {
  play_whole_run();
  struct Case {
    const char* name;
    std::string log;
    const char* warning;
  };
  const std::string cut = log_after_games(4);
  const std::vector<Case> cases = {
      {"a torn last line", cut + "{\"seq\":99,\"t_ms\":1,\"wa", "torn line"},
      {"a torn last line with its line end", cut + "{\"seq\":99,\"t_ms\":1,\"wa\n", "torn line"},
      {"a last line without its line end", cut.substr(0, cut.size() - 1), nullptr},
      {"a last line that is not UTF-8", cut + "\xff\xfe\n", "unreadable line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_log(c.log);
    Outcome resumed = run({"resume", "vantorelle-out"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(
        resumed.out.starts_with("Resuming: 4 finished game(s) absorbed, continuing from the log\n"))
        << resumed.out;
    if (c.warning) {
      EXPECT_NE(resumed.err.find(c.warning), std::string::npos) << resumed.err;
    }
    expect_complete_log(out());
  }
}

TEST_F(ResumeFixtureTest, RefusesAFinishedTournamentAndAChangedEngineList) {
  play_whole_run();
  const std::string finished_log = slurp(out() / "events.jsonl");
  Outcome finished = run({"resume", "vantorelle-out"});
  EXPECT_EQ(finished.status, 1);
  EXPECT_EQ(finished.err, "Error: this tournament already finished; nothing to resume\n");
  EXPECT_EQ(slurp(out() / "events.jsonl"), finished_log);

  set_log(log_after_games(2));
  std::string config = slurp(out() / "config.toml");
  config.replace(config.find("\"Alpha\""), 7, "\"Omega\"");
  write_file("vantorelle-out/config.toml", config);
  Outcome renamed = run({"resume", "vantorelle-out"});
  EXPECT_EQ(renamed.status, 1);
  EXPECT_EQ(renamed.err,
            "Error: vantorelle-out was written by a different engine list:\n"
            "  log:    Alpha, Beta, Gamma, Delta\n"
            "  config: Omega, Beta, Gamma, Delta\n"
            "Resume needs the configuration that produced the log — restore it, or start a new "
            "run in another output directory.\n");
  EXPECT_EQ(slurp(out() / "events.jsonl"), log_after_games(2));
}

TEST_F(RunFrontTest, ResumeOfAMissingDirectoryCreatesItAndFailsToLoadItsSpecification) {
  Outcome missing = run({"resume", "nowhere"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("Error: loading nowhere/config.toml\n\nCaused by:\n"))
      << missing.err;
  EXPECT_TRUE(fs::exists(dir_ / "nowhere" / "vantorelle.lock"));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere" / "events.jsonl"));
}

TEST_F(ResumeFixtureTest, ALogWithoutRecordsStartsTheTournamentAfresh) {
  play_whole_run();
  for (const std::string& log : {std::string("\n \n\n"), std::string("{\"seq\":0,\"t_")}) {
    set_log(log);
    Outcome resumed = run({"resume", "vantorelle-out"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(resumed.out.starts_with(
        "Resuming: the saved tournament had not started; starting it now\n"))
        << resumed.out;
    expect_complete_log(out());
  }
}

// A withdrawal the interrupted run logged stays in force; one that names an engine the
// configuration lacks refuses the resume.
TEST_F(ResumeFixtureTest, WithdrawalsAreCarriedOver) {
  play_whole_run();
  const std::string cut = log_after_games(2);
  const int next_seq = static_cast<int>(lines_of(cut).size());
  auto withdrawal = [&](const std::string& engine) {
    return "{\"seq\":" + std::to_string(next_seq) +
           ",\"t_ms\":1,\"wall_ms\":1,\"type\":\"operator_action\",\"action\":\"withdraw\","
           "\"engine\":\"" +
           engine + "\",\"reason\":\"sick\"}\n";
  };
  set_log(cut + withdrawal("Nobody"));
  Outcome unknown = run({"resume", "vantorelle-out"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("configuring tournament"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("the event log withdraws 'Nobody', but that engine is not in the "
                             "configuration"),
            std::string::npos)
      << unknown.err;

  set_log(cut + withdrawal("Gamma"));
  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  expect_complete_log(out());
  // Gamma plays no game after the withdrawal: its games are lost unplayed.
  const std::string after = slurp(out() / "events.jsonl").substr(cut.size());
  int forfeited = 0;
  for (const std::string& line : lines_of(after)) {
    auto event = decode_logged_event(line);
    ASSERT_TRUE(event.has_value()) << line;
    const auto* ended = std::get_if<GameEnded>(&event->event);
    if (!ended || (ended->white != "Gamma" && ended->black != "Gamma")) continue;
    ++forfeited;
    EXPECT_EQ(ended->plies, 0u) << line;
  }
  EXPECT_GT(forfeited, 0);
}

}  // namespace
}  // namespace vantorelle::testing
