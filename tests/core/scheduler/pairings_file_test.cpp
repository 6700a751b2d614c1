// The `scheduled` format: reading the pairings file, its references, openings and messages.
#include <gtest/gtest.h>

#include <fstream>

#include "../platform/temp_dir.hpp"
#include "scheduler_support.hpp"

namespace vantorelle {
namespace {

using testing::job_lines;

using Lines = std::vector<std::string>;

// Participant 4 is named "3", which only its number reaches; "9" is out of range, so a name.
std::vector<EngineProfile> named_participants() {
  std::vector<EngineProfile> list;
  // The list order gives each participant its 1-based number. In "1 9 +1", "9" is past the five
  // participants, so it names index 4, while "+1" is number 1, index 0; that yields "1/1 r1 4-0".
  for (const char* name : {"A", "B", "C", "3", "9"}) {
    list.push_back(EngineProfile{.name = name, .cmd = "engine"});
  }
  return list;
}

// Each call to write() replaces the same pairings.txt in the fixture's own temporary directory.
class PairingsFile : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& content) {
    const std::filesystem::path path = dir_.path() / "pairings.txt";
    // Binary mode writes the "\r\n" bytes exactly as given, so the CRLF case reaches the reader
    // unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The first batch of a scheduled tournament over `path`, with a file suite of `openings`
  // openings when that is not 0.
  Result<std::optional<Batch>> first_batch(std::optional<std::filesystem::path> path,
                                           size_t openings = 0,
                                           ExhaustionPolicy exhaustion = ExhaustionPolicy::Wrap) {
    TournamentConfig config{.format = FormatKind::Scheduled, .pairings_file = std::move(path)};
    if (openings > 0) config.openings = OpeningsConfig{.file = "book.epd"};
    auto scheduler =
        build_scheduler(config, named_participants(), 1,
                        {.openings = testing::list_suite_services(openings, exhaustion)});
    EXPECT_TRUE(scheduler.has_value());
    // A second call must come back empty. This checks that the whole file arrives as one batch.
    auto batch = scheduler->next_batch({});
    if (batch && *batch) {
      auto after = scheduler->next_batch({});
      EXPECT_TRUE(after.has_value() && !after->has_value()) << "the file is read once";
    }
    return batch;
  }

  Lines lines_of(const std::string& content, size_t openings = 0,
                 ExhaustionPolicy exhaustion = ExhaustionPolicy::Wrap) {
    auto batch = first_batch(write(content), openings, exhaustion);
    EXPECT_TRUE(batch.has_value()) << content << ": " << batch.error().display();
    // An empty result makes the caller's EXPECT_EQ fail and show the content, rather than
    // dereferencing a missing batch.
    if (!batch || !*batch) return {};
    return job_lines(**batch);
  }

  std::string error_of(const std::string& content, size_t openings = 0,
                       ExhaustionPolicy exhaustion = ExhaustionPolicy::Wrap) {
    auto batch = first_batch(write(content), openings, exhaustion);
    EXPECT_FALSE(batch.has_value()) << content;
    return batch ? std::string() : batch.error().display();
  }

  // This is the same path write() uses, so the expected messages can embed it.
  std::string path_text() const { return (dir_.path() / "pairings.txt").string(); }

 private:
  vantorelle::testing::TempDir dir_;
};

// In each expected line, white and black are 0-based indices. In "3 A 3", the last "3" is taken as
// number 3 (C, index 2), not as the participant named "3". Without a suite, any fourth field is
// ignored.
TEST_F(PairingsFile, GameLines) {
  const struct {
    const char* content;
    Lines expected;
  } cases[] = {
      {"1 2 3\n", {"1/1 r1 1-2"}},
      {"1 B C", {"1/1 r1 1-2"}},
      {"3 A 3\n", {"1/1 r3 0-2"}},
      {"1 9 +1\n", {"1/1 r1 4-0"}},
      {"0 A B\n", {"1/1 r0 0-1"}},
      {"+7 A B extra fields\n", {"1/1 r7 0-1"}},
      {"1 A B x\n", {"1/1 r1 0-1"}},
      {" \t1 A B  \n# 1 2 3\n\n   # indented comment\n2 B A\n", {"1/1 r1 0-1", "2/2 r2 1-0"}},
      {"1 A B\r\n2 B A\r\n", {"1/1 r1 0-1", "2/2 r2 1-0"}},
      {"2 A B\n1 A B\n2 A B\n", {"1/1 r2 0-1", "2/2 r1 0-1", "3/3 r2 0-1"}},
  };
  // Lines keep their file order, including repeated and descending rounds.
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.content), c.expected) << c.content;
}

TEST_F(PairingsFile, RefusedLines) {
  const struct {
    const char* content;
    const char* problem;
  } cases[] = {
      {"1 A\n", "1: expected 'round white black [opening]'"},
      {"x A B\n", "1: bad round"},
      {"-1 A B\n", "1: bad round"},
      {"+ A B\n", "1: bad round"},
      {"4294967296 A B\n", "1: bad round"},
      {"\n# note\n\n1 A B\n1 A Z\n", "5: unknown engine 'Z'"},
      {"1 0 A\n", "1: unknown engine '0'"},
      {"1 a B\n", "1: unknown engine 'a'"},
      {"1 A B\n1 A 1\n", "2: an engine cannot play itself"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.content), fmt::format("config error: {}:{}", path_text(), c.problem))
        << c.content;
  }
}

// A file with only blanks and comments is refused just like an empty one.
TEST_F(PairingsFile, NoGames) {
  for (const char* content : {"", "# only a comment\n\n  \n"}) {
    EXPECT_EQ(error_of(content),
              fmt::format("config error: no pairings found in '{}'", path_text()));
  }
}

TEST_F(PairingsFile, FileProblems) {
  auto missing = first_batch(std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), CoreError::config("scheduled format requires pairings-file"));

  // write() returns a regular file's path, so "nowhere" beneath it cannot be opened and surfaces
  // as an io error.
  auto absent = first_batch(write("") / "nowhere");
  ASSERT_FALSE(absent.has_value());
  ASSERT_NE(absent.error().io_error(), nullptr);

  // The invalid byte refuses the whole file as InvalidData rather than reporting an error for its
  // line.
  auto not_utf8 = first_batch(write("1 A B\n1 \xff B\n"));
  ASSERT_FALSE(not_utf8.has_value());
  ASSERT_NE(not_utf8.error().io_error(), nullptr);
  EXPECT_EQ(not_utf8.error().io_error()->kind(), IoError::Kind::InvalidData);
  EXPECT_EQ(not_utf8.error().display(), "io error: stream did not contain valid UTF-8");
}

TEST_F(PairingsFile, OpeningsFromTheSuite) {
  // A fourth field picks by number in loaded order (12 of 10 is the second) without moving on.
  EXPECT_EQ(lines_of("1 A B\n1 B A 12\n1 A C\n1 C A 10\n", 10),
            (Lines{"1/1 r1 0-1 o1", "2/2 r1 1-0 o2", "3/3 r1 0-2 o2", "4/4 r1 2-0 o10"}));
  EXPECT_EQ(error_of("1 A B 0\n", 10),
            fmt::format("config error: {}:1: opening index must be 1 or more", path_text()));
  EXPECT_EQ(error_of("1 A B\n1 A B x\n", 10),
            fmt::format("config error: {}:2: bad opening index", path_text()));
  // Under Stop, the third unnumbered line finds the two-opening suite used up and fails the batch.
  EXPECT_EQ(error_of("1 A B\n1 A B\n1 A B\n", 2, ExhaustionPolicy::Stop),
            "opening error: opening suite exhausted (policy: stop)");
  EXPECT_EQ(lines_of("1 A B 2\n1 A B 2\n1 A B 2\n", 2, ExhaustionPolicy::Stop).size(), 3u)
      << "numbered openings do not use the suite up";
}

}  // namespace
}  // namespace vantorelle
