// The lines of the four game events, byte for byte, and reading them back.
#include "events/game_events.hpp"

#include <gtest/gtest.h>

#include <string>

#include "clock/game_clock.hpp"
#include "clock/time_control.hpp"
#include "events/events.hpp"

namespace vantorelle {
namespace {

// This position serves as both the opening fen and the start fen, so the Chess960 line writes it
// twice.
constexpr const char* k960Fen = "bnrqkrnb/pppppppp/8/8/8/8/PPPPPPPP/BNRQKRNB w KQkq - 0 1";

// Each entry is checked in both directions: the event must write exactly this line, and the line
// must read back to an equal event.
struct Golden {
  const char* name;
  LoggedEvent event;
  std::string line;
};

// White has no time limit; Black flagged with 1500 ms used of its 1000.
GameClock played_clock() {
  // Black is charged 1500 ms against a "1+0" control, which must flag it; the later moves use this
  // clock to show how a flagged side's time is written.
  GameClock clock = new_game_clock(*parse_time_control("inf"), *parse_time_control("1+0"));
  EXPECT_TRUE(charge_move(clock.side(Color::Black), 1500, 0).flagged);
  return clock;
}

std::vector<Golden> golden_lines() {
  GameClock clock = played_clock();
  // All four eval fields are set, so the move's eval object carries every member.
  EvalInfo eval;
  eval.score_cp = -35;
  eval.depth = 12;
  eval.nodes = 4096;
  eval.pv = "e7e5 g1f3";
  // Empty optionals, false flags and the trailing nullopt leave no key at all, while
  // loser_at_fault and detail inside a result are written as null. "Ströme" is written raw, but
  // the quote, tab and newline in a detail are escaped. The last line uses a json raw-string
  // delimiter because its text contains `)"`.
  return {
      {"standard game start",
       {0, 0, 1765540992123, GameStarted{1, 1, 1, "alpha", "beta", {}, {}, VariantKind::Standard}},
       R"({"seq":0,"t_ms":0,"wall_ms":1765540992123,"type":"game_started","game":1,"round":1,)"
       R"("pair":1,"white":"alpha","black":"beta"})"},
      {"Chess960 start from an opening",
       {12, 3456, 1765540995579,
        GameStarted{7, 2, 4, "beta", "Ströme", OpeningInfo{518, "chess960", k960Fen, {}}, k960Fen,
                    VariantKind::Chess960}},
       R"({"seq":12,"t_ms":3456,"wall_ms":1765540995579,"type":"game_started","game":7,)"
       R"("round":2,"pair":4,"white":"beta","black":"Ströme","opening":{"index":518,)"
       R"("source":"chess960","fen":"bnrqkrnb/pppppppp/8/8/8/8/PPPPPPPP/BNRQKRNB w KQkq - 0 1"},)"
       R"("start_fen":"bnrqkrnb/pppppppp/8/8/8/8/PPPPPPPP/BNRQKRNB w KQkq - 0 1","chess960":true})"},
      {"book move on an unlimited clock",
       {1, 5, 1765540992128,
        MovePlayed{1,
                   1,
                   Color::White,
                   "e2e4",
                   "e4",
                   0,
                   move_clock_ms(clock.side(Color::White)),
                   {},
                   true,
                   "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"}},
       R"({"seq":1,"t_ms":5,"wall_ms":1765540992128,"type":"move_played","game":1,"ply":1,)"
       R"("side":"white","uci":"e2e4","san":"e4","ms_used":0,"clock_ms":18446744073709551615,)"
       R"("book":true,"fen":"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"})"},
      {"engine move that ran the clock below zero",
       {2, 1510, 1765540993633,
        MovePlayed{1, 2, Color::Black, "e7e5", "e5", 1500, move_clock_ms(clock.side(Color::Black)),
                   eval, false, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"}},
       R"({"seq":2,"t_ms":1510,"wall_ms":1765540993633,"type":"move_played","game":1,"ply":2,)"
       R"("side":"black","uci":"e7e5","san":"e5","ms_used":1500,"clock_ms":0,)"
       R"("eval":{"score_cp":-35,"depth":12,"nodes":4096,"pv":"e7e5 g1f3"},)"
       R"("fen":"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"})"},
      {"game end by time forfeit",
       {3, 1511, 1765540993634,
        GameEnded{1, 1, 1, "alpha", "beta",
                  GameResult{GameOutcome::WhiteWins, Termination::TimeForfeit, Color::Black, {}}, 2,
                  "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"}},
       R"({"seq":3,"t_ms":1511,"wall_ms":1765540993634,"type":"game_ended","game":1,"round":1,)"
       R"("pair":1,"white":"alpha","black":"beta","result":{"outcome":"white_wins",)"
       R"("reason":"time_forfeit","loser_at_fault":"black","detail":null},"plies":2,)"
       R"("final_fen":"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"})"},
      // The search that lost on time and the game up to then, here on a machine that keeps no
      // figure of its wait for a CPU; the lines above, and those of earlier versions, carry none.
      {"game end by time forfeit with its lost search",
       {8, 1611, 1765540993734,
        GameEnded{2, 1, 1, "beta", "alpha",
                  GameResult{GameOutcome::BlackWins, Termination::TimeForfeit, Color::White, {}}, 0,
                  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 1001, 12345,
                  1003, std::nullopt}},
       R"({"seq":8,"t_ms":1611,"wall_ms":1765540993734,"type":"game_ended","game":2,"round":1,)"
       R"("pair":1,"white":"beta","black":"alpha","result":{"outcome":"black_wins",)"
       R"("reason":"time_forfeit","loser_at_fault":"white","detail":null},"plies":0,)"
       R"("final_fen":"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",)"
       R"("lost_search_ms":1001,"lost_search_cpu_us":12345,"lost_game_ms":1003})"},
      // Lines without the flag, those above and those of earlier versions, read as no armageddon.
      {"armageddon game start",
       {6, 30, 1765540996000,
        GameStarted{9, 1, 5, "alpha", "beta", {}, {}, VariantKind::Standard, true}},
       R"({"seq":6,"t_ms":30,"wall_ms":1765540996000,"type":"game_started","game":9,"round":1,)"
       R"("pair":5,"white":"alpha","black":"beta","armageddon":true})"},
      {"armageddon game drawn",
       {7, 31, 1765540996001,
        GameEnded{9, 1, 5, "alpha", "beta",
                  GameResult{GameOutcome::Draw, Termination::MaxMoves, {}, {}}, 0,
                  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true}},
       R"({"seq":7,"t_ms":31,"wall_ms":1765540996001,"type":"game_ended","game":9,"round":1,)"
       R"("pair":5,"white":"alpha","black":"beta","result":{"outcome":"draw",)"
       R"("reason":"max_moves","loser_at_fault":null,"detail":null},"plies":0,)"
       R"("final_fen":"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",)"
       R"("armageddon":true})"},
      {"engine error in a game",
       {4, 20, -1, EngineError{9, "beta", "protocol", "bad \"info\"\tline\n"}},
       R"({"seq":4,"t_ms":20,"wall_ms":-1,"type":"engine_error","game":9,"engine":"beta",)"
       R"("kind":"protocol","detail":"bad \"info\"\tline\n"})"},
      {"engine error outside a game",
       {5, 21, 0, EngineError{{}, "gamma", "start", "No such file or directory (os error 2)"}},
       R"({"seq":5,"t_ms":21,"wall_ms":0,"type":"engine_error","engine":"gamma","kind":"start",)"
       R"json("detail":"No such file or directory (os error 2)"})json"},
  };
}

// The serialized line is compared before decoding. ASSERT skips the event comparison when the line
// fails to read and shows the reader's message instead.
TEST(GameEvents, LinesAreWrittenInTheirFixedFormAndReadBack) {
  for (const Golden& g : golden_lines()) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(serialize_logged_event(g.event), g.line);
    auto back = decode_logged_event(g.line);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, g.event);
  }
}

// The unlimited side reports the largest 64-bit unsigned value, and the overdrawn flagged side
// reports 0 rather than a negative or wrapped number.
TEST(GameEvents, ClockOfAMoveShowsTheUnlimitedAndTheFlaggedSide) {
  GameClock clock = played_clock();
  EXPECT_EQ(move_clock_ms(clock.side(Color::White)), 18446744073709551615ULL);
  EXPECT_EQ(move_clock_ms(clock.side(Color::Black)), 0U);
  // A ClockSide built directly from a control and a remaining time, with no move charged, reports
  // that remaining time unchanged.
  ClockSide running{*parse_time_control("60+1"), 59000};
  EXPECT_EQ(move_clock_ms(running), 59000U);
}

}  // namespace
}  // namespace vantorelle
