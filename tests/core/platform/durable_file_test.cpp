/*
 * Checks replace_file_durably, which writes the new content under a staging name and then puts it
 * in place at the target. After a success no staging file is left, a link found at the staging
 * name is removed and never written through, and a missing directory fails with NotFound.
 */
#include "platform/durable_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Reads the file in binary mode so the bytes compare exactly with what was written.
std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The second call reuses the same staging name, and the target ends with only the later content.
TEST(ReplaceFileDurably, ReplacesTheTargetAndLeavesNoStagingFile) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "state.json";
  const fs::path staging = dir.path() / "state.json.tmp";
  ASSERT_TRUE(platform::replace_file_durably(target, staging, "first"));
  ASSERT_TRUE(platform::replace_file_durably(target, staging, "second"));
  EXPECT_EQ(content_of(target), "second");
  EXPECT_FALSE(fs::exists(staging));
}

// What a crash left at the staging name, or a link planted there, is removed, not written
// through.
TEST(ReplaceFileDurably, RemovesWhateverStandsAtTheStagingName) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "state.json";
  const fs::path staging = dir.path() / "state.json.tmp";
  // The staging name is a link to a file holding "keep"; if the write followed it, the victim
  // would change and the target could end up as a link.
  const fs::path victim = dir.path() / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, staging);
  ASSERT_TRUE(platform::replace_file_durably(target, staging, "new"));
  EXPECT_EQ(content_of(target), "new");
  EXPECT_EQ(content_of(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(target));
}

// The directory is never created, so the write fails and reports NotFound as its error kind.
TEST(ReplaceFileDurably, FailsInAMissingDirectory) {
  testing::TempDir dir;
  const fs::path missing = dir.path() / "missing";
  auto written = platform::replace_file_durably(missing / "f", missing / "f.tmp", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), IoError::Kind::NotFound);
}

}  // namespace
}  // namespace vantorelle
