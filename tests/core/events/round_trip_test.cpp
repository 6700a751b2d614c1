// Every event kind written and read back by both readers: the value-tree reader and the plain
// scanner give back the event that was written, and the scanner takes exactly the kinds whose
// fields all have a plain form.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "events/events.hpp"

namespace vantorelle {
namespace {

// One case: its name for the failure trace, the payload to write, and whether scan_logged_event is
// expected to take the written line.
struct RoundTrip {
  const char* name;
  Event event;
  bool plain;  // whether the plain scanner takes the line
};

// Sets rank, a negative elo and one tie-break so the rows in the snapshot and finish cases carry
// the optional rating members; shared_rank stays at its default.
StandingRow round_trip_row() {
  StandingRow r;
  r.rank = 1;
  r.name = "alpha";
  r.points = 1.5;
  r.games = 2;
  r.wins = 1;
  r.losses = 1;
  r.elo = -12.5;
  r.tie_breaks = {{TieBreakCriterion::SonnebornBerger, 1.25}};
  return r;
}

// Kinds with an "every value" and a "bare" case are checked with their optional members both set
// and unset, and the test below fails if any event kind has no case here. The values
// 18446744073709551615 and UINT64_MAX make the largest u64 pass through both readers.
std::vector<RoundTrip> round_trip_cases() {
  const HardwareProfile host{"linux", "x86_64", 8, 16384, "cpu", "hw-v1-1"};
  const ResourcePlan plan{4,
                          8192,
                          2,
                          AffinityMode::Spread,
                          {2, 3},
                          "hw-v1-1",
                          {{"alpha", 2, 4096, ProcessPriority::BelowNormal}}};
  // forfeit fills all four result members, while bare_result leaves the last two empty, so both
  // forms are covered.
  const GameResult forfeit{GameOutcome::BlackWins, Termination::TimeForfeit, Color::White, "flag"};
  const GameResult bare_result{GameOutcome::Draw, Termination::Repetition, {}, {}};
  const OpeningInfo opening{12, "book.epd", "8/8/8/8/8/8/8/K6k w - -", "1. e4 e5"};
  const EvalInfo eval{-35, 3, 20, 31, 1234567, 950, "g1f3 b8c6", 7321};
  const Crosstable crosstable{{"alpha", "beta"}, {{0, 1, 1, 0, 0, 1.0}}};
  return {
      {"start, every value",
       TournamentStarted{"Duel",
                         {"a", "b"},
                         5,
                         "knockout",
                         2,
                         1024,
                         0,
                         "games = 2\n",
                         18446744073709551615u,
                         7,
                         0.25,
                         0.6},
       false},
      {"start, bare", TournamentStarted{"Cup", {}, 0, "knockout", {}, {}, {}, {}}, false},
      {"environment", RunEnvironmentCaptured{host, plan}, false},
      {"environment with engines",
       RunEnvironmentCaptured{
           host, plan, {{{"alpha", std::string(64, 'e'), "Stockfish 15.1"}, {"beta", {}, {}}}}},
       false},
      {"human player, every value",
       HumanPlayerRegistered{HumanPlayerEvent{"p1", "Ana", 1, 2650, "GM", "SWE", 1503014}}, false},
      {"human player, bare", HumanPlayerRegistered{HumanPlayerEvent{"p2", "Bo", 2, 0, {}, {}, {}}},
       false},
      {"human round with a bye", HumanRoundGenerated{1, "fide", {{1, "p1", "p2"}}, "p5"}, false},
      {"human round, bare", HumanRoundGenerated{2, "", {}, {}}, false},
      {"human round published", HumanRoundPublished{2}, true},
      {"availability", HumanAvailabilityChanged{"p3", PlayerStatus::HalfPointBye}, false},
      {"human result",
       HumanResultRecorded{
           HumanResultEvent{2, 1, "p1", "p2", HumanResultKind::BlackForfeitWin, true, 3, "r"}},
       false},
      {"human bye", HumanByeRecorded{3, "p5", "full", -2}, true},
      {"game start, every value",
       GameStarted{7, 2, 4, "alpha", "beta", opening, "8/8 w", VariantKind::Chess960}, true},
      {"game start, bare", GameStarted{1, 1, 1, "a", "b", {}, {}, VariantKind::Standard}, true},
      {"move, every value",
       MovePlayed{7, 41, Color::Black, "e7e8q", "e8=Q+", 1500, UINT64_MAX, eval, true, "fen"},
       true},
      {"move, bare", MovePlayed{7, 1, Color::White, "e2e4", "e4", 0, 0, {}, false, "fen"}, true},
      {"game end, every value", GameEnded{7, 2, 4, "alpha", "beta", forfeit, 82, "fen"}, true},
      {"game end, bare", GameEnded{8, 0, 0, "", "", bare_result, 0, ""}, true},
      {"engine error in a game", EngineError{7, "alpha", "crash", "exit code 139"}, true},
      {"engine error outside games", EngineError{{}, "beta", "start", ""}, true},
      {"pair", PairCompleted{4, "alpha", "beta", 1.5}, true},
      {"SPRT", SprtUpdate{-1.25, -2.944438979166440, 2.944438979166440, 1000}, true},
      {"bye", ByeAwarded{3, "gamma", 0.5}, true},
      {"operator action, every value", OperatorAction{"disqualify", 13, "beta", "why"}, true},
      {"operator action, bare", OperatorAction{"stop", {}, {}, ""}, true},
      {"snapshot", StandingsSnapshot{{round_trip_row(), round_trip_row()}}, false},
      {"snapshot, empty", StandingsSnapshot{}, false},
      {"finish", TournamentFinished{{round_trip_row()}, "sprt-h1", crosstable}, false},
      {"finish, bare", TournamentFinished{{}, "operator", {}}, false},
  };
}

TEST(EventRoundTrip, EveryKindReadsBackAsWrittenThroughBothReaders) {
  // One flag per event kind, indexed by the payload's variant index; a kind with no case fails the
  // check at the end, which reports its type tag.
  std::array<bool, kEventKindCount> covered{};
  uint64_t seq = 0;
  for (const RoundTrip& c : round_trip_cases()) {
    SCOPED_TRACE(c.name);
    covered[c.event.index()] = true;
    // The stamps come from seq: t_ms is seq times 7, and wall_ms is negative, so signed wall times
    // must be read back. For seq 2 that gives t_ms 14 and wall_ms -1765540992121.
    const LoggedEvent event{seq, seq * 7, -1765540992123 + static_cast<int64_t>(seq), c.event};
    ++seq;
    // ASSERT ends the whole test at the first case whose line cannot be written or tree-read,
    // since every later step needs that line.
    auto line = serialize_logged_event(event);
    ASSERT_TRUE(line.has_value()) << line.error().to_string();
    auto tree = decode_logged_event_via_tree(*line);
    ASSERT_TRUE(tree.has_value()) << tree.error().to_string();
    EXPECT_EQ(*tree, event);
    auto scanned = scan_logged_event(*line);
    // The scanner taking a non-plain kind fails as surely as refusing a plain one, so the plain
    // flag must match exactly; only a taken line is compared.
    EXPECT_EQ(scanned.has_value(), c.plain);
    if (scanned) {
      EXPECT_EQ(*scanned, event);
    }
    // decode_logged_event must read every case, including those the scanner refuses, and give back
    // the same event.
    auto decoded = decode_logged_event(*line);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().to_string();
    EXPECT_EQ(*decoded, event);
  }
  for (size_t kind = 0; kind < kEventKindCount; ++kind) {
    EXPECT_TRUE(covered[kind]) << event_type_tag(kind);
  }
}

}  // namespace
}  // namespace vantorelle
