// The kibitzer thread with the fake engine as kibitzer: which positions it analyses, what it
// leaves on the board, and how a kibitzer that cannot start is reported.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../core/platform/process_table.hpp"
#include "../../core/platform/temp_dir.hpp"
#include "config/kibitzer.hpp"
#include "config/loader.hpp"
#include "live/kibitzers.hpp"

namespace vantorelle {
namespace {

std::vector<EngineProfile> kibitzer_profiles(const std::string& cmd) {
  auto config =
      parse_tournament_config("[[kibitzer]]\nname = \"Kib\"\ncmd = \"" + cmd + "\"\nst = 0.2\n");
  EXPECT_TRUE(config.has_value());
  auto profiles = resolve_kibitzers(*config);
  EXPECT_TRUE(profiles.has_value());
  return *profiles;
}

GameStarted started(uint64_t game) {
  GameStarted e;
  e.game = game;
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

struct Watched {
  KibitzerComments board;
  std::string warnings;
};

// Queues every event, ends the stream and runs the thread body to its end.
Watched watch(const std::string& cmd, std::vector<Event> events) {
  auto [sender, receiver] = make_unbounded_channel<SharedEvent>();
  uint64_t seq = 0;
  for (Event& e : events) {
    sender.send(std::make_shared<const LoggedEvent>(LoggedEvent{seq++, 0, 0, std::move(e)}));
  }
  { auto ended = std::move(sender); }
  auto board = std::make_shared<KibitzerBoard>();
  Watched watched;
  kibitzer_thread(std::move(receiver), kibitzer_profiles(cmd), board,
                  std::make_shared<KibitzerCancel>(),
                  [&](std::string_view text) { watched.warnings += text; });
  watched.board = board->snapshot();
  return watched;
}

const std::string kFake = VANTORELLE_TOOL_FAKE_ENGINE;

TEST(KibitzerThread, AnalysesTheLatestMoveOfTheLowestGameWhenNothingWaits) {
  Watched analysed = watch(kFake, {started(1), started(2), move(2, Color::White, "e2e4"),
                                   move(1, Color::White, "d2d4")});
  EXPECT_EQ(analysed.warnings, "");
  ASSERT_EQ(analysed.board.size(), 1u);
  ASSERT_EQ(analysed.board.at(1).size(), 1u);
  const KibitzerComment& comment = analysed.board.at(1)[0];
  EXPECT_EQ(comment.kibitzer, "Kib");
  EXPECT_FALSE(comment.score.empty());
  EXPECT_TRUE(comment.score[0] == '+' || comment.score[0] == '-' || comment.score[0] == '#');
}

TEST(KibitzerThread, LeavesAloneWhatIsNotTheLatestLowestPosition) {
  struct Case {
    const char* name;
    std::vector<Event> events;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"a move of a higher game", {started(1), started(2), move(2, Color::White, "e2e4")}});
  cases.push_back({"a move with another event waiting",
                   {started(1), move(1, Color::White, "e2e4"), started(2)}});
  cases.push_back({"a game that only started", {started(1)}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watched watched = watch(kFake, std::move(c.events));
    EXPECT_TRUE(watched.board.empty());
  }
}

// Each round tries to start it again, and warns again.
TEST(KibitzerThread, AKibitzerThatCannotStartWarnsAtEveryRound) {
  auto [sender, receiver] = make_unbounded_channel<SharedEvent>();
  std::mutex mutex;
  std::condition_variable warned;
  std::vector<std::string> warnings;
  auto board = std::make_shared<KibitzerBoard>();
  std::jthread thread(kibitzer_thread, std::move(receiver), kibitzer_profiles("/no/such/kibitzer"),
                      board, std::make_shared<KibitzerCancel>(), [&](std::string_view text) {
                        std::lock_guard lock(mutex);
                        warnings.emplace_back(text);
                        warned.notify_all();
                      });
  auto send = [&, seq = uint64_t{0}](Event e) mutable {
    sender.send(std::make_shared<const LoggedEvent>(LoggedEvent{seq++, 0, 0, std::move(e)}));
  };
  auto warnings_reach = [&](size_t n) {
    std::unique_lock lock(mutex);
    return warned.wait_for(lock, std::chrono::seconds(60), [&] { return warnings.size() >= n; });
  };
  send(started(1));
  send(move(1, Color::White, "e2e4"));
  ASSERT_TRUE(warnings_reach(1));
  send(move(1, Color::Black, "e7e5"));
  ASSERT_TRUE(warnings_reach(2));
  { auto ended = std::move(sender); }
  thread.join();
  for (const std::string& warning : warnings) {
    EXPECT_TRUE(warning.starts_with("warning: kibitzer 'Kib' failed to start: ")) << warning;
    EXPECT_TRUE(warning.ends_with("\n"));
  }
  EXPECT_TRUE(board->snapshot().empty());
}

// The run's end cancels the kibitzers: one stuck in its handshake (here for its whole ten-minute
// start timeout) is killed at once instead of holding back the program's exit.
TEST(KibitzerThread, CancellingKillsAKibitzerStuckInItsHandshake) {
  testing::TempDir dir;
  const auto mark = dir.path() / "pid";
  auto config = parse_tournament_config(
      "[[kibitzer]]\nname = \"Kib\"\ncmd = \"/bin/sh\"\nstart-timeout = 600000\n"
      "args = [\"-c\", \"echo $$ > '" +
      mark.string() + "'; exec " + kFake + " --no-uciok\"]\n");
  ASSERT_TRUE(config.has_value());
  auto profiles = resolve_kibitzers(*config);
  ASSERT_TRUE(profiles.has_value());
  auto [sender, receiver] = make_unbounded_channel<SharedEvent>();
  auto cancel = std::make_shared<KibitzerCancel>();
  std::string warnings;
  std::jthread thread(kibitzer_thread, std::move(receiver), *profiles,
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

}  // namespace
}  // namespace vantorelle
