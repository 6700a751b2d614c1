/*
 * Checks the JSON form of standing rows, tie-break values and crosstables: exact compact and
 * pretty text, optional parts written only when present, and round trips that must return equal
 * records. Reading must accept keys in any order, unknown keys, the positional array form and
 * omitted defaults, and must reject bad input with exact messages. compact and pretty render a
 * record through json::Writer, parsed turns text into a json::Value, and failure_of takes the
 * message of a read that must fail.
 */
#include "standings/standings_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vantorelle {
namespace {

// The default writer style puts no spaces or newlines anywhere, as the golden strings show.
template <typename Record>
std::string compact(const Record& record) {
  std::string out;
  json::Writer w(out);
  write_json(w, record);
  return out;
}

template <typename Record>
std::string pretty(const Record& record) {
  std::string out;
  json::Writer w(out, json::Style::Pretty);
  write_json(w, record);
  return out;
}

// A parse failure is recorded as a test failure and a default json::Value is returned, so the
// reader under test still runs and fails on it.
json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

// A read that unexpectedly succeeds yields an empty message, which then fails the caller's
// comparison.
template <typename T>
std::string failure_of(const json::Expected<T>& result) {
  EXPECT_FALSE(result.has_value());
  return result ? std::string() : result.error().message;
}

// The optional parts are left unset, so the written row stops exactly where kAlphaKeys ends.
StandingRow alpha_row() {
  StandingRow row;
  row.rank = 1;
  row.name = "Alpha";
  row.points = 2.5;
  row.games = 4;
  row.wins = 2;
  row.losses = 1;
  row.draws = 1;
  row.time_losses = 1;
  row.crashes = 0;
  row.illegal = 3;
  return row;
}

// Everything up to the closing brace, so tests can append optional keys before it.
constexpr const char* kAlphaKeys =
    R"({"rank":1,"shared_rank":false,"name":"Alpha","points":2.5,"games":4,"wins":2,)"
    R"("losses":1,"draws":1,"time_losses":1,"crashes":0,"illegal":3)";

TEST(StandingRowJson, CompactKeysInFieldOrderWithOptionalTail) {
  StandingRow row = alpha_row();
  // An unset elo and empty tie_breaks produce no key at all, not null or [].
  EXPECT_EQ(compact(row), std::string(kAlphaKeys) + "}");

  row.tie_breaks.push_back({TieBreakCriterion::SonnebornBerger, 3.25});
  EXPECT_EQ(compact(row), std::string(kAlphaKeys) +
                              R"(,"tie_breaks":[{"criterion":"sonneborn-berger","value":3.25}]})");

  // Whole doubles keep a ".0" and -0.0 keeps its sign, so they read back as the same floats; elo
  // comes before tie_breaks, which keep their insertion order.
  row.elo = -12.0;
  row.tie_breaks.push_back({TieBreakCriterion::Buchholz, -0.0});
  row.tie_breaks.push_back({TieBreakCriterion::TournamentPairingNumber, 1.0});
  EXPECT_EQ(compact(row), std::string(kAlphaKeys) +
                              R"(,"elo":-12.0,"tie_breaks":[)"
                              R"({"criterion":"sonneborn-berger","value":3.25},)"
                              R"({"criterion":"buchholz","value":-0.0},)"
                              R"({"criterion":"tournament-pairing-number","value":1.0}]})");
}

TEST(StandingRowJson, PrettyForm) {
  StandingRow row = alpha_row();
  row.shared_rank = true;
  row.name = "A \"quoted\" name";
  // Small values change form: 0.00001 is written plainly and 1.5e-7 in exponent form, while 1e16
  // further down comes out as 1e+16.
  row.points = 0.00001;
  row.elo = 1.5e-7;
  row.tie_breaks = {{TieBreakCriterion::Wins, 2.0}};
  EXPECT_EQ(pretty(row),
            "{\n"
            "  \"rank\": 1,\n"
            "  \"shared_rank\": true,\n"
            "  \"name\": \"A \\\"quoted\\\" name\",\n"
            "  \"points\": 0.00001,\n"
            "  \"games\": 4,\n"
            "  \"wins\": 2,\n"
            "  \"losses\": 1,\n"
            "  \"draws\": 1,\n"
            "  \"time_losses\": 1,\n"
            "  \"crashes\": 0,\n"
            "  \"illegal\": 3,\n"
            "  \"elo\": 1.5e-7,\n"
            "  \"tie_breaks\": [\n"
            "    {\n"
            "      \"criterion\": \"wins\",\n"
            "      \"value\": 2.0\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(pretty(TieBreakValue{TieBreakCriterion::Koya, 1e16}),
            "{\n  \"criterion\": \"koya\",\n  \"value\": 1e+16\n}");
}

TEST(StandingRowJson, RatingThatIsNotANumberDisappearsOnTheWayBack) {
  // NaN and infinity are written as null; null reads back as no rating, so a second write drops
  // the key and the value is lost.
  for (double elo : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    StandingRow row = alpha_row();
    row.elo = elo;
    std::string text = compact(row);
    EXPECT_EQ(text, std::string(kAlphaKeys) + R"(,"elo":null})");
    auto back = read_standing_row(parsed(text));
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->elo.has_value());
    EXPECT_EQ(compact(*back), std::string(kAlphaKeys) + "}");
  }
}

TEST(StandingRowJson, RoundTripKeepsEveryField) {
  StandingRow row = alpha_row();
  // The largest u32 rank, the largest u64 game count and 0.1 + 0.2, which is not exactly 0.3, must
  // all come back bit for bit from both forms.
  row.rank = 4294967295U;
  row.shared_rank = true;
  row.games = 18446744073709551615ULL;
  row.points = 0.1 + 0.2;
  row.elo = -173.73273353459962;
  row.tie_breaks = {{TieBreakCriterion::DirectEncounter, 2.0},
                    {TieBreakCriterion::BlackWins, 0.0},
                    {TieBreakCriterion::Progressive, 7.0}};
  auto back = read_standing_row(parsed(compact(row)));
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, row);
  auto from_pretty = read_standing_row(parsed(pretty(row)));
  ASSERT_TRUE(from_pretty.has_value());
  EXPECT_EQ(*from_pretty, row);
}

TEST(StandingRowJson, ReadingDefaultsAndLooseKeys) {
  // Keys come in reverse order, "note" is unknown and nested, and rank, shared_rank and tie_breaks
  // are absent; rank and shared_rank default to 0 and false, and a null elo reads as no rating.
  auto row = read_standing_row(
      parsed(R"({"illegal":0,"crashes":1,"time_losses":2,"draws":3,"losses":4,"wins":5,"games":12,)"
             R"("points":6.5,"name":"B","note":{"any":[1,2]},"elo":null})"));
  ASSERT_TRUE(row.has_value()) << row.error().to_string();
  EXPECT_EQ(row->rank, 0U);
  EXPECT_FALSE(row->shared_rank);
  EXPECT_EQ(row->name, "B");
  EXPECT_EQ(row->points, 6.5);
  EXPECT_EQ(row->games, 12U);
  EXPECT_EQ(row->wins, 5U);
  EXPECT_EQ(row->losses, 4U);
  EXPECT_EQ(row->draws, 3U);
  EXPECT_EQ(row->time_losses, 2U);
  EXPECT_EQ(row->crashes, 1U);
  EXPECT_EQ(row->illegal, 0U);
  EXPECT_FALSE(row->elo.has_value());
  EXPECT_TRUE(row->tie_breaks.empty());

  // Integers are accepted for floats.
  auto whole = read_standing_row(parsed(R"([2,true,"C",3,4,3,1,0,0,0,0,100,[["wins",3]]])"));
  ASSERT_TRUE(whole.has_value()) << whole.error().to_string();
  EXPECT_EQ(whole->rank, 2U);
  EXPECT_TRUE(whole->shared_rank);
  EXPECT_EQ(whole->points, 3.0);
  EXPECT_EQ(whole->elo, 100.0);
  ASSERT_EQ(whole->tie_breaks.size(), 1U);
  EXPECT_EQ(whole->tie_breaks[0], (TieBreakValue{TieBreakCriterion::Wins, 3.0}));

  // Eleven positions are enough; the trailing optional ones may be left off.
  auto short_array = read_standing_row(parsed(R"([1,false,"D",0.5,1,0,0,1,0,0,0])"));
  ASSERT_TRUE(short_array.has_value()) << short_array.error().to_string();
  EXPECT_FALSE(short_array->elo.has_value());
  EXPECT_TRUE(short_array->tie_breaks.empty());
}

TEST(StandingRowJson, ReadingFailures) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages are compared whole. Too few positions names the full length of 15, while one position
  // past 15 names the sequence limit; 4294967296 is one past the u32 range, and criterion
  // spellings are case-sensitive.
  const Case cases[] = {
      {R"({"name":"A","games":0,"wins":0,"losses":0,"draws":0,"time_losses":0,"crashes":0,)"
       R"("illegal":0})",
       "missing field `points`"},
      {R"({"name":"A","points":1,"games":0,"wins":0,"losses":0,"draws":0,"time_losses":0,)"
       R"("crashes":0})",
       "missing field `illegal`"},
      {R"({"name":"A","name":"A","points":1})", "duplicate field `name`"},
      {R"([0,false,"A"])", "invalid length 3, expected struct StandingRow with 15 elements"},
      {R"([0,false,"A",1,0,0,0,0,0,0,0,null,[],null,null,7])",
       "invalid length 16, expected 15 elements in sequence"},
      {R"("row")", "invalid type: string \"row\", expected struct StandingRow"},
      {"null", "invalid type: unit value, expected struct StandingRow"},
      {R"({"rank":4294967296,"name":"A","points":1,"games":0,"wins":0,"losses":0,"draws":0,)"
       R"("time_losses":0,"crashes":0,"illegal":0})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"name":"A","points":1,"games":-1,"wins":0,"losses":0,"draws":0,"time_losses":0,)"
       R"("crashes":0,"illegal":0})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"name":"A","points":1,"games":1.5,"wins":0,"losses":0,"draws":0,"time_losses":0,)"
       R"("crashes":0,"illegal":0})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"name":"A","points":null,"games":0,"wins":0,"losses":0,"draws":0,"time_losses":0,)"
       R"("crashes":0,"illegal":0})",
       "invalid type: unit value, expected f64"},
      {R"({"name":"A","points":1,"games":0,"wins":0,"losses":0,"draws":0,"time_losses":0,)"
       R"("crashes":0,"illegal":0,"tie_breaks":[{"criterion":"Koya","value":1}]})",
       "unknown variant `Koya`, expected one of `direct-encounter`, `buchholz-cut1`, "
       "`buchholz`, `sonneborn-berger`, `wins`, `black-wins`, `koya`, `progressive`, "
       "`tournament-pairing-number`"},
  };
  for (const Case& c : cases) {
    auto text = std::string(c.text);
    auto v = json::parse(text);
    // For text that is not valid JSON the parser's message is compared instead; every case here
    // parses, so the reader's message is what counts.
    std::string message = v ? failure_of(read_standing_row(*v)) : v.error().message;
    EXPECT_EQ(message, c.message) << c.text;
  }
}

TEST(TieBreakValueJson, CriterionSpellings) {
  const char* names[] = {
      "direct-encounter", "buchholz-cut1", "buchholz",    "sonneborn-berger",         "wins",
      "black-wins",       "koya",          "progressive", "tournament-pairing-number"};
  // Casting the index relies on the enum's values running from 0 to 8 in exactly this spelling
  // order.
  for (size_t i = 0; i < std::size(names); ++i) {
    auto criterion = static_cast<TieBreakCriterion>(i);
    std::string text = compact(TieBreakValue{criterion, 0.5});
    EXPECT_EQ(text, std::string(R"({"criterion":")") + names[i] + R"(","value":0.5})");
    auto back = read_tie_break_value(parsed(text));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->criterion, criterion);
  }
  EXPECT_EQ(read_tie_break_criterion(parsed(R"("buchholz")")), TieBreakCriterion::Buchholz);
  // A criterion may also be given as a map whose only key is its spelling.
  EXPECT_EQ(read_tie_break_criterion(parsed(R"({"koya":null})")), TieBreakCriterion::Koya);
  EXPECT_EQ(read_tie_break_value(parsed(R"(["wins",1])"))->value, 1.0);

  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"criterion":"Buchholz","value":1})",
       "unknown variant `Buchholz`, expected one of `direct-encounter`, `buchholz-cut1`, "
       "`buchholz`, `sonneborn-berger`, `wins`, `black-wins`, `koya`, `progressive`, "
       "`tournament-pairing-number`"},
      {R"({"criterion":{"wins":null,"koya":null},"value":1})",
       "invalid value: map, expected map with a single key"},
      {R"({"criterion":3,"value":1})", "invalid type: integer `3`, expected string or map"},
      {R"({"criterion":"wins"})", "missing field `value`"},
      {R"(["wins"])", "invalid length 1, expected struct TieBreakValue with 2 elements"},
      {"7", "invalid type: integer `7`, expected struct TieBreakValue"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(read_tie_break_value(parsed(c.text))), c.message) << c.text;
  }
}

Crosstable three_way() {
  Crosstable table;
  table.names = {"A", "B", "C"};
  // Every pair met twice: A beat B twice, drew C twice; B and C split.
  table.cells = {{0, 1, 2, 0, 0, 2.0}, {0, 2, 0, 0, 2, 1.0}, {1, 0, 0, 2, 0, 0.0},
                 {1, 2, 1, 1, 0, 1.0}, {2, 0, 0, 0, 2, 1.0}, {2, 1, 1, 1, 0, 1.0}};
  return table;
}

TEST(CrosstableJson, GoldenFormsAndRoundTrip) {
  Crosstable table = three_way();
  EXPECT_EQ(compact(table), R"({"names":["A","B","C"],"cells":[)"
                            R"({"row":0,"col":1,"wins":2,"losses":0,"draws":0,"points":2.0},)"
                            R"({"row":0,"col":2,"wins":0,"losses":0,"draws":2,"points":1.0},)"
                            R"({"row":1,"col":0,"wins":0,"losses":2,"draws":0,"points":0.0},)"
                            R"({"row":1,"col":2,"wins":1,"losses":1,"draws":0,"points":1.0},)"
                            R"({"row":2,"col":0,"wins":0,"losses":0,"draws":2,"points":1.0},)"
                            R"({"row":2,"col":1,"wins":1,"losses":1,"draws":0,"points":1.0}]})");
  auto back = read_crosstable(parsed(compact(table)));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, table);

  // A table with a name and no cells writes its cells as [] even in pretty form.
  Crosstable empty{{"Solo"}, {}};
  EXPECT_EQ(compact(empty), R"({"names":["Solo"],"cells":[]})");
  EXPECT_EQ(pretty(empty), "{\n  \"names\": [\n    \"Solo\"\n  ],\n  \"cells\": []\n}");
}

// Forfeits are written only where there are any, so records without them read and write as
// before; with them they come back whole.
TEST(StandingsJson, ForfeitsOnlyWhereThereAreAny) {
  StandingRow row = alpha_row();
  row.forfeits = {1, 0, 2};
  EXPECT_EQ(compact(row),
            std::string(kAlphaKeys) + R"(,"forfeits":{"wins":1,"losses":0,"draws":2}})");
  auto back = read_standing_row(parsed(compact(row)));
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, row);

  Crosstable table = three_way();
  // Cells 0 and 2 are A against B from each side, so the forfeits mirror: 2 wins for A, 2 losses
  // for B.
  table.cells[0].forfeits = {2, 0, 0};
  table.cells[2].forfeits = {0, 2, 0};
  const std::string text = compact(table);
  EXPECT_NE(text.find(R"("points":2.0,"forfeits":{"wins":2,"losses":0,"draws":0}})"),
            std::string::npos)
      << text;
  auto table_back = read_crosstable(parsed(text));
  ASSERT_TRUE(table_back.has_value()) << table_back.error().to_string();
  EXPECT_EQ(*table_back, table);
  // A forfeits object must carry all three counts.
  EXPECT_EQ(failure_of(read_standing_row(
                parsed(std::string(kAlphaKeys) + R"(,"forfeits":{"wins":1,"losses":0}})"))),
            "missing field `draws`");
}

// Armageddon draws and a knockout's decided encounters are written only where there are any, so
// the records of other games and formats read and write as before; with them they come back whole.
TEST(StandingsJson, ArmageddonDrawsAndDecidedEncountersOnlyWhereThereAreAny) {
  StandingRow row = alpha_row();
  row.forfeits = {1, 0, 0};
  row.armageddon_draws = {.won = 1, .lost = 0};
  EXPECT_EQ(compact(row), std::string(kAlphaKeys) +
                              R"(,"forfeits":{"wins":1,"losses":0,"draws":0},)"
                              R"("armageddon_draws":{"won":1,"lost":0}})");
  auto back = read_standing_row(parsed(compact(row)));
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, row);

  Crosstable table = three_way();
  table.cells[3].armageddon_draws = {.won = 0, .lost = 1};
  table.cells[5].armageddon_draws = {.won = 1, .lost = 0};
  // Fields by position: round, through, out, by, extra_games. The entry without `by` keeps the
  // default, which is written with no "by" key, and extra_games appears only with extra games.
  table.decided = {{1, 0, 0, DecidedBy::Bye},
                   {1, 2, 1, DecidedBy::Armageddon},
                   {2, 0, 2},
                   {3, 1, 2, DecidedBy::ExtraGames, 4}};
  const std::string text = compact(table);
  EXPECT_NE(text.find(R"("points":1.0,"armageddon_draws":{"won":0,"lost":1}})"), std::string::npos)
      << text;
  // What settled an encounter is written only where its own games did not.
  // A bye names no engine as `out`: a script reading `out` as the eliminated one finds none.
  EXPECT_TRUE(text.ends_with(R"(,"decided":[{"round":1,"through":0,"by":"bye"},)"
                             R"({"round":1,"through":2,"out":1,"by":"armageddon"},)"
                             R"({"round":2,"through":0,"out":2},)"
                             R"({"round":3,"through":1,"out":2,"by":"extra-games",)"
                             R"("extra_games":4}]})"))
      << text;
  auto table_back = read_crosstable(parsed(text));
  ASSERT_TRUE(table_back.has_value()) << table_back.error().to_string();
  EXPECT_EQ(*table_back, table);
  // Logs of earlier versions named a bye's engine as `out` as well; they read the same.
  auto earlier = read_crosstable(
      parsed(R"({"names":[],"cells":[],"decided":[{"round":1,"through":0,"out":0,"by":"bye"}]})"));
  ASSERT_TRUE(earlier.has_value()) << earlier.error().to_string();
  // The earlier log's bye with out 0 reads as the same record the bye entry above holds, where out
  // is also 0.
  EXPECT_EQ(earlier->decided, (std::vector<DecidedEncounter>{{1, 0, 0, DecidedBy::Bye}}));
}

TEST(CrosstableJson, ReadingRulesAndFailures) {
  // A cell may be a positional array of six values (row, col, wins, losses, draws, points), and
  // the table's keys may come in any order, with unknown ones ignored.
  auto table = read_crosstable(parsed(R"({"cells":[[1,0,0,1,1,0.5]],"extra":null,"names":[]})"));
  ASSERT_TRUE(table.has_value()) << table.error().to_string();
  EXPECT_TRUE(table->names.empty());
  EXPECT_EQ(table->cells, (std::vector<CrosstableCell>{{1, 0, 0, 1, 1, 0.5}}));

  struct Case {
    const char* text;
    const char* message;
  };
  // Six cell values are required and eight allowed; a decided entry needs `out` unless it is a
  // bye, whether its `by` is armageddon or missing; names must be strings.
  const Case cases[] = {
      {R"({"names":[]})", "missing field `cells`"},
      {"null", "invalid type: unit value, expected struct Crosstable"},
      {R"([["A"]])", "invalid length 1, expected struct Crosstable with 3 elements"},
      {R"({"names":[],"cells":[{"row":0,"col":1,"wins":0,"losses":0,"draws":1}]})",
       "missing field `points`"},
      {R"({"names":[],"cells":[[0,1,0,0]]})",
       "invalid length 4, expected struct CrosstableCell with 8 elements"},
      {R"({"names":[],"cells":["x"]})",
       "invalid type: string \"x\", expected struct CrosstableCell"},
      {R"({"names":[],"cells":[[0,1,0,0,1,0.5,[0,0,1],[1,0],9]]})",
       "invalid length 9, expected 8 elements in sequence"},
      {R"({"names":[],"cells":[],"decided":[{"round":1,"through":0}]})", "missing field `out`"},
      {R"({"names":[],"cells":[],"decided":[{"round":1,"through":0,"by":"armageddon"}]})",
       "missing field `out`"},
      {R"({"names":[],"cells":[{"row":-2,"col":1,"wins":0,"losses":0,"draws":1,"points":0}]})",
       "invalid value: integer `-2`, expected u64"},
      {R"({"names":[1],"cells":[]})", "invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(read_crosstable(parsed(c.text))), c.message) << c.text;
  }
}

}  // namespace
}  // namespace vantorelle
