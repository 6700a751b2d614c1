// The lines of the result and standings events, and how their fields are read back.
#include "events/result_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_cases.hpp"

namespace vantorelle {
namespace {

using testing::event_line;

// Builds a row with games 2, wins 1 and losses 1, leaving draws, time_losses, crashes, illegal,
// elo and tie_breaks at their defaults; the expected lines show those counts as 0 and leave elo
// and tie_breaks out.
StandingRow row(uint32_t rank, bool shared, std::string name, double points) {
  StandingRow r;
  r.rank = rank;
  r.shared_rank = shared;
  r.name = std::move(name);
  r.points = points;
  r.games = 2;
  r.wins = 1;
  r.losses = 1;
  return r;
}

// Each entry holds a case name, a LoggedEvent given as seq, t_ms, wall_ms and payload, and the one
// line that event must produce. Members come in a fixed order, with type after the three stamps,
// and whole-number doubles keep a fraction, so points 1.0 is written "1.0" and not "1".
std::vector<testing::GoldenLine> result_golden_lines() {
  StandingRow rated = row(1, false, "alpha", 1.5);
  // Only this row sets elo and tie-breaks, so only the final standings case shows them, after
  // illegal; tie-breaks keep the order given and use kebab-case names such as sonneborn-berger.
  rated.elo = 120.5;
  rated.tie_breaks = {{TieBreakCriterion::SonnebornBerger, 1.25},
                      {TieBreakCriterion::BuchholzCut1, 2.0}};
  // Three names but only two cells, so gamma has no cell at all. Each cell is given as row, col,
  // wins, losses, draws and points, and is written as an object with those keys in that order.
  const Crosstable crosstable{{"alpha", "beta", "gamma"},
                              {{0, 1, 1, 0, 0, 1.0}, {1, 0, 0, 1, 0, 0.0}}};
  return {
      {"pair of a win and a loss",
       {20, 5000, 1765540997000, PairCompleted{1, "alpha", "beta", 1.0}},
       R"({"seq":20,"t_ms":5000,"wall_ms":1765540997000,"type":"pair_completed","pair":1,)"
       R"("first_white":"alpha","other":"beta","points_first":1.0})"},
      {"SPRT state",
       {21, 5001, 1765540997001, SprtUpdate{-0.125, -2.9444389791664403, 2.9444389791664403, 2}},
       R"({"seq":21,"t_ms":5001,"wall_ms":1765540997001,"type":"sprt_update","llr":-0.125,)"
       R"("lower":-2.9444389791664403,"upper":2.9444389791664403,"games":2})"},
      {"snapshot rows carry no rating",
       {22, 5002, 1765540997002,
        StandingsSnapshot{{row(1, true, "alpha", 1.0), row(1, true, "beta", 1.0)}}},
       R"({"seq":22,"t_ms":5002,"wall_ms":1765540997002,"type":"standings_snapshot","rows":[)"
       R"({"rank":1,"shared_rank":true,"name":"alpha","points":1.0,"games":2,"wins":1,)"
       R"("losses":1,"draws":0,"time_losses":0,"crashes":0,"illegal":0},)"
       R"({"rank":1,"shared_rank":true,"name":"beta","points":1.0,"games":2,"wins":1,)"
       R"("losses":1,"draws":0,"time_losses":0,"crashes":0,"illegal":0}]})"},
      {"final standings with ratings, tie-breaks and a crosstable",
       {23, 5003, 1765540997003, TournamentFinished{{rated}, "sprt-h1", crosstable}},
       R"({"seq":23,"t_ms":5003,"wall_ms":1765540997003,"type":"tournament_finished",)"
       R"("standings":[{"rank":1,"shared_rank":false,"name":"alpha","points":1.5,"games":2,)"
       R"("wins":1,"losses":1,"draws":0,"time_losses":0,"crashes":0,"illegal":0,"elo":120.5,)"
       R"("tie_breaks":[{"criterion":"sonneborn-berger","value":1.25},)"
       R"({"criterion":"buchholz-cut1","value":2.0}]}],"stop_cause":"sprt-h1",)"
       R"("crosstable":{"names":["alpha","beta","gamma"],"cells":[)"
       R"({"row":0,"col":1,"wins":1,"losses":0,"draws":0,"points":1.0},)"
       R"({"row":1,"col":0,"wins":0,"losses":1,"draws":0,"points":0.0}]}})"},
      {"empty run",
       {0, 0, 0, TournamentFinished{{}, "operator", {}}},
       R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"tournament_finished","standings":[],)"
       R"("stop_cause":"operator","crosstable":{"names":[],"cells":[]}})"},
  };
}

TEST(ResultEvents, LinesAreWrittenInTheirFixedFormAndReadBack) {
  testing::expect_golden_lines(result_golden_lines());
}

// A standing row with only the members the reader requires: rank, shared_rank, elo and tie_breaks
// are left out, and points is the integer 2, read as 2.0. The refused test appends it without its
// opening brace (kBareRow + 1) so it shares an object with a leading tie_breaks member.
constexpr const char* kBareRow =
    R"({"name":"a","points":2,"games":2,"wins":2,"losses":0,"draws":0,"time_losses":0,)"
    R"("crashes":0,"illegal":0})";

// Readers accept what the writer never produces: members in any order, unknown members such as
// note or sprt ignored, integers for doubles, a missing crosstable read as empty, elo null read as
// absent, rows and crosstables as positional arrays, and a criterion as a one-key map.
TEST(ResultEvents, AcceptedVariationsReadAsTheSameEvent) {
  StandingRow bare;
  bare.name = "a";
  bare.points = 2.0;
  bare.games = 2;
  bare.wins = 2;
  // Both the positional and the object line below read as rated_row. The positional row lists
  // rank, shared_rank, name, points, games, wins, losses, draws, time_losses, crashes, illegal,
  // elo and tie_breaks, with each tie-break as criterion then value; its explicit false still
  // matches an unset shared_rank.
  StandingRow rated_row = bare;
  rated_row.rank = 1;
  rated_row.tie_breaks = {{TieBreakCriterion::Koya, 0.5}};
  const std::vector<testing::AcceptedLine> cases = {
      {event_line("pair_completed",
                  R"("points_first":2,"note":"x","other":"b","first_white":"a","pair":0)"),
       PairCompleted{0, "a", "b", 2.0}},
      {event_line("sprt_update", R"("games":4,"upper":3,"lower":-3,"llr":0.5,"sprt":{})"),
       SprtUpdate{0.5, -3.0, 3.0, 4}},
      {event_line("standings_snapshot", std::string(R"("rows":[)") + kBareRow + "]"),
       StandingsSnapshot{{bare}}},
      {event_line("tournament_finished",
                  std::string(R"("stop_cause":"completed","standings":[)") + kBareRow + "]"),
       TournamentFinished{{bare}, "completed", {}}},
      {event_line("tournament_finished",
                  R"("stop_cause":"max-games","standings":[[1,false,"a",2,2,2,0,0,0,0,0,null,)"
                  R"([["koya",0.5]]]],"crosstable":[["a"],[[0,0,0,0,0,0]]])"),
       TournamentFinished{{rated_row}, "max-games", {{"a"}, {{0, 0, 0, 0, 0, 0.0}}}}},
      {event_line(
           "tournament_finished",
           R"("stop_cause":"completed","standings":[{"name":"a","points":2,"games":2,"wins":2,)"
           R"("losses":0,"draws":0,"time_losses":0,"crashes":0,"illegal":0,"rank":1,)"
           R"("elo":null,"tie_breaks":[{"value":0.5,"criterion":{"koya":null}}]}])"),
       TournamentFinished{{rated_row}, "completed", {}}},
  };
  testing::expect_accepted(cases);
}

// Each line is paired with the message its refusal must carry. Note that a null crosstable is
// refused even though a missing one is accepted, and that a positional row must start with a u32
// rank.
TEST(ResultEvents, RefusedFieldsGiveTheReaderMessage) {
  // The criterion spellings in the order the refusal message lists them; Koya with a capital is
  // not among them, so case matters.
  constexpr const char* kCriteria =
      "one of `direct-encounter`, `buchholz-cut1`, `buchholz`, `sonneborn-berger`, `wins`, "
      "`black-wins`, `koya`, `progressive`, `tournament-pairing-number`";
  // The two name members shared by the pair_completed cases, appended after pair and points_first
  // so each case changes only those.
  const std::string pair = R"("first_white":"a","other":"b")";
  const std::vector<testing::RefusedLine> cases = {
      {event_line("pair_completed", R"("pair":1,"points_first":null,)" + pair),
       "invalid type: unit value, expected f64"},
      {event_line("pair_completed", R"("pair":-1,"points_first":1,)" + pair),
       "invalid value: integer `-1`, expected u64"},
      {event_line("pair_completed", R"("pair":1,"pair":1,"points_first":1,)" + pair),
       "duplicate field `pair`"},
      {event_line("pair_completed", R"("pair":1,)" + pair), "missing field `points_first`"},
      {event_line("sprt_update", R"("llr":0,"lower":-1,"upper":"1","games":2)"),
       "invalid type: string \"1\", expected f64"},
      {event_line("sprt_update", R"("llr":0,"upper":1,"games":2)"), "missing field `lower`"},
      {event_line("standings_snapshot", R"("rows":{})"), "invalid type: map, expected a sequence"},
      {event_line("standings_snapshot", R"("rows":[{"name":"a","games":0,"wins":0,"losses":0,)"
                                        R"("draws":0,"time_losses":0,"crashes":0,"illegal":0}])"),
       "missing field `points`"},
      {event_line("standings_snapshot", R"("rows":[1])"),
       "invalid type: integer `1`, expected struct StandingRow"},
      {event_line("standings_snapshot", R"("rows":[["a"]])"),
       "invalid type: string \"a\", expected u32"},
      {event_line("tournament_finished",
                  R"("standings":[],"stop_cause":"completed","crosstable":null)"),
       "invalid type: unit value, expected struct Crosstable"},
      {event_line("tournament_finished", R"("standings":[],"crosstable":{"names":[],"cells":[]})"),
       "missing field `stop_cause`"},
      {event_line("tournament_finished",
                  R"("standings":[],"stop_cause":"completed","crosstable":{"names":[]})"),
       "missing field `cells`"},
      {event_line(
           "tournament_finished",
           R"("standings":[],"stop_cause":"completed","crosstable":{"names":[],"cells":[[0]]})"),
       "invalid length 1, expected struct CrosstableCell with 8 elements"},
      {event_line("standings_snapshot",
                  std::string(R"("rows":[{"tie_breaks":[{"criterion":"Koya","value":1}],)") +
                      (kBareRow + 1) + "]"),
       std::string("unknown variant `Koya`, expected ") + kCriteria},
  };
  testing::expect_refused(cases);
}

}  // namespace
}  // namespace vantorelle
