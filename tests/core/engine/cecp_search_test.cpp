// CecpEngine's searches against the scripted fake engine: the lines that set the engine up, its
// replies, and the ways a search fails.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using testing::budget_of;
using testing::fake_choice;
using testing::sent_from;
using Lines = std::vector<std::string>;

class CecpSearch : public testing::CecpFakeEngineTest {};

SearchLimits clocks(std::uint64_t wtime, std::uint64_t btime) {
  SearchLimits limits;
  limits.wtime = wtime;
  limits.btime = btime;
  return limits;
}

TEST_F(CecpSearch, SendsNewMovesAndClocksAndReadsTheMoveWithItsThinking) {
  auto& engine = start_cecp({}, [](EngineProfile& p) {
    p.tc = TimeControl::sessions({{40, 5400000, 30000}, {std::nullopt, 900000, 0}});
  });
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  SearchPosition position;
  auto first = engine.search(position, clocks(95000, 87000), budget_of(10000, 2000));
  ASSERT_TRUE(first) << failure_debug_form(first.error());
  EXPECT_EQ(first->best_move, fake_choice({}));
  ASSERT_TRUE(first->eval);
  // Measured, not reported: the CPU its engine used is there, whatever it came to.
  EXPECT_TRUE(std::exchange(first->eval->cpu_us, std::nullopt));
  EXPECT_EQ(first->eval, (EvalInfo{13, {}, 1, {}, 100, 100, fake_choice({}), {}}));
  EXPECT_FALSE(first->draw_offered);
  EXPECT_FALSE(first->ponder_move);

  position.moves = {first->best_move, fake_choice({first->best_move})};
  auto limits = clocks(95000, 87000);
  limits.period = 1;
  limits.depth = 7;
  auto second = engine.search(position, limits, budget_of(10000, 2000));
  ASSERT_TRUE(second) << failure_debug_form(second.error());
  EXPECT_EQ(second->best_move, fake_choice(position.moves));
  EXPECT_EQ(sent_from(transcript(), "new"),
            (Lines{"new", "force", "post", "easy", "level 40 90 30", "ping 2", "time 9500",
                   "otim 8700", "go", "force", position.moves[1], "level 0 15 0", "time 9500",
                   "otim 8700", "sd 7", "go", "force"}));

  // A position with fewer moves than the engine has is a new game for it.
  ASSERT_TRUE(engine.search({std::nullopt, {"e2e4"}}, clocks(1000, 1000), budget_of(10000, 2000)));
  EXPECT_EQ(sent_from(transcript(), "new").size(), 17u + 10u);
  EXPECT_EQ(sent_from(transcript(), "new").back(), "force");
  EXPECT_EQ(sent_from(transcript(), "new")[17 + 4], "level 40 90 30");
}

// The CPU the engine used from "go" to its move, not less than it spent thinking.
TEST_F(CecpSearch, TheThinkingCarriesTheCpuTheSearchUsed) {
  auto& engine = start_cecp({"--burn", "50"});
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  auto outcome = engine.search({}, clocks(10000, 10000), budget_of(20000, 20000));
  ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
  ASSERT_TRUE(outcome->eval);
  ASSERT_TRUE(outcome->eval->cpu_us);
  EXPECT_GE(*outcome->eval->cpu_us, 50'000u);
}

TEST_F(CecpSearch, UsermoveSanAndStartPositions) {
  auto& engine = start_cecp({"--usermove", "--san"});
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  // Black to move in the FEN and one move played: White is to move.
  const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  auto outcome = engine.search({fen, {"e7e5"}}, clocks(5000, 7000), budget_of(10000, 2000));
  ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
  auto game = *game_from_fen(fen, VariantKind::Standard);
  ASSERT_TRUE(apply_move_text(game, "e7e5"));
  auto san = apply_move_text(game, outcome->best_move);
  ASSERT_TRUE(san) << outcome->best_move;
  EXPECT_EQ(*san, outcome->best_move);
  EXPECT_EQ(sent_from(transcript(), "setboard " + fen),
            (Lines{"setboard " + fen, "usermove e7e5", "time 500", "otim 700", "go", "force"}));

  auto& plain = start_cecp({"--no-setboard"});
  auto refused = plain.search({fen, {}}, clocks(5000, 7000), budget_of(10000, 2000));
  ASSERT_FALSE(refused);
  EXPECT_EQ(failure_debug_form(refused.error()),
            R"(Crash("engine 'fake': engine lacks setboard; cannot start from a FEN"))");
}

TEST_F(CecpSearch, Chess960CastlingIsSentAsXboardEnginesTakeIt) {
  auto& engine = start_cecp({"--usermove"});
  ASSERT_TRUE(engine.new_game(VariantKind::Chess960));
  const std::string fen = "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1";
  SearchPosition position{fen, {"b1h1", "b8a8"}, VariantKind::Chess960};
  auto first = engine.search(position, clocks(5000, 5000), budget_of(10000, 2000));
  ASSERT_TRUE(first) << failure_debug_form(first.error());
  position.moves.push_back(first->best_move);
  position.moves.push_back("h7h6");
  auto second = engine.search(position, clocks(5000, 5000), budget_of(10000, 2000));
  ASSERT_TRUE(second) << failure_debug_form(second.error());
  // The engine's board followed: its move is legal in our game.
  auto game = *game_from_fen(fen, VariantKind::Chess960);
  for (const auto& move : position.moves) ASSERT_TRUE(apply_move_text(game, move)) << move;
  EXPECT_TRUE(apply_move_text(game, second->best_move)) << second->best_move;
  EXPECT_EQ(sent_from(transcript(), "setboard " + fen),
            (Lines{"setboard " + fen, "usermove O-O", "usermove O-O-O", "time 500", "otim 500",
                   "go", "force", "usermove h7h6", "time 500", "otim 500", "go", "force"}));
}

TEST_F(CecpSearch, MisbehaviourBecomesTheRightOutcome) {
  struct Case {
    std::vector<std::string> args;
    SearchBudget budget;
    std::string failure;  // empty: a reply
    std::string move;     // the reply's move, when not the fake engine's choice
  };
  const Case cases[] = {
      {{"--resign"}, budget_of(5000, 1000), "Resigned", ""},
      {{"--crash-at", "1"}, budget_of(5000, 1000), R"(Crash("fake: engine exited"))", ""},
      {{"--crash-at", "1", "--crash-signal", "11"},
       budget_of(5000, 1000),
       R"x(Crash("fake: engine exited (killed by SIGSEGV)"))x",
       ""},
      {{"--reply", "illegal"}, budget_of(5000, 1000), "", "a1a2"},
      {{"--garbage", "--non-utf8"}, budget_of(5000, 1000), "", ""},
      // Silent until "?", which the engine answers at once (the grace leaves a busy machine
      // time to let it).
      {{"--silent"}, budget_of(50, 1000), "", ""},
      {{"--silent", "--ignore-stop"},
       budget_of(50, 1000),
       R"(Stall("fake: no move within budget + grace"))",
       ""},
      {{"--silent", "--exit-on", "?"},
       budget_of(50, 1000),
       R"(Crash("fake: engine exited mid-search"))",
       ""},
  };
  for (const auto& c : cases) {
    auto& engine = start_cecp(c.args);
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    auto outcome = engine.search({}, clocks(10000, 10000), c.budget);
    auto label = ::testing::PrintToString(c.args);
    if (!c.failure.empty()) {
      ASSERT_FALSE(outcome) << label;
      EXPECT_EQ(failure_debug_form(outcome.error()), c.failure) << label;
      continue;
    }
    ASSERT_TRUE(outcome) << label << failure_debug_form(outcome.error());
    EXPECT_EQ(outcome->best_move, c.move.empty() ? fake_choice({}) : c.move) << label;
  }
}

// A claim is read only while claims are watched: a draw an untrusted engine claims while thinking
// comes with the move written after it, which it is about; any other claim written while thinking,
// a trusted engine's draw too, ends the search with it, and the move written after it is not
// taken; one written after the move is taken afterwards.
TEST_F(CecpSearch, ResultClaimsAreReadWhileWatched) {
  const ResultClaim draw{
      .outcome = GameOutcome::Draw, .resign = false, .comment = "Fake", .refused = {}};
  struct Case {
    std::vector<std::string> args;
    bool watched;
    bool trusted;
    bool moves;
    std::optional<ResultClaim> in_reply;
    std::optional<ResultClaim> after;
  };
  const std::vector<Case> cases = {
      {{"--claim-first"}, false, false, true, std::nullopt, std::nullopt},
      {{"--claim-first"}, true, false, true, draw, std::nullopt},
      {{"--claim-first"}, true, true, false, draw, std::nullopt},
      {{}, false, false, true, std::nullopt, std::nullopt},
      {{}, true, false, true, std::nullopt, draw},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.args) + (c.watched ? " watched" : "") +
                              (c.trusted ? " trusted" : "");
    std::vector<std::string> args = {"--claim", "1/2-1/2 {Fake}"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto& engine = start_cecp(args, [&](EngineProfile& p) { p.trust = c.trusted; });
    engine.watch_claims(c.watched);
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    auto reply = engine.search({}, clocks(10000, 10000), budget_of(5000, 1000));
    ASSERT_TRUE(reply) << label << failure_debug_form(reply.error());
    EXPECT_EQ(reply->best_move, c.moves ? fake_choice({}) : "") << label;
    EXPECT_EQ(reply->claim, c.in_reply) << label;
    EXPECT_EQ(engine.take_claim(), c.after) << label;
  }
  // So does any other claim.
  auto& losing = start_cecp({"--claim", "0-1 {White resigns}", "--claim-first"});
  losing.watch_claims(true);
  ASSERT_TRUE(losing.new_game(VariantKind::Standard));
  auto reply = losing.search({}, clocks(10000, 10000), budget_of(5000, 1000));
  ASSERT_TRUE(reply) << failure_debug_form(reply.error());
  EXPECT_EQ(reply->best_move, "");
  EXPECT_EQ(reply->claim, (ResultClaim{GameOutcome::BlackWins, false, "White resigns", ""}));
}

// While claims are watched a game is set up as cutechess-cli sets one up: the start position,
// the opening's moves and the depth limit go out with the rest of the set-up, before its ping, and
// the searches send only what is new. Otherwise the position goes out with the first search and
// the depth limit before every "go".
TEST_F(CecpSearch, WhileClaimsAreWatchedTheGameIsSetUpBeforeItsFirstSearch) {
  const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  const SearchPosition start{fen, {"e7e5"}};
  SearchLimits limits = clocks(5000, 7000);
  limits.depth = 3;
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched);
    auto& engine = start_cecp({}, [](EngineProfile& p) {
      p.tc = TimeControl::sessions({{std::nullopt, 60000, 0}});
      p.search_limits.depth = 3;
    });
    engine.watch_claims(watched);
    ASSERT_TRUE(engine.new_game(start));
    auto first = engine.search(start, limits, budget_of(10000, 2000));
    ASSERT_TRUE(first) << failure_debug_form(first.error());
    // Black's reply: any legal move.
    auto board = *game_from_fen(fen, VariantKind::Standard);
    ASSERT_TRUE(apply_move_text(board, "e7e5"));
    ASSERT_TRUE(apply_move_text(board, first->best_move));
    SearchPosition next = start;
    next.moves.push_back(first->best_move);
    next.moves.push_back(move_to_uci(board, legal_moves(board)[0]));
    ASSERT_TRUE(engine.search(next, limits, budget_of(10000, 2000)));
    const Lines set_up = {
        "new",   "force",       "post",     "easy",     "level 0 1 0", "setboard " + fen,
        "e7e5",  "sd 3",        "ping 2",   "time 500", "otim 700",    "go",
        "force", next.moves[2], "time 500", "otim 700", "go",          "force"};
    const Lines native = {
        "new",      "force",    "post",     "easy", "level 0 1 0", "ping 2", "setboard " + fen,
        "e7e5",     "time 500", "otim 700", "sd 3", "go",          "force",  next.moves[2],
        "time 500", "otim 700", "sd 3",     "go",   "force"};
    EXPECT_EQ(sent_from(transcript(), "new"), watched ? set_up : native);
  }
}

// An engine that refuses its depth limit thinks without it: that is said once, however many
// searches and starts meet it.
TEST_F(CecpSearch, ARefusedSettingIsSaidOnce) {
  auto limits = clocks(10000, 10000);
  limits.depth = 3;
  auto notices = std::make_shared<EngineNotices>();
  ::testing::internal::CaptureStderr();
  for (int process = 0; process < 2; ++process) {
    auto profile = testing::fake_profile({"--cecp", "--refuse", "sd"});
    CecpEngine engine(profile, std::nullopt, nullptr, notices);
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    SearchPosition position;
    for (int move = 0; move < 2; ++move) {
      auto reply = engine.search(position, limits, budget_of(5000, 1000));
      ASSERT_TRUE(reply) << failure_debug_form(reply.error());
      EXPECT_EQ(reply->best_move, fake_choice(position.moves));
      EXPECT_FALSE(reply->claim);
      position.moves.push_back(reply->best_move);
      position.moves.push_back(fake_choice(position.moves));
    }
    EXPECT_FALSE(engine.take_claim());
    engine.quit();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: engine 'fake' refused \"sd 3\" (\"Illegal move: sd 3\"): that setting does "
            "not reach it\n");
}

// While claims are watched, cutechess-cli's rule takes only a refusal that starts with "Illegal"
// (Phalanx's "Illegal move", or "Illegal command") for a claim that our command was illegal: the
// search ends with it, without a move, and the warning says the game is forfeited. GNU Chess's
// "Invalid move" and an "Error" answer are only said; the engine plays on.
TEST_F(CecpSearch, WhileClaimsAreWatchedOnlyAnIllegalAnswerIsClaimed) {
  struct Case {
    const char* refusal;
    bool claimed;
  };
  const Case cases[] = {
      {"Illegal move", true},
      {"Illegal command", true},
      {"Invalid move", false},
      {"Error (unknown command)", false},
  };
  auto limits = clocks(10000, 10000);
  limits.depth = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    auto& engine = start_cecp({"--refuse", "sd", "--refusal", c.refusal},
                              [](EngineProfile& p) { p.search_limits.depth = 3; });
    engine.watch_claims(true);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    auto reply = engine.search({}, limits, budget_of(5000, 1000));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              fmt::format("warning: engine 'fake' refused \"sd 3\" (\"{}: sd 3\"): {}\n", c.refusal,
                          c.claimed ? "cutechess-cli's claim rule takes that for a claim that "
                                      "what it was sent is illegal, which forfeits the game"
                                    : "that setting does not reach it"));
    ASSERT_TRUE(reply) << failure_debug_form(reply.error());
    EXPECT_EQ(reply->best_move, c.claimed ? "" : fake_choice({}));
    if (c.claimed) {
      ASSERT_TRUE(reply->claim);
      EXPECT_EQ(reply->claim->refused, fmt::format("{}: sd 3", c.refusal));
    } else {
      EXPECT_FALSE(reply->claim);
    }
    EXPECT_FALSE(engine.take_claim());
  }
}

// A time control refused when the game is set up is claimed before the engine's first search;
// an option refused at the start, before any game, is only said.
TEST_F(CecpSearch, ASettingRefusedBeforeTheSearchIsClaimedAtItsStart) {
  ::testing::internal::CaptureStderr();
  auto& engine = start_cecp({"--refuse", "level"}, [](EngineProfile& p) {
    p.tc = TimeControl::sessions({{std::nullopt, 60000, 0}});
  });
  engine.watch_claims(true);
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  auto reply = engine.search({}, clocks(60000, 60000), budget_of(5000, 1000));
  ASSERT_TRUE(reply) << failure_debug_form(reply.error());
  EXPECT_EQ(reply->best_move, "");
  ASSERT_TRUE(reply->claim);
  EXPECT_EQ(reply->claim->refused, "Illegal move: level 0 1 0");
  EXPECT_EQ(sent_from(transcript(), "new").back(), "ping 2");

  auto& refusing = start_cecp({"--refuse", "option"}, [](EngineProfile& p) {
    p.options = {{"Hash", std::int64_t{64}}};
  });
  refusing.watch_claims(true);
  ASSERT_TRUE(refusing.new_game(VariantKind::Standard));
  auto played = refusing.search({}, clocks(60000, 60000), budget_of(5000, 1000));
  ASSERT_TRUE(played) << failure_debug_form(played.error());
  EXPECT_EQ(played->best_move, fake_choice({}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: engine 'fake' refused \"level 0 1 0\" (\"Illegal move: level 0 1 0\"): "
            "cutechess-cli's claim rule takes that for a claim that what it was sent is illegal, "
            "which forfeits the game\n"
            "warning: engine 'fake' refused \"option Hash=64\" (\"Illegal move: option "
            "Hash=64\"): that setting does not reach it\n");
}

// The answer to the "result *" that ends a game comes once that game is over, as the next is set
// up: an "Illegal" one forfeits neither game, and the next is played.
TEST_F(CecpSearch, AnIllegalAnswerToTheEndOfAGameClaimsNothing) {
  auto& engine = start_cecp({"--refuse", "result", "--refusal", "Illegal command"});
  engine.watch_claims(true);
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE(game);
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    auto reply = engine.search({}, clocks(10000, 10000), budget_of(5000, 1000));
    ASSERT_TRUE(reply) << failure_debug_form(reply.error());
    EXPECT_EQ(reply->best_move, fake_choice({}));
    EXPECT_FALSE(reply->claim);
    EXPECT_FALSE(engine.take_claim());
    engine.stop();
  }
}

// Under the claim rule any answer that starts with "Illegal" claims that what the engine was sent
// is illegal, a setting or not, and read when it is: an engine without "ping" answers its time
// control among the output dropped as its first search begins.
TEST_F(CecpSearch, WhileClaimsAreWatchedAnyIllegalAnswerIsClaimed) {
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    std::string warning;
  };
  const std::string forfeits =
      "cutechess-cli's claim rule takes that for a claim that what it was sent is illegal, which "
      "forfeits the game\n";
  const std::vector<Case> cases = {
      {{"--refuse", "go"},
       "Illegal move: go",
       "warning: engine 'fake' answered \"Illegal move: go\": " + forfeits},
      {{"--refuse", "level", "--no-ping"},
       "Illegal move: level 0 1 0",
       "warning: engine 'fake' refused \"level 0 1 0\" (\"Illegal move: level 0 1 0\"): " +
           forfeits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ::testing::internal::CaptureStderr();
    auto& engine = start_cecp(c.args, [](EngineProfile& p) {
      p.tc = TimeControl::sessions({{std::nullopt, 60000, 0}});
    });
    engine.watch_claims(true);
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    auto reply = engine.search({}, clocks(60000, 60000), budget_of(5000, 1000));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
    ASSERT_TRUE(reply) << failure_debug_form(reply.error());
    EXPECT_EQ(reply->best_move, "");
    ASSERT_TRUE(reply->claim);
    EXPECT_EQ(reply->claim->refused, c.answer);
  }
}

// A "resign" written right after a move ends the engine's next search, without a move, however
// late it is read: before that search begins or while it runs, whether or not claims are watched
// (while they are, the game takes it right after the move, take_claim, whenever it came by then).
TEST_F(CecpSearch, AResignAfterAMoveEndsTheNextSearchHoweverLateItIsRead) {
  for (const bool watched : {false, true}) {
    for (const bool before : {true, false}) {
      SCOPED_TRACE(
          fmt::format("watched {}, read {} the search", watched, before ? "before" : "during"));
      std::vector<std::string> args = {"--claim", "resign", "--claim-at", before ? "1" : "2"};
      if (!before) args.push_back("--claim-first");
      auto& engine = start_cecp(args);
      engine.watch_claims(watched);
      ASSERT_TRUE(engine.new_game(VariantKind::Standard));
      auto first = engine.search({}, clocks(10000, 10000), budget_of(5000, 1000));
      ASSERT_TRUE(first) << failure_debug_form(first.error());
      SearchPosition position{std::nullopt, {first->best_move, fake_choice({first->best_move})}};
      auto second = engine.search(position, clocks(10000, 10000), budget_of(5000, 1000));
      ASSERT_FALSE(second);
      EXPECT_EQ(failure_debug_form(second.error()), "Resigned");
    }
  }
}

TEST_F(CecpSearch, DrawOffersAndLateMovesOfAnEarlierSearch) {
  auto& offering = start_cecp({"--offer-draw"});
  ASSERT_TRUE(offering.new_game(VariantKind::Standard));
  auto offered = offering.search({}, clocks(10000, 10000), budget_of(5000, 1000));
  ASSERT_TRUE(offered);
  EXPECT_TRUE(offered->draw_offered);

  // The move to the first search comes after it failed; the next game's search must not take it.
  for (bool ping : {true, false}) {
    const auto replied = dir_.path() / ("replied-" + std::to_string(ping));
    std::vector<std::string> args = {"--silent", "--stop-delay", "300", "--replied-to",
                                     replied.string()};
    if (!ping) args.push_back("--no-ping");
    auto& engine = start_cecp(args);
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    auto stalled = engine.search({}, clocks(10000, 10000), budget_of(0, 50));
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().kind, EngineFailureKind::Stall);
    // The late move is out before the game ends.
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(replied); }, 60s));
    engine.stop();
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    SearchPosition position{std::nullopt, {"e2e4", "e7e5"}};
    auto next = engine.search(position, clocks(10000, 10000), budget_of(0, 5000));
    ASSERT_TRUE(next) << failure_debug_form(next.error());
    EXPECT_EQ(next->best_move, fake_choice(position.moves)) << "ping " << ping;
  }
}

// A search lost on time leaves the engine owing its move, which must never be taken for the next
// game's: the end of the game waits a moment for it, and an engine that has not sent it by then
// is ended, to be started afresh, whether or not it offers ping (GNU Chess answers a ping at once
// while it thinks).
TEST_F(CecpSearch, AMoveOwedAtTheEndOfAGameIsNeverTheNextGames) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    bool moves;  // it moves after "?"
  };
  // Each search is answered 300 ms after "go", "?" or not.
  const Case cases[] = {
      {"moves late", {"--delay", "300", "--stop-delay", "300"}, true},
      {"moves late, without ping", {"--delay", "300", "--stop-delay", "300", "--no-ping"}, true},
      {"never moves", {"--silent", "--ignore-stop"}, false},
  };
  SearchBudget flagging = budget_of(0, 5000);
  flagging.flag_ms = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& engine = start_cecp(c.args);
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    auto lost = engine.search({}, clocks(10000, 10000), flagging);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, EngineFailureKind::OutOfTime);
    engine.stop();
    if (!c.moves) {
      EXPECT_FALSE(engine.is_alive());
      continue;
    }
    // A busy machine may keep the move back longer than the wait: then the engine is ended too.
    if (!engine.is_alive()) continue;
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    // Black is to move: the owed move, White's, cannot pass for this one.
    SearchPosition position{std::nullopt, {"e2e4"}};
    auto next = engine.search(position, clocks(10000, 10000), budget_of(0, 5000));
    ASSERT_TRUE(next) << failure_debug_form(next.error());
    EXPECT_EQ(next->best_move, fake_choice(position.moves));
  }
}

// GNU Chess writes its move as "4. ... c4d5" and then "My move is : c4d5": one move per search,
// the echo never taken for the next one.
TEST_F(CecpSearch, ReadsTheOlderMoveFormOncePerSearch) {
  auto& engine = start_cecp({"--old-move-form"});
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  SearchPosition position;
  for (int search = 0; search < 3; ++search) {
    auto reply = engine.search(position, clocks(10000, 10000), budget_of(5000, 5000));
    ASSERT_TRUE(reply) << failure_debug_form(reply.error());
    EXPECT_EQ(reply->best_move, fake_choice(position.moves));
    position.moves.push_back(reply->best_move);
    position.moves.push_back(fake_choice(position.moves));
  }
  const auto sent = sent_from(transcript(), "new");
  EXPECT_EQ(std::ranges::count(sent, "go"), 3);
  // One "force" in the game's setup, one after each move.
  EXPECT_EQ(std::ranges::count(sent, "force"), 4);
  engine.stop();
  EXPECT_TRUE(engine.is_alive());
}

}  // namespace
}  // namespace vantorelle
