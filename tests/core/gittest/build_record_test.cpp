/*
 * Tests the JSON form of a git build record. A record written in pretty style reads back equal to
 * itself, older records without the artifact size and digest still read, unknown members are
 * skipped, and a path that is not UTF-8 is refused when writing. A parameterized suite then edits
 * the pretty text of the same sample record and checks that each malformed variant is refused by
 * the reader.
 */
#include "gittest/build_record.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace vantorelle {
namespace {

// A fixed record built in member order. The last two values are the optional artifact size and
// digest, which the older-record test removes.
GitBuildRecord sample() {
  return {"main",
          std::string(40, 'a'),
          "/cache/worktrees/aaaaaaaaaaaa",
          "/cache/worktrees/aaaaaaaaaaaa/engine",
          "make",
          {"-j2", "engine"},
          {"A", "CC"},
          false,
          1234,
          "built\n",
          "",
          4096,
          std::string(64, 'f')};
}

std::string pretty(const GitBuildRecord& record) {
  std::string text;
  // Pretty style puts each member on its own line with two-space indentation, which the prefix and
  // suffix checks rely on.
  json::Writer w(text, json::Style::Pretty);
  EXPECT_TRUE(serialize_git_build_record(w, record));
  return text;
}

TEST(GitBuildRecord, ReadsBackWhatItWrites) {
  std::string text = pretty(sample());
  EXPECT_TRUE(text.starts_with("{\n  \"requested_ref\": \"main\",\n  \"commit\": "));
  EXPECT_TRUE(
      text.ends_with("\"stderr_tail\": \"\",\n  \"artifact_size\": 4096,\n"
                     "  \"artifact_sha256\": \"" +
                     std::string(64, 'f') + "\"\n}"))
      << text;
  EXPECT_EQ(read_git_build_record(text), sample());
}

// A record written before the artifact's size and digest were kept still reads, without them.
TEST(GitBuildRecord, OlderRecordsWithoutTheArtifactDigestStillRead) {
  GitBuildRecord older = sample();
  older.artifact_size.reset();
  older.artifact_sha256.reset();
  std::string text = pretty(older);
  // Absent optional members are left out entirely rather than written as null, so stderr_tail
  // becomes the last member.
  EXPECT_TRUE(text.ends_with("\"stderr_tail\": \"\"\n}")) << text;
  EXPECT_EQ(read_git_build_record(text), older);
}

TEST(GitBuildRecord, SkipsUnknownMembers) {
  std::string text = pretty(sample());
  // Inserted right after the opening brace. The unknown member's nested object and array must be
  // skipped as a whole.
  text.insert(1, "\"extra\": {\"a\": [1, 2]},");
  EXPECT_EQ(read_git_build_record(text), sample());
}

TEST(GitBuildRecord, RefusesToWriteAPathThatIsNotUtf8) {
  GitBuildRecord record = sample();
  // A 0xff byte never occurs in valid UTF-8.
  record.artifact = "/cache/\xff/engine";
  std::string text;
  json::Writer w(text);
  auto written = serialize_git_build_record(w, record);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "path contains invalid UTF-8 characters");
}

struct RefusedCase {
  const char* name;
  const char* from;
  const char* to;
  // Makes gtest print a case by its name instead of its raw bytes.
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class GitBuildRecordRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(GitBuildRecordRefused, WhenAMemberIsMissingOrMistyped) {
  std::string text = pretty(sample());
  auto at = text.find(GetParam().from);
  // If the pattern is no longer in the written text, this fails instead of silently testing an
  // unchanged record.
  ASSERT_NE(at, std::string::npos);
  text.replace(at, std::string_view(GetParam().from).size(), GetParam().to);
  EXPECT_FALSE(read_git_build_record(text)) << text;
}

// Each case replaces the first match in the sample's text: a member removed, null for a bool, a
// fractional or negative elapsed time, a repeated key, and text after the closing brace. The
// lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Faults, GitBuildRecordRefused,
    ::testing::Values(RefusedCase{"missing_elapsed", "\"elapsed_ms\": 1234,", ""},
                      RefusedCase{"null_cached", "\"cached\": false", "\"cached\": null"},
                      RefusedCase{"fractional_elapsed", "1234", "12.0"},
                      RefusedCase{"negative_elapsed", "1234", "-1"},
                      RefusedCase{"repeated_key", "\"cached\": false,",
                                  "\"cached\": false, \"cached\": true,"},
                      RefusedCase{"trailing_text", "\n}", "\n} x"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vantorelle
