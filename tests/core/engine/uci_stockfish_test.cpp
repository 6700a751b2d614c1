// UciEngine against Debian's Stockfish: handshake, a timed search, pondering, the transcript and
// the placement of every engine thread.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chess/chess_game.hpp"
#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;
using testing::budget_of;
using testing::sent_lines;

using Lines = std::vector<std::string>;

// Returns a pointer into the list that engine.options() returns, or nullptr when no option has
// exactly that name; the match is case-sensitive.
const UciOption* find_option(const UciEngine& engine, std::string_view name) {
  auto& options = engine.options();
  auto it = std::find_if(options.begin(), options.end(),
                         [&](const UciOption& o) { return o.name == name; });
  return it == options.end() ? nullptr : &*it;
}

// "14:03:07.125": the time of day with milliseconds.
bool is_time_of_day(std::string_view text) {
  // Checks only the shape: '#' marks a place that must hold a digit, so in "14:03:07.125" places 2
  // and 5 must be ':' and place 8 '.'. The ranges are not checked, so "99:99:99.999" also passes.
  if (text.size() != 12) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char expected = i == 2 || i == 5 ? ':' : i == 8 ? '.' : '#';
    bool ok = expected == '#' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                              : text[i] == expected;
    if (!ok) return false;
  }
  return true;
}

// Replays every earlier move from the initial position. It is false as soon as one of them does
// not apply; otherwise it is whether `move` parses as a move in the reached position.
bool is_legal_after(const Lines& moves, const std::string& move) {
  auto game = game_from_startpos();
  for (const auto& played : moves) {
    if (!apply_move_text(game, played)) return false;
  }
  return parse_uci_move(game, move).has_value();
}

class UciStockfish : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(testing::kStockfish)) GTEST_SKIP() << "stockfish is not installed";
  }

  UciEngine& start(EngineProfile profile) {
    // Replaces any engine from an earlier start. Every start in one test writes to the same
    // transcript path.
    engine_.emplace(std::move(profile), transcript());
    auto started = engine_->start();
    EXPECT_TRUE(started) << started.error().display();
    return *engine_;
  }

  fs::path transcript() const { return dir_.path() / "sf.log"; }

  SearchOutcome search(const Lines& moves, std::uint64_t movetime) {
    SearchLimits limits;
    limits.movetime = movetime;
    // The search may run its movetime plus a further 5000 ms before the budget runs out.
    return engine_->search({std::nullopt, moves}, limits, budget_of(movetime, 5000));
  }

  testing::TempDir dir_;
  std::optional<UciEngine> engine_;
};

TEST_F(UciStockfish, HandshakeReadsNameAndOptionsAndTheTranscriptRecordsIt) {
  auto& engine = start(testing::stockfish_profile());
  ASSERT_TRUE(engine.id_name());
  EXPECT_TRUE(engine.id_name()->starts_with("Stockfish")) << *engine.id_name();
  auto hash = find_option(engine, "Hash");
  ASSERT_NE(hash, nullptr);
  EXPECT_EQ(hash->type, "spin");
  EXPECT_EQ(hash->default_value, "16");
  EXPECT_EQ(hash->min, 1);
  auto threads = find_option(engine, "Threads");
  ASSERT_NE(threads, nullptr);
  EXPECT_EQ(threads->type, "spin");
  EXPECT_EQ(threads->min, 1);
  engine.quit();

  std::ifstream in(transcript());
  std::string header;
  ASSERT_TRUE(std::getline(in, header));
  ASSERT_TRUE(header.starts_with("=== /usr/games/stockfish started ")) << header;
  ASSERT_TRUE(header.ends_with(" ===")) << header;
  // The prefix "=== /usr/games/stockfish started " is 33 characters and the suffix " ===" is 4, so
  // the stamp lies between them. It is 23 characters, and its last 12, from index 11, are the time
  // of day.
  auto stamp = std::string_view(header).substr(33, header.size() - 37);
  ASSERT_EQ(stamp.size(), 23u) << header;
  EXPECT_TRUE(is_time_of_day(stamp.substr(11))) << header;
  Lines seen;
  for (std::string line; std::getline(in, line);) {
    // Each entry is a 12-character time, a space, a two-character direction and a space.
    // substr(13) keeps the direction with the text, e.g. ">> uci", which is the form the list
    // below is matched against.
    ASSERT_TRUE(is_time_of_day(std::string_view(line).substr(0, 12))) << line;
    auto direction = line.substr(12, 4);
    ASSERT_TRUE(direction == " >> " || direction == " << " || direction == " !! ") << line;
    seen.push_back(line.substr(13));
  }
  // The order is not checked, only that each line appears somewhere.
  for (const auto& expected : {">> uci", "<< uciok", ">> setoption name Ponder value false",
                               ">> isready", "<< readyok", ">> quit"}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected;
  }
}

TEST_F(UciStockfish, SearchesTheStartPositionForItsMovetime) {
  auto& engine = start(testing::stockfish_profile());
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  auto outcome = search({}, 200);
  ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
  EXPECT_TRUE(is_legal_after({}, outcome->best_move)) << outcome->best_move;
  ASSERT_TRUE(outcome->eval);
  EXPECT_TRUE(outcome->eval->score_cp || outcome->eval->mate);
  EXPECT_TRUE(outcome->eval->depth);
  EXPECT_TRUE(outcome->eval->pv);
  // Near 200 ms; the bounds only catch a search that ignored its time or never began.
  EXPECT_GE(outcome->elapsed_ms, 100u);
  EXPECT_LE(outcome->elapsed_ms, 3000u);
  auto sent = sent_lines(transcript());
  ASSERT_GE(sent.size(), 2u);
  // The search sends exactly these two lines last; new_game's lines come before them.
  EXPECT_EQ(sent[sent.size() - 2], "position startpos");
  EXPECT_EQ(sent.back(), "go movetime 200");
}

TEST_F(UciStockfish, PonderHitSendsPonderhit) {
  auto profile = testing::stockfish_profile();
  profile.ponder = true;
  auto& engine = start(profile);
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  auto first = search({"e2e4"}, 100);
  ASSERT_TRUE(first) << failure_debug_form(first.error());
  // Without a predicted reply there is no position to ponder on, so the hit cannot be tested.
  if (!first->ponder_move) GTEST_SKIP() << "stockfish named no ponder move";
  // Continues along the line the engine predicted, so the second search lands on the position it
  // is already pondering.
  Lines moves = {"e2e4", first->best_move, *first->ponder_move};
  auto hit = search(moves, 100);
  ASSERT_TRUE(hit) << failure_debug_form(hit.error());
  EXPECT_TRUE(is_legal_after(moves, hit->best_move)) << hit->best_move;
  // Starts at the first search's go. The lines after it are the ponder position, the ponder go
  // with the same movetime, and then the ponderhit that the second search sends in place of a new
  // position and go.
  auto sent = testing::sent_from(transcript(), "go movetime 100");
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[1],
            "position startpos moves e2e4 " + first->best_move + " " + *first->ponder_move);
  EXPECT_EQ(sent[2], "go ponder movetime 100");
  EXPECT_EQ(sent[3], "ponderhit");
  auto all = sent_lines(transcript());
  EXPECT_NE(std::find(all.begin(), all.end(), "setoption name Ponder value true"), all.end());
  engine.stop();
}

TEST_F(UciStockfish, PlacementReachesEveryThread) {
  cpu_set_t own;
  // set_affinity below pins to CPU 0, so the test needs CPU 0 and at least one more CPU in this
  // process's own set.
  if (::sched_getaffinity(0, sizeof own, &own) != 0 || CPU_COUNT(&own) < 2 || !CPU_ISSET(0, &own)) {
    GTEST_SKIP() << "needs CPU 0 and one more";
  }
  auto profile = testing::stockfish_profile();
  // Two search threads plus the main thread give the three tasks expected below.
  profile.options = {{"Threads", std::int64_t{2}}};
  profile.priority = ProcessPriority::BelowNormal;
  auto& engine = start(profile);
  std::vector<std::uint32_t> cpu0 = {0};
  // Runs after start, once the engine's threads exist, so each existing thread must be reached and
  // not only the process.
  ASSERT_TRUE(engine.set_affinity(cpu0));
  pid_t pid = engine.process()->pid();
  auto tasks = testing::task_ids(pid);
  // The main thread and two search threads at least.
  EXPECT_GE(tasks.size(), 3u);
  for (const auto& tid : tasks) {
    SCOPED_TRACE("task " + tid);
    EXPECT_EQ(testing::task_status_value(pid, tid, "Cpus_allowed_list"), "0");
    auto stat = testing::stat_fields("/proc/" + std::to_string(pid) + "/task/" + tid + "/stat");
    ASSERT_TRUE(stat);
    // Checked on every thread, since each thread has its own priority value.
    EXPECT_EQ((*stat)[16], "10");
  }
  // The engine still searches after being pinned and lowered.
  EXPECT_TRUE(search({}, 50));
}

}  // namespace
}  // namespace vantorelle
