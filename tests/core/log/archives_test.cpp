// Which directory entries count as archived event logs.
#include "log/archives.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../platform/temp_dir.hpp"
#include "log/output_dir.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// A regular file, a directory and a symlink all carry archive-shaped names. Only the regular file
// is listed, with size 4 from "real". With keep 0 it is also the only path pruned, while the
// directory and its content, the symlink and the symlink's target all survive.
TEST(Archives, OnlyRegularFilesNamedLikeArchivesAreListedOrPruned) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path();
  std::ofstream(dir / "events-20260103-000000.jsonl") << "real";
  std::ofstream(dir / "target.txt") << "not an archive";
  fs::create_directory(dir / "events-20260101-000000.jsonl");
  std::ofstream(dir / "events-20260101-000000.jsonl" / "inside") << "kept";
  // The symlink target is relative, so it resolves to target.txt inside dir.
  fs::create_symlink("target.txt", dir / "events-20260102-000000.jsonl.gz");

  auto listed = list_archived_logs(dir);
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].path, dir / "events-20260103-000000.jsonl");
  EXPECT_EQ(listed[0].size, 4U);

  auto prepared = prepare_output_dir(dir, 0, UnfinishedLog::Refuse);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
  EXPECT_EQ(prepared->pruned, std::vector<fs::path>{dir / "events-20260103-000000.jsonl"});
  EXPECT_TRUE(fs::exists(dir / "events-20260101-000000.jsonl" / "inside"));
  EXPECT_TRUE(fs::is_symlink(dir / "events-20260102-000000.jsonl.gz"));
  EXPECT_TRUE(fs::exists(dir / "target.txt"));
}

}  // namespace
}  // namespace vantorelle
