// The plain-form scanner of log lines against the full reader: on every line, decoding gives the
// same event or the same failure (message and place) as reading through the value tree, and a
// line the scanner takes reads as the same event through the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "events/events.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Compares three decoders of a log line: decode_logged_event, decode_logged_event_via_tree and
// scan_logged_event. Every test passes its lines through expect_same_as_tree. decode_logged_event
// must match the tree reader on success or failure, on the event and on the error. Any event the
// scanner returns must come from a line the tree also accepts, and must equal the tree's event.
// The input lines are of four kinds: lines written by serialize_logged_event for a sample of
// scanned kinds, hand-built lines at the edges of the number, string and shape rules, every prefix
// and single-byte change of the written lines, and every line of the fixture and fuzz corpus
// files.
void expect_same_as_tree(std::string_view line) {
  SCOPED_TRACE(::testing::Message() << "line: " << line);
  auto tree = decode_logged_event_via_tree(line);
  auto decoded = decode_logged_event(line);
  // The message prints whichever error exists: when the tree succeeded, decoded is the side that
  // failed.
  ASSERT_EQ(decoded.has_value(), tree.has_value())
      << (tree ? decoded.error().to_string() : tree.error().to_string());
  if (tree) {
    EXPECT_EQ(*decoded, *tree);
  } else {
    EXPECT_EQ(decoded.error(), tree.error());
  }
  // The scanner may decline a line, and then nothing more is checked. Only the events it does
  // return must agree with the tree.
  if (auto scanned = scan_logged_event(line)) {
    ASSERT_TRUE(tree.has_value()) << "scanned a line the tree refuses: "
                                  << tree.error().to_string();
    EXPECT_EQ(*scanned, *tree);
  }
}

EvalInfo full_eval() {
  // Every member set, with a principal variation containing spaces, so each eval member is written
  // and scanned.
  return EvalInfo{-35, 3, 20, 31, 1234567, 950, "g1f3 b8c6 f1b5", 7321};
}

// One event of each kind the scanner reads, with every optional member set, and as bare.
std::vector<LoggedEvent> plain_events() {
  // The forfeit sets the loser and the detail, while the draw leaves both empty, so each optional
  // appears in both states.
  const GameResult forfeit{GameOutcome::BlackWins, Termination::TimeForfeit, Color::White,
                           "flag fell"};
  const GameResult draw{GameOutcome::Draw, Termination::Repetition, {}, {}};
  // Each scanned kind appears with its optional members filled and again left bare. The first
  // engine name ends in multi-byte UTF-8. clock_ms takes 4294967296, one past u32, and UINT64_MAX.
  // EvalInfo{} and {} both stand for an empty eval. The SPRT bounds carry many digits to test how
  // doubles are written and read. A bye takes -2 half points.
  std::vector<Event> events = {
      GameStarted{7, 2, 4, "alpha", "beta",
                  OpeningInfo{12, "book.epd", "8/8/8/8/8/8/8/K6k w - -", "1. e4 e5"},
                  "8/8/8/8/8/8/8/K6k w - - 0 1", VariantKind::Chess960},
      GameStarted{1, 1, 1, "Stockfish 17 \xe2\x99\x9e", "b", {}, {}, VariantKind::Standard},
      MovePlayed{7, 41, Color::Black, "e7e8q", "e8=Q+", 1500, 4294967296, full_eval(), true,
                 "4Q3/8/8/8/8/8/8/K6k w - - 0 42"},
      MovePlayed{7, 1, Color::White, "e2e4", "e4", 0, UINT64_MAX, EvalInfo{}, false, "x"},
      MovePlayed{7, 2, Color::White, "e2e4", "e4", 0, 0, {}, false, "x"},
      GameEnded{7, 2, 4, "alpha", "beta", forfeit, 82, "8/8/8/8/8/8/8/K6k b - - 0 42"},
      GameEnded{8, 2, 4, "beta", "alpha", draw, 0, ""},
      EngineError{7, "alpha", "crash", "exit code 139"},
      EngineError{{}, "beta", "start", "no such file"},
      PairCompleted{4, "alpha", "beta", 1.5},
      PairCompleted{5, "alpha", "beta", 0.0},
      SprtUpdate{-1.25, -2.944438979166440, 2.944438979166440, 1000},
      ByeAwarded{3, "gamma", 0.5},
      OperatorAction{"disqualify", 13, "beta", "withdrawn"},
      OperatorAction{"stop", {}, {}, ""},
      HumanRoundPublished{2},
      HumanByeRecorded{3, "p5", "full", -2},
  };
  std::vector<LoggedEvent> out;
  uint64_t seq = 0;
  for (Event& e : events) {
    // t_ms is three times seq and wall_ms is negative. For example, seq 2 gives t_ms 6 and wall_ms
    // -1765540992121, which covers the sign of the wall clock.
    out.push_back(LoggedEvent{seq, seq * 3, -1765540992123 + static_cast<int64_t>(seq), e});
    ++seq;
  }
  return out;
}

TEST(PlainScan, TakesEveryLineTheProgramWritesForTheScannedKinds) {
  for (const LoggedEvent& event : plain_events()) {
    // Dereferenced without a check, so every event in plain_events must serialize.
    std::string line = *serialize_logged_event(event);
    SCOPED_TRACE(line);
    auto scanned = scan_logged_event(line);
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(*scanned, event);
    expect_same_as_tree(line);
  }
}

// Lines around the edges of what each value may be; valid and refused alike.
TEST(PlainScan, AgreesWithTheTreeOnEdgeLines) {
  // Builds a full line around raw member text, with seq, t_ms and wall_ms all 0.
  auto line = [](std::string_view kind, std::string_view members) {
    return R"({"seq":0,"t_ms":0,"wall_ms":0,"type":")" + std::string(kind) + "\"," +
           std::string(members) + "}";
  };
  // The eval text is inserted unparsed, so a case can place any JSON value, or broken text, where
  // the eval object goes.
  auto move = [&](std::string_view eval) {
    return line("move_played",
                R"("game":1,"ply":1,"side":"white","uci":"e2e4","san":"e4","ms_used":0,)"
                R"("clock_ms":0,"eval":)" +
                    std::string(eval) + R"(,"fen":"x")");
  };
  auto pair = [&](std::string_view points) {
    return line("pair_completed",
                R"("pair":1,"first_white":"a","other":"b","points_first":)" + std::string(points));
  };
  // seq and wall_ms are inserted raw to probe integer ranges: 18446744073709551615 is the u64
  // maximum, and -9223372036854775808 and 9223372036854775807 are the i64 limits. Each has a
  // neighbour one step beyond.
  auto envelope = [](std::string_view seq, std::string_view wall) {
    return R"({"seq":)" + std::string(seq) + R"(,"t_ms":0,"wall_ms":)" + std::string(wall) +
           R"(,"type":"pair_completed","pair":1,"first_white":"a","other":"b","points_first":1})";
  };
  // Many of these lines are invalid or reach past a range on purpose. What is checked is only that
  // both readers agree on each one, accepted or refused.
  std::vector<std::string> lines = {
      // integers at and beyond their ranges, and numbers that are not integers
      envelope("18446744073709551615", "0"),
      envelope("18446744073709551616", "0"),
      envelope("-0", "0"),
      envelope("0.0", "0"),
      envelope("1e3", "0"),
      envelope("01", "0"),
      envelope("-1", "0"),
      envelope("1", "-9223372036854775808"),
      envelope("1", "-9223372036854775809"),
      envelope("1", "9223372036854775807"),
      envelope("1", "9223372036854775808"),
      envelope("1", "-0"),
      envelope("1", "-"),
      envelope("1", "--1"),
      envelope("1", "1E+2"),
      envelope("1", "2."),
      move(R"({"score_cp":2147483647,"mate":-2147483648})"),
      move(R"({"score_cp":2147483648})"),
      move(R"({"mate":-2147483649})"),
      move(R"({"depth":4294967295})"),
      move(R"({"depth":4294967296})"),
      move(R"({"depth":-1})"),
      move(R"({"nodes":1.5})"),
      move(R"({"time_ms":null})"),
      move(R"({"pv":null,"depth":null})"),
      move(R"({})"),
      move(R"([])"),
      move(R"([1,2])"),
      move(R"({"depth":1,"depth":2})"),
      move(R"({"extra":1})"),
      move(R"({"pv":"a\"b"})"),
      move(R"({"pv":"a\u00e9b"})"),
      move(R"({"pv":"\ud83d\ude00"})"),
      move(R"({"pv":"\ud83d"})"),
      move(R"({"pv":"\ude00"})"),
      move(R"({"pv":"\x"})"),
      move("{\"pv\":\"a\tb\"}"),
      move("{\"pv\":\"\xc3\xa9\"}"),
      move("{\"pv\":\"\xc3\"}"),
      move("{\"pv\":\"\xed\xa0\x80\"}"),
      move("{\"pv\":\"\xf4\x90\x80\x80\"}"),
      move("{\"pv\":\"\xe0\x80\xaf\"}"),
      move("{\"pv\":\"\xff\"}"),
      move("null"),
      move("true"),
      move("1"),
      move("\"x\""),
      move(R"({"depth":1,})"),
      move(R"({"depth":1 "mate":2})"),
      move(R"({"depth"1})"),
      move(R"({depth:1})"),
      pair("1.5"),
      pair("2"),
      pair("-0"),
      pair("-0.0"),
      pair("1e308"),
      pair("1e309"),
      pair("-1e400"),
      pair("1e-400"),
      pair("18446744073709551616"),
      pair("-9223372036854775809"),
      pair("0.1e1"),
      pair(".5"),
      pair("1."),
      pair("+1"),
      pair("NaN"),
      pair("Infinity"),
      pair("\"1\""),
      pair("null"),
      pair("true"),
      // flags, colours, enumerations and records in other forms
      line("move_played", R"("game":1,"ply":1,"side":"White","uci":"a","san":"a","ms_used":0,)"
                          R"("clock_ms":0,"fen":"x")"),
      line("move_played", R"("game":1,"ply":1,"side":{"white":null},"uci":"a","san":"a",)"
                          R"("ms_used":0,"clock_ms":0,"fen":"x")"),
      line("move_played", R"("game":1,"ply":1,"side":"white","uci":"a","san":"a","ms_used":0,)"
                          R"("clock_ms":0,"book":null,"fen":"x")"),
      line("move_played", R"("game":1,"ply":1,"side":"white","uci":"a","san":"a","ms_used":0,)"
                          R"("clock_ms":0,"book":false,"fen":"x")"),
      line("move_played", R"("game":1,"ply":1,"side":"white","uci":"a","san":"a","ms_used":0,)"
                          R"("clock_ms":0,"book":1,"fen":"x")"),
      line("move_played", R"("game":1,"ply":1,"side":"white","uci":"a","san":"a","ms_used":0,)"
                          R"("clock_ms":0})"),
      line("move_played", R"("game":null,"ply":1,"side":"white","uci":"a","san":"a",)"
                          R"("ms_used":0,"clock_ms":0,"fen":"x")"),
      line("game_started", R"("game":1,"round":1,"pair":1,"white":"a","black":"b",)"
                           R"("opening":{"index":1,"source":"s","fen":null,"san_line":null},)"
                           R"("start_fen":null,"chess960":false)"),
      line("game_started", R"("game":1,"round":1,"pair":1,"white":"a","black":"b",)"
                           R"("opening":{"index":1}})"),
      line("game_started", R"("game":1,"round":1,"pair":1,"white":"a","black":"b",)"
                           R"("opening":null,"chess960":null)"),
      line("game_started", R"("game":1,"round":1,"pair":1,"white":"a"})"),
      line("game_ended", R"("game":1,"round":1,"pair":1,"white":"a","black":"b",)"
                         R"("result":{"outcome":"draw","reason":"voided","loser_at_fault":"black",)"
                         R"("detail":"x"},"plies":1,"final_fen":"x")"),
      line("game_ended",
           R"("game":1,"round":1,"pair":1,"white":"a","black":"b",)"
           R"("result":{"outcome":"win","reason":"voided"},"plies":1,"final_fen":"x")"),
      line("game_ended", R"("game":1,"round":1,"pair":1,"white":"a","black":"b",)"
                         R"("result":{"outcome":{"draw":null},"reason":"voided"},"plies":1,)"
                         R"("final_fen":"x")"),
      line("game_ended", R"("game":1,"round":1,"pair":1,"white":"a","black":"b",)"
                         R"("result":{"outcome":"draw"},"plies":1,"final_fen":"x")"),
      line("engine_error", R"("game":null,"engine":"a","kind":"crash","detail":"d")"),
      line("engine_error", R"("engine":"a","kind":"crash")"),
      line("sprt_update", R"("llr":0,"lower":-1,"upper":1,"games":1)"),
      line("sprt_update", R"("llr":0,"lower":-1,"upper":1,"games":-1)"),
      // the envelope and the line around it
      R"({"t_ms":0,"seq":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,"games":0})",
      R"({"seq":0,"t_ms":0,"type":"sprt_update","wall_ms":0,"llr":0,"lower":0,"upper":0,"games":0})",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"llr":0,"type":"sprt_update","lower":0,"upper":0,"games":0})",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,"games":0,"seq":1})",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":13,"llr":0,"lower":0,"upper":0,"games":0})",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"sprt_updat","llr":0,"lower":0,"upper":0,"games":0})",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"bye_awarded","round":1,"participant":"a","points":1})",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,"games":0} x)",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,"games":0}})",
      " \t{ \"seq\" : 0 , \"t_ms\":0,\"wall_ms\":0,\"type\":\"sprt_update\",\"llr\":0,\"lower\":0,"
      "\"upper\":0,\"games\":0 }\r\n ",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,"games":0)",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,"games":})",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,,"games":0})",
      R"({"seq":0,"t_ms":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,"games":0,})",
      R"({"seq\u0000":0,"t_ms":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,"games":0})",
      R"({"s\u0065q":0,"t_ms":0,"wall_ms":0,"type":"sprt_update","llr":0,"lower":0,"upper":0,"games":0})",
      "",
      " ",
      "{}",
      "[]",
      "{",
      "}",
      "null",
      "{\"seq\"",
      "{\"seq\":",
      "\xef\xbb\xbf{}",
  };
  // Each line is compared separately, so one disagreement does not hide the ones after it.
  for (const std::string& l : lines) expect_same_as_tree(l);
}

// Every prefix of each plain line, and each byte replaced by characters that change the grammar.
TEST(PlainScan, AgreesWithTheTreeOnDamagedLines) {
  // Bytes that change JSON structure, plus a control byte, DEL and invalid UTF-8 lead bytes. "0-9"
  // here is the three characters '0', '-' and '9', not a range.
  constexpr std::string_view kReplacements = "\"\\,:{}[]0-9e. \x01\x7f\xc3\xff";
  for (const LoggedEvent& event : plain_events()) {
    std::string line = *serialize_logged_event(event);
    // Prefixes of length 0 up to one short of the line; the whole line is checked by the test
    // above.
    for (size_t n = 0; n < line.size(); ++n)
      expect_same_as_tree(std::string_view(line).substr(0, n));
    // Each position is replaced by every character in kReplacements, and is also deleted once.
    for (size_t at = 0; at < line.size(); ++at) {
      for (char c : kReplacements) {
        std::string damaged = line;
        damaged[at] = c;
        expect_same_as_tree(damaged);
      }
      std::string cut = line;
      cut.erase(at, 1);
      expect_same_as_tree(cut);
    }
    // Stops after the first event that produced a failure, because a single fault would otherwise
    // repeat for every damaged copy of every later line.
    if (::testing::Test::HasFailure()) return;
  }
}

std::vector<fs::path> log_files() {
  std::vector<fs::path> files;
  // Under the fuzz corpus roots every regular file is taken whatever its name. Elsewhere only
  // files ending in .jsonl are taken.
  for (const char* root : {VANTORELLE_TEST_FIXTURES, VANTORELLE_SHARED_FIXTURES,
                           VANTORELLE_TEST_FIXTURES "/../fuzz/corpus/event_line",
                           VANTORELLE_TEST_FIXTURES "/../fuzz/corpus/event_log"}) {
    std::error_code ec;
    // A root that cannot be opened, or an error while walking, ends the walk of that root without
    // failing the test.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      bool corpus = p.string().find("/fuzz/corpus/") != std::string::npos;
      if (it->is_regular_file() && (corpus || p.extension() == ".jsonl")) files.push_back(p);
    }
  }
  return files;
}

TEST(PlainScan, AgreesWithTheTreeOnEveryLogFixture) {
  auto files = log_files();
  // Because a missing root adds no files silently, this count guards against running against no
  // fixtures at all.
  ASSERT_GE(files.size(), 3U);
  size_t lines = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    // Read in binary mode and split on '\n' only, so a line ending in "\r\n" keeps its '\r' when
    // both readers see it.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string line;
    std::istringstream each(text.str());
    while (std::getline(each, line)) {
      expect_same_as_tree(line);
      ++lines;
    }
  }
  // Also fails when the files exist but every one of them is empty.
  EXPECT_GT(lines, 0U);
}

}  // namespace
}  // namespace vantorelle
