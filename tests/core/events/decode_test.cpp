// Reading one log line: member order, unknown and repeated members, the "type" forms, records
// given as arrays, and the reader's messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/events.hpp"

namespace vantorelle {
namespace {

// Every accepted variation below must decode to exactly this; wall_ms is signed, so -5 is valid,
// and the result's fault and detail are empty.
const LoggedEvent kEnded{
    3, 10, -5,
    GameEnded{5, 1, 3, "a", "b", GameResult{GameOutcome::Draw, Termination::DrawAgreement, {}, {}},
              119, "8/8/8/8/8/8/8/K6k w - - 0 60"}};

// The written form of kEnded: envelope members first, then the game_ended members, with empty
// optionals inside the result written as null.
constexpr const char* kEndedLine =
    R"({"seq":3,"t_ms":10,"wall_ms":-5,"type":"game_ended","game":5,"round":1,"pair":3,)"
    R"("white":"a","black":"b","result":{"outcome":"draw","reason":"draw_agreement",)"
    R"("loser_at_fault":null,"detail":null},"plies":119,"final_fen":"8/8/8/8/8/8/8/K6k w - - 0 60"})";

// The tag list the reader quotes when "type" names no known kind, in index order: 18 tags, so
// game_ended is index 10 and tournament_started index 0, the indexes used below.
constexpr const char* kAllTags =
    "one of `tournament_started`, `run_environment_captured`, `human_player_registered`, "
    "`human_round_generated`, `human_round_published`, `human_availability_changed`, "
    "`human_result_recorded`, `human_bye_recorded`, `game_started`, `move_played`, "
    "`game_ended`, `engine_error`, `pair_completed`, `sprt_update`, `bye_awarded`, "
    "`operator_action`, `standings_snapshot`, `tournament_finished`";

// Unknown members are skipped at any depth, even one named like a field of another kind
// ("chess960"). A result missing loser_at_fault and detail reads them as absent. Blanks before the
// line and a trailing carriage return are ignored.
TEST(EventDecoding, AcceptedVariationsReadAsTheSameEvent) {
  struct Case {
    const char* name;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"as written", kEndedLine},
      {"members reordered, envelope last",
       R"({"final_fen":"8/8/8/8/8/8/8/K6k w - - 0 60","plies":119,"result":{"detail":null,)"
       R"("reason":"draw_agreement","outcome":"draw"},"black":"b","white":"a","pair":3,)"
       R"("round":1,"game":5,"type":"game_ended","wall_ms":-5,"t_ms":10,"seq":3})"},
      {"unknown members in the event and in the result",
       R"({"seq":3,"note":{"x":[1,2.5,null]},"t_ms":10,"wall_ms":-5,"type":"game_ended",)"
       R"("game":5,"round":1,"pair":3,"white":"a","black":"b","result":{"outcome":"draw",)"
       R"("reason":"draw_agreement","by":"arbiter"},"plies":119,)"
       R"("final_fen":"8/8/8/8/8/8/8/K6k w - - 0 60","chess960":"not a game_ended field"})"},
      {"carriage return and blanks around the line", std::string(" \t") + kEndedLine + "\r"},
      {"type by its index",
       [] {
         // The replaced span is 12 characters, the length of "game_ended" with its quotes, and it
         // becomes the bare index 10 of that tag in kAllTags.
         std::string line = kEndedLine;
         line.replace(line.find(R"("game_ended")"), 12, "10");
         return line;
       }()},
      {"result as an array of its fields",
       R"({"seq":3,"t_ms":10,"wall_ms":-5,"type":"game_ended","game":5,"round":1,"pair":3,)"
       R"("white":"a","black":"b","result":["draw","draw_agreement",null,null],"plies":119,)"
       R"("final_fen":"8/8/8/8/8/8/8/K6k w - - 0 60"})"},
  };
  // ASSERT stops the case before dereferencing an empty result and prints the reader's message
  // instead.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto event = decode_logged_event(c.line);
    ASSERT_TRUE(event.has_value()) << event.error().to_string();
    EXPECT_EQ(*event, kEnded);
  }
}

// An absent "book" reads as false and a null eval as empty. An engine_error without "game" leaves
// the game empty.
TEST(EventDecoding, OptionalMembersAndFlagsReadAsAbsent) {
  auto move = decode_logged_event(
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"move_played","game":1,"ply":1,"side":"white",)"
      R"("uci":"e2e4","san":"e4","ms_used":7,"clock_ms":100,"eval":null,"fen":"x"})");
  ASSERT_TRUE(move.has_value()) << move.error().to_string();
  EXPECT_EQ(std::get<MovePlayed>(move->event),
            (MovePlayed{1, 1, Color::White, "e2e4", "e4", 7, 100, {}, false, "x"}));

  // The opening given as an array maps positionally onto index, source, fen and moves, so null
  // leaves the fen empty. A null start_fen and no chess960 flag read as an empty start and the
  // Standard variant.
  auto start = decode_logged_event(
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"game_started","game":2,"round":1,"pair":1,)"
      R"("white":"a","black":"b","opening":[4,"book.epd",null,"1. e4"],"start_fen":null})");
  ASSERT_TRUE(start.has_value()) << start.error().to_string();
  EXPECT_EQ(
      std::get<GameStarted>(start->event),
      (GameStarted{
          2, 1, 1, "a", "b", OpeningInfo{4, "book.epd", {}, "1. e4"}, {}, VariantKind::Standard}));

  auto error = decode_logged_event(
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"engine_error","engine":"a","kind":"stall",)"
      R"("detail":"no reply"})");
  ASSERT_TRUE(error.has_value()) << error.error().to_string();
  EXPECT_EQ(std::get<EngineError>(error->event), (EngineError{{}, "a", "stall", "no reply"}));
}

// Duplicates are caught wherever the copies sit, for example "ply" before "type" and again in
// kMove. Null is refused for the boolean "book" though accepted for eval. 4294967296 is one past
// the u32 maximum. A float is refused even when whole. Tags must match exactly in case and
// spacing, and index 18 is one past the last. A top-level array is refused although nested records
// accept one, and a cut-off line fails as EOF.
TEST(EventDecoding, RefusedLinesGiveTheReaderMessage) {
  const std::string kMove =
      R"("type":"move_played","game":1,"ply":2,"side":"black","uci":"e7e5","san":"e5",)"
      R"("ms_used":3,"clock_ms":9,"fen":"x")";
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"seq":0,"seq":1,"t_ms":0,"wall_ms":0,)" + kMove + "}", "duplicate field `seq`"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"ply":2,)" + kMove + "}", "duplicate field `ply`"},
      {R"({"t_ms":0,"wall_ms":0,)" + kMove + "}", "missing field `seq`"},
      {R"({"seq":-1,"t_ms":0,"wall_ms":0,)" + kMove + "}",
       "invalid value: integer `-1`, expected u64"},
      {R"({"seq":0,"t_ms":"0","wall_ms":0,)" + kMove + "}",
       "invalid type: string \"0\", expected u64"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"game":1,"ply":2})", "missing field `type`"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"book":null,)" + kMove + "}",
       "invalid type: unit value, expected a boolean"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"eval":[1,2,3,4,5,6,"e2e4",8,9],)" + kMove + "}",
       "invalid length 9, expected 8 elements in sequence"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"game_started","game":1,"round":4294967296,)"
       R"("pair":1,"white":"a","black":"b"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"game_started","game":1.0,"round":1,)"
       R"("pair":1,"white":"a","black":"b"})",
       "invalid type: floating point `1.0`, expected u64"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"game_ended","game":1,"round":1,"pair":1,)"
       R"("white":"a","black":"b","plies":0})",
       "missing field `result`"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"game_ended","game":1,"round":1,"pair":1,)"
       R"("white":"a","black":"b","result":["draw"],"plies":0,"final_fen":"x"})",
       "invalid length 1, expected struct GameResult with 4 elements"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"game_started","game":1,"round":1,"pair":1,)"
       R"("white":"a","black":"b","opening":"book"})",
       "invalid type: string \"book\", expected struct OpeningInfo"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"game_ended "})",
       std::string("unknown variant `game_ended `, expected ") + kAllTags},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"Game_Ended"})",
       std::string("unknown variant `Game_Ended`, expected ") + kAllTags},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":18})",
       "invalid value: integer `18`, expected variant index 0 <= i < 18"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":-1})",
       "invalid type: integer `-1`, expected variant identifier"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":null})",
       "invalid type: unit value, expected variant identifier"},
      {"5", "invalid type: integer `5`, expected struct LoggedEvent"},
      {R"([0,0,0,"game_ended"])", "invalid type: sequence, expected struct LoggedEvent"},
      {R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"move_pla)", "EOF while parsing a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto event = decode_logged_event(c.line);
    ASSERT_FALSE(event.has_value());
    EXPECT_EQ(event.error().message, c.message);
    EXPECT_EQ(event.error().position.line, 1U);
  }
}

// "type" may come before the envelope and as an index; writing it back uses the tag name and the
// fixed member order, so the index form is not kept.
TEST(EventDecoding, TypeByIndexReadsTheKindWithThatIndex) {
  auto by_index = decode_logged_event(
      R"({"type":0,"name":"x","participants":[],"seed":7,"format":"knockout","seq":1,"t_ms":2,)"
      R"("wall_ms":3})");
  ASSERT_TRUE(by_index.has_value()) << by_index.error().to_string();
  // The comparison is against the written form rather than the event, which shows the
  // tournament_started members land in the same order as the other kinds.
  EXPECT_EQ(serialize_logged_event(*by_index),
            R"({"seq":1,"t_ms":2,"wall_ms":3,"type":"tournament_started","name":"x",)"
            R"("participants":[],"seed":7,"format":"knockout"})");
}

}  // namespace
}  // namespace vantorelle
