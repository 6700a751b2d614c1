// Checking a staged backup against the manifest written with it: files added afterwards are named.
#include "backup/verify.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "backup/stage.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Files named by their path below `root`, each holding its own name.
void put_files(const fs::path& root, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << name;
  }
}

// A backup of a small tournament directory, staged under `root`, with its manifest.
BackupManifest staged_backup(const fs::path& root) {
  put_files(root / "run", {"config.toml", "events.jsonl", "transcripts/A.log"});
  fs::create_directory(root / "backup");
  auto manifest = stage_backup(root / "run", root / "backup", "0.2.0-rc.1");
  EXPECT_TRUE(manifest.has_value());
  return *manifest;
}

TEST(VerifyBackup, NamesTheFilesItsManifestDoesNotDescribe) {
  struct Case {
    const char* name;
    std::vector<std::string> added;
    std::string error;  // empty: verified
  };
  const Case cases[] = {
      {"untouched", {}, ""},
      {"one_at_depth_two",
       {"transcripts/B.log"},
       "backup contains files not described by its manifest: transcripts/B.log"},
      {"sorted_name_by_name",
       {"z.txt", "games.pgn", "transcripts/zz/deep"},
       "backup contains files not described by its manifest: games.pgn, transcripts/zz/deep, "
       "z.txt"},
      {"ten_named_and_the_rest_counted",
       {"f00", "f01", "f02", "f03", "f04", "f05", "f06", "f07", "f08", "f09", "f10", "f11"},
       "backup contains files not described by its manifest: f00, f01, f02, f03, f04, f05, f06, "
       "f07, f08, f09 and 2 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    const BackupManifest manifest = staged_backup(tmp.path());
    put_files(tmp.path() / "backup", c.added);
    auto verified = verify_backup_contents(tmp.path() / "backup", manifest);
    if (c.error.empty()) {
      EXPECT_TRUE(verified.has_value()) << verified.error().message;
    } else {
      ASSERT_FALSE(verified.has_value());
      EXPECT_EQ(verified.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace vantorelle
