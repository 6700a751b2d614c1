// Games between scripted engines, one per way a game can end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/cpu_pressure.hpp"
#include "records/ending_text.hpp"
#include "scripted_engine.hpp"

namespace vantorelle {
namespace {

using testing::cp;
using testing::GameTable;
using testing::Step;

std::vector<Step> moves(std::vector<std::string> texts) {
  std::vector<Step> steps;
  for (auto& text : texts) steps.push_back(Step{.move = std::move(text)});
  return steps;
}

struct PositionCase {
  const char* name;
  const char* fen;
  GameOutcome outcome;
  Termination reason;
};

TEST(GameLoopEndings, DecidedPositionsEndBeforeAnySearch) {
  const PositionCase cases[] = {
      {"checkmate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
       GameOutcome::BlackWins, Termination::Checkmate},
      {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", GameOutcome::Draw, Termination::Stalemate},
      {"bare kings", "8/8/4k3/8/8/3K4/8/8 w - - 0 1", GameOutcome::Draw,
       Termination::InsufficientMaterial},
      {"past the move limit", "4k3/8/8/8/8/8/8/R3K3 w - - 0 51", GameOutcome::Draw,
       Termination::MaxMoves},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.setup.maxmoves = 50;
    const GameRecord record = table.record(testing::position(c.fen));
    EXPECT_EQ(record.result, (GameResult{c.outcome, c.reason, std::nullopt, std::nullopt}));
    EXPECT_TRUE(record.moves.empty());
    EXPECT_EQ(record.final_fen, c.fen);
    EXPECT_TRUE(table.white.limits_seen.empty());
    EXPECT_TRUE(table.black.limits_seen.empty());
    EXPECT_EQ(table.white.stops, 1);
    EXPECT_EQ(table.black.stops, 1);
  }
}

TEST(GameLoopEndings, MaxMovesAllowsTheLastMoveNumber) {
  GameTable table;
  table.setup.maxmoves = 51;
  const GameRecord record = table.record(testing::position("4k3/8/8/8/8/8/8/R3K3 w - - 0 51"));
  EXPECT_EQ(record.result.reason, Termination::MaxMoves);
  EXPECT_EQ(record.moves.size(), 2u);
}

// A position that says move 40, reached after two opening plies: the limit of two moves counts
// the full-move number, every ply since the set-up position, or the engines' plies alone.
TEST(GameLoopEndings, MaxMovesCountsWhatTheSetupAsks) {
  struct CountCase {
    MaxMovesCount count;
    std::size_t plies;  // opening plies included
  };
  const CountCase cases[] = {
      {MaxMovesCount::FullmoveNumber, 2},
      {MaxMovesCount::GamePlies, 4},
      {MaxMovesCount::EnginePlies, 6},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.count));
    GameTable table;
    table.setup.maxmoves = 2;
    table.setup.maxmoves_count = c.count;
    ChessGame game = testing::position("4k3/8/8/8/8/8/8/R3K3 w - - 0 40");
    for (const char* text : {"a1a2", "e8d8"}) play_move(game, *parse_uci_move(game, text));
    const GameRecord record = table.record(std::move(game));
    EXPECT_EQ(record.result.reason, Termination::MaxMoves);
    EXPECT_EQ(record.moves.size(), c.plies);
  }
}

// cutechess-cli looks at the game's length only after an engine move searched to a depth above 0:
// after a six-ply opening, three moves end the game on the first such move, not before it.
TEST(GameLoopEndings, CutechessLooksAtTheLengthOnlyAfterASearchedMove) {
  EvalInfo at_depth_zero = testing::cp(0);
  at_depth_zero.depth = 0;
  EvalInfo searched_eval = testing::cp(0);
  searched_eval.depth = 9;
  struct Case {
    const char* name;
    MaxMovesCount count;
    std::optional<EvalInfo> white_first;  // the eval of White's first move
    std::size_t plies;
  };
  const std::vector<Case> cases = {
      {"every ply counted, looked at before each move", MaxMovesCount::GamePlies, searched_eval, 6},
      {"cutechess: after the first searched move", MaxMovesCount::Cutechess, searched_eval, 7},
      {"cutechess: not after a move at depth 0", MaxMovesCount::Cutechess, at_depth_zero, 8},
      {"cutechess: not after a move without a depth", MaxMovesCount::Cutechess, testing::cp(0), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.setup.maxmoves = 3;
    table.setup.maxmoves_count = c.count;
    table.white.steps = {Step{.eval = c.white_first}, Step{.eval = searched_eval}};
    table.black.steps = {Step{.eval = searched_eval}, Step{.eval = searched_eval}};
    ChessGame game = game_from_startpos();
    for (const char* text : {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6"}) {
      play_move(game, *parse_uci_move(game, text));
    }
    const GameRecord record = table.record(std::move(game));
    EXPECT_EQ(record.result.reason, Termination::MaxMoves);
    EXPECT_EQ(record.moves.size(), c.plies);
  }
}

struct PlayedCase {
  const char* name;
  const char* fen;  // empty: the initial position
  std::vector<Step> white;
  std::vector<Step> black;
  GameOutcome outcome;
  Termination reason;
  std::size_t plies;
};

TEST(GameLoopEndings, EndingsReachedByPlay) {
  const std::vector<PlayedCase> cases = {
      {"checkmate", "", moves({"f2f3", "g2g4"}), moves({"e7e5", "d8h4"}), GameOutcome::BlackWins,
       Termination::Checkmate, 4},
      {"stalemate",
       "7k/4Q3/6K1/8/8/8/8/8 w - - 0 1",
       moves({"e7f7"}),
       {},
       GameOutcome::Draw,
       Termination::Stalemate,
       1},
      {"threefold repetition", "", moves({"g1f3", "f3g1", "g1f3", "f3g1"}),
       moves({"g8f6", "f6g8", "g8f6", "f6g8"}), GameOutcome::Draw, Termination::Repetition, 8},
      {"fifty moves",
       "4k3/8/8/8/8/8/R7/4K3 w - - 99 80",
       moves({"a2a3"}),
       {},
       GameOutcome::Draw,
       Termination::FiftyMoveRule,
       1},
  };
  for (const PlayedCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.white.steps = c.white;
    table.black.steps = c.black;
    const GameRecord record =
        table.record(*c.fen ? testing::position(c.fen) : game_from_startpos());
    EXPECT_EQ(record.result, (GameResult{c.outcome, c.reason, std::nullopt, std::nullopt}));
    EXPECT_EQ(record.moves.size(), c.plies);
  }
}

struct FaultCase {
  const char* name;
  const char* fen;
  Step white;
  GameResult result;
  const char* error_kind;  // empty: no engine_error
};

TEST(GameLoopEndings, FaultsOfTheMover) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const std::vector<FaultCase> cases = {
      {"crash",
       start,
       Step{.failure = SearchFailure{EngineFailureKind::Crash, "exit status 3"}},
       {GameOutcome::BlackWins, Termination::EngineCrash, Color::White, "exit status 3"},
       "crash"},
      {"stall, king and bishop against king and knight",
       "4k3/8/8/8/8/8/2b5/4K1N1 w - - 0 1",
       Step{.failure = SearchFailure{EngineFailureKind::Stall, "no reply"}},
       {GameOutcome::BlackWins, Termination::EngineStall, Color::White, "no reply"},
       "stall"},
      {"protocol",
       start,
       Step{.failure = SearchFailure{EngineFailureKind::Protocol, "garbage"}},
       {GameOutcome::BlackWins, Termination::ProtocolViolation, Color::White, "garbage"},
       "protocol"},
      {"resignation",
       start,
       Step{.failure = SearchFailure{EngineFailureKind::Resigned, ""}},
       {GameOutcome::BlackWins, Termination::Resignation, Color::White, std::nullopt},
       ""},
      {"illegal move",
       start,
       Step{.move = "e2e5"},
       {GameOutcome::BlackWins, Termination::IllegalMove, Color::White,
        "chess error: illegal move 'e2e5'"},
       "illegal-move"},
      {"null move against a bare king",
       "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1",
       Step{.move = "0000", .info = "nothing to say"},
       {GameOutcome::Draw, Termination::IllegalMove, Color::White,
        "engine returned the null move (0000): it declined to search \u2014 engine said: nothing "
        "to say"},
       "illegal-move"},
      {"flag fall",
       start,
       Step{.elapsed_ms = 61001},
       {GameOutcome::BlackWins, Termination::TimeForfeit, Color::White, std::nullopt},
       ""},
      {"flag fall against king and knight",
       "4k3/8/8/8/8/8/8/1n1QK3 w - - 0 1",
       Step{.elapsed_ms = 61001},
       {GameOutcome::Draw, Termination::TimeForfeitDraw, Color::White, std::nullopt},
       ""},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.white.steps = {c.white};
    const testing::PlayedGame played = table.play(testing::position(c.fen));
    ASSERT_TRUE(played.record);
    EXPECT_EQ(played.record->result, c.result);
    EXPECT_TRUE(played.record->moves.empty());
    EXPECT_EQ(played.record->final_fen, c.fen);
    const auto errors = testing::events_of<EngineError>(played.events);
    if (*c.error_kind) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], (EngineError{7, "White Engine", c.error_kind, *c.result.detail}));
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

// The end of a game lost on time carries what the search that lost it cost, whether the flag
// fell while the engine thought or its move came too late: it is the one search no move records.
// It carries the game's length so far too (the machine's wait for a CPU in it is left out where
// the system keeps no such figure). Other ends carry none of these.
TEST(GameLoopEndings, ATimeLossCarriesItsLostSearch) {
  const std::uint64_t cpu_us = 3000;
  struct Case {
    const char* name;
    Step white;
    std::optional<std::uint64_t> lost_ms;
  };
  const Case cases[] = {
      {"flag fell while thinking",
       Step{.failure = SearchFailure{EngineFailureKind::OutOfTime, "", 61050, cpu_us}}, 61050},
      {"move too late", Step{.elapsed_ms = 61001, .cpu_us = cpu_us}, 61001},
      {"resigned", Step{.failure = SearchFailure{EngineFailureKind::Resigned, "", 5, cpu_us}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.black.steps = {Step{.elapsed_ms = 900, .cpu_us = 1}};
    table.white.steps = {Step{.elapsed_ms = 800}, c.white};
    const auto begin = std::chrono::steady_clock::now();
    const testing::PlayedGame played = table.play(game_from_startpos());
    const auto took = std::chrono::steady_clock::now() - begin;
    const auto ends = testing::events_of<GameEnded>(played.events);
    ASSERT_EQ(ends.size(), 1u);
    const GameEnded& end = ends[0];
    EXPECT_EQ(end.lost_search_ms, c.lost_ms);
    if (!c.lost_ms) {
      EXPECT_EQ(end.lost_search_cpu_us, std::nullopt);
      EXPECT_EQ(end.lost_game_ms, std::nullopt);
      EXPECT_EQ(end.lost_game_cpu_wait_us, std::nullopt);
      continue;
    }
    EXPECT_EQ(end.lost_search_cpu_us, cpu_us);
    ASSERT_TRUE(end.lost_game_ms);
    EXPECT_LE(*end.lost_game_ms,
              std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    EXPECT_EQ(end.lost_game_cpu_wait_us.has_value(), platform::cpu_pressure_us().has_value());
    if (end.lost_game_cpu_wait_us) {
      // A share of the game's time, in microseconds; its two ends are read a moment apart.
      EXPECT_LE(*end.lost_game_cpu_wait_us, (*end.lost_game_ms + 100) * 1000);
    }
  }
}

TEST(GameLoopEndings, MarginKeepsALateMoveOnTheBoard) {
  GameTable table;
  table.white_profile.timemargin_ms = 100;
  table.white.steps = {Step{.elapsed_ms = 60050}};
  table.setup.maxmoves = 1;
  const GameRecord record = table.record(game_from_startpos());
  EXPECT_EQ(record.result.reason, Termination::MaxMoves);
  EXPECT_EQ(record.moves[0].ms_used, 60050u);
  EXPECT_EQ(record.moves[0].clock_ms, 950u);  // 50 ms in debt, then the increment
}

TEST(GameLoopEndings, DrawOffersDoNotExpire) {
  GameTable table;
  table.white.steps = {Step{.draw = true}};
  table.black.steps = {Step{}, Step{}, Step{.draw = true}};
  const GameRecord record = table.record(game_from_startpos());
  EXPECT_EQ(record.result, (GameResult{GameOutcome::Draw, Termination::DrawAgreement, std::nullopt,
                                       std::nullopt}));
  EXPECT_EQ(record.moves.size(), 6u);
}

// The scores as engines report them, each with the depth searched: cutechess-cli's rules judge
// nothing on a move reported without one.
EvalInfo searched(EvalInfo eval) {
  eval.depth = 12;
  return eval;
}

std::vector<Step> scores(std::vector<std::optional<EvalInfo>> evals) {
  std::vector<Step> steps;
  for (auto& eval : evals) {
    if (eval) eval = searched(*eval);
    steps.push_back(Step{.eval = std::move(eval)});
  }
  return steps;
}

TEST(GameLoopEndings, DrawAdjudicationCountsConsecutiveQuietScoresAfterTheMoveNumber) {
  EvalInfo mate = testing::mate_in(3);
  mate.score_cp = 0;
  struct Case {
    const char* name;
    std::vector<Step> white;
    std::size_t plies;
  };
  const std::vector<Case> cases = {
      // Black's first two moves end at move numbers 2 and 3, so only its second counts.
      {"quiet throughout", scores({cp(5), cp(-10), cp(0), cp(3)}), 7},
      {"a mate score resets", scores({cp(5), cp(5), mate, cp(5), cp(5)}), 9},
      {"a missing score resets", scores({cp(5), cp(5), std::nullopt, cp(5), cp(5)}), 9},
      {"a score beyond the limit resets", scores({cp(5), cp(5), cp(-11), cp(5), cp(5)}), 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.setup.draw = DrawAdjudication{.movenumber = 2, .movecount = 2, .score = 10};
    table.white.steps = c.white;
    table.black.steps = scores({cp(1), cp(1), cp(1), cp(1), cp(1)});
    const GameRecord record = table.record(game_from_startpos());
    EXPECT_EQ(record.result, (GameResult{GameOutcome::Draw, Termination::DrawAdjudication,
                                         std::nullopt, std::nullopt}));
    EXPECT_EQ(record.moves.size(), c.plies);
    EXPECT_EQ(record.moves[0].eval, c.white[0].eval);
  }
}

// The foreign programs count one run of quiet moves of both sides from the first move, which a
// pawn move or a capture starts again as its first move, and need twice `movecount` of them once
// the move number is reached; cutechess-cli counts the move number from the set-up position,
// fastchess takes the position's own full-move number.
TEST(GameLoopEndings, DrawRulesOfTheForeignProgramsCountOneRunOfBothSides) {
  struct Case {
    const char* name;
    DrawRule rule;
    std::uint32_t movenumber;
    std::size_t plies;
  };
  // Black's pawn move at ply 4 breaks a run; every score is quiet.
  const std::vector<Case> cases = {
      {"per side: the pawn move counts", DrawRule::PerSide, 0, 4},
      {"cutechess: the pawn move starts again", DrawRule::Cutechess, 1, 7},
      {"fastchess: the pawn move starts again", DrawRule::Fastchess, 0, 7},
      // The FEN says move 30; cutechess-cli still waits for 2 × 4 plies of this game, and then
      // decides on the run it has counted since the pawn move.
      {"per side: the FEN's move number", DrawRule::PerSide, 4, 4},
      {"fastchess: the FEN's move number", DrawRule::Fastchess, 4, 7},
      {"cutechess: moves of this game", DrawRule::Cutechess, 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.setup.draw = DrawAdjudication{.movenumber = c.movenumber, .movecount = 2, .score = 10};
    table.setup.draw_rule = c.rule;
    const EvalInfo level = searched(cp(0));
    table.white.steps = {Step{.move = "e1d1", .eval = level}, Step{.move = "d1c1", .eval = level},
                         Step{.move = "c1b1", .eval = level}, Step{.move = "b1c1", .eval = level},
                         Step{.move = "c1d1", .eval = level}, Step{.move = "d1e1", .eval = level}};
    table.black.steps = {Step{.move = "e8d8", .eval = level}, Step{.move = "h7h6", .eval = level},
                         Step{.move = "d8c8", .eval = level}, Step{.move = "c8b8", .eval = level},
                         Step{.move = "b8a8", .eval = level}, Step{.move = "a8b8", .eval = level}};
    const GameRecord record = table.record(testing::position("4k3/7p/8/8/8/8/P7/4K3 w - - 0 30"));
    EXPECT_EQ(record.result, (GameResult{GameOutcome::Draw, Termination::DrawAdjudication,
                                         std::nullopt, std::nullopt}));
    EXPECT_EQ(record.moves.size(), c.plies);
  }
}

// The game ended with `result` after `plies` plies; without a result, by no adjudication of the
// engines' scores.
void expect_adjudged(const GameRecord& record, const std::optional<GameResult>& result,
                     std::size_t plies) {
  if (!result) {
    EXPECT_NE(record.result.reason, Termination::ResignAdjudication);
    return;
  }
  EXPECT_EQ(record.result, *result);
  EXPECT_EQ(record.moves.size(), plies);
}

// Without a foreign rule a mate score ends the run. The foreign programs count a mate score as
// beyond every bound; fastchess's two-sided rule is one run of plies of either side whose score is
// beyond the bound, and the side that reports a losing score when it is long enough loses.
TEST(GameLoopEndings, ResignAdjudication) {
  struct Case {
    const char* name;
    std::optional<ResignRule> rule;
    bool twosided;
    bool black_whitepov;
    std::vector<Step> white;
    std::vector<Step> black;
    std::optional<GameResult> result;  // absent: the game ends some other way
    std::size_t plies;
  };
  const GameResult white_lost{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
                              std::nullopt};
  const GameResult black_lost{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
                              std::nullopt};
  const auto own = std::nullopt;
  const auto cute = ResignRule::Cutechess;
  const auto fast = ResignRule::Fastchess;
  const auto mated = scores({cp(-700), testing::mate_in(-4), testing::mate_in(-3)});
  const auto lost_from_the_start = scores({cp(-700), cp(-700), cp(-700), cp(-700)});
  const auto mating = scores({testing::mate_in(5), testing::mate_in(5), cp(700)});
  const auto winning = scores({cp(700), cp(700), cp(700)});
  // Both engines think they are winning for six plies; then White sees itself lost.
  const auto turning = scores({cp(700), cp(700), cp(700), cp(-700)});
  const std::vector<Case> cases = {
      {"one-sided", own, false, false, scores({cp(-700), cp(-600), cp(-900)}), {}, white_lost, 5},
      {"one-sided, a better score resets",
       own,
       false,
       false,
       scores({cp(-700), cp(-599), cp(-900), cp(-900), cp(-900)}),
       {},
       white_lost,
       9},
      {"two-sided waits for the winner's scores", own, true, false,
       scores({cp(-700), cp(-700), cp(-700), cp(-700), cp(-700)}),
       scores({cp(0), cp(700), cp(700), cp(700)}), white_lost, 9},
      {"a white point of view turns Black's scores around", own, false, true,
       scores({cp(0), cp(0), cp(0)}), scores({cp(700), cp(800), cp(650)}), black_lost, 6},
      {"own rule: a mate score ends the run", own, false, false, mated, {}, std::nullopt, 0},
      {"cutechess: being mated counts", cute, false, false, mated, {}, white_lost, 5},
      {"fastchess: being mated counts", fast, false, false, mated, {}, white_lost, 5},
      {"own rule, two-sided: the winner's mate scores end its run", own, true, false,
       lost_from_the_start, mating, std::nullopt, 0},
      {"cutechess, two-sided: the winner's mate scores count", cute, true, false,
       lost_from_the_start, mating, white_lost, 7},
      {"fastchess, two-sided: mate scores count", fast, true, false, lost_from_the_start, mating,
       white_lost, 7},
      {"fastchess, two-sided: one run of both sides", fast, true, false, turning, winning,
       white_lost, 7},
      {"cutechess, two-sided: each side its own run", cute, true, false, turning, winning,
       std::nullopt, 0},
      // The run reaches six plies on Black's winning score; White resigns on its next move.
      {"fastchess, two-sided: only a losing score resigns", fast, true, false, lost_from_the_start,
       winning, white_lost, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.setup.resign = ResignAdjudication{.movecount = 3, .score = 600, .twosided = c.twosided};
    table.setup.resign_rule = c.rule;
    table.black_profile.whitepov = c.black_whitepov;
    table.white.steps = c.white;
    table.black.steps = c.black;
    expect_adjudged(table.record(game_from_startpos()), c.result, c.plies);
  }
}

// Under `trust-rule` a trusted engine's own mate within 100 moves, for a searched move, wins it
// the game; a mate it sees against itself, a farther one, an untrusted engine's, one without a
// depth and any without the rule play on.
TEST(GameLoopEndings, TrustedMateScoreEndsTheGame) {
  struct Case {
    const char* name;
    bool rule;
    bool white_trusted;
    bool black_whitepov;
    std::vector<Step> white;
    std::vector<Step> black;
    std::optional<GameResult> result;  // absent: the game ends some other way
    std::size_t plies;
  };
  const GameResult white_mates{GameOutcome::WhiteWins, Termination::ResignAdjudication,
                               Color::Black, "trusted mate score"};
  const GameResult black_mates{GameOutcome::BlackWins, Termination::ResignAdjudication,
                               Color::White, "trusted mate score"};
  const auto level = scores({cp(0), cp(0), cp(0), cp(0)});
  EvalInfo unsearched = testing::mate_in(2);
  const std::vector<Case> cases = {
      {"a trusted engine that mates wins", true, true, false, scores({cp(10), testing::mate_in(3)}),
       level, white_mates, 3},
      {"a trusted engine that is mated plays on", true, true, false,
       scores({cp(10), cp(-50), testing::mate_in(-2)}), level, std::nullopt, 0},
      {"a mate beyond 100 moves plays on", true, true, false, scores({testing::mate_in(101)}),
       level, std::nullopt, 0},
      {"a mate in 100 moves wins", true, true, false, scores({testing::mate_in(100)}), level,
       white_mates, 1},
      {"Black's white point of view is turned around", true, false, true, level,
       scores({cp(0), testing::mate_in(-4)}), black_mates, 4},
      {"an untrusted engine plays on", true, false, false, scores({testing::mate_in(3)}), level,
       std::nullopt, 0},
      {"no rule: trust does nothing", false, true, false, scores({testing::mate_in(3)}), level,
       std::nullopt, 0},
      {"a mate score without a depth is no search",
       true,
       true,
       false,
       {Step{.eval = unsearched}},
       level,
       std::nullopt,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    if (c.rule) table.setup.trust_rule = TrustRule::Cutechess;
    table.white_profile.trust = c.white_trusted;
    table.black_profile.trust = !c.white_trusted;
    table.black_profile.whitepov = c.black_whitepov;
    table.setup.maxmoves = 4;
    table.white.steps = c.white;
    table.black.steps = c.black;
    expect_adjudged(table.record(game_from_startpos()), c.result, c.plies);
  }
}

// Under `claim-rule` White's claims: one after its move refers to the position it left, and one
// the rules already ended is passed over; one written in place of a move is judged on the
// position it was given (a draw claimed before a move, below). A claim the rules do not bear out
// loses whatever the opponent holds; an answer that claims a command illegal is a forfeit, which
// a bare king cannot win. Without the rule no claim is read.
TEST(GameLoopEndings, ResultClaimsAreJudgedAsCutechessJudgesThem) {
  struct Case {
    const char* name;
    bool rule;
    bool trusted;
    std::string fen;
    Step white;
    std::optional<GameResult> result;  // absent: the game plays on to its move limit
    std::size_t plies;
  };
  const auto claim = [](GameOutcome outcome, std::string comment = {}) {
    return ResultClaim{
        .outcome = outcome, .resign = false, .comment = std::move(comment), .refused = {}};
  };
  const ResultClaim draw = claim(GameOutcome::Draw, "Fake draw claim");
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  // Qh8 mates; Black has nothing but its king.
  const std::string mate = "k7/8/1K6/8/8/8/7Q/8 w - - 0 1";
  // Black has nothing but its king: it cannot win by White's forfeit.
  const std::string bare = "k7/8/8/8/8/8/8/KR6 w - - 0 1";
  const auto invalid = [](const char* detail) {
    return GameResult{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
                      detail};
  };
  const GameResult invalid_claim = invalid("Invalid result claim");
  const GameResult trusted_draw{GameOutcome::Draw, Termination::DrawAdjudication, std::nullopt,
                                "trusted result claim: Fake draw claim"};
  const auto refused = [](const char* answer) {
    return Step{.move = "", .claim = ResultClaim{.comment = {}, .refused = answer}};
  };
  const GameResult resigned{GameOutcome::BlackWins, Termination::Resignation, Color::White,
                            "White resigns"};
  const GameResult mated{GameOutcome::WhiteWins, Termination::Checkmate, std::nullopt,
                         std::nullopt};
  const std::vector<Case> cases = {
      {"a draw claimed after the move forfeits", true, false, start, Step{.claim_after = draw},
       invalid_claim, 1},
      {"a trusted engine's draw claim is the result", true, true, start, Step{.claim_after = draw},
       GameResult{GameOutcome::Draw, Termination::DrawAdjudication, std::nullopt,
                  "trusted result claim: Fake draw claim"},
       1},
      {"a trusted engine's win claim is the result", true, true, start,
       Step{.claim_after = claim(GameOutcome::WhiteWins)},
       GameResult{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
                  "trusted result claim"},
       1},
      {"an untrusted win claim forfeits", true, false, start,
       Step{.claim_after = claim(GameOutcome::WhiteWins)}, invalid_claim, 1},
      {"an unfinished game's claim forfeits", true, false, start,
       Step{.claim_after = claim(GameOutcome::Unterminated)}, invalid_claim, 1},
      {"a claimed loss is a resignation", true, false, start,
       Step{.claim_after = claim(GameOutcome::BlackWins, "White resigns")}, resigned, 1},
      {"resign after the move", true, true, start,
       Step{.claim_after = ResultClaim{.resign = true, .comment = {}, .refused = {}}},
       GameResult{GameOutcome::BlackWins, Termination::Resignation, Color::White, std::nullopt}, 1},
      {"a claim after a mate is passed over", true, false, mate,
       Step{.move = "h2h8", .claim_after = claim(GameOutcome::BlackWins)}, mated, 1},
      {"a win claimed while thinking forfeits at once", true, false, start,
       Step{.move = "", .claim = claim(GameOutcome::WhiteWins)}, invalid_claim, 0},
      {"a trusted draw claimed in place of a move is the result", true, true, start,
       Step{.move = "", .claim = draw}, trusted_draw, 0},
      {"an invalid claim against a bare king loses", true, false, bare,
       Step{.move = "b1b2", .claim_after = claim(GameOutcome::WhiteWins)}, invalid_claim, 1},
      // An answer during the game whose first word starts with "Illegal", as a claim that what
      // the engine was sent is illegal.
      {"an illegal-move answer forfeits, trusted or not", true, true, start,
       refused("Illegal move: sd 3"),
       GameResult{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
                  "white claims illegal move: sd 3"},
       0},
      {"an illegal-command answer after the move forfeits", true, false, start,
       Step{.claim_after = ResultClaim{.comment = {}, .refused = "Illegal command: level 0 1 0"}},
       GameResult{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
                  "white claims illegal command: level 0 1 0"},
       1},
      {"a forfeit for an illegal answer against a bare king draws", true, false, bare,
       refused("Illegal move: sd 4"),
       GameResult{GameOutcome::Draw, Termination::ResignAdjudication, Color::White,
                  "white claims illegal move: sd 4"},
       0},
      {"without the rule no claim is read", false, true, start, Step{.claim_after = draw},
       std::nullopt, 4},
      {"without the rule a mating move after a draw claim mates", false, false, mate,
       Step{.move = "h2h8", .claim = draw}, mated, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    if (c.rule) table.setup.claim_rule = ClaimRule::Cutechess;
    table.white_profile.trust = c.trusted;
    table.setup.maxmoves = 2;
    table.white.steps = {c.white};
    const GameRecord record = table.record(testing::position(c.fen));
    EXPECT_EQ(record.result.reason, c.result ? c.result->reason : Termination::MaxMoves);
    if (c.result) {
      EXPECT_EQ(record.result, *c.result);
    }
    EXPECT_EQ(record.moves.size(), c.plies);
  }
}

// Under `claim-rule`, a draw an engine claims while it thinks, before its move, is judged as
// cutechess-cli judges it: only the board's own result after the move counts. A draw by the rules
// plays the move and ends the game by that rule; anything else, a mate included, loses the
// claimant the game without the move, before the tables or the draw rule would have ended it. A
// trusted engine's claim is the result at once.
TEST(GameLoopEndings, ADrawClaimedWhileThinkingStandsOnlyOnTheRulesAfterItsMove) {
  struct Case {
    const char* name;
    const char* fen;  // nullptr: the start position
    std::vector<Step> white;
    std::vector<Step> black;
    std::string ending;
    GameOutcome outcome;
    std::size_t plies;
    bool trusted = false;
    bool tablebase = false;
    std::optional<DrawAdjudication> draw{};
  };
  const auto claiming = [](const char* move, std::optional<EvalInfo> eval = std::nullopt) {
    return Step{.move = move,
                .eval = std::move(eval),
                .claim = ResultClaim{.outcome = GameOutcome::Draw,
                                     .resign = false,
                                     .comment = "Draw",
                                     .refused = {}}};
  };
  // A searched move's score, which the draw rule judges.
  EvalInfo level = cp(0);
  level.depth = 1;
  std::vector<Step> white_shuffle = moves({"g1f3", "f3g1", "g1f3", "f3g1", "g1f3"});
  std::vector<Step> black_shuffle = moves({"g8f6", "f6g8", "g8f6", "f6g8", "g8f6"});
  // Black's fourth move repeats the start position a third time. After 1.e4 the knights' shuffle
  // repeats the position after it a third time with White's fifth move.
  std::vector<Step> white_repeats = moves({"e2e4", "g1f3", "f3g1", "g1f3"});
  white_repeats.push_back(claiming("f3g1"));
  std::vector<Step> black_repeats = black_shuffle;
  black_repeats[3] = claiming("f6g8");
  std::vector<Step> black_too_early = black_shuffle;
  black_too_early[2] = claiming("g8f6");
  const DrawAdjudication draw_at_once{.movenumber = 1, .movecount = 1, .score = 10};
  const std::string white_loses = "Black wins by adjudication: Invalid result claim";
  const std::string black_loses = "White wins by adjudication: Invalid result claim";
  const std::vector<Case> cases = {
      {"White's mating move", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", {claiming("a1a8")}, {},
       white_loses, GameOutcome::BlackWins, 0},
      {"Black's mating move", "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", {}, {claiming("a8a1")},
       black_loses, GameOutcome::WhiteWins, 0},
      {"a quiet move", nullptr, {claiming("g1f3")}, {}, white_loses, GameOutcome::BlackWins, 0},
      {"a quiet move against a bare king", "k7/8/8/8/8/8/8/KR6 w - - 0 1", {claiming("b1b2")}, {},
       white_loses, GameOutcome::BlackWins, 0},
      {"a quiet move into a draw the tables hold", "k7/8/8/8/8/8/r7/R3K3 w - - 0 1",
       {claiming("a1b1")}, {}, white_loses, GameOutcome::BlackWins, 0, false, true},
      {"the same move without the claim", "k7/8/8/8/8/8/r7/R3K3 w - - 0 1", moves({"a1b1"}), {},
       "Adjudicated by tablebase", GameOutcome::Draw, 1, false, true},
      {"a move the draw rule draws on", nullptr, {Step{.move = "g1f3", .eval = level}},
       {claiming("g8f6", level)}, black_loses, GameOutcome::WhiteWins, 1, false, false,
       draw_at_once},
      {"the same move without the claim", nullptr, {Step{.move = "g1f3", .eval = level}},
       {Step{.move = "g8f6", .eval = level}}, "Draw by adjudication", GameOutcome::Draw, 2,
       false, false, draw_at_once},
      {"a trusted engine's claim", nullptr, {claiming("g1f3")}, {}, "Draw", GameOutcome::Draw, 0,
       true},
      {"a trusted engine's claim before a mating move", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
       {claiming("a1a8")}, {}, "Draw", GameOutcome::Draw, 0, true},
      {"White's move that repeats the position a third time", nullptr, white_repeats,
       black_shuffle, "Draw by 3-fold repetition", GameOutcome::Draw, 9},
      {"Black's move that repeats the position a third time", nullptr, white_shuffle,
       black_repeats, "Draw by 3-fold repetition", GameOutcome::Draw, 8},
      {"Black's move a repetition too early", nullptr, white_shuffle, black_too_early,
       black_loses, GameOutcome::WhiteWins, 5},
      {"the hundredth quiet ply", "k7/8/8/8/8/8/8/KR6 w - - 99 1", {claiming("b1b2")}, {},
       "Draw by fifty moves rule", GameOutcome::Draw, 1},
      {"a stalemating move", "k7/8/1Q6/8/8/8/8/K7 w - - 0 1", {claiming("a1b1")}, {},
       "Stalemate", GameOutcome::Draw, 1},
      {"a capture that leaves bare kings", "k7/8/8/8/8/8/1r6/K7 w - - 0 1", {claiming("a1b2")},
       {}, "Draw by insufficient mating material", GameOutcome::Draw, 1},
      // A move that cannot be made is judged as any move.
      {"an illegal move", nullptr, {claiming("e2e5")}, {}, "White made an illegal move",
       GameOutcome::BlackWins, 0},
  };
  const std::filesystem::path dir = VANTORELLE_SHARED_FIXTURES "/syzygy";
  Result<TablebaseHandle> tb = init_tablebase(std::span(&dir, 1), std::nullopt);
  ASSERT_TRUE(tb) << tb.error().display();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.setup.claim_rule = ClaimRule::Cutechess;
    table.setup.draw_rule = DrawRule::Cutechess;
    table.setup.draw = c.draw;
    table.setup.tb_probe_start = false;
    if (c.tablebase) table.tablebase = &*tb;
    table.setup.maxmoves = 10;
    table.white_profile.trust = c.trusted;
    table.black_profile.trust = c.trusted;
    table.white.steps = c.white;
    table.black.steps = c.black;
    const GameRecord record =
        table.record(c.fen ? testing::position(c.fen) : game_from_startpos());
    EXPECT_EQ(ending_text(record.result), c.ending);
    EXPECT_EQ(record.result.outcome, c.outcome);
    EXPECT_EQ(record.moves.size(), c.plies);
  }
}

// cutechess-cli draws a game an engine gives up against an opponent with nothing but its king:
// a "resign" in place of a move, or a claim of its own loss after one. Without `claim-rule` a
// resignation loses whatever the opponent holds, and a claim is not read.
TEST(GameLoopEndings, UnderTheClaimRuleAResignationAgainstABareKingDraws) {
  struct Case {
    const char* name;
    bool rule;
    std::string fen;
    Step white;
    GameResult result;
    std::size_t plies;
  };
  const Step resign{.failure = SearchFailure{EngineFailureKind::Resigned, ""}};
  const Step claims_loss{
      .move = "b1b2",
      .claim_after = ResultClaim{GameOutcome::BlackWins, false, "White resigns", {}}};
  // Black has nothing but its king; in the second position it also has a knight, which cannot
  // mate either.
  const std::string bare = "k7/8/8/8/8/8/8/KR6 w - - 0 1";
  const std::string knight = "kn6/8/8/8/8/8/8/KR6 w - - 0 1";
  const GameResult lost{GameOutcome::BlackWins, Termination::Resignation, Color::White,
                        std::nullopt};
  const GameResult drawn{GameOutcome::Draw, Termination::Resignation, Color::White,
                         "Black has a bare king"};
  const std::vector<Case> cases = {
      {"a resignation draws", true, bare, resign, drawn, 0},
      {"a claimed loss draws", true, bare, claims_loss,
       GameResult{GameOutcome::Draw, Termination::Resignation, Color::White,
                  "Black has a bare king; White resigns"},
       1},
      {"a knight is more than a bare king", true, knight, resign, lost, 0},
      {"without the rule a resignation loses", false, bare, resign, lost, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    if (c.rule) table.setup.claim_rule = ClaimRule::Cutechess;
    table.white.steps = {c.white};
    const GameRecord record = table.record(testing::position(c.fen));
    EXPECT_EQ(record.result, c.result);
    EXPECT_EQ(record.moves.size(), c.plies);
  }
}

// cutechess-cli forfeits an engine that refused part of the set-up before the game begins, so
// before the start's own material is judged: White's bare king refusing against a lone knight
// loses, as the knight side can win a forfeit; Black refusing with the knight draws against the
// bare king. Without the rule, or without a refusal, the start is a draw by its material.
TEST(GameLoopEndings, ARefusalAtSetUpIsJudgedBeforeTheStart) {
  struct Case {
    const char* name;
    bool rule;
    Color refuser;
    GameResult result;
  };
  const GameResult material{GameOutcome::Draw, Termination::InsufficientMaterial, std::nullopt,
                            std::nullopt};
  const std::vector<Case> cases = {
      {"the bare king's refusal loses", true, Color::White,
       GameResult{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
                  "white claims illegal move: level 40 1 0"}},
      {"the knight side's refusal draws", true, Color::Black,
       GameResult{GameOutcome::Draw, Termination::ResignAdjudication, Color::Black,
                  "black claims illegal move: level 40 1 0"}},
      {"without the rule the material draws", false, Color::White, material},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    if (c.rule) table.setup.claim_rule = ClaimRule::Cutechess;
    testing::ScriptedEngine& refuser = c.refuser == Color::White ? table.white : table.black;
    refuser.refusal = ResultClaim{.comment = {}, .refused = "Illegal move: level 40 1 0"};
    const GameRecord record = table.record(testing::position("kn6/8/8/8/8/8/8/K7 w - - 0 1"));
    EXPECT_EQ(record.result, c.result);
    EXPECT_TRUE(record.moves.empty());
  }
  GameTable unrefused;
  unrefused.setup.claim_rule = ClaimRule::Cutechess;
  EXPECT_EQ(unrefused.record(testing::position("kn6/8/8/8/8/8/8/K7 w - - 0 1")).result, material);
}

// A move that mates, stalemates or draws on the board ends the game so, whatever its search told
// the rules: a trusted engine's mate score, and a score the resign rule would lose the mover on,
// are passed over.
TEST(GameLoopEndings, TheBoardsOwnEndComesBeforeAnyAdjudication) {
  struct Case {
    const char* name;
    const char* fen;
    const char* move;
    EvalInfo eval;
    GameResult result;
  };
  EvalInfo mate = testing::mate_in(1);
  mate.depth = 9;
  EvalInfo losing = cp(-900);
  losing.depth = 9;
  const char* back_rank = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
  const GameResult mated{GameOutcome::WhiteWins, Termination::Checkmate, std::nullopt,
                         std::nullopt};
  const Case cases[] = {
      {"a trusted mate score", back_rank, "d1d8", mate, mated},
      {"a resign adjudication", back_rank, "d1d8", losing, mated},
      {"a resign adjudication on a stalemating move", "7k/8/6K1/5Q2/8/8/8/8 w - - 0 1", "f5f7",
       losing, GameResult{GameOutcome::Draw, Termination::Stalemate, std::nullopt, std::nullopt}},
      {"a resign adjudication on a move that leaves bare kings", "7k/8/8/8/8/8/6q1/7K w - - 0 1",
       "h1g2", losing,
       GameResult{GameOutcome::Draw, Termination::InsufficientMaterial, std::nullopt,
                  std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.setup.trust_rule = TrustRule::Cutechess;
    table.white_profile.trust = true;
    table.setup.resign = ResignAdjudication{.movecount = 1, .score = 600, .twosided = false};
    table.white.steps = {Step{.move = c.move, .eval = c.eval}};
    const GameRecord record = table.record(testing::position(c.fen));
    EXPECT_EQ(record.result, c.result);
    EXPECT_EQ(record.moves.size(), 1u);
  }
}

TEST(GameLoopEndings, ResignThresholdBeyondTheScoreRangeNeverAdjudicates) {
  GameTable table;
  table.setup.resign = ResignAdjudication{.movecount = 1, .score = 4'000'000'000u};
  table.setup.maxmoves = 2;
  table.white.steps = scores({cp(-2'147'483'647 - 1), cp(2'147'483'647)});
  EXPECT_EQ(table.record(game_from_startpos()).result.reason, Termination::MaxMoves);
}

TEST(GameLoopEndings, TablebaseVerdictEndsTheGameBeforeTheSearch) {
  const std::filesystem::path dir = VANTORELLE_SHARED_FIXTURES "/syzygy";
  Result<TablebaseHandle> tb = init_tablebase(std::span(&dir, 1), std::nullopt);
  ASSERT_TRUE(tb) << tb.error().display();
  GameTable table;
  table.tablebase = &*tb;
  // Five pieces are beyond the tables; the queen's capture leaves four.
  table.white.steps = {Step{.move = "d1d5"}};
  const GameRecord record = table.record(testing::position("7k/8/8/3r4/8/8/6P1/K2Q4 w - - 0 1"));
  EXPECT_EQ(record.result.outcome, GameOutcome::WhiteWins);
  EXPECT_EQ(record.result.reason, Termination::TbAdjudication);
  EXPECT_EQ(record.moves.size(), 1u);
  EXPECT_TRUE(table.black.limits_seen.empty());
}

// A game that starts in a position the tables hold is adjudicated before its first move, unless
// only positions reached by a move are judged: then the side to move plays once, and the tables
// judge the position after it. Opening moves reach no position of the game's own.
TEST(GameLoopEndings, WithoutTheStartProbeTheTablesJudgeOnlyAfterAMove) {
  const std::filesystem::path dir = VANTORELLE_SHARED_FIXTURES "/syzygy";
  Result<TablebaseHandle> tb = init_tablebase(std::span(&dir, 1), std::nullopt);
  ASSERT_TRUE(tb) << tb.error().display();
  struct Case {
    const char* name;
    bool probe_start;
    const char* opening;  // a move played on the set-up position before the game, or none
    std::size_t plies;
  };
  const std::vector<Case> cases = {
      {"probed at the start", true, nullptr, 0},
      {"probed after a move", false, nullptr, 1},
      {"probed after a move, not after the opening", false, "a1b1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.tablebase = &*tb;
    table.setup.tb_probe_start = c.probe_start;
    table.white.steps = {Step{.move = "d1d2"}};
    table.black.steps = {Step{.move = "h8g8"}};
    ChessGame game = testing::position("7k/8/8/8/8/8/8/K2Q4 w - - 0 1");
    if (c.opening) {
      ASSERT_TRUE(apply_move_text(game, c.opening));
    }
    const GameRecord record = table.record(std::move(game));
    EXPECT_EQ(record.result.outcome, GameOutcome::WhiteWins);
    EXPECT_EQ(record.result.reason, Termination::TbAdjudication);
    EXPECT_EQ(record.moves.size(), c.plies);
  }
}

// Judged only at a half-move clock of 0, the tables wait for a capture or a pawn move: from a
// position they hold at clock 30 the queen's capture is judged, quiet moves are not (the move
// limit ends that game), and a start at clock 0 is judged at once.
TEST(GameLoopEndings, AtAZeroClockTheTablesJudgeOnlyAfterACaptureOrPawnMove) {
  const std::filesystem::path dir = VANTORELLE_SHARED_FIXTURES "/syzygy";
  Result<TablebaseHandle> tb = init_tablebase(std::span(&dir, 1), std::nullopt);
  ASSERT_TRUE(tb) << tb.error().display();
  struct Case {
    const char* name;
    TbProbeClock clock;
    const char* fen;
    const char* white_move;
    Termination reason;
    std::size_t plies;
  };
  const std::vector<Case> cases = {
      {"any clock", TbProbeClock::Any, "7k/8/8/8/8/8/3r4/K2Q4 w - - 30 1", "d1d2",
       Termination::TbAdjudication, 0},
      {"a capture", TbProbeClock::Zero, "7k/8/8/8/8/8/3r4/K2Q4 w - - 30 1", "d1d2",
       Termination::TbAdjudication, 1},
      {"quiet moves", TbProbeClock::Zero, "7k/8/8/8/8/8/3r4/K2Q4 w - - 30 1", "d1c1",
       Termination::MaxMoves, 2},
      {"a start at 0", TbProbeClock::Zero, "7k/8/8/8/8/8/3r4/K2Q4 w - - 0 1", "d1c1",
       Termination::TbAdjudication, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTable table;
    table.tablebase = &*tb;
    table.setup.tb_probe_clock = c.clock;
    table.setup.maxmoves = 1;
    table.white.steps = {Step{.move = c.white_move}};
    table.black.steps = {Step{.move = "d2d3"}};
    const GameRecord record = table.record(testing::position(c.fen));
    EXPECT_EQ(record.result.reason, c.reason);
    if (c.reason == Termination::TbAdjudication) {
      EXPECT_EQ(record.result.outcome, GameOutcome::WhiteWins);
    }
    EXPECT_EQ(record.moves.size(), c.plies);
  }
}

}  // namespace
}  // namespace vantorelle
