// Tournament directories, the walk that lists a backup's files, and file digests.
#include "backup/file_walk.hpp"
#include "platform/file_digest.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "../platform/temp_dir.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path, std::string_view text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

BackupResult<std::vector<RelativePath>> walk(const fs::path& root) {
  auto dir = platform::DirHandle::open(root);
  EXPECT_TRUE(dir.has_value());
  return list_backup_tree(root, *dir);
}

TEST(TournamentDir, NeedsBothFilesAsRegularFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    const char* missing;  // nullptr: accepted
  };
  const Case cases[] = {
      {"both", {"config.toml", "events.jsonl"}, {}, nullptr},
      {"no_log", {"config.toml"}, {}, "events.jsonl"},
      {"neither", {}, {}, "config.toml"},
      {"config_is_a_directory", {"events.jsonl"}, {"config.toml"}, "config.toml"},
  };
  for (const Case& c : cases) {
    testing::TempDir tmp;
    for (const auto& file : c.files) touch(tmp.path() / file);
    for (const auto& dir : c.dirs) fs::create_directory(tmp.path() / dir);
    auto checked = check_tournament_dir(tmp.path());
    if (c.missing == nullptr) {
      EXPECT_TRUE(checked.has_value()) << c.name;
    } else {
      ASSERT_FALSE(checked.has_value()) << c.name;
      EXPECT_EQ(checked.error().message,
                tmp.path().string() + " is not a tournament directory: missing " + c.missing)
          << c.name;
    }
  }
  testing::TempDir linked;
  touch(linked.path() / "real.toml");
  touch(linked.path() / "events.jsonl");
  fs::create_symlink("real.toml", linked.path() / "config.toml");
  EXPECT_TRUE(check_tournament_dir(linked.path()).has_value());
}

TEST(BackupWalk, ListsEveryFileButTheTopLevelLockAndManifest) {
  testing::TempDir tmp;
  const fs::path root = tmp.path();
  touch(root / "config.toml");
  touch(root / "vantorelle-backup.json");
  fs::create_directories(root / "vantorelle.lock" / "inner");
  touch(root / "vantorelle.lock" / "inner" / "skipped");
  touch(root / "sub" / "vantorelle.lock");
  touch(root / "sub" / "vantorelle-backup.json");
  touch(root / "sub" / "deep" / "file");
  fs::create_directories(root / "empty" / "emptier");
  auto files = walk(root);
  ASSERT_TRUE(files.has_value()) << files.error().message;
  EXPECT_EQ(*files, (std::vector<RelativePath>{{"config.toml"},
                                               {"sub", "deep", "file"},
                                               {"sub", "vantorelle-backup.json"},
                                               {"sub", "vantorelle.lock"}}));
}

TEST(BackupWalk, RefusesLinksAndSpecialFilesAnywhere) {
  struct Case {
    const char* name;
    void (*plant)(const fs::path& root);
    std::string error;  // after the root's path and "/"
  };
  const Case cases[] = {
      {"link_to_a_file", [](const fs::path& r) { fs::create_symlink("config.toml", r / "l"); },
       "backup refuses symbolic links: {}/l"},
      {"link_to_a_directory_below",
       [](const fs::path& r) { fs::create_directory_symlink("/tmp", r / "sub" / "tmp"); },
       "backup refuses symbolic links: {}/sub/tmp"},
      {"fifo", [](const fs::path& r) { ::mkfifo((r / "sub" / "pipe").c_str(), 0600); },
       "backup refuses special files: {}/sub/pipe"},
  };
  for (const Case& c : cases) {
    testing::TempDir tmp;
    touch(tmp.path() / "config.toml");
    touch(tmp.path() / "sub" / "file");
    c.plant(tmp.path());
    auto files = walk(tmp.path());
    ASSERT_FALSE(files.has_value()) << c.name;
    EXPECT_EQ(files.error().message, fmt::format(fmt::runtime(c.error), tmp.path().string()))
        << c.name;
  }
  testing::TempDir lock_link;
  touch(lock_link.path() / "config.toml");
  fs::create_symlink("/etc/passwd", lock_link.path() / "vantorelle.lock");
  auto files = walk(lock_link.path());
  ASSERT_TRUE(files.has_value()) << files.error().message;
  EXPECT_EQ(*files, std::vector<RelativePath>{{"config.toml"}});
}

TEST(Sha256File, DigestsOfKnownContents) {
  testing::TempDir tmp;
  touch(tmp.path() / "empty", "");
  touch(tmp.path() / "abc", "abc");
  std::string big(200000, 'a');
  touch(tmp.path() / "big", big);
  EXPECT_EQ(platform::sha256_file(tmp.path() / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(platform::sha256_file(tmp.path() / "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Larger than one read: pieces must chain into the digest of the whole.
  EXPECT_EQ(platform::sha256_file(tmp.path() / "big"),
            "2287d207f24a941ff3b56c04c8a25ad56b63e3023207b3bb5b4ac0c9869d74be");
  EXPECT_FALSE(platform::sha256_file(tmp.path() / "missing").has_value());
}

}  // namespace
}  // namespace vantorelle
