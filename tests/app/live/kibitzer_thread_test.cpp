// The kibitzer thread with the fake engine as kibitzer: which positions it analyses, what it
// leaves on the board, and how a kibitzer that cannot start is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../core/platform/process_table.hpp"
#include "../../core/platform/temp_dir.hpp"
#include "chess/chess_game.hpp"
#include "config/kibitzer.hpp"
#include "config/loader.hpp"
#include "live/kibitzers.hpp"

namespace vantorelle {
namespace {

// Kibitzer "Kib" of `cmd` with 0.2 s a move and the `keys`.
std::vector<EngineProfile> kibitzer_profiles(const std::string& cmd, const std::string& keys = "") {
  auto config = parse_tournament_config("[[kibitzer]]\nname = \"Kib\"\ncmd = \"" + cmd +
                                        "\"\nst = 0.2\n" + keys);
  EXPECT_TRUE(config.has_value());
  auto profiles = resolve_kibitzers(*config);
  EXPECT_TRUE(profiles.has_value());
  return *profiles;
}

// The fake engine with `fake_args` as kibitzer "Kib" with the `keys`, started through a shell
// that appends its process id to `mark` each time it starts.
std::vector<EngineProfile> marking_kibitzer(const std::string& keys,
                                            const std::filesystem::path& mark,
                                            const std::string& fake_args) {
  auto config =
      parse_tournament_config("[[kibitzer]]\nname = \"Kib\"\ncmd = \"/bin/sh\"\n" + keys +
                              "args = [\"-c\", \"echo $$ >> '" + mark.string() +
                              "'; exec " VANTORELLE_TOOL_FAKE_ENGINE " " + fake_args + "\"]\n");
  EXPECT_TRUE(config.has_value());
  auto profiles = resolve_kibitzers(*config);
  EXPECT_TRUE(profiles.has_value());
  return *profiles;
}

GameStarted started(uint64_t game, std::optional<std::string> fen = std::nullopt) {
  GameStarted e;
  e.game = game;
  e.start_fen = std::move(fen);
  e.white = "W";
  e.black = "B";
  return e;
}

MovePlayed move(uint64_t game, Color side, std::string uci) {
  MovePlayed e;
  e.game = game;
  e.side = side;
  e.uci = std::move(uci);
  return e;
}

GameEnded game_over(uint64_t game) {
  GameEnded e;
  e.game = game;
  e.white = "W";
  e.black = "B";
  return e;
}

struct Watched {
  KibitzerComments board;
  std::string warnings;
};

// Queues every event, ends the stream and runs the thread body to its end.
Watched watch(std::vector<EngineProfile> profiles, std::vector<Event> events,
              KibitzerTranscripts transcripts = {}) {
  auto [sender, receiver] = make_unbounded_channel<SharedEvent>();
  uint64_t seq = 0;
  for (Event& e : events) {
    sender.send(std::make_shared<const LoggedEvent>(LoggedEvent{seq++, 0, 0, std::move(e)}));
  }
  { auto ended = std::move(sender); }
  auto board = std::make_shared<KibitzerBoard>();
  Watched watched;
  kibitzer_thread(std::move(receiver), std::move(profiles), std::move(transcripts), board,
                  std::make_shared<KibitzerCancel>(),
                  [&](std::string_view text) { watched.warnings += text; });
  watched.board = board->snapshot();
  return watched;
}

const std::string kFake = VANTORELLE_TOOL_FAKE_ENGINE;

// The thread fed one event at a time, its warnings gathered as they come.
class RunningKibitzer {
 public:
  explicit RunningKibitzer(std::vector<EngineProfile> profiles) {
    auto [sender, receiver] = make_unbounded_channel<SharedEvent>();
    sender_.emplace(std::move(sender));
    thread_ = std::jthread(kibitzer_thread, std::move(receiver), std::move(profiles),
                           KibitzerTranscripts{}, board_, std::make_shared<KibitzerCancel>(),
                           [this](std::string_view text) {
                             std::lock_guard lock(mutex_);
                             warnings_.emplace_back(text);
                             warned_.notify_all();
                           });
  }

  void send(Event e) {
    sender_->send(std::make_shared<const LoggedEvent>(LoggedEvent{seq_++, 0, 0, std::move(e)}));
  }
  bool warnings_reach(size_t n) {
    std::unique_lock lock(mutex_);
    return warned_.wait_for(lock, std::chrono::seconds(60), [&] { return warnings_.size() >= n; });
  }
  const KibitzerBoard& board() const { return *board_; }
  // Ends the events and waits for the thread; the warnings it gave.
  std::vector<std::string> finish() {
    sender_.reset();
    thread_.join();
    return warnings_;
  }

 private:
  std::shared_ptr<KibitzerBoard> board_ = std::make_shared<KibitzerBoard>();
  std::optional<Sender<SharedEvent>> sender_;
  uint64_t seq_ = 0;
  std::mutex mutex_;
  std::condition_variable warned_;
  std::vector<std::string> warnings_;
  std::jthread thread_;
};

std::vector<std::string> file_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(KibitzerThread, AnalysesTheLatestMoveOfTheLowestGameWhenNothingWaits) {
  Watched analysed = watch(kibitzer_profiles(kFake), {started(1), started(2), move(2, Color::White, "e2e4"),
                                   move(1, Color::White, "d2d4")});
  EXPECT_EQ(analysed.warnings, "");
  ASSERT_EQ(analysed.board.size(), 1u);
  ASSERT_EQ(analysed.board.at(1).size(), 1u);
  const KibitzerComment& comment = analysed.board.at(1)[0];
  EXPECT_EQ(comment.kibitzer, "Kib");
  EXPECT_FALSE(comment.score.empty());
  EXPECT_TRUE(comment.score[0] == '+' || comment.score[0] == '-' || comment.score[0] == '#');
}

// The fake engine scores 13 centipawns for the side to move, here Black: shown from White's side,
// and a kibitzer that reports from White's point of view is taken at its word, over either protocol.
TEST(KibitzerThread, ShowsScoresFromWhitesSideAsTheKibitzerReportsThem) {
  const struct {
    const char* name;
    std::string keys;
    std::string score;
  } cases[] = {
      {"uci", "", "-0.13"},
      {"uci, white's view", "whitepov = true\n", "+0.13"},
      {"cecp", "proto = \"cecp\"\nargs = [\"--cecp\"]\n", "-0.13"},
      {"cecp, white's view", "proto = \"cecp\"\nargs = [\"--cecp\"]\nwhitepov = true\n", "+0.13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watched watched =
        watch(kibitzer_profiles(kFake, c.keys), {started(1), move(1, Color::White, "e2e4")});
    EXPECT_EQ(watched.warnings, "");
    ASSERT_EQ(watched.board.size(), 1u);
    ASSERT_EQ(watched.board.at(1).size(), 1u);
    EXPECT_EQ(watched.board.at(1)[0].score, c.score);
  }
}

// A CECP engine plays the move it found on its own board; the game goes on with another, checking
// White's king. The next analysis is of the game's position, whose first legal move (the fake
// engine's choice) is not the one after the engine's own move.
TEST(KibitzerThread, ACecpKibitzerAnalysesTheGamesPositionNotItsOwnMove) {
  const std::string fen = "k7/8/8/8/8/8/7r/K7 w - - 0 1";
  const auto first_legal = [&](const std::vector<std::string>& moves) {
    ChessGame game = *game_from_fen(fen, VariantKind::Standard);
    for (const std::string& text : moves) play_move(game, *parse_uci_move(game, text));
    return move_to_uci(game, legal_moves(game)[0]);
  };
  const std::string own = first_legal({"a1b1"});
  const std::string played = own == "h2h1" ? "h2b2" : "h2h1";
  const std::string expected = first_legal({"a1b1", played});
  ASSERT_NE(expected, first_legal({"a1b1", own}));

  RunningKibitzer kibitzer(
      kibitzer_profiles(kFake, "proto = \"cecp\"\nargs = [\"--cecp\"]\n"));
  const auto pv_is = [&](const std::string& pv) {
    return testing::eventually(
        [&] {
          const KibitzerComments board = kibitzer.board().snapshot();
          return board.contains(1) && board.at(1).at(0).pv == pv;
        },
        std::chrono::seconds(60));
  };
  kibitzer.send(started(1, fen));
  kibitzer.send(move(1, Color::White, "a1b1"));
  ASSERT_TRUE(pv_is(own));
  kibitzer.send(move(1, Color::Black, played));
  EXPECT_TRUE(pv_is(expected));
  EXPECT_TRUE(kibitzer.finish().empty());
}

// Every event queued is taken before an analysis, none puts it off: the one search is of the
// latest position of the lowest game in progress, whatever came behind the move.
TEST(KibitzerThread, AnalysesTheLatestPositionWhateverIsQueuedBehindTheMove) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    uint64_t game;
    std::string position;
  };
  std::vector<Case> cases;
  cases.push_back({"another game starting behind the move",
                   {started(1), move(1, Color::White, "e2e4"), started(2)},
                   1,
                   "position startpos moves e2e4"});
  cases.push_back({"moves of both games in one burst",
                   {started(1), started(2), move(1, Color::White, "e2e4"),
                    move(2, Color::White, "d2d4"), move(1, Color::Black, "e7e5"),
                    move(2, Color::Black, "d7d5")},
                   1,
                   "position startpos moves e2e4 e7e5"});
  cases.push_back({"the lowest game ending behind a move of the next",
                   {started(1), started(2), move(1, Color::White, "e2e4"),
                    move(2, Color::White, "d2d4"), game_over(1)},
                   2,
                   "position startpos moves d2d4"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto transcript = dir.path() / "Kib-kibitzer.log";
    Watched watched = watch(kibitzer_profiles(kFake), std::move(c.events), {transcript});
    EXPECT_EQ(watched.warnings, "");
    EXPECT_EQ(watched.board.size(), 1u);
    EXPECT_TRUE(watched.board.contains(c.game));
    std::vector<std::string> searched;
    for (const std::string& line : file_lines(transcript)) {
      if (const auto at = line.find(" >> position "); at != std::string::npos) {
        searched.push_back(line.substr(at + 4));
      }
    }
    EXPECT_EQ(searched, std::vector<std::string>{c.position});
  }
}

TEST(KibitzerThread, LeavesAloneWhatIsNotTheLatestLowestPosition) {
  struct Case {
    const char* name;
    std::vector<Event> events;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"a move of a higher game", {started(1), started(2), move(2, Color::White, "e2e4")}});
  cases.push_back({"a game that only started", {started(1)}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watched watched = watch(kibitzer_profiles(kFake), std::move(c.events));
    EXPECT_TRUE(watched.board.empty());
  }
}

constexpr std::string_view kLeftOut = "failed to start and is left out for the rest of the run: ";

// What kept a kibitzer from starting would keep it so at every round: it is said once, and the
// kibitzer is not started again, while the others go on. The warning quotes what the program
// wrote on its standard error.
TEST(KibitzerThread, AKibitzerThatCannotStartIsLeftOutWithOneWarning) {
  const struct {
    std::string fake_args;
    std::string quoted;
  } cases[] = {
      {"--exit-on uci", "(exit status 3); it wrote nothing"},
      {"--no-such-flag",
       "(exit status 2); it wrote nothing on its standard output; on its standard error it wrote "
       "\"fake_engine: unknown flag --no-such-flag\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fake_args);
    testing::TempDir dir;
    const auto starts = dir.path() / "starts";
    std::vector<EngineProfile> profiles = marking_kibitzer("", starts, c.fake_args);
    profiles[0].name = "Broken";
    profiles.push_back(kibitzer_profiles(kFake)[0]);
    RunningKibitzer kibitzer(std::move(profiles));
    std::string last_pv;
    // Waits for the round of the latest move: the good kibitzer, after the broken one, has
    // commented on its position.
    const auto round_done = [&] {
      return testing::eventually(
          [&] {
            const KibitzerComments board = kibitzer.board().snapshot();
            if (!board.contains(1) || board.at(1).at(0).pv == last_pv) return false;
            last_pv = board.at(1).at(0).pv;
            return true;
          },
          std::chrono::seconds(60));
    };
    kibitzer.send(started(1));
    kibitzer.send(move(1, Color::White, "e2e4"));
    ASSERT_TRUE(round_done());
    kibitzer.send(move(1, Color::Black, "e7e5"));
    ASSERT_TRUE(round_done());
    const std::vector<std::string> warnings = kibitzer.finish();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("warning: kibitzer 'Broken' " + std::string(kLeftOut)))
        << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with(c.quoted + "\n")) << warnings[0];
    EXPECT_EQ(file_lines(starts).size(), 1u);
  }
}

// A kibitzer that never answers its search is given up after its stall timeout, and one that is
// gone at its new game would be again at every start: each is said once and not started again,
// as each later round would wait for it as long again.
TEST(KibitzerThread, AKibitzerThatStopsAnsweringIsDroppedWithOneWarning) {
  const struct {
    const char* name;
    std::string fake_args;
    std::string warning;
  } cases[] = {
      {"no reply to its search", "--silent --ignore-stop --no-info",
       "warning: kibitzer 'Kib' stopped answering and was dropped: Kib: no bestmove "},
      {"gone at its new game", "--exit-on ucinewgame",
       "warning: kibitzer 'Kib' stopped answering and was dropped: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto starts = dir.path() / "starts";
    RunningKibitzer kibitzer(
        marking_kibitzer("st = 0.05\nstall-timeout = 100\n", starts, c.fake_args));
    kibitzer.send(started(1));
    kibitzer.send(move(1, Color::White, "e2e4"));
    ASSERT_TRUE(kibitzer.warnings_reach(1));
    // A later round, which would start it again.
    kibitzer.send(move(1, Color::Black, "e7e5"));
    const std::vector<std::string> warnings = kibitzer.finish();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with(c.warning)) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("\n"));
    const std::vector<std::string> pids = file_lines(starts);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_FALSE(testing::process_alive(std::stoi(pids[0])));
  }
}

// With `output.debug` a kibitzer's dialogue is kept as an engine's is, in a file of the run's own:
// a link planted where it goes is refused, not followed.
TEST(KibitzerThread, WritesItsDialogueIntoItsOwnTranscript) {
  testing::TempDir dir;
  const auto transcript = dir.path() / "transcripts" / "Kib-kibitzer.log";
  Watched watched = watch(kibitzer_profiles(kFake), {started(1), move(1, Color::White, "e2e4")}, {transcript});
  EXPECT_EQ(watched.warnings, "");
  const std::vector<std::string> lines = file_lines(transcript);
  auto has = [&](std::string_view part) {
    return std::ranges::any_of(
        lines, [&](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has(" >> uci") && has(" >> go ") && has(" << bestmove ")) << lines.size();

  const auto elsewhere = dir.path() / "elsewhere.log";
  std::filesystem::remove(transcript);
  std::filesystem::create_symlink(elsewhere, transcript);
  watched =
      watch(kibitzer_profiles(kFake), {started(1), move(1, Color::White, "e2e4")}, {transcript});
  EXPECT_TRUE(watched.warnings.starts_with("warning: kibitzer 'Kib' " + std::string(kLeftOut)))
      << watched.warnings;
  EXPECT_NE(watched.warnings.find("is a symbolic link"), std::string::npos) << watched.warnings;
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

// The run's end cancels the kibitzers: one stuck in its handshake (here for its whole ten-minute
// start timeout) is killed at once instead of holding back the program's exit.
TEST(KibitzerThread, CancellingKillsAKibitzerStuckInItsHandshake) {
  testing::TempDir dir;
  const auto mark = dir.path() / "pid";
  const std::vector<EngineProfile> profiles =
      marking_kibitzer("start-timeout = 600000\n", mark, "--no-uciok");
  auto [sender, receiver] = make_unbounded_channel<SharedEvent>();
  auto cancel = std::make_shared<KibitzerCancel>();
  std::string warnings;
  std::jthread thread(kibitzer_thread, std::move(receiver), profiles, KibitzerTranscripts{},
                      std::make_shared<KibitzerBoard>(), cancel,
                      [&](std::string_view text) { warnings += text; });
  uint64_t seq = 0;
  for (Event e : {Event(started(1)), Event(move(1, Color::White, "e2e4"))}) {
    sender.send(std::make_shared<const LoggedEvent>(LoggedEvent{seq++, 0, 0, std::move(e)}));
  }
  pid_t engine = 0;
  ASSERT_TRUE(testing::eventually(
      [&] {
        std::ifstream in(mark);
        return static_cast<bool>(in >> engine) && engine > 0;
      },
      std::chrono::seconds(60)));
  const auto cancelled_at = std::chrono::steady_clock::now();
  cancel->cancel();
  // As at the end of a run: the events end too.
  { auto ended = std::move(sender); }
  thread.join();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(30));
  EXPECT_FALSE(testing::process_alive(engine));
  EXPECT_EQ(warnings, "");
}

// The run's end finds a kibitzer searching with ten minutes to go (and as long a stall timeout): it
// is told to stop. One that answers leaves its analysis and nothing to say; one that ignores
// "stop" is said, once, to have stopped answering. Either is killed, and neither holds back the
// end for its move time or stall timeout.
TEST(KibitzerThread, CancellingStopsASearchAndDropsAKibitzerThatIgnoresTheStop) {
  const struct {
    const char* name;
    std::string fake_args;
    std::string warnings;
    bool commented;
  } cases[] = {
      {"answers stop", "--silent", "", true},
      {"ignores stop", "--silent --ignore-stop",
       "warning: kibitzer 'Kib' stopped answering and was dropped: Kib: no bestmove within 2000 "
       "ms of stop\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto mark = dir.path() / "pid";
    const auto transcript = dir.path() / "Kib-kibitzer.log";
    auto [sender, receiver] = make_unbounded_channel<SharedEvent>();
    auto cancel = std::make_shared<KibitzerCancel>();
    auto board = std::make_shared<KibitzerBoard>();
    std::string warnings;
    std::jthread thread(kibitzer_thread, std::move(receiver),
                        marking_kibitzer("st = 600\nstall-timeout = 600000\n", mark, c.fake_args),
                        KibitzerTranscripts{transcript}, board, cancel,
                        [&](std::string_view text) { warnings += text; });
    uint64_t seq = 0;
    for (Event e : {Event(started(1)), Event(move(1, Color::White, "e2e4"))}) {
      sender.send(std::make_shared<const LoggedEvent>(LoggedEvent{seq++, 0, 0, std::move(e)}));
    }
    ASSERT_TRUE(testing::eventually(
        [&] {
          return std::ranges::any_of(file_lines(transcript), [](const std::string& line) {
            return line.find(" >> go ") != std::string::npos;
          });
        },
        std::chrono::seconds(60)));
    cancel->cancel();
    { auto ended = std::move(sender); }
    thread.join();
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(board->snapshot().size(), c.commented ? 1u : 0u);
    const std::vector<std::string> pids = file_lines(mark);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_FALSE(testing::process_alive(std::stoi(pids[0])));
  }
}

}  // namespace
}  // namespace vantorelle
