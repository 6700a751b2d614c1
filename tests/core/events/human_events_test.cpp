// The lines of the human-tournament events, and how their fields are read back.
#include "events/human_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_cases.hpp"

namespace vantorelle {
namespace {

using testing::event_line;

// Checks the human-tournament event kinds through three tables, each handed to a helper from
// event_cases.hpp. The first pairs a logged event with the exact line expected for it. The second
// pairs a lenient input line with the event it should equal. The third pairs a malformed line with
// the exact reader message. Each input line is built with event_line or result_line, so a case
// spells out only the members after the envelope.
std::vector<testing::GoldenLine> human_golden_lines() {
  // Each entry holds a label, a logged event built as {seq, t_ms, wall_ms, payload} and its exact
  // line. seq runs 0 to 7 while t_ms and wall_ms stay 1 and 2, so only the payload differs between
  // entries. The empty optionals of p2 must appear as null rather than be left out. An empty rules
  // string and an empty pairings list are still written. A bye kind of "" and points_half of -2
  // are kept as given.
  return {
      {"player with every value",
       {0, 1, 2,
        HumanPlayerRegistered{HumanPlayerEvent{"p1", "Ana Ströme", 1, 2650, "GM", "SWE", 1503014}}},
       R"({"seq":0,"t_ms":1,"wall_ms":2,"type":"human_player_registered","player":{"id":"p1",)"
       R"("name":"Ana Ströme","tpn":1,"rating":2650,"title":"GM","federation":"SWE",)"
       R"("fide-id":1503014}})"},
      {"player without title, federation and FIDE id",
       {1, 1, 2, HumanPlayerRegistered{HumanPlayerEvent{"p2", "Bo", 2, 0, {}, {}, {}}}},
       R"({"seq":1,"t_ms":1,"wall_ms":2,"type":"human_player_registered","player":{"id":"p2",)"
       R"("name":"Bo","tpn":2,"rating":0,"title":null,"federation":null,"fide-id":null}})"},
      {"round with a bye",
       {2, 1, 2,
        HumanRoundGenerated{1, "fide-dutch-2026", {{1, "p1", "p2"}, {2, "p4", "p3"}}, "p5"}},
       R"({"seq":2,"t_ms":1,"wall_ms":2,"type":"human_round_generated","round":1,)"
       R"("rules":"fide-dutch-2026","pairings":[{"board":1,"white":"p1","black":"p2"},)"
       R"({"board":2,"white":"p4","black":"p3"}],"pairing_bye":"p5"})"},
      {"round without boards or bye",
       {3, 1, 2, HumanRoundGenerated{2, "", {}, {}}},
       R"({"seq":3,"t_ms":1,"wall_ms":2,"type":"human_round_generated","round":2,"rules":"",)"
       R"("pairings":[],"pairing_bye":null})"},
      {"round published",
       {4, 1, 2, HumanRoundPublished{2}},
       R"({"seq":4,"t_ms":1,"wall_ms":2,"type":"human_round_published","round":2})"},
      {"availability",
       {5, 1, 2, HumanAvailabilityChanged{"p3", PlayerStatus::HalfPointBye}},
       R"({"seq":5,"t_ms":1,"wall_ms":2,"type":"human_availability_changed",)"
       R"("participant":"p3","availability":"half-point-bye"})"},
      {"result",
       {6, 1, 2,
        HumanResultRecorded{HumanResultEvent{2, 1, "p1", "p2", HumanResultKind::BlackForfeitWin,
                                             true, 3, "arbiter \"ruling\""}}},
       R"({"seq":6,"t_ms":1,"wall_ms":2,"type":"human_result_recorded","result":{"round":2,)"
       R"("board":1,"white":"p1","black":"p2","kind":"black-forfeit-win",)"
       R"("reversed-colors":true,"revision":3,"reason":"arbiter \"ruling\""}})"},
      {"bye with negative half points",
       {7, 1, 2, HumanByeRecorded{3, "p5", "", -2}},
       R"({"seq":7,"t_ms":1,"wall_ms":2,"type":"human_bye_recorded","round":3,)"
       R"("participant":"p5","kind":"","points_half":-2})"},
  };
}

// The expected lines are exact strings, so any change to member order, spacing, string escaping or
// an enumeration spelling shows up in this test.
TEST(HumanEvents, LinesAreWrittenInTheirFixedFormAndReadBack) {
  testing::expect_golden_lines(human_golden_lines());
}

// Wraps the given members in the nested result object, e.g. members `"round":1` become
// `"result":{"round":1}`, and passes that to event_line under the kind human_result_recorded.
std::string result_line(const std::string& members) {
  return event_line("human_result_recorded", R"("result":{)" + members + "}");
}

// Ends with a comma, so the text each case appends must begin directly with the next member and
// not with another comma.
constexpr const char* kResultStart = R"("round":1,"board":1,"white":"a","black":"b",)";

TEST(HumanEvents, AcceptedVariationsReadAsTheSameEvent) {
  // Lines the reader must tolerate. Members may come in any order, and unknown members such as
  // "note" or "x" are ignored. A pairing may be the positional array [board, white, black], and a
  // player may be a positional array of seven values. A pairing_bye of null equals an absent one.
  // "fide_id" with an underscore is not the "fide-id" key, so it counts as unknown and leaves the
  // FIDE id empty. An availability or result kind may be a single-key object whose value is
  // ignored. points_half may reach the i32 maximum 2147483647.
  const std::vector<testing::AcceptedLine> cases = {
      {event_line("human_round_generated", R"("pairings":[],"rules":"r","round":1,"note":true)"),
       HumanRoundGenerated{1, "r", {}, {}}},
      {event_line("human_round_generated",
                  R"("round":1,"rules":"r","pairings":[[3,"a","b"]],"pairing_bye":null)"),
       HumanRoundGenerated{1, "r", {{3, "a", "b"}}, {}}},
      {event_line("human_player_registered",
                  R"("player":{"name":"n","id":"i","rating":1,"tpn":2,"fide_id":7,"x":null})"),
       HumanPlayerRegistered{HumanPlayerEvent{"i", "n", 2, 1, {}, {}, {}}}},
      {event_line("human_player_registered", R"("player":["i","n",2,1,null,"NOR",7])"),
       HumanPlayerRegistered{HumanPlayerEvent{"i", "n", 2, 1, {}, "NOR", 7}}},
      {event_line("human_availability_changed",
                  R"("participant":"a","availability":"zero-point-bye")"),
       HumanAvailabilityChanged{"a", PlayerStatus::ZeroPointBye}},
      {event_line("human_availability_changed",
                  R"("participant":"a","availability":{"withdrawn":{}})"),
       HumanAvailabilityChanged{"a", PlayerStatus::Withdrawn}},
      {result_line(std::string(kResultStart) +
                   R"("kind":{"draw":null},"reversed-colors":false,"revision":0,"reason":"")"),
       HumanResultRecorded{HumanResultEvent{1, 1, "a", "b", HumanResultKind::Draw, false, 0, ""}}},
      {event_line("human_bye_recorded",
                  R"("round":1,"participant":"a","kind":"any text","points_half":2147483647)"),
       HumanByeRecorded{1, "a", "any text", 2147483647}},
  };
  testing::expect_accepted(cases);
}

// Each refused line must fail with exactly the paired message, so the wording of the reader's
// errors is part of what this test fixes.
TEST(HumanEvents, RefusedFieldsGiveTheReaderMessage) {
  // The five statuses in the order the unknown-variant message lists them; adding or renaming a
  // status changes every expected message built from this text.
  constexpr const char* kStatuses =
      "one of `active`, `zero-point-bye`, `half-point-bye`, `full-point-bye`, `withdrawn`";
  // Leaves out reason and ends with a comma, so appending `"note":1` gives a result that has an
  // unknown member but still lacks reason.
  const std::string result_end = R"("kind":"draw","reversed-colors":false,"revision":1,)";
  // Integer members are strict: 3.0 is refused for a u32 even though it is whole, -1 is refused,
  // and 2147483648 is one past the i32 maximum. A repeated key is refused even though unknown keys
  // are not. Variant names are case-sensitive, and an empty object is not a variant.
  // "reversed_colors" with an underscore is reported as the hyphenated field missing. The string
  // "true" is not turned into a boolean.
  const std::vector<testing::RefusedLine> cases = {
      {event_line("human_round_published", R"("round":3.0)"),
       "invalid type: floating point `3.0`, expected u32"},
      {event_line("human_round_published", R"("round":-1)"),
       "invalid value: integer `-1`, expected u32"},
      {event_line("human_round_published", R"("round":1,"round":1)"), "duplicate field `round`"},
      {event_line("human_bye_recorded",
                  R"("round":1,"participant":"a","kind":"k","points_half":2147483648)"),
       "invalid value: integer `2147483648`, expected i32"},
      {event_line("human_bye_recorded", R"("round":1,"participant":"a","points_half":1)"),
       "missing field `kind`"},
      {event_line("human_availability_changed",
                  R"("participant":"a","availability":"Zero-point-bye")"),
       std::string("unknown variant `Zero-point-bye`, expected ") + kStatuses},
      {event_line("human_availability_changed", R"("participant":"a","availability":{})"),
       "invalid value: map, expected map with a single key"},
      {event_line("human_player_registered", R"("player":"p1")"),
       "invalid type: string \"p1\", expected struct HumanPlayerEvent"},
      {event_line("human_player_registered", R"("player":["i","n",2,1])"),
       "invalid length 4, expected struct HumanPlayerEvent with 7 elements"},
      {event_line("human_round_generated",
                  R"("round":1,"rules":"r","pairings":[{"white":"a","black":"b"}])"),
       "missing field `board`"},
      {event_line("human_round_generated", R"("round":1,"rules":"r","pairings":{})"),
       "invalid type: map, expected a sequence"},
      {event_line("human_round_generated", R"("round":1,"pairings":[])"), "missing field `rules`"},
      {result_line(std::string(kResultStart) +
                   R"("kind":"draw","reversed_colors":false,"revision":1,"reason":"")"),
       "missing field `reversed-colors`"},
      {result_line(std::string(kResultStart) +
                   R"("kind":"draw","reversed-colors":"true","revision":1,"reason":"")"),
       "invalid type: string \"true\", expected a boolean"},
      {result_line(std::string(kResultStart) +
                   R"("kind":"draw","reversed-colors":false,"reason":"")"),
       "missing field `revision`"},
      {result_line(std::string(kResultStart) + result_end + R"("note":1)"),
       "missing field `reason`"},
  };
  // Hands every case to the shared helper, which compares the reader's message with the expected
  // text.
  testing::expect_refused(cases);
}

}  // namespace
}  // namespace vantorelle
