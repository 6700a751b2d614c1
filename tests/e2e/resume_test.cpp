// The resume subcommand of the built program: a run killed at several moments and resumed ends
// like an uninterrupted one; logs left in awkward states are repaired, refused or started afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "log/event_log_reader.hpp"
#include "records/record_tail.hpp"
#include "run_front_support.hpp"

namespace vantorelle::testing {
namespace {

using e2e::count_of;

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

// The mirror is given the whole log each time the tournament goes on, whatever it held: after a
// kill it may be ahead of the log or behind it. Killed twice and resumed each time, the run ends
// with a mirror equal to its log, byte for byte.
TEST_F(SlowRunFrontTest, TheMirrorHoldsTheWholeLogAfterEveryResume) {
  write_file("spec.toml",
             spec("Alpha", ", \"--delay\", \"15\"") + "[output]\njsonl = \"mirror.jsonl\"\n");
  std::vector<std::string> command = {"run", "spec.toml"};
  for (int killed_after : {3, 7}) {
    SCOPED_TRACE("killed after " + std::to_string(killed_after) + " games");
    auto child = start(command);
    ASSERT_TRUE(log_reaches("vantorelle-out", "game_ended", killed_after));
    ASSERT_EQ(::kill(-child.pid(), SIGKILL), 0);
    (void)finish(child);
    command = {"resume", "vantorelle-out"};
  }
  Outcome resumed = run(command);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  expect_complete_log(dir_ / "vantorelle-out");
  EXPECT_EQ(slurp(dir_ / "mirror.jsonl"), slurp(dir_ / "vantorelle-out" / "events.jsonl"));
}

// The games of a PGN text as the program writes them, each from its Event tag to the empty line
// after its movetext.
std::vector<std::string> pgn_records(const std::string& text) {
  std::vector<std::string> records;
  for (size_t start = 0; start < text.size();) {
    const size_t next = text.find("\n[Event ", start);
    const size_t end = next == std::string::npos ? text.size() : next + 1;
    records.push_back(text.substr(start, end - start));
    start = end;
  }
  return records;
}

uint64_t game_number_of(const std::string& record) {
  const size_t at = record.find("[GameNumber \"");
  return at == std::string::npos ? 0 : std::stoull(record.substr(at + 13));
}

// How often each game number stands in a PGN text.
std::map<uint64_t, int> pgn_game_numbers(const std::string& text) {
  std::map<uint64_t, int> numbers;
  for (const std::string& record : pgn_records(text)) ++numbers[game_number_of(record)];
  return numbers;
}

std::map<uint64_t, int> each_once(uint64_t games) {
  std::map<uint64_t, int> numbers;
  for (uint64_t game = 1; game <= games; ++game) numbers[game] = 1;
  return numbers;
}

// A two-engine match played two games at a time: the games in which Mover has White wait at its
// first move until `gate` exists; Quitter loses every game at its first move.
std::string gated_match(int games, const fs::path& gate) {
  return "games = " + std::to_string(games) +
         "\nconcurrency = 2\nseed = 5\n"
         "[[engine]]\nname = \"Mover\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
         "\"\nargs = [\"--name\", \"Mover\", \"--await\", \"" +
         gate.string() + "\"]\ndepth = 1\n" +
         fake_engine_toml("Quitter", ", \"--reply\", \"illegal\"");
}

// SIGTERM or SIGHUP pauses the tournament as a first Ctrl-C does: the games in flight finish and
// the directory holds an unfinished tournament. A resume started from another directory then ends
// it as an uninterrupted run would: every game once in the log, the PGN and the EPD (whose relative
// paths were fixed when the run started), and one score block that counts the whole match.
TEST_F(RunFrontTest, AGentleStopPausesTheTournamentAndResumeFinishesIt) {
  write_file("spec.toml", gated_match(8, dir_ / "gate") +
                              "[output]\npgn = \"records/games.pgn\"\n"
                              "epd = \"records/games.epd\"\njsonl = \"records/mirror.jsonl\"\n");
  for (int stop_signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(stop_signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    for (const char* left : {"vantorelle-out", "records", "gate", "elsewhere"}) {
      fs::remove_all(dir_ / left);
    }
    Outcome paused = pause_at_first_game({"run", "spec.toml"}, stop_signal, dir_ / "gate");
    ASSERT_EQ(paused.status, 0) << paused.err;
    EXPECT_TRUE(
        paused.err.ends_with("stop cause: operator\nthe tournament is paused; continue it "
                             "with: vantorelle resume vantorelle-out\n"))
        << paused.err;
    const size_t played =
        count_log(slurp(dir_ / "vantorelle-out" / "events.jsonl")).finished_games.size();
    ASSERT_LT(played, 8u);
    // Its end says how far it got and where its files are, as every other end does.
    const std::string pgn = "; PGN in " + (dir_ / "records" / "games.pgn").string();
    const std::string logged = "; log in " + (dir_ / "vantorelle-out" / "events.jsonl").string();
    EXPECT_TRUE(paused.out.ends_with("Tournament paused: " + std::to_string(played) +
                                     " of 8 games played" + (played > 0 ? pgn : "") + logged +
                                     "\n"))
        << paused.out;

    Outcome rerun = run({"run", "spec.toml"});
    EXPECT_EQ(rerun.status, 1);
    EXPECT_NE(
        rerun.err.find("vantorelle-out holds an unfinished tournament that can still be resumed"),
        std::string::npos)
        << rerun.err;

    fs::create_directories(dir_ / "elsewhere");
    Outcome resumed =
        e2e::run_program({"resume", (dir_ / "vantorelle-out").string()}, dir_ / "elsewhere", 180s);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(resumed.out.starts_with("Resuming: " + std::to_string(played) +
                                        " finished game(s) absorbed, continuing from the log\n"))
        << resumed.out;
    EXPECT_EQ(count_of(resumed.out, "Score of "), 1u) << resumed.out;
    EXPECT_NE(resumed.out.find("Score of Mover vs Quitter: 8 - 0 - 0  [1.000] 8\n"),
              std::string::npos)
        << resumed.out;
    EXPECT_NE(resumed.out.find("Ptnml(0-2): [0, 0, 0, 0, 4]\n"), std::string::npos) << resumed.out;
    EXPECT_TRUE(
        resumed.out.ends_with("Tournament completed: 8 of 8 games played" + pgn + logged + "\n"))
        << resumed.out;
    LogCounts log = count_log(slurp(dir_ / "vantorelle-out" / "events.jsonl"));
    EXPECT_EQ(log.finished_games, each_once(8));
    EXPECT_EQ(log.types["tournament_finished"], 2);
    EXPECT_EQ(pgn_game_numbers(slurp(dir_ / "records" / "games.pgn")), each_once(8));
    EXPECT_EQ(lines_of(slurp(dir_ / "records" / "games.epd")).size(), 8u);
    EXPECT_EQ(slurp(dir_ / "records" / "mirror.jsonl"),
              slurp(dir_ / "vantorelle-out" / "events.jsonl"));
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "records"));
    // Now the tournament is over for good.
    Outcome again = run({"resume", "vantorelle-out"});
    EXPECT_EQ(again.err,
              "Error: this tournament already finished; nothing to resume\n"
              "  its result (completed):\n"
              "    Mover                       8.0/8     (+8 -0 =0)\n"
              "    Quitter                     0.0/8     (+0 -8 =0)\n"
              "  to play it again: vantorelle run <specification> --fresh (the old log is "
              "archived, not deleted)\n");
  }
}

// The closing lines of a resumed run count the whole tournament, the games its log held included:
// here every game's opening reaches `maxmoves`, so all six ended before either engine moved, four
// of them before the log was cut (as a kill after the fourth game leaves it).
TEST_F(RunFrontTest, TheClosingLinesOfAResumedRunCountTheWholeTournament) {
  write_file("book.pgn",
             "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n\n"
             "[Event \"b\"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 *\n");
  write_file("spec.toml", "games = 6\nseed = 3\nmaxmoves = 2\n[openings]\nfile = \"book.pgn\"\n" +
                              fake_engine_toml("Alpha", "") + fake_engine_toml("Beta", ""));
  Outcome whole = run({"run", "spec.toml"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string closing =
      "6 game(s) reached `maxmoves` within their opening and ended before either engine moved: "
      "raise `maxmoves`, or shorten the openings with `plies` in `[openings]`\n"
      "Tournament completed: 6 of 6 games played; log in " +
      (dir_ / "vantorelle-out" / "events.jsonl").string() + "\n";
  ASSERT_TRUE(whole.out.ends_with(closing)) << whole.out;

  const fs::path log = dir_ / "vantorelle-out" / "events.jsonl";
  std::string cut;
  int ended = 0;
  for (const std::string& line : lines_of(slurp(log))) {
    cut += line + "\n";
    if (line.find("\"type\":\"game_ended\"") != std::string::npos && ++ended == 4) break;
  }
  ASSERT_EQ(ended, 4);
  write_file(log, cut);
  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(count_of(resumed.out, "Started game"), 2u) << resumed.out;
  EXPECT_TRUE(resumed.out.ends_with(closing)) << resumed.out;
}

// The openings of each game the log started, by game number (the last start of a game).
std::map<uint64_t, std::string> started_openings(const std::string& log) {
  std::map<uint64_t, std::string> openings;
  for (const std::string& line : lines_of(log)) {
    auto event = decode_logged_event(line);
    if (!event) continue;
    const auto* started = std::get_if<GameStarted>(&event->event);
    if (started && started->opening && started->opening->fen) {
      openings[started->game] = *started->opening->fen;
    }
  }
  return openings;
}

// An engine that answers the same genfens request otherwise each time: the openings it made for
// a tournament stay with it while it is paused, so the game that follows the pause plays the
// opening its colour-swapped twin played before, and they go once the tournament is over. When
// they were deleted meanwhile, resume says that the games still to play get new ones.
// Both engines wait for the gate, so the first game holds whichever side its opening puts to move
// and the stop comes while it is played.
TEST_F(RunFrontTest, GeneratedOpeningsStayWithAPausedTournament) {
  write_file("spec.toml",
             "games = 6\nconcurrency = 1\nseed = 5\n"
             "[[engine]]\nname = \"Mover\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
             "\"\nargs = [\"--name\", \"Mover\", \"--genfens-random\", \"--await\", \"" +
                 (dir_ / "gate").string() + "\"]\ndepth = 1\n" +
                 fake_engine_toml("Quitter", ", \"--reply\", \"illegal\", \"--await\", \"" +
                                                 (dir_ / "gate").string() + "\"") +
                 "[openings]\ngenfens = \"6\"\n");
  const auto kept_lists = [&] {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir_ / "vantorelle-out")) {
      if (entry.path().filename().string().starts_with(".genfens-list-")) {
        kept.push_back(entry.path());
      }
    }
    return kept;
  };
  const std::string lost_warning =
      "warning: the openings generated for this tournament "
      "(vantorelle-out/.genfens-list-*.epd) are gone: the engine "
      "generates new ones, so the games still to play get other "
      "openings than they would have, and a game pair already begun "
      "plays its other game from another opening\n";
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "the list deleted" : "the list kept");
    fs::remove_all(dir_ / "vantorelle-out");
    fs::remove(dir_ / "gate");
    Outcome paused = pause_at_first_game({"run", "spec.toml"}, SIGTERM, dir_ / "gate");
    ASSERT_EQ(paused.status, 0) << paused.err;
    ASSERT_EQ(count_log(slurp(dir_ / "vantorelle-out" / "events.jsonl")).finished_games,
              each_once(1));
    ASSERT_EQ(kept_lists().size(), 1u);
    if (deleted) fs::remove(kept_lists()[0]);

    Outcome resumed = run({"resume", "vantorelle-out"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(count_of(resumed.err, lost_warning), deleted ? 1u : 0u) << resumed.err;
    const std::map<uint64_t, std::string> openings =
        started_openings(slurp(dir_ / "vantorelle-out" / "events.jsonl"));
    ASSERT_EQ(openings.size(), 6u);
    for (uint64_t game = deleted ? 3 : 1; game <= 6; game += 2) {
      EXPECT_EQ(openings.at(game), openings.at(game + 1))
          << "games " << game << " and " << game + 1;
    }
    // One list's openings differ.
    EXPECT_NE(openings.at(deleted ? 3 : 1), openings.at(5));
    EXPECT_TRUE(kept_lists().empty());
  }
}

// A stop that comes while the last game is played leaves nothing to continue: the tournament
// ends complete, not paused, and there is nothing to resume.
TEST_F(RunFrontTest, AStopDuringTheLastGameEndsTheTournamentComplete) {
  // Both games start at once: the one in which Mover has White waits, the other ends.
  write_file("spec.toml", gated_match(2, dir_ / "gate"));
  auto child = start({"run", "spec.toml"});
  // Both games started, one of them over: the other is the last, and it waits for the gate.
  ASSERT_TRUE(log_reaches("vantorelle-out", "game_started", 2));
  ASSERT_TRUE(log_reaches("vantorelle-out", "game_ended", 1));
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  ASSERT_TRUE(eventually(
      [&] { return slurp(dir_ / "err.txt").find("stopping") != std::string::npos; }, 60s));
  write_file("gate", "");
  Outcome done = finish(child);
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.err.find("stop cause:"), std::string::npos) << done.err;
  EXPECT_EQ(done.err.find("paused"), std::string::npos) << done.err;
  const std::string log = slurp(dir_ / "vantorelle-out" / "events.jsonl");
  EXPECT_EQ(count_log(log).finished_games, each_once(2));
  EXPECT_NE(log.find("\"stop_cause\":\"completed\""), std::string::npos);
  Outcome again = run({"resume", "vantorelle-out"});
  EXPECT_EQ(again.err,
            "Error: this tournament already finished; nothing to resume\n"
            "  its result (completed):\n"
            "    Mover                       2.0/2     (+2 -0 =0)\n"
            "    Quitter                     0.0/2     (+0 -2 =0)\n"
            "  to play it again: vantorelle run <specification> --fresh (the old log is archived, "
            "not deleted)\n");
}

class ResumeFixtureTest : public RunFrontTest {
 protected:
  // A finished round robin of the fast engines, and its log's lines.
  void play_whole_run(const std::string& first = "Alpha", const std::string& extra = "") {
    write_file("spec.toml", spec(first) + extra);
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
  // Damage behind the end does not hide that the tournament is over.
  for (const std::string& after : {std::string(), std::string("not an event\n{\"seq\":1}\n")}) {
    set_log(finished_log + after);
    Outcome finished = run({"resume", "vantorelle-out"});
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err,
              "Error: this tournament already finished; nothing to resume\n"
              "  its result (completed):\n"
              "    Alpha                       4.0/6     (+2 -0 =4)  elo +115.4\n"
              "    Beta                        4.0/6     (+2 -0 =4)  elo +115.4\n"
              "    Gamma                       4.0/6     (+2 -0 =4)  elo +115.4\n"
              "    Delta                       0.0/6     (+0 -6 =0)  elo -346.3\n"
              "  to play it again: vantorelle run <specification> --fresh (the old log is "
              "archived, not deleted)\n");
    EXPECT_EQ(slurp(out() / "events.jsonl"), finished_log + after);
  }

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

std::string without_date(std::string record) {
  const size_t at = record.find("[Date ");
  if (at != std::string::npos) record.erase(at, record.find('\n', at) + 1 - at);
  return record;
}

// A run that died after logging games whose records it never appended, or in the middle of an
// append: resume cuts the torn ends and writes each logged game's records from the log, as the
// run would have written them, exactly once.
TEST_F(ResumeFixtureTest, LoggedGamesMissingFromThePgnAndEpdAreRestoredOnce) {
  play_whole_run("Alpha", "[output]\npgn = \"games.pgn\"\nepd = \"games.epd\"\n");
  const std::vector<std::string> records = pgn_records(slurp(dir_ / "games.pgn"));
  const std::vector<std::string> epd = lines_of(slurp(dir_ / "games.epd"));
  ASSERT_EQ(records.size(), static_cast<size_t>(kGames));
  ASSERT_EQ(epd.size(), static_cast<size_t>(kGames));
  const std::string cut = log_after_games(6);
  const LogCounts logged = count_log(cut);
  // The records of the logged games in the order the run wrote them; an EPD line is written
  // right after its game's PGN record.
  std::vector<size_t> kept;
  for (size_t i = 0; i < records.size(); ++i) {
    if (logged.finished_games.contains(game_number_of(records[i]))) kept.push_back(i);
  }
  ASSERT_GE(kept.size(), 4u);
  set_log(cut);
  write_file("games.pgn", records[kept[0]] + records[kept[1]] + records[kept[2]] +
                              records[kept[3]].substr(0, records[kept[3]].size() / 2));
  write_file("games.epd", epd[kept[0]] + "\n" + epd[kept[1]] + "\n" +
                              epd[kept[2]].substr(0, epd[kept[2]].size() / 2));

  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(count_of(resumed.err, "warning: cut a torn record from the end of "), 2u)
      << resumed.err;
  EXPECT_NE(resumed.out.find("Restored 3 logged game record(s) missing from "), std::string::npos)
      << resumed.out;
  EXPECT_NE(resumed.out.find("Restored 4 logged game record(s) missing from "), std::string::npos)
      << resumed.out;
  expect_complete_log(out());
  const std::string pgn = slurp(dir_ / "games.pgn");
  EXPECT_EQ(pgn_game_numbers(pgn), each_once(kGames));
  std::map<uint64_t, std::string> written;
  for (const std::string& record : pgn_records(pgn)) written[game_number_of(record)] = record;
  for (size_t i : kept) {
    EXPECT_EQ(without_date(written[game_number_of(records[i])]), without_date(records[i]));
  }
  const std::vector<std::string> epd_after = lines_of(slurp(dir_ / "games.epd"));
  EXPECT_EQ(epd_after.size(), static_cast<size_t>(kGames));
  for (size_t i : kept) {
    EXPECT_NE(std::find(epd_after.begin(), epd_after.end(), epd[i]), epd_after.end()) << epd[i];
  }
}

// A directory run again appends the new run's records to the files of the old one, which hold
// games with the same numbers and players. A rerun cut short before it wrote some of its logged
// games gets exactly those back: the catch-up reads only what the rerun wrote. (The earlier run
// starts from another position, so that its EPD lines are not the rerun's: lines alike are told
// apart by nothing.)
TEST_F(ResumeFixtureTest, ARerunsRecordsAreCaughtUpApartFromTheEarlierRunsGames) {
  const std::string outputs = "[output]\npgn = \"games.pgn\"\nepd = \"games.epd\"\n";
  write_file("open.epd", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n");
  play_whole_run("Alpha", "[openings]\nfile = \"open.epd\"\n" + outputs);
  const std::string first_pgn = slurp(dir_ / "games.pgn");
  const std::string first_epd = slurp(dir_ / "games.epd");
  play_whole_run("Alpha", outputs);  // the finished log is archived; the records are appended to
  const std::string rerun_pgn = slurp(dir_ / "games.pgn").substr(first_pgn.size());
  const std::vector<std::string> records = pgn_records(rerun_pgn);
  const std::vector<std::string> epd = lines_of(slurp(dir_ / "games.epd").substr(first_epd.size()));
  ASSERT_EQ(records.size(), static_cast<size_t>(kGames));
  const std::string cut = log_after_games(6);
  const LogCounts logged = count_log(cut);
  std::vector<size_t> kept;
  for (size_t i = 0; i < records.size() && kept.size() < 2; ++i) {
    if (logged.finished_games.contains(game_number_of(records[i]))) kept.push_back(i);
  }
  ASSERT_EQ(kept.size(), 2u);
  set_log(cut);
  write_file("games.pgn", first_pgn + records[kept[0]] + records[kept[1]]);
  write_file("games.epd", first_epd + epd[kept[0]] + "\n" + epd[kept[1]] + "\n");

  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(count_of(resumed.out, "Restored 4 logged game record(s) missing from "), 2u)
      << resumed.out;
  expect_complete_log(out());
  const std::string pgn = slurp(dir_ / "games.pgn");
  ASSERT_TRUE(pgn.starts_with(first_pgn));
  EXPECT_EQ(pgn_game_numbers(pgn.substr(first_pgn.size())), each_once(kGames));
  const std::string epd_after = slurp(dir_ / "games.epd");
  ASSERT_TRUE(epd_after.starts_with(first_epd));
  EXPECT_EQ(lines_of(epd_after.substr(first_epd.size())).size(), static_cast<size_t>(kGames));
}

// A user who trims an earlier run's games from the head of the PGN moves the rerun's records
// to where the log no longer says they begin. The records are then found by their content, and
// none is written twice.
TEST_F(ResumeFixtureTest, ATrimmedHeadOfThePgnWritesNoGameTwice) {
  const std::string outputs = "[output]\npgn = \"games.pgn\"\n";
  write_file("first.toml", "games = 2\nseed = 3\n" + fake_engine_toml("Omega", "") +
                               fake_engine_toml("Sigma", "") + outputs);
  Outcome first = run({"run", "first.toml"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string first_pgn = slurp(dir_ / "games.pgn");
  ASSERT_EQ(pgn_records(first_pgn).size(), 2u);
  play_whole_run("Alpha", outputs);
  const std::vector<std::string> records =
      pgn_records(slurp(dir_ / "games.pgn").substr(first_pgn.size()));
  ASSERT_EQ(records.size(), static_cast<size_t>(kGames));
  const std::string cut = log_after_games(6);
  const LogCounts logged = count_log(cut);
  std::string kept;
  size_t kept_games = 0;
  for (const std::string& record : records) {
    if (!logged.finished_games.contains(game_number_of(record))) continue;
    kept += record;
    ++kept_games;
  }
  ASSERT_EQ(kept_games, 6u);
  ASSERT_GT(kept.size(), first_pgn.size());
  set_log(cut);
  write_file("games.pgn", kept);

  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out.find("Restored "), std::string::npos) << resumed.out;
  expect_complete_log(out());
  const std::string pgn = slurp(dir_ / "games.pgn");
  ASSERT_TRUE(pgn.starts_with(kept));
  EXPECT_EQ(pgn_game_numbers(pgn), each_once(kGames));
}

// A two-engine match of `games` played one game at a time, so that its records stand in the
// order of its game numbers.
std::string serial_match(int games, const std::string& outputs) {
  return "games = " + std::to_string(games) + "\nconcurrency = 1\nseed = 7\n" +
         fake_engine_toml("Alpha", "") + fake_engine_toml("Beta", "") + outputs;
}

constexpr const char* kRecordOutputs = "[output]\npgn = \"games.pgn\"\nepd = \"games.epd\"\n";

std::string first_records(const std::vector<std::string>& records, size_t n) {
  std::string text;
  for (size_t i = 0; i < n && i < records.size(); ++i) text += records[i];
  return text;
}

std::string first_lines(const std::vector<std::string>& lines, size_t n) {
  std::string text;
  for (size_t i = 0; i < n && i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

std::string unknown_records_refusal(const std::string& unknown) {
  return "Error: the event log vantorelle-out/events.jsonl does not know " + unknown +
         " that this tournament wrote: resume would play those games again and write them twice. "
         "Restore the event log as the run left it to continue the tournament, or play the "
         "tournament again from its first game with `vantorelle run <specification> --fresh`, "
         "which appends the new games to the same record files.\n";
}

// A 10-game match paused after its sixth game, whose log then lost games: emptied, cut at the line
// end after the third game, or cut to its first line. The records hold games the log does not
// know, which resume would play and write again, and the mirror holds the only copy of what the
// log lost: it refuses, saying how many, and touches nothing. An emptied log does not say where
// the records begin, so every EPD line counts, since none names its engines. The log as the pause
// left it resumes, each game once in the records.
TEST_F(ResumeFixtureTest, RecordsOfGamesTheLogLostAreRefused) {
  struct Setup {
    const char* name;
    bool pgn;
    bool epd;
    bool jsonl;
  };
  for (const Setup& setup : {Setup{"a PGN and an EPD", true, true, false},
                             Setup{"an EPD and a mirror", false, true, true},
                             Setup{"a mirror alone", false, false, true}}) {
    SCOPED_TRACE(setup.name);
    fs::remove_all(out());
    for (const char* file : {"games.pgn", "games.epd", "mirror.jsonl"}) fs::remove(dir_ / file);
    std::string outputs = "[output]\n";
    if (setup.pgn) outputs += "pgn = \"games.pgn\"\n";
    if (setup.epd) outputs += "epd = \"games.epd\"\n";
    if (setup.jsonl) outputs += "jsonl = \"mirror.jsonl\"\n";
    write_file("spec.toml", serial_match(10, outputs));
    ASSERT_EQ(run({"run", "spec.toml"}).status, 0);
    lines_ = lines_of(slurp(out() / "events.jsonl"));
    const std::string pgn =
        setup.pgn ? first_records(pgn_records(slurp(dir_ / "games.pgn")), 6) : "";
    const std::string epd = setup.epd ? first_lines(lines_of(slurp(dir_ / "games.epd")), 6) : "";
    const std::string mirror = log_after_games(6);
    // What the refusal counts: `n` records of each file the tournament writes.
    const auto unknown = [&](int n) {
      std::string text;
      const auto add = [&](bool written, const std::string& part) {
        if (written) text += (text.empty() ? "" : " and ") + std::to_string(n) + part;
      };
      add(setup.pgn, " game(s) in " + (dir_ / "games.pgn").string());
      add(setup.epd, " line(s) of " + (dir_ / "games.epd").string());
      add(setup.jsonl, " game(s) in " + (dir_ / "mirror.jsonl").string());
      return text;
    };
    struct Case {
      const char* name;
      std::string log;
      int unknown;
    };
    const std::vector<Case> cases = {
        {"an emptied log", "", 6},
        {"a log cut after the third game", log_after_games(3), 3},
        {"the log's first line only", lines_[0] + "\n", 6},
    };
    const auto set_records = [&] {
      if (setup.pgn) write_file("games.pgn", pgn);
      if (setup.epd) write_file("games.epd", epd);
      if (setup.jsonl) write_file("mirror.jsonl", mirror);
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      set_log(c.log);
      set_records();
      Outcome resumed = run({"resume", "vantorelle-out"});
      EXPECT_EQ(resumed.status, 1);
      EXPECT_EQ(resumed.err, unknown_records_refusal(unknown(c.unknown)));
      EXPECT_EQ(resumed.out, "");
      EXPECT_EQ(slurp(out() / "events.jsonl"), c.log);
      if (setup.pgn) {
        EXPECT_EQ(slurp(dir_ / "games.pgn"), pgn);
      }
      if (setup.epd) {
        EXPECT_EQ(slurp(dir_ / "games.epd"), epd);
      }
      if (setup.jsonl) {
        EXPECT_EQ(slurp(dir_ / "mirror.jsonl"), mirror);
      }
    }

    set_log(log_after_games(6));
    set_records();
    Outcome resumed = run({"resume", "vantorelle-out"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.out.find("Restored "), std::string::npos) << resumed.out;
    EXPECT_EQ(count_log(slurp(out() / "events.jsonl")).finished_games, each_once(10));
    if (setup.pgn) {
      EXPECT_EQ(pgn_game_numbers(slurp(dir_ / "games.pgn")), each_once(10));
    }
    if (setup.epd) {
      EXPECT_EQ(lines_of(slurp(dir_ / "games.epd")).size(), 10u);
    }
    if (setup.jsonl) {
      EXPECT_EQ(slurp(dir_ / "mirror.jsonl"), slurp(out() / "events.jsonl"));
    }
  }
}

// The log of a run begun before the digests of the record files' heads were kept trusts where
// the records began. A PGN and EPD trimmed at their heads since (an earlier run's games cut away)
// move the records elsewhere: they are found by their content, so no game is written twice and
// games the log lost are refused as ever. Games between other engines do not count.
TEST_F(ResumeFixtureTest, RecordsAreMatchedByContentForALogWithoutHeadDigests) {
  write_file("first.toml", "games = 2\nseed = 3\n" + fake_engine_toml("Omega", "") +
                               fake_engine_toml("Sigma", "") + kRecordOutputs);
  ASSERT_EQ(run({"run", "first.toml"}).status, 0);
  const std::string first_pgn = slurp(dir_ / "games.pgn");
  const std::string first_epd = slurp(dir_ / "games.epd");
  write_file("spec.toml", serial_match(10, kRecordOutputs));
  ASSERT_EQ(run({"run", "spec.toml"}).status, 0);
  const std::regex head_digest(R"(,"(pgn|epd)_head":\d+)");
  lines_.clear();
  for (const std::string& line : lines_of(slurp(out() / "events.jsonl"))) {
    lines_.push_back(std::regex_replace(line, head_digest, ""));
  }
  ASSERT_NE(lines_[0].find("\"pgn_start\":" + std::to_string(first_pgn.size())), std::string::npos)
      << lines_[0];
  ASSERT_EQ(lines_[0].find("_head"), std::string::npos) << lines_[0];
  const std::string pgn =
      first_records(pgn_records(slurp(dir_ / "games.pgn").substr(first_pgn.size())), 6);
  const std::string epd =
      first_lines(lines_of(slurp(dir_ / "games.epd").substr(first_epd.size())), 6);
  ASSERT_GT(pgn.size(), first_pgn.size());

  set_log(log_after_games(3));
  write_file("games.pgn", pgn);
  write_file("games.epd", epd);
  Outcome lost = run({"resume", "vantorelle-out"});
  EXPECT_EQ(lost.status, 1);
  EXPECT_EQ(lost.err, unknown_records_refusal("3 game(s) in " + (dir_ / "games.pgn").string()));
  EXPECT_EQ(slurp(dir_ / "games.pgn"), pgn);

  set_log(log_after_games(6));
  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out.find("Restored "), std::string::npos) << resumed.out;
  const std::string pgn_after = slurp(dir_ / "games.pgn");
  ASSERT_TRUE(pgn_after.starts_with(pgn));
  EXPECT_EQ(pgn_game_numbers(pgn_after), each_once(10));
  EXPECT_EQ(lines_of(slurp(dir_ / "games.epd")).size(), 10u);

  // A log emptied before the tournament's first record, beside records of another tournament.
  set_log("");
  write_file("games.pgn", first_pgn);
  write_file("games.epd", "");
  Outcome afresh = run({"resume", "vantorelle-out"});
  ASSERT_EQ(afresh.status, 0) << afresh.err;
  EXPECT_TRUE(
      afresh.out.starts_with("Resuming: the saved tournament had not started; starting it now\n"))
      << afresh.out;
  const std::string pgn_afresh = slurp(dir_ / "games.pgn");
  ASSERT_TRUE(pgn_afresh.starts_with(first_pgn));
  EXPECT_EQ(pgn_game_numbers(pgn_afresh.substr(first_pgn.size())), each_once(10));
}

// Five openings, so that games of different pairs end in different positions and their EPD lines
// differ.
constexpr const char* kFiveOpenings =
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n"
    "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -\n"
    "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq -\n"
    "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq -\n"
    "rnbqkbnr/pppppppp/8/8/6P1/8/PPPPPP1P/RNBQKBNR b KQkq -\n";

// A rerun whose first records are byte for byte an earlier run's, killed after its third game,
// and the earlier run's two games then cut from the head of the PGN and EPD: the text before where
// the log says the rerun's records begin is the rerun's own first two games, and matches the
// digest of the earlier run's. The records of games 1 and 2 stand before that offset, game 3's
// after it; a crash loses only the last records, so the files are read by their content and no
// game is written twice.
TEST_F(ResumeFixtureTest, AHeadTrimmedToTheSameBytesWritesNoGameTwice) {
  write_file("open.epd", kFiveOpenings);
  write_file("spec.toml",
             serial_match(10, std::string("[openings]\nfile = \"open.epd\"\n") + kRecordOutputs));
  ASSERT_EQ(run({"run", "spec.toml"}).status, 0);
  const std::vector<std::string> records = pgn_records(slurp(dir_ / "games.pgn"));
  const std::vector<std::string> epd = lines_of(slurp(dir_ / "games.epd"));
  ASSERT_EQ(records.size(), 10u);
  ASSERT_NE(epd[2], epd[0]);
  // The earlier run's files, as the rerun found them when it began.
  write_file("games.pgn", first_records(records, 2));
  write_file("games.epd", first_lines(epd, 2));
  const uint64_t pgn_start = first_records(records, 2).size();
  const uint64_t epd_start = first_lines(epd, 2).size();
  auto pgn_head = record_head_digest(dir_ / "games.pgn", pgn_start);
  auto epd_head = record_head_digest(dir_ / "games.epd", epd_start);
  ASSERT_TRUE(pgn_head && *pgn_head && epd_head && *epd_head);
  lines_ = lines_of(slurp(out() / "events.jsonl"));
  std::string& started = lines_[0];
  const std::string starts = "\"pgn_start\":0,\"epd_start\":0";
  ASSERT_NE(started.find(starts), std::string::npos) << started;
  started.replace(
      started.find(starts), starts.size(),
      "\"pgn_start\":" + std::to_string(pgn_start) + ",\"epd_start\":" + std::to_string(epd_start));
  started.insert(started.size() - 1, ",\"pgn_head\":" + std::to_string(**pgn_head) +
                                         ",\"epd_head\":" + std::to_string(**epd_head));
  set_log(log_after_games(3));
  write_file("games.pgn", first_records(records, 3));
  write_file("games.epd", first_lines(epd, 3));

  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out.find("Restored "), std::string::npos) << resumed.out;
  EXPECT_EQ(count_log(slurp(out() / "events.jsonl")).finished_games, each_once(10));
  const std::string pgn = slurp(dir_ / "games.pgn");
  ASSERT_TRUE(pgn.starts_with(first_records(records, 3)));
  EXPECT_EQ(pgn_game_numbers(pgn), each_once(10));
  const std::string epd_after = slurp(dir_ / "games.epd");
  ASSERT_TRUE(epd_after.starts_with(first_lines(epd, 3)));
  EXPECT_EQ(lines_of(epd_after).size(), 10u);
}

// Engines that play alike leave EPD lines alike. A rerun into the same file after an earlier run
// of two games, killed after logging its fourth game with all four lines written, the earlier two
// lines then cut from the head: the text before the logged offset is the rerun's own first two
// lines, which read as the earlier run's did. Nothing tells which lines are whose, so only what the
// log has beyond what the file holds is written: nothing, and the file ends with a line per game.
TEST_F(ResumeFixtureTest, AlikeEpdLinesTrimmedFromTheHeadAreNotWrittenAgain) {
  const std::string outputs = "[output]\nepd = \"games.epd\"\n";
  write_file("spec.toml", serial_match(6, outputs));
  ASSERT_EQ(run({"run", "spec.toml"}).status, 0);
  const std::vector<std::string> epd = lines_of(slurp(dir_ / "games.epd"));
  ASSERT_EQ(epd.size(), 6u);
  ASSERT_EQ(std::ranges::count(epd, epd[0]), 6);
  const uint64_t epd_start = first_lines(epd, 2).size();
  write_file("games.epd", first_lines(epd, 2));
  auto epd_head = record_head_digest(dir_ / "games.epd", epd_start);
  ASSERT_TRUE(epd_head && *epd_head);
  lines_ = lines_of(slurp(out() / "events.jsonl"));
  std::string& started = lines_[0];
  const std::string starts = "\"epd_start\":0";
  ASSERT_NE(started.find(starts), std::string::npos) << started;
  started.replace(started.find(starts), starts.size(),
                  "\"epd_start\":" + std::to_string(epd_start));
  started.insert(started.size() - 1, ",\"epd_head\":" + std::to_string(**epd_head));
  set_log(log_after_games(4));
  write_file("games.epd", first_lines(epd, 4));

  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out.find("Restored "), std::string::npos) << resumed.out;
  EXPECT_EQ(count_log(slurp(out() / "events.jsonl")).finished_games, each_once(6));
  EXPECT_EQ(slurp(dir_ / "games.epd"), first_lines(epd, 6));
}

// config.toml may be edited while a tournament is paused: a change of how it runs is taken, a
// change of what its games measure is refused by name and leaves the log as it was.
TEST_F(ResumeFixtureTest, AChangeToWhatTheGamesMeasureIsRefusedByItsKey) {
  play_whole_run();
  const std::string config = slurp(out() / "config.toml");
  set_log(log_after_games(2));
  struct Case {
    std::string from;
    std::string to;
    std::string key;
  };
  for (const Case& c :
       {Case{"games = 2", "games = 4", "`games`"}, Case{"rounds = 1", "rounds = 3", "`rounds`"},
        Case{"st = 5", "st = 1", "`engine[0].st`"}}) {
    SCOPED_TRACE(c.key);
    std::string edited = config;
    ASSERT_NE(edited.find(c.from), std::string::npos) << edited;
    edited.replace(edited.find(c.from), c.from.size(), c.to);
    write_file("vantorelle-out/config.toml", edited);
    Outcome refused = run({"resume", "vantorelle-out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("Error: vantorelle-out/config.toml changes " + c.key +
                                        " since the tournament started"))
        << refused.err;
    EXPECT_EQ(slurp(out() / "events.jsonl"), log_after_games(2));
  }
  std::string faster = config;
  ASSERT_NE(faster.find("concurrency = 2"), std::string::npos) << faster;
  faster.replace(faster.find("concurrency = 2"), 15, "concurrency = 1");
  write_file("vantorelle-out/config.toml", faster);
  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  expect_complete_log(out());
}

// Resume and validation count the engine entries alike: the second engine is `engine[1]` to both.
TEST_F(ResumeFixtureTest, ResumeAndValidationNameTheSecondEngineAlike) {
  play_whole_run();
  const std::string config = slurp(out() / "config.toml");
  set_log(log_after_games(2));
  const size_t beta_st = config.find("st = 5", config.find("name = \"Beta\""));
  ASSERT_NE(beta_st, std::string::npos) << config;
  auto with_st = [&](const std::string& st) {
    return std::string(config).replace(beta_st, 6, "st = " + st);
  };

  write_file("vantorelle-out/config.toml", with_st("1"));
  Outcome refused = run({"resume", "vantorelle-out"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.starts_with(
      "Error: vantorelle-out/config.toml changes `engine[1].st` since the tournament started"))
      << refused.err;

  write_file("invalid.toml", with_st("0"));
  Outcome invalid = run({"validate", "--json", "invalid.toml"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_NE(invalid.out.find("\"field\": \"engine[1].st\""), std::string::npos) << invalid.out;
}

// The process that holds a lock of /proc/locks, by its id: the sign that resume has claimed its
// directory.
bool holds_a_lock(pid_t pid) {
  for (const std::string& line : lines_of(slurp("/proc/locks"))) {
    std::istringstream fields(line);
    std::string number, kind, mode, access;
    pid_t holder = 0;
    if (fields >> number >> kind >> mode >> access >> holder && kind == "FLOCK" && holder == pid) {
      return true;
    }
  }
  return false;
}

// One Ctrl-C while resume reads a long log pauses the tournament as one during its games does,
// instead of ending the process; the next resume finishes it.
TEST_F(ResumeFixtureTest, ACtrlCWhileTheLogIsReadPausesTheTournament) {
  play_whole_run();
  std::string log = log_after_games(2);
  // Records that resume reads and passes over make the reading long.
  const size_t first_filler = lines_of(log).size();
  for (size_t seq = first_filler; seq < first_filler + 200000; ++seq) {
    log += "{\"seq\":" + std::to_string(seq) +
           ",\"t_ms\":1,\"wall_ms\":1,\"type\":\"operator_action\",\"action\":\"void-replay\","
           "\"game\":999,\"reason\":\"filler\"}\n";
  }
  set_log(log);
  auto child = start({"resume", "vantorelle-out"});
  ASSERT_TRUE(eventually([&] { return holds_a_lock(child.pid()); }, 60s));
  ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
  Outcome paused = finish(child);
  ASSERT_EQ(paused.status, 0) << paused.err;
  EXPECT_NE(paused.err.find("stopping after in-flight games finish"), std::string::npos)
      << paused.err;
  EXPECT_TRUE(
      paused.err.ends_with("stop cause: operator\nthe tournament is paused; continue it "
                           "with: vantorelle resume vantorelle-out\n"))
      << paused.err;
  Outcome resumed = run({"resume", "vantorelle-out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(count_log(slurp(out() / "events.jsonl")).finished_games, each_once(kGames));
}

// A mistyped path must not become a directory with a lock file in it.
// Outputs edited into the recorded specification after the run was cut short are checked as
// validate checks them, and refused in validate's words before the log or a record is touched.
TEST_F(ResumeFixtureTest, EditedOutputsAreRefusedAsValidateRefusesThem) {
  play_whole_run("Alpha", "[output]\npgn = \"games.pgn\"\nepd = \"games.epd\"\n");
  const std::string config = slurp(out() / "config.toml");
  set_log(log_after_games(2));
  const std::string pgn = slurp(dir_ / "games.pgn");
  const std::string epd = slurp(dir_ / "games.epd");
  // Keys of the [output] table and their new values.
  using Edit = std::pair<std::string, std::string>;
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    std::string finding;
  };
  const std::vector<Case> cases = {
      {"the EPD in the transcripts directory with debug on",
       {{"debug", "true"}, {"epd", "\"vantorelle-out/transcripts/games.epd\""}},
       "[output.in_transcripts] output.epd: "},
      {"the PGN at the run directory",
       {{"pgn", "\"vantorelle-out\""}},
       "[output.target_not_file] output.pgn: "},
      {"a PGN file name longer than the file system takes",
       {{"pgn", "\"" + std::string(300, 'g') + ".pgn\""}},
       "[output.name_too_long] output.pgn: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string edited = config;
    for (const auto& [key, value] : c.edits) {
      const std::size_t line = edited.find("\n" + key + " = ");
      ASSERT_NE(line, std::string::npos) << edited;
      const std::size_t start = line + key.size() + 4;
      edited.replace(start, edited.find('\n', start) - start, value);
    }
    write_file("vantorelle-out/config.toml", edited);
    Outcome validated = run({"validate", "vantorelle-out/config.toml"});
    EXPECT_EQ(validated.status, 1);
    const std::size_t end = validated.err.rfind("Error: preflight failed\n");
    ASSERT_NE(end, std::string::npos) << validated.err;
    EXPECT_TRUE(validated.err.starts_with(c.finding)) << validated.err;
    Outcome refused = run({"resume", "vantorelle-out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Error: " + validated.err.substr(0, end));
    EXPECT_EQ(slurp(out() / "events.jsonl"), log_after_games(2));
    EXPECT_EQ(slurp(dir_ / "games.pgn"), pgn);
    EXPECT_EQ(slurp(dir_ / "games.epd"), epd);
    EXPECT_FALSE(fs::exists(out() / "transcripts" / "games.epd"));
  }
}

TEST_F(RunFrontTest, ResumeCreatesNothingWhereNoTournamentIs) {
  write_file("base.toml", "games = 2\n");
  fs::create_directories(dir_ / "empty");
  for (const char* path : {"nowhere", "base.toml", "empty"}) {
    SCOPED_TRACE(path);
    Outcome refused = run({"resume", path});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string("Error: ") + path + " holds no tournament to resume\n");
  }
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_EQ(slurp(dir_ / "base.toml"), "games = 2\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "empty"));
}

// A tournament whose log was deleted cannot tell which of its games were played. Resume refuses,
// naming what is missing, the record files or archived logs that hold games, and what each way
// out does, and touches nothing.
TEST_F(ResumeFixtureTest, ALostLogIsRefused) {
  const std::string refusal_head =
      "Error: vantorelle-out has no event log (vantorelle-out/events.jsonl), yet games already "
      "played stand in ";
  const std::string refusal_tail =
      ": resume cannot tell which games are done and would play every one again. Restore "
      "events.jsonl to continue the tournament, or play it again from its first game with "
      "`vantorelle run <specification> --fresh`, which appends the new games to the same record "
      "files and keeps the archived logs.\n";
  play_whole_run("Alpha", "[output]\npgn = \"games.pgn\"\n");
  const std::string pgn = slurp(dir_ / "games.pgn");
  set_log(log_after_games(4));
  fs::remove(out() / "events.jsonl");
  Outcome records = run({"resume", "vantorelle-out"});
  EXPECT_EQ(records.status, 1);
  // The recorded specification holds the output's absolute path.
  EXPECT_EQ(records.err, refusal_head + (dir_ / "games.pgn").string() + refusal_tail);
  EXPECT_EQ(slurp(dir_ / "games.pgn"), pgn);
  EXPECT_FALSE(fs::exists(out() / "events.jsonl"));

  fs::remove_all(out());
  play_whole_run();  // without records
  play_whole_run();  // the log of the run before is archived
  std::vector<std::string> archives;
  for (const auto& entry : fs::directory_iterator(out())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("events-")) archives.push_back(name);
  }
  ASSERT_EQ(archives.size(), 1u);
  fs::remove(out() / "events.jsonl");
  Outcome archived = run({"resume", "vantorelle-out"});
  EXPECT_EQ(archived.status, 1);
  EXPECT_EQ(archived.err, refusal_head + "vantorelle-out/" + archives[0] + refusal_tail);
  EXPECT_FALSE(fs::exists(out() / "events.jsonl"));

  // Nothing holds a game: the log is still what is missing, not a tournament yet to start.
  fs::remove_all(out());
  play_whole_run();
  set_log(log_after_games(4));
  fs::remove(out() / "events.jsonl");
  Outcome nothing = run({"resume", "vantorelle-out"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err,
            "Error: vantorelle-out has no event log (vantorelle-out/events.jsonl): resume cannot "
            "tell which games are done and would play every one again. Restore events.jsonl to "
            "continue the tournament, or play it again from its first game with `vantorelle run "
            "<specification> --fresh`.\n");
  EXPECT_EQ(nothing.out, "");
  EXPECT_FALSE(fs::exists(out() / "events.jsonl"));
}

// The log is continued where the run keeps it: a link in its place is refused, as links planted
// where transcripts go are, and neither it nor what it points to is touched.
TEST_F(ResumeFixtureTest, ALinkedLogIsRefused) {
  play_whole_run();
  fs::remove(out() / "events.jsonl");
  fs::create_symlink(dir_ / "elsewhere.jsonl", out() / "events.jsonl");
  // A link to a log, then a link to nothing, which an open that followed it would create.
  for (const bool target : {true, false}) {
    SCOPED_TRACE(target);
    if (target) write_file("elsewhere.jsonl", log_after_games(4));
    if (!target) fs::remove(dir_ / "elsewhere.jsonl");
    Outcome resumed = run({"resume", "vantorelle-out"});
    EXPECT_EQ(resumed.status, 1);
    EXPECT_EQ(resumed.err,
              "Error: 'vantorelle-out/events.jsonl' is a symbolic link: the run keeps its event "
              "log only in its own directory and file; put the log it points to in its place\n");
    EXPECT_TRUE(fs::is_symlink(out() / "events.jsonl"));
    if (target) {
      EXPECT_EQ(slurp(dir_ / "elsewhere.jsonl"), log_after_games(4));
    } else {
      EXPECT_FALSE(fs::exists(dir_ / "elsewhere.jsonl"));
    }
  }
}

// The specification resumed is the one the run recorded in its own directory: a link in
// config.toml's place is refused rather than followed, and neither it nor what it points to is
// touched.
TEST_F(ResumeFixtureTest, ALinkedSpecificationIsRefused) {
  play_whole_run();
  const std::string recorded = slurp(out() / "config.toml");
  write_file("elsewhere.toml", recorded);
  fs::remove(out() / "config.toml");
  fs::create_symlink(dir_ / "elsewhere.toml", out() / "config.toml");
  Outcome resumed = run({"resume", "vantorelle-out"});
  EXPECT_EQ(resumed.status, 1);
  EXPECT_EQ(resumed.err,
            "Error: 'vantorelle-out/config.toml' is a symbolic link: resume reads the "
            "specification its run recorded in its own directory; put the file it points to in "
            "its place\n");
  EXPECT_TRUE(fs::is_symlink(out() / "config.toml"));
  EXPECT_EQ(slurp(dir_ / "elsewhere.toml"), recorded);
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
