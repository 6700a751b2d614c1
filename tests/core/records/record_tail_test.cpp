// The PGN and EPD output files under faults: an append that fails part way leaves the file as it
// was, and a record torn at the end of a file is cut before anything is appended behind it.
#include "records/record_tail.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "records/record_file.hpp"

namespace vantorelle {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string game(int number) {
  return "[Event \"E\"]\n[White \"A \\\"x\\\"\"]\n[Black \"B\"]\n[GameNumber \"" +
         std::to_string(number) +
         "\"]\n\n1. e4 {book} e5 {+0.10/1 0.01s pv Nf3} {Draw by agreement} 1/2-1/2\n\n";
}

TEST(RecordTail, APgnFileIsCutBackToItsLastCompleteGame) {
  const std::string one = game(1);
  const std::string two = game(2);
  const std::string result_in_comment =
      "[Event \"E\"]\n[GameNumber \"2\"]\n\n1. e4 {White mates} 1-0 2. d4 {1-0";
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::vector<uint64_t> seen;
  };
  const std::vector<Case> cases = {
      {"whole games", one + two, one + two, {1, 2}},
      {"torn in the tags", one + two.substr(0, 30), one, {1}},
      {"torn after the tags", one + two.substr(0, two.find("\n\n") + 2), one, {1}},
      {"torn in the closing comment", one + two.substr(0, two.find("agreement")), one, {1}},
      {"torn in the result", one + two.substr(0, two.size() - 5), one, {1}},
      {"a result inside a comment ends nothing", one + result_in_comment, one, {1}},
      {"complete but for its empty line", one + two.substr(0, two.size() - 2), one + two, {1, 2}},
      {"a lone torn game", one.substr(0, 50), "", {}},
      {"no file", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    const auto path = tmp.path() / "games.pgn";
    if (c.before) write_text(path, *c.before);
    std::vector<uint64_t> seen;
    auto repaired = repair_pgn_file(path, 0, [&](const PgnFileGame& g) {
      seen.push_back(g.number);
      EXPECT_EQ(g.white, "A \"x\"");
      EXPECT_EQ(g.black, "B");
    });
    ASSERT_TRUE(repaired.has_value()) << repaired.error().display();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(std::filesystem::exists(path), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(slurp(path), *c.after);
    }
    EXPECT_EQ(repaired->cut, c.before && c.after && c.before->size() > c.after->size());
  }
}

TEST(RecordTail, AnEpdFileKeepsItsCompleteLines) {
  const std::string line = "8/8/8/8/8/8/8/K1k5 w - - c0 \"1/2-1/2 Draw by agreement\";";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    size_t seen;
  };
  const std::vector<Case> cases = {
      {"whole lines", line + "\n" + line + "\n", line + "\n" + line + "\n", 2},
      {"a torn last line", line + "\n" + line.substr(0, 20), line + "\n", 1},
      {"a last line without its line end", line + "\n" + line, line + "\n" + line + "\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    const auto path = tmp.path() / "games.epd";
    write_text(path, c.before);
    std::vector<std::string> seen;
    auto repaired = repair_epd_file(path, 0, [&](std::string_view text) { seen.emplace_back(text); });
    ASSERT_TRUE(repaired.has_value()) << repaired.error().display();
    EXPECT_EQ(slurp(path), c.after);
    EXPECT_EQ(seen, std::vector<std::string>(c.seen, line));
  }
}

// The lines just before an offset, read back from it: as many as asked, fewer at the file's start,
// the last line whole even when a line is longer than what one read takes.
TEST(RecordTail, EpdLinesBeforeAnOffsetAreReadBackFromIt) {
  const std::string long_line(100000, 'x');
  const std::string text = "a;\nb;\n" + long_line + ";\nc;\n";
  using Lines = std::vector<std::string>;
  const struct {
    const char* name;
    uint64_t end;
    size_t count;
    Lines lines;
  } cases[] = {
      {"the last two", text.size(), 2, {long_line + ";", "c;"}},
      {"all of them and no more", text.size(), 9, {"a;", "b;", long_line + ";", "c;"}},
      {"before a record start", 6, 1, {"b;"}},
      {"none asked", text.size(), 0, {}},
      {"at the start", 0, 2, {}},
      {"past the end", text.size() + 50, 1, {"c;"}},
  };
  testing::TempDir tmp;
  const auto path = tmp.path() / "games.epd";
  write_text(path, text);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = epd_lines_before(path, c.end, c.count);
    ASSERT_TRUE(lines.has_value()) << lines.error().display();
    EXPECT_EQ(*lines, c.lines);
  }
  auto missing = epd_lines_before(tmp.path() / "none.epd", 10, 1);
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->empty());
}

// A file that several runs appended to is read from where one run's records begin: the games of
// an earlier run with the same numbers are not taken for this run's, and a torn end before that
// offset is not this run's to cut. An offset past the end (the file was replaced) reads it all.
TEST(RecordTail, ARunsRecordsAreReadFromWhereTheyBegin) {
  const std::string earlier = game(1) + game(2);
  const std::string torn_earlier = game(1) + game(2).substr(0, 30);
  struct Case {
    const char* name;
    std::string before;
    uint64_t from;
    std::string after;
    std::vector<std::pair<uint64_t, uint64_t>> seen;  // each game's number and where it begins
  };
  const std::vector<Case> cases = {
      {"nothing of this run yet", earlier, earlier.size(), earlier, {}},
      {"an earlier run's torn end", torn_earlier, torn_earlier.size(), torn_earlier, {}},
      {"this run's first game",
       earlier + game(1),
       earlier.size(),
       earlier + game(1),
       {{1, earlier.size()}}},
      {"this run's torn game", earlier + game(1).substr(0, 40), earlier.size(), earlier, {}},
      {"a replaced file", game(2), earlier.size() + 5, game(2), {{2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    const auto path = tmp.path() / "games.pgn";
    write_text(path, c.before);
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    auto repaired = repair_pgn_file(
        path, c.from, [&](const PgnFileGame& g) { seen.emplace_back(g.number, g.start); });
    ASSERT_TRUE(repaired.has_value()) << repaired.error().display();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(slurp(path), c.after);
  }
  const std::string line = "8/8/8/8/8/8/8/K1k5 w - - c0 \"1/2-1/2 Draw by agreement\";";
  testing::TempDir tmp;
  const auto path = tmp.path() / "games.epd";
  const std::string epd_earlier = line + "\n" + line.substr(0, 20);
  write_text(path, epd_earlier + line + "\n" + line.substr(0, 10));
  std::vector<std::string> seen;
  auto repaired = repair_epd_file(path, epd_earlier.size(),
                                  [&](std::string_view text) { seen.emplace_back(text); });
  ASSERT_TRUE(repaired.has_value()) << repaired.error().display();
  EXPECT_EQ(seen, std::vector<std::string>{line});
  EXPECT_EQ(slurp(path), epd_earlier + line + "\n");
}

// The offset where a run's records begin holds while the text before it is what the run found;
// once the head was edited (an earlier run's game cut from the top, a changed byte) the whole file
// is read and the caller is told, and the games' moves come with them to tell runs apart.
TEST(RecordTail, AnEditedHeadMakesTheWholeFileRead) {
  const std::string earlier = game(1) + game(2);
  struct Case {
    const char* name;
    std::string now;  // the file at resume, the run having written game(3) after `earlier`
    std::vector<uint64_t> seen;
    bool head_changed;
  };
  std::string changed_byte = earlier + game(3);
  changed_byte[earlier.size() - 20] = 'x';
  const std::vector<Case> cases = {
      {"the head as it was", earlier + game(3), {3}, false},
      {"the first game cut from the top", game(2) + game(3), {2, 3}, true},
      {"a byte before the offset changed", changed_byte, {1, 2, 3}, true},
      {"the file now shorter than the offset", game(3), {3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    const auto path = tmp.path() / "games.pgn";
    write_text(path, earlier);
    auto head = record_head_digest(path, earlier.size());
    ASSERT_TRUE(head.has_value()) << head.error().display();
    ASSERT_TRUE(head->has_value());
    write_text(path, c.now);
    std::vector<uint64_t> seen;
    std::vector<uint64_t> moves;
    auto repaired = repair_pgn_file(
        path, earlier.size(),
        [&](const PgnFileGame& g) {
          seen.push_back(g.number);
          moves.push_back(g.moves);
        },
        *head);
    ASSERT_TRUE(repaired.has_value()) << repaired.error().display();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(repaired->head_changed, c.head_changed);
    const std::uint64_t e4_e5 = moves_digest(moves_digest(kNoMovesDigest, "e4"), "e5");
    EXPECT_EQ(moves, std::vector<uint64_t>(c.seen.size(), e4_e5));
  }
}

// A file size limit stands in for a full disk: the write stores part of the record, then fails.
TEST(RecordFile, AnAppendThatFailsPartWayLeavesTheFileAsItWas) {
  testing::TempDir tmp;
  const auto path = tmp.path() / "games.pgn";
  ASSERT_TRUE(append_record_text(path, game(1)).has_value());
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = game(1).size() + 40;
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto failed = append_record_text(path, game(2));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(failed.has_value());
  EXPECT_EQ(slurp(path), game(1));
}

}  // namespace
}  // namespace vantorelle
