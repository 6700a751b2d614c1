// The human-player records of the event log: their JSON form written and read back.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "events/human_records.hpp"

namespace vantorelle {
namespace {

// Tests the human record types on their own, outside any event envelope. compact writes a value
// through json::Writer, and the read_* functions turn a parsed json::Value back into a record or
// an error that carries its line and column. Each record is written, parsed and read back to an
// equal value, and is also read from a positional array. The failure cases fix the exact message
// and place. The enumeration cases show that a kind or status may be read from its spelling, its
// numeric index or a single-key object.
template <typename T>
std::string compact(const T& value) {
  std::string out;
  json::Writer w(out);
  write_json(w, value);
  return out;
}

// The reader's message with its place, or "ok".
template <typename Read>
std::string read_message(std::string_view text, Read read) {
  // A parse failure returns the parser's own message, so a case whose text is not valid JSON never
  // reaches the reader.
  auto v = json::parse(text);
  if (!v) return v.error().to_string();
  auto r = read(*v);
  return r ? "ok" : r.error().to_string();
}

TEST(HumanPlayerEvent, AbsentValuesAreWrittenAsNull) {
  // title, federation and fide_id keep their defaults, and the quotes in the name check escaping
  // on the way out and back.
  HumanPlayerEvent bare{.id = "p1", .name = "Ann \"A\"", .tpn = 1, .rating = 2400};
  const std::string text = compact(bare);
  EXPECT_EQ(text, R"({"id":"p1","name":"Ann \"A\"","tpn":1,"rating":2400,"title":null,)"
                  R"("federation":null,"fide-id":null})");
  // Both the writer's own text and a reordered object with an unknown, nested member must read as
  // bare. So member order and extra members do not matter, and optional members that are absent
  // read as empty.
  for (std::string_view form :
       {std::string_view(text), std::string_view(R"({"rating":2400,"tpn":1,"name":"Ann \"A\"",)"
                                                 R"("id":"p1","extra":[1,{}]})")}) {
    auto read = read_human_player_event(json::parse(form).value());
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, bare);
  }
  // fide_id is 18446744073709551615, the largest 64-bit unsigned value. A double cannot hold it
  // exactly, so the equality below shows it is written and read as an integer.
  HumanPlayerEvent full{.id = "p2",
                        .name = "Møller",
                        .tpn = 2,
                        .rating = 2712,
                        .title = "Untitled-GM",
                        .federation = "NOR",
                        .fide_id = 18446744073709551615u};
  EXPECT_EQ(compact(full),
            R"({"id":"p2","name":"Møller","tpn":2,"rating":2712,"title":"Untitled-GM",)"
            R"("federation":"NOR","fide-id":18446744073709551615})");
  EXPECT_EQ(read_human_player_event(json::parse(compact(full)).value()).value(), full);
  // The positional form takes the seven members in declaration order: id, name, tpn, rating,
  // title, federation, fide-id.
  auto array = json::parse(R"(["p2","Møller",2,2712,"Untitled-GM","NOR",18446744073709551615])");
  EXPECT_EQ(read_human_player_event(array.value()).value(), full);
}

TEST(HumanPairingAndResultEvents, RoundTrip) {
  HumanPairingEvent pairing{.board = 3, .white = "a", .black = "b"};
  EXPECT_EQ(compact(pairing), R"({"board":3,"white":"a","black":"b"})");
  EXPECT_EQ(read_human_pairing_event(json::parse(compact(pairing)).value()).value(), pairing);
  // The kind is written in its hyphenated spelling, and reversed_colors is written under the key
  // reversed-colors.
  HumanResultEvent result{.round = 2,
                          .board = 1,
                          .white = "a",
                          .black = "b",
                          .kind = HumanResultKind::AdjournedDrawForPairing,
                          .reversed_colors = true,
                          .revision = 4,
                          .reason = "arbiter"};
  EXPECT_EQ(compact(result),
            R"({"round":2,"board":1,"white":"a","black":"b","kind":"adjourned-draw-for-pairing",)"
            R"("reversed-colors":true,"revision":4,"reason":"arbiter"})");
  EXPECT_EQ(read_human_result_event(json::parse(compact(result)).value()).value(), result);
}

TEST(HumanRecords, ReadingFailures) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The column is where the reader stopped. In the first case `"tpn":"1"` ends at column 30, the
  // closing quote of "1". In the duplicate case the second "id" key ends at column 14. 4294967296
  // is one past the u32 maximum. An array that is too short and one that is too long give
  // differently worded length messages.
  const Case players[] = {
      {R"({"id":"p","name":"n","tpn":"1","rating":0})",
       "invalid type: string \"1\", expected u32 at line 1 column 30"},
      {R"({"id":"p","name":"n","tpn":1,"rating":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 48"},
      {R"({"id":"p","name":"n","tpn":1})", "missing field `rating` at line 1 column 28"},
      {R"({"id":"p","id":"q","name":"n","tpn":1,"rating":0})",
       "duplicate field `id` at line 1 column 14"},
      {R"(["p","n",1,0])",
       "invalid length 4, expected struct HumanPlayerEvent with 7 elements at line 1 column 12"},
      {R"(["p","n",1,0,null,null,null,8])",
       "invalid length 8, expected 7 elements in sequence at line 1 column 29"},
      {R"("p")", "invalid type: string \"p\", expected struct HumanPlayerEvent at line 1 column 3"},
  };
  // Streams the input text with a failing expectation so the case can be found.
  for (const auto& c : players) {
    EXPECT_EQ(read_message(c.text, read_human_player_event), c.message) << c.text;
  }
  // A pairing array with two of its three positional members is refused by length.
  const Case pairings[] = {
      {R"([1,"a"])",
       "invalid length 2, expected struct HumanPairingEvent with 3 elements at line 1 column 6"},
  };
  for (const auto& c : pairings) {
    EXPECT_EQ(read_message(c.text, read_human_pairing_event), c.message) << c.text;
  }
  // Ends with a comma. Each case appends kind, reversed-colors and reason in some form. The case
  // with an extra "x" reads as "ok", showing that unknown members are accepted here too.
  const std::string base = R"("round":1,"board":1,"white":"a","black":"b","revision":0,)";
  const Case results[] = {
      {"{" + base + R"("kind":"draw","reversed-colors":false})",
       "missing field `reason` at line 1 column 95"},
      {"{" + base + R"("kind":"draw","reversed-colors":"yes","reason":""})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 95"},
      {"{" + base + R"("kind":"draw","reversed-colors":false,"reason":"","x":1})", "ok"},
      {"[1,1,\"a\",\"b\",\"draw\",false,0]",
       "invalid length 7, expected struct HumanResultEvent with 8 elements at line 1 column 27"},
  };
  for (const auto& c : results) {
    EXPECT_EQ(read_message(c.text, read_human_result_event), c.message) << c.text;
  }
}

TEST(HumanEnumerations, ReadFromTextNumberOrSingleKeyObject) {
  struct Case {
    std::string_view text;
    std::string expected;  // the name read, or the error
  };
  // Maps a read kind to its spelling so that successes and errors can both be compared as plain
  // strings.
  auto kind = [](const json::Value& v) -> json::Expected<std::string_view> {
    auto k = read_human_result_kind(v);
    if (!k) return std::unexpected(k.error());
    return spelling(*k);
  };
  // The numeric index follows the order of the expected list, so 0 is white-win and 6 is
  // adjourned-draw-for-pairing. 7 is out of range as a value, while -1 and true are refused as the
  // wrong type. Spellings are case-sensitive, so "Draw" is unknown.
  const Case kinds[] = {
      {R"("black-forfeit-win")", "black-forfeit-win"},
      {"6", "adjourned-draw-for-pairing"},
      {"0", "white-win"},
      {R"({"draw":null})", "draw"},
      {R"({"double-forfeit":{}})", "double-forfeit"},
      {R"("Draw")",
       "unknown variant `Draw`, expected one of `white-win`, `draw`, `black-win`, "
       "`white-forfeit-win`, `black-forfeit-win`, `double-forfeit`, `adjourned-draw-for-pairing` "
       "at line 1 column 6"},
      {"7", "invalid value: integer `7`, expected variant index 0 <= i < 7 at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected string or map at line 1 column 4"},
      {"-1", "invalid type: integer `-1`, expected string or map at line 1 column 2"},
  };
  for (const auto& c : kinds) {
    auto v = json::parse(c.text).value();
    auto read = kind(v);
    EXPECT_EQ(read ? std::string(*read) : read.error().to_string(), c.expected) << c.text;
  }
  // Each of the five statuses must survive being written by compact and read back by
  // read_player_status.
  for (auto status : {PlayerStatus::Active, PlayerStatus::ZeroPointBye, PlayerStatus::HalfPointBye,
                      PlayerStatus::FullPointBye, PlayerStatus::Withdrawn}) {
    EXPECT_EQ(read_player_status(json::parse(compact(status)).value()).value(), status);
  }
  EXPECT_EQ(compact(PlayerStatus::HalfPointBye), R"("half-point-bye")");
  EXPECT_EQ(player_status_name(PlayerStatus::Withdrawn), "withdrawn");
  // Status indices run 0 to 4, so 5 is the first one refused.
  EXPECT_EQ(read_message("5", read_player_status),
            "invalid value: integer `5`, expected variant index 0 <= i < 5 at line 1 column 1");
}

}  // namespace
}  // namespace vantorelle
