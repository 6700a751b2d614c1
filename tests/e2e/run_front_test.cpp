// The run front end of the built program: console progress, Ctrl-C, the JSON-lines mirror, the
// live PGN and kibitzers, with fake engines (and stockfish where a real engine matters).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>

#include "chess/chess_game.hpp"
#include "log/event_log_reader.hpp"
#include "records/pgn_reader.hpp"
#include "run_front_support.hpp"
#include "terminal_screen.hpp"

namespace vantorelle::testing {
namespace {

using e2e::count_of;

std::string match_spec(int games, const std::string& engine_args, const std::string& extra = "") {
  return "games = " + std::to_string(games) + "\nconcurrency = 2\nseed = 3\n" + extra +
         fake_engine_toml("Mover", engine_args) +
         fake_engine_toml("Quitter", engine_args + ", \"--reply\", \"illegal\"");
}

TEST_F(RunFrontTest, ConsoleShowsTheStartEachGameAndTheScoreQuietDropsTheStarts) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    std::string output = std::string("[output]\nrating-interval = 2\nquiet = ") +
                         (quiet ? "true" : "false") + "\ndir = \"out-" + (quiet ? "q" : "v") +
                         "\"\n";
    write_file("spec.toml", match_spec(4, "") + output);
    Outcome done = run({"run", "spec.toml"});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(
        done.out.starts_with("Starting match tournament \"Vantorelle tournament\": Mover "
                             "vs Quitter (seed 3)\n"))
        << done.out;
    EXPECT_EQ(count_of(done.out, "Started game "), quiet ? 0u : 4u) << done.out;
    EXPECT_EQ(count_of(done.out, "Finished game "), 4u) << done.out;
    EXPECT_NE(done.out.find("{Black made an illegal move}"), std::string::npos) << done.out;
    // Every second game; the end adds no second copy of the last block.
    EXPECT_EQ(count_of(done.out, "Score of Mover vs Quitter: "), 2u) << done.out;
    EXPECT_NE(done.out.find("Score of Mover vs Quitter: 4 - 0 - 0  [1.000] 4\n"),
              std::string::npos);
    EXPECT_EQ(count_of(done.out, "Ptnml(0-2): [0, 0, 0, 0, 2]\n"), 1u) << done.out;
    // Engine warnings go to standard error, each line whole.
    for (const std::string& line : lines_of(done.err)) {
      EXPECT_TRUE(line.starts_with("warning: engine Quitter illegal-move: ")) << line;
    }
  }
}

// SIGINT to the whole foreground process group, as a terminal's Ctrl-C sends it. Engines run in
// groups of their own, so only the manager sees it; the games in flight finish.
TEST_F(RunFrontTest, OneCtrlCLetsTheGamesInFlightFinish) {
  const std::string marker = "CtrlOnce" + std::to_string(::getpid());
  write_file("spec.toml", "games = 20\nconcurrency = 2\n" +
                              fake_engine_toml(marker + "A", ", \"--delay\", \"30\"") +
                              fake_engine_toml(marker + "B", ", \"--delay\", \"30\""));
  auto child = start({"run", "spec.toml"});
  ASSERT_TRUE(log_reaches("vantorelle-out", "move_played", 2));
  ASSERT_EQ(::kill(-child.pid(), SIGINT), 0);
  Outcome done = finish(child);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(count_of(done.err,
                     "\nstopping after in-flight games finish; press Ctrl-C again to abort now\n"),
            1u)
      << done.err;
  EXPECT_TRUE(
      done.err.ends_with("stop cause: operator\nthe tournament is paused; continue it "
                         "with: vantorelle resume vantorelle-out\n"))
      << done.err;
  LogCounts log = count_log(slurp(dir_ / "vantorelle-out" / "events.jsonl"));
  EXPECT_EQ(log.types["game_started"], log.types["game_ended"]);
  EXPECT_LT(log.types["game_ended"], 40);
  EXPECT_EQ(log.types["tournament_finished"], 1);
  EXPECT_TRUE(eventually([&] { return processes_with(marker).empty(); }));
}

// A Ctrl-C that comes while `run` is still starting (here reading its specification from a FIFO
// the test holds open) is heard as one during the games: the tournament is paused before its first
// game, and the operator is told so and how to go on.
TEST_F(RunFrontTest, ACtrlCBeforeTheFirstGamePausesTheTournamentWithAWord) {
  const fs::path fifo = dir_ / "spec.toml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto child = start({"run", "spec.toml"});
  platform::UniqueFd spec;
  // Opening the FIFO for writing succeeds once the program opens it for reading.
  ASSERT_TRUE(eventually(
      [&] {
        spec.reset(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        return spec.valid();
      },
      60s));
  ASSERT_EQ(::kill(-child.pid(), SIGINT), 0);
  EXPECT_TRUE(eventually(
      [&] { return slurp(dir_ / "err.txt").find("stopping") != std::string::npos; }, 60s));
  const std::string text = "games = 2\n" + fake_engine_toml("A", "") + fake_engine_toml("B", "");
  ASSERT_EQ(::write(spec.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  spec.reset();
  Outcome done = finish(child);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.err,
            "\nstopping after in-flight games finish; press Ctrl-C again to abort now\n"
            "stop cause: operator\nthe tournament is paused; continue it with: vantorelle resume "
            "vantorelle-out\n");
  EXPECT_NE(done.out.find("Tournament paused: 0 of 2 games played; log in "), std::string::npos)
      << done.out;
  EXPECT_EQ(count_log(slurp(dir_ / "vantorelle-out" / "events.jsonl")).types["game_started"], 0);
}

TEST_F(RunFrontTest, ASecondCtrlCAbortsAtOnce) {
  const std::string marker = "CtrlTwice" + std::to_string(::getpid());
  write_file("spec.toml", "games = 20\nconcurrency = 2\n" +
                              fake_engine_toml(marker + "A", ", \"--delay\", \"200\"") +
                              fake_engine_toml(marker + "B", ", \"--delay\", \"200\""));
  auto child = start({"run", "spec.toml"});
  ASSERT_TRUE(log_reaches("vantorelle-out", "game_started", 1));
  ASSERT_EQ(::kill(-child.pid(), SIGINT), 0);
  ASSERT_TRUE(
      eventually([&] { return slurp(dir_ / "err.txt").find("stopping") != std::string::npos; }));
  ASSERT_EQ(::kill(-child.pid(), SIGINT), 0);
  Outcome done = finish(child);
  EXPECT_EQ(done.status, 130);
  EXPECT_TRUE(done.err.ends_with("\naborting\n")) << done.err;
  EXPECT_TRUE(eventually([&] { return processes_with(marker).empty(); }));
  // Whatever the abort cut short, the log still reads.
  auto log = read_event_log(dir_ / "vantorelle-out", [](std::string_view) {});
  EXPECT_TRUE(log.has_value()) << log.error().display();
}

// An engine that exits during its handshake stops the round robin before any game: the cause is
// said once, the closing line counts the games, and the log stays open to `resume`, which meets
// the same engine and stops the same way.
TEST_F(RunFrontTest, AnEngineThatCannotStartStopsTheRunOpenToResume) {
  std::string spec = "format = \"round-robin\"\ngames = 2\n";
  for (const char* name : {"A", "B", "C"}) spec += fake_engine_toml(name, "");
  spec += fake_engine_toml("Sjeng", ", \"--exit-on\", \"uci\"");
  write_file("spec.toml", spec);
  for (const char* command : {"run", "resume"}) {
    SCOPED_TRACE(command);
    Outcome done = std::string(command) == "run" ? run({"run", "spec.toml"})
                                                 : run({"resume", "vantorelle-out"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(count_of(done.err, "exited during handshake"), 1u) << done.err;
    EXPECT_EQ(done.err.find("Error:"), std::string::npos) << done.err;
    EXPECT_NE(done.out.find("Tournament ended (engine-failure): "), std::string::npos) << done.out;
    EXPECT_NE(done.out.find(" of 12 games played; log in "), std::string::npos) << done.out;
    EXPECT_NE(done.err.find("\nstop cause: engine-failure\nonce 'Sjeng' starts, continue the "
                            "tournament with: vantorelle resume vantorelle-out"),
              std::string::npos)
        << done.err;
  }
  LogCounts log = count_log(slurp(dir_ / "vantorelle-out" / "events.jsonl"));
  EXPECT_EQ(log.types["tournament_finished"], 0);
}

// An engine too slow to start, at two games at a time: both game slots fail to start it, and the
// stop is said once, as a handshake not finished within `start-timeout`, with both ways on.
TEST_F(RunFrontTest, AnEngineTooSlowToStartIsToldOfOnceWithBothWaysOn) {
  const std::string slow_args = ", \"--hello\", \"Stockfish 15.1\", \"--start-delay\", \"60000\"";
  write_file("spec.toml", "games = 4\nconcurrency = 2\n" + fake_engine_toml("A", "") +
                              fake_engine_toml("Slow", slow_args) + "start-timeout = 300\n");
  Outcome done = run({"run", "spec.toml"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(count_of(done.err,
                     "warning: engine Slow start: engine 'Slow': did not finish its UCI "
                     "handshake within `start-timeout` (300 ms): no uciok came"),
            1u)
      << done.err;
  EXPECT_EQ(count_of(done.err,
                     "; if it is slow to start, raise `start-timeout`; if it is no UCI "
                     "engine, check its command\n"),
            1u)
      << done.err;
  EXPECT_EQ(count_of(done.err, "once 'Slow' starts, continue the tournament with"), 1u) << done.err;
  EXPECT_NE(done.out.find("Tournament ended (engine-failure): 0 of 4 games played"),
            std::string::npos)
      << done.out;
}

// The program's console, which the test leaves unread until read_to_end: a FIFO in the test's
// directory that holds one page, or one end of a socket pair with a send buffer as small, so that
// a program writing there finds it full after a few dozen lines, as it would find a pager nobody
// scrolls or a socket nobody reads.
class UnreadConsole {
 public:
  enum class Kind { Fifo, Socket };

  UnreadConsole(Kind kind, const fs::path& fifo) {
    if (kind == Kind::Fifo) {
      EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
      fd_.reset(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      EXPECT_TRUE(fd_.valid()) << fifo;
      EXPECT_GT(::fcntl(fd_.get(), F_SETPIPE_SZ, 4096), 0);
      redirect_ = ">" + fifo.filename().string() + " 2>&1";
      return;
    }
    int ends[2];
    // The program's end is inherited by the shell that starts it.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    EXPECT_EQ(::fcntl(ends[0], F_SETFD, FD_CLOEXEC), 0);
    fd_.reset(ends[0]);
    program_end_.reset(ends[1]);
    const int size = 4096;
    EXPECT_EQ(::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
    const std::string n = std::to_string(ends[1]);
    redirect_ = ">&" + n + " 2>&1 " + n + ">&-";
  }

  static const char* name(Kind kind) { return kind == Kind::Fifo ? "FIFO" : "socket"; }

  // The shell redirections that make it the program's standard output and error.
  const std::string& redirect() const { return redirect_; }

  // Once the program has started: only the program holds its end now, so the end of its output
  // is seen.
  void started() { program_end_.reset(); }

  // Everything written until the last writer has gone.
  std::string read_to_end() {
    started();
    std::string text;
    char buffer[4096];
    for (;;) {
      pollfd ready{fd_.get(), POLLIN, 0};
      // The limit only catches a program that never ends its output.
      if (::poll(&ready, 1, 120'000) <= 0) {
        ADD_FAILURE() << "the writer never ended its output";
        return text;
      }
      const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return text;
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  platform::UniqueFd fd_;
  platform::UniqueFd program_end_;
  std::string redirect_;
};

constexpr UnreadConsole::Kind kUnreadConsoles[] = {UnreadConsole::Kind::Fifo,
                                                   UnreadConsole::Kind::Socket};

size_t line_count(const std::string& text) {
  return static_cast<size_t>(std::ranges::count(text, '\n'));
}

// `vantorelle run spec.toml 2>&1 | less`, left alone, or a console on a socket nobody reads: the
// console is a view, so every game is played and recorded while the stream is full; what the
// console could not show meanwhile it skips, and once the stream is read again it says how many
// lines that was, before the final score and the closing line.
TEST_F(RunFrontTest, AConsoleNobodyReadsHoldsBackNoGameAndLosesNoRecord) {
  for (UnreadConsole::Kind kind : kUnreadConsoles) {
    SCOPED_TRACE(UnreadConsole::name(kind));
    const std::string out = std::string("out-") + UnreadConsole::name(kind);
    write_file("spec.toml", match_spec(400, "") + "[output]\ndir = \"" + out +
                                "\"\nrating-interval = 1\npgn = \"" + out +
                                ".pgn\"\nepd = \"" + out + ".epd\"\njsonl = \"" + out +
                                ".jsonl\"\n");
    UnreadConsole console(kind, dir_ / ("console-" + out));
    auto child = start({"run", "spec.toml"}, console.redirect());
    console.started();
    // Nobody has read a byte, yet the run ends.
    ASSERT_TRUE(log_reaches(out, "tournament_finished", 1));
    const std::string shown = console.read_to_end();
    Outcome done = finish(child);
    EXPECT_EQ(done.status, 0) << shown;
    const std::string log = slurp(dir_ / out / "events.jsonl");
    EXPECT_EQ(count_log(log).finished_games.size(), 400u);
    EXPECT_EQ(count_of(slurp(dir_ / (out + ".pgn")), "[Event "), 400u);
    EXPECT_EQ(line_count(slurp(dir_ / (out + ".epd"))), 400u);
    EXPECT_EQ(slurp(dir_ / (out + ".jsonl")), log);
    EXPECT_TRUE(shown.starts_with("Starting match tournament ")) << shown;
    const size_t note = shown.rfind(" lines: the output could not keep up)\n");
    const size_t score = shown.rfind(
        "Score of Mover vs Quitter: 400 - 0 - 0  [1.000] 400\n"
        "Elo difference: +inf (no game lost or drawn), LOS: 100.00 %, "
        "DrawRatio: 0.00 %\n"
        "Ptnml(0-2): [0, 0, 0, 0, 200]\n");
    ASSERT_NE(note, std::string::npos) << shown;
    ASSERT_NE(score, std::string::npos) << shown;
    EXPECT_LT(note, score) << "every note of skipped lines comes before the results";
    EXPECT_TRUE(shown.substr(score).ends_with(" games played; PGN in " +
                                              (dir_ / (out + ".pgn")).string() + "; log in " +
                                              (dir_ / out / "events.jsonl").string() + "\n"))
        << shown.substr(score);
  }
}

using e2e::TerminalScreen;

// `vantorelle run spec.toml | tee console.log` (or `2>&1 | tee`) at a terminal, and Ctrl-C: the
// terminal ends `tee` too, whether before the program writes its notice or just after the pipe took
// it. The run pauses all the same (the game in flight finishes), and the operator sees on the
// terminal that it is stopping and that a second Ctrl-C aborts, then the line of the game that
// ended meanwhile, its closing line, its stop cause and how to resume it.
TEST_F(RunFrontTest, ACtrlCThatEndsTheConsolesReaderIsAnsweredOnTheTerminal) {
  const fs::path gate = dir_ / "gate";
  const struct {
    const char* name;
    bool both_piped;  // `2>&1 | tee`, else only standard output is
    bool pipe_took_notice;
  } cases[] = {
      {"2>&1, the reader went first", true, false},
      {"2>&1, the pipe took the notice", true, true},
      {"standard output alone", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "vantorelle-out");
    fs::remove(gate);
    // Both wait for the gate to move, with no clock to lose on, so the first game is in flight
    // until the test opens it.
    std::string spec = "games = 2\nseed = 5\n";
    for (const char* name : {"Mover", "Quitter"}) {
      spec += std::string("[[engine]]\nname = \"") + name + "\"\ncmd = \"" +
              VANTORELLE_TOOL_FAKE_ENGINE + "\"\nargs = [\"--await\", \"" + gate.string() + "\"" +
              (std::string_view(name) == "Quitter" ? ", \"--reply\", \"illegal\"" : "") +
              "]\ndepth = 1\n";
    }
    write_file("spec.toml", spec);
    TerminalScreen terminal;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    platform::UniqueFd reader(ends[0]);
    platform::UniqueFd program_end(ends[1]);
    ASSERT_EQ(::fcntl(reader.get(), F_SETFD, FD_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(reader.get(), F_SETFL, O_NONBLOCK), 0);
    const std::string n = std::to_string(program_end.get());
    const std::string errors = c.both_piped ? " 2>&1 " : " 2>" + terminal.device() + " ";
    // A session of its own with the terminal as its controlling one, in its foreground.
    auto child =
        start({"run", "spec.toml"}, "<" + terminal.device() + " >&" + n + errors + n + ">&-",
              {"/usr/bin/setsid", "--ctty", "--wait"});
    program_end.reset();
    std::string piped;
    const auto pipe_shows = [&](std::string_view text) {
      return eventually(
          [&] {
            char buffer[4096];
            const ssize_t got = ::read(reader.get(), buffer, sizeof buffer);
            if (got > 0) piped.append(buffer, static_cast<size_t>(got));
            return piped.find(text) != std::string::npos;
          },
          60s);
    };
    // The console has nothing more to say until the game ends, so the notice finds its stream
    // free.
    ASSERT_TRUE(pipe_shows("Started game 1 (")) << piped;
    if (!c.pipe_took_notice) reader.reset();
    terminal.type("\x03");
    if (c.pipe_took_notice) {
      ASSERT_TRUE(pipe_shows("press Ctrl-C again")) << piped;
      reader.reset();
    }
    EXPECT_TRUE(terminal.shows(
        "\nstopping after in-flight games finish; press Ctrl-C again to abort now\n"))
        << terminal.shown();
    write_file(gate, "");
    EXPECT_TRUE(
        terminal.shows("the tournament is paused; continue it with: vantorelle resume "
                       "vantorelle-out\n"))
        << terminal.shown();
    Outcome done = finish(child);
    EXPECT_EQ(done.status, 0);
    const std::string& shown = terminal.shown();
    // The game in flight ended after the reader had gone: its line comes with the closing block.
    const size_t game = shown.find("Finished game 1 (");
    const size_t closing = shown.find("Tournament paused: 1 of 2 games played; log in ");
    EXPECT_NE(game, std::string::npos) << shown;
    EXPECT_NE(closing, std::string::npos) << shown;
    EXPECT_LT(game, closing) << shown;
    EXPECT_EQ(count_of(shown, "Finished game"), 1u) << shown;
    EXPECT_NE(shown.find("\nstop cause: operator\nthe tournament is paused"), std::string::npos)
        << shown;
    EXPECT_EQ(count_of(shown, "stopping after"), 1u) << shown;
  }
}

// Whatever the console, its unread FIFO or socket and a kibitzer stuck in a search are doing, a
// first Ctrl-C or SIGTERM pauses the run (the games in flight finish and the log ends) and a
// second one ends the process at once with status 130, although neither notice can be printed.
TEST_F(RunFrontTest, SignalsActWhileTheConsoleIsNotReadAndAKibitzerSearches) {
  const struct {
    UnreadConsole::Kind console;
    int first;
    int second;
  } cases[] = {
      {UnreadConsole::Kind::Fifo, SIGINT, SIGINT},
      {UnreadConsole::Kind::Fifo, SIGTERM, SIGTERM},
      {UnreadConsole::Kind::Socket, SIGINT, SIGINT},
      {UnreadConsole::Kind::Socket, SIGTERM, SIGTERM},
      {UnreadConsole::Kind::Socket, SIGINT, SIGTERM},
  };
  for (const auto& c : cases) {
    const std::string out = std::string("out-") + UnreadConsole::name(c.console) + "-" +
                            sigabbrev_np(c.first) + "-" + sigabbrev_np(c.second);
    SCOPED_TRACE(out);
    write_file("spec.toml",
               match_spec(20000, "") + "[output]\ndir = \"" + out +
                   "\"\nlive-pgn = \"live.pgn\"\n[[kibitzer]]\nname = \"Stuck\"\ncmd = "
                   "\"" VANTORELLE_TOOL_FAKE_ENGINE
                   "\"\nargs = [\"--delay\", \"600000\", "
                   "\"--ignore-stop\"]\n");
    UnreadConsole console(c.console, dir_ / ("console-" + out));
    auto child = start({"run", "spec.toml"}, console.redirect());
    console.started();
    // Far more games than the stream has room for the lines of.
    ASSERT_TRUE(log_reaches(out, "game_ended", 400));
    ASSERT_EQ(::kill(-child.pid(), c.first), 0);
    ASSERT_TRUE(log_reaches(out, "tournament_finished", 1));
    LogCounts log = count_log(slurp(dir_ / out / "events.jsonl"));
    EXPECT_LT(log.types["game_ended"], 20000);
    EXPECT_EQ(log.types["game_started"], log.types["game_ended"]) << "the games in flight end";
    ASSERT_EQ(::kill(-child.pid(), c.second), 0);
    Outcome done = finish(child);
    EXPECT_EQ(done.status, 130);
  }
}

// `vantorelle run spec.toml | head`, and `2>&1 | head` or `|&` into a pager that quits: the
// reader takes the first line and is gone. The run goes on to its end, its results are in the
// files, and it is no failure that the rest was not read. With both streams in the pipe, the
// warnings said mid-run find the reader gone too: an undeclared option when the gated engine
// starts, the CECP `st` rounded up when a game begins, a two-opening book wrapping in six games.
TEST_F(RunFrontTest, AReaderThatStopsReadingLeavesACompletedRunASuccess) {
  const std::string gate = (dir_ / "gate").string();
  const struct {
    const char* name;
    std::string spec;
    const char* error_stream;
    const char* first_line;
    size_t games;
  } cases[] = {
      {"standard output",
       match_spec(100, "") + "[output]\nrating-interval = 1\npgn = \"games.pgn\"\n", "err.txt",
       "Starting match tournament ", 100},
      {"both streams, warnings after the reader is gone",
       "games = 2\nrounds = 3\nconcurrency = 2\n[openings]\nfile = \"two.epd\"\n"
       "format = \"epd\"\nexhaustion = \"wrap\"\n[output]\npgn = \"games.pgn\"\n" +
           fake_engine_toml("Gated", ", \"--wait-for\", \"" + gate + "\"") +
           "[engine.option]\nUndeclared = 3\n[[engine]]\nname = \"Whole\"\ncmd = \"" +
           VANTORELLE_TOOL_FAKE_ENGINE + "\"\nargs = [\"--cecp\"]\nproto = \"cecp\"\n" +
           "st = 0.5\ntimemargin = 1000\n",
       "&1", "warning: ", 6},
  };
  write_file("two.epd",
             "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
             "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "vantorelle-out");
    fs::remove(dir_ / "gate");
    fs::remove(dir_ / "games.pgn");
    write_file("spec.toml", c.spec);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    platform::UniqueFd reader(ends[0]);
    platform::UniqueFd program_end(ends[1]);
    ASSERT_EQ(::fcntl(reader.get(), F_SETFD, FD_CLOEXEC), 0);
    // Smaller than what the run prints, so that the results at the end find the reader gone.
    ASSERT_GT(::fcntl(reader.get(), F_SETPIPE_SZ, 4096), 0);
    const std::string n = std::to_string(ends[1]);
    auto child = start({"run", "spec.toml"}, ">&" + n + " 2>" + c.error_stream + " " + n + ">&-");
    program_end.reset();
    std::string first;
    char buffer[256];
    while (first.find('\n') == std::string::npos) {
      const ssize_t got = ::read(reader.get(), buffer, sizeof buffer);
      ASSERT_GT(got, 0);
      first.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_TRUE(first.starts_with(c.first_line)) << first;
    reader.reset();
    write_file("gate", "");
    Outcome done = finish(child);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err.find("Error:"), std::string::npos) << done.err;
    LogCounts log = count_log(slurp(dir_ / "vantorelle-out" / "events.jsonl"));
    EXPECT_EQ(log.finished_games.size(), c.games);
    EXPECT_EQ(log.types["tournament_finished"], 1);
    EXPECT_EQ(count_of(slurp(dir_ / "games.pgn"), "[Result "), c.games);
  }
}

// The last game ends while a kibitzer searches with ten minutes to go. It is told to stop: one
// that answers leaves nothing to say; one that ignores "stop" is said, once, to have stopped
// answering, and is ended with the run, which waits neither for its move time nor for its stall
// timeout. The second player waits until the kibitzer's "go" is in its transcript.
TEST_F(RunFrontTest, AKibitzerSearchingAtTheEndIsToldToStopAndDroppedWhenItDoesNot) {
  const struct {
    const char* name;
    std::string args;
    size_t warnings;
  } cases[] = {
      {"answers stop", "\"--silent\"", 0},
      {"ignores stop", "\"--silent\", \"--ignore-stop\"", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "vantorelle-out");
    fs::remove(dir_ / "gate");
    const std::string marker = "Kibitzing" + std::to_string(::getpid());
    write_file("spec.toml",
               "games = 1\nmaxmoves = 2\n" + fake_engine_toml("Mover", "") +
                   "[[engine]]\nname = \"Waiter\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
                   "\"\nargs = [\"--await\", \"" +
                   (dir_ / "gate").string() +
                   "\"]\nst = 600\n"
                   "[output]\nlive-pgn = \"live.pgn\"\ndebug = true\n"
                   "[[kibitzer]]\nname = \"Stuck\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
                   "\"\nargs = [\"--name\", \"" +
                   marker + "\", " + c.args + "]\nst = 600\nstall-timeout = 600000\n");
    auto child = start({"run", "spec.toml"});
    const fs::path transcript = dir_ / "vantorelle-out" / "transcripts" / "Stuck-kibitzer.log";
    ASSERT_TRUE(
        eventually([&] { return slurp(transcript).find(" >> go ") != std::string::npos; }, 120s));
    write_file("gate", "");
    Outcome done = finish(child);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.out.find("Tournament completed: 1 of 1 games played"), std::string::npos)
        << done.out;
    EXPECT_EQ(count_of(done.err, "warning: kibitzer 'Stuck' "), c.warnings) << done.err;
    EXPECT_EQ(count_of(done.err,
                       "warning: kibitzer 'Stuck' stopped answering and was dropped: "
                       "Stuck: no bestmove within 2000 ms of stop\n"),
              c.warnings)
        << done.err;
    EXPECT_TRUE(eventually([&] { return processes_with(marker).empty(); }));
  }
}

TEST_F(RunFrontTest, MirrorEqualsTheLogAndTheLivePgnIsReadableMidRunAndEmptyAtTheEnd) {
  write_file("spec.toml",
             match_spec(12, ", \"--delay\", \"150\"") +
                 "[output]\njsonl = \"mirror/deeper/run.jsonl\"\nlive-pgn = \"live/games.pgn\"\n"
                 "debug = true\n[[kibitzer]]\nname = \"Broken\"\ncmd = \"/bin/false\"\n");
  auto child = start({"run", "spec.toml"});
  const fs::path live = dir_ / "live" / "games.pgn";
  std::string seen;
  ASSERT_TRUE(eventually(
      [&] {
        seen = slurp(live);
        return seen.find("[GameNumber") != std::string::npos;
      },
      120s));
  // Readable PGN: every game has its tags, and its moves replay from the start position.
  PgnReader reader(seen);
  int read = 0;
  while (auto game = reader.next()) {
    ++read;
    ASSERT_NE(game->tag("White"), nullptr) << seen;
    EXPECT_EQ(*game->tag("Result"), "*");
    ChessGame board = game_from_startpos();
    for (const std::string& move : game->moves) {
      EXPECT_TRUE(apply_move_text(board, move).has_value()) << move << " in\n" << seen;
    }
  }
  EXPECT_GT(read, 0) << seen;
  Outcome done = finish(child);
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_TRUE(fs::exists(live));
  EXPECT_EQ(fs::file_size(live), 0u);
  EXPECT_EQ(slurp(dir_ / "mirror" / "deeper" / "run.jsonl"),
            slurp(dir_ / "vantorelle-out" / "events.jsonl"));
  // The kibitzer that cannot start is left out after one warning; the run does not notice.
  const std::string left_out =
      "warning: kibitzer 'Broken' failed to start and is left out for the rest of the run: ";
  ASSERT_NE(done.err.find(left_out), std::string::npos) << done.err;
  EXPECT_EQ(done.err.find(left_out, done.err.find(left_out) + 1), std::string::npos) << done.err;
  // Its dialogue is kept beside the engines'.
  EXPECT_NE(
      slurp(dir_ / "vantorelle-out" / "transcripts" / "Broken-kibitzer.log").find("/bin/false"),
      std::string::npos);
  EXPECT_NE(done.out.find("Score of Mover vs Quitter: 12 - 0 - 0"), std::string::npos) << done.out;
}

// Runs `args` of tmux on a server of the test's own, so no user's sessions are touched.
Outcome tmux(const std::string& server, std::vector<std::string> args) {
  platform::SpawnOptions options;
  options.program = "tmux";
  options.args = {"-L", server};
  options.args.insert(options.args.end(), args.begin(), args.end());
  auto done = platform::run_captured(options, std::chrono::steady_clock::now() + 60s);
  if (!done || !done->status) return {};
  return {status_of(*done->status), done->out, done->err};
}

std::string stockfish_toml(const std::string& name) {
  return "[[engine]]\nname = \"" + name +
         "\"\ncmd = \"/usr/games/stockfish\"\ndepth = 1\nstart-timeout = 60000\n";
}

// A real match in a real terminal: what the operator sees.
TEST_F(SlowRunFrontTest, RealMatchShowsItsProgressInATerminal) {
  if (!fs::exists("/usr/games/stockfish")) GTEST_SKIP();
  if (tmux("probe", {"-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
  write_file("spec.toml",
             "games = 2\nseed = 5\n" + stockfish_toml("Fish One") + stockfish_toml("Fish Two"));
  const std::string server = "vantorelle-test-" + std::to_string(::getpid());
  const std::string command = "cd '" + dir_.string() +
                              "' && '" VANTORELLE_BINARY "' run spec.toml; echo EXIT:$?; sleep 600";
  ASSERT_EQ(
      tmux(server, {"new-session", "-d", "-s", "run", "-x", "200", "-y", "50", command}).status, 0);
  std::string screen;
  bool ended = eventually(
      [&] {
        screen = tmux(server, {"capture-pane", "-p", "-t", "run", "-S", "-100"}).out;
        return screen.find("EXIT:") != std::string::npos;
      },
      120s);
  tmux(server, {"kill-server"});
  ASSERT_TRUE(ended) << screen;
  EXPECT_NE(screen.find("Starting match tournament \"Vantorelle tournament\": Fish One vs Fish "
                        "Two (seed 5)"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Started game 1 (Fish One vs Fish Two)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Finished game 2 (Fish Two vs Fish One): "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Score of Fish One vs Fish Two: "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Elo difference: "), std::string::npos) << screen;
  EXPECT_NE(screen.find("EXIT:0"), std::string::npos) << screen;
}

// Stockfish watching slow fake engines leaves its analysis in the live file while games go on.
TEST_F(SlowRunFrontTest, StockfishKibitzerCommentsInTheLivePgn) {
  if (!fs::exists("/usr/games/stockfish")) GTEST_SKIP();
  write_file("spec.toml", "games = 2\n" + fake_engine_toml("Slow A", ", \"--delay\", \"400\"") +
                              fake_engine_toml("Slow B", ", \"--delay\", \"400\"") +
                              "[output]\nlive-pgn = \"live.pgn\"\n[[kibitzer]]\nname = "
                              "\"Watcher\"\ncmd = \"/usr/games/stockfish\"\ndepth = 6\n"
                              "start-timeout = 60000\n");
  auto child = start({"run", "spec.toml"});
  std::string seen;
  const bool commented = eventually(
      [&] {
        seen = slurp(dir_ / "live.pgn");
        return seen.find("{Watcher ") != std::string::npos;
      },
      60s);
  ::kill(-child.pid(), SIGINT);
  eventually([&] { return slurp(dir_ / "err.txt").find("stopping") != std::string::npos; });
  ::kill(-child.pid(), SIGINT);
  (void)finish(child);
  ASSERT_TRUE(commented) << seen;
  // "{Watcher +0.35/6 pv e7e5 g1f3} ": the score from White's side, the depth and the line.
  const std::string comment = seen.substr(seen.find("{Watcher "));
  EXPECT_TRUE(comment[9] == '+' || comment[9] == '-' || comment[9] == '#') << comment;
  EXPECT_NE(comment.find("/"), std::string::npos) << comment;
  EXPECT_NE(comment.find(" pv "), std::string::npos) << comment;
}

}  // namespace
}  // namespace vantorelle::testing
