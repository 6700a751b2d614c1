/*
 * Tests for init_tablebase, which checks a list of table directories and returns either a
 * TablebaseHandle or a Config error. The cases check the exact text of each refusal and that
 * path_list joins the canonical directories with colons. They also check that every listed
 * directory is searched and that only a different list causes a new load. A failed init must leave
 * handles made earlier probing as before.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "tablebase/tablebase.hpp"
#include "tablebase_support.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;
using testing::init_or_fail;
using testing::probe_outcome;
using testing::syzygy_dir;

// A KRvKR position, drawn with full tables; whether a handle answers it shows whether KRvKR tables
// were found.
const std::string kKrvkr = "3rk3/8/8/8/8/8/8/R3K3 w - - 0 1";

// Returns the error's display text, or "no error" on success so that a wrong case shows in the
// comparison; every failure must be of kind Config.
std::string init_error(const std::vector<fs::path>& dirs) {
  auto handle = init_tablebase(dirs, std::nullopt);
  if (handle) return "no error";
  EXPECT_EQ(handle.error().kind(), CoreError::Kind::Config);
  return handle.error().display();
}

// Symlinks both the .rtbw and the .rtbz file of each named table from the fixtures into dir, so
// that a directory can hold only some tables; linking the same table twice into one directory
// throws.
void link_tables(const fs::path& dir, std::initializer_list<const char*> tables) {
  for (const char* table : tables) {
    for (const char* suffix : {".rtbw", ".rtbz"}) {
      const std::string file = std::string(table) + suffix;
      fs::create_symlink(syzygy_dir() / file, dir / file);
    }
  }
}

TEST(InitTablebase, RefusesDirectoriesItCannotUse) {
  testing::TempDir tmp;
  const fs::path& t = tmp.path();
  // A regular file, given where a directory is expected.
  std::ofstream(t / "file") << "not a directory\n";
  // A colon in a name would clash with the colon-separated path_list, so this directory must be
  // refused.
  fs::create_directory(t / "a:b");
  // Its name holds a byte that is not valid UTF-8.
  fs::create_directory(t / "latin1-\xe9");
  fs::create_directory(t / "empty");
  // The NUL case builds its string with an explicit length of 9 so that the embedded NUL survives;
  // a bad entry fails the whole list even after a good one, and an empty list reports the empty
  // path ''.
  const struct {
    std::vector<fs::path> dirs;
    std::string error;
  } cases[] = {
      {{t / "missing"},
       "config error: tb path '" + (t / "missing").string() +
           "': No such file or directory"},
      {{""}, "config error: tb path '': Invalid argument"},
      {{t / "file"}, "config error: tb path is not a directory"},
      {{t / "a:b"}, "config error: tb path contains a path-list separator"},
      {{t / "latin1-\xe9"}, "config error: tb path must be UTF-8"},
      {{fs::path(std::string("syzygy\0/x", 9))}, "config error: tb path contains NUL"},
      {{syzygy_dir(), t / "file"}, "config error: tb path is not a directory"},
      {{t / "empty"},
       "config error: no Syzygy tables found in tb path '" + fs::canonical(t / "empty").string() +
           "'"},
      {{}, "config error: no Syzygy tables found in tb path ''"},
  };
  for (const auto& c : cases) EXPECT_EQ(init_error(c.dirs), c.error);
}

TEST(InitTablebase, JoinsCanonicalDirectoriesWithColons) {
  testing::TempDir tmp;
  fs::create_symlink(syzygy_dir(), tmp.path() / "link");
  const fs::path tables = fs::canonical(syzygy_dir());
  // The second path reaches the same link through "..", so both entries canonicalise to one real
  // directory, and the test shows that the duplicate is kept, not merged.
  const TablebaseHandle handle =
      init_or_fail({tmp.path() / "link", tmp.path() / ".." / tmp.path().filename() / "link"});
  EXPECT_EQ(handle.path_list, tables.string() + ":" + tables.string());
}

TEST(InitTablebase, SecondListIsSearchedToo) {
  testing::TempDir kqvk;
  testing::TempDir krvkr;
  // KQvK tables sit only in the first directory and KRvKR and KRvK only in the second, so each
  // probe is answered only if its directory was searched.
  link_tables(kqvk.path(), {"KQvK"});
  link_tables(krvkr.path(), {"KRvKR", "KRvK"});
  const TablebaseHandle both = init_or_fail({kqvk.path(), krvkr.path()});
  EXPECT_EQ(probe_outcome(both, "4k3/8/8/8/8/8/8/4K2Q w - - 0 1"), GameOutcome::WhiteWins);
  EXPECT_EQ(probe_outcome(both, kKrvkr), GameOutcome::Draw);
}

// Loading rescans the directories, which shows whether it happened: tables added after the
// first load are seen only by a load.
TEST(InitTablebase, LoadsAgainOnlyForAnotherList) {
  testing::TempDir tmp;
  link_tables(tmp.path(), {"KQvK", "KRvK"});
  const TablebaseHandle growing = init_or_fail({tmp.path()});
  // KRvKR is not linked yet, so the tables cannot decide this position.
  EXPECT_EQ(probe_outcome(growing, kKrvkr), std::nullopt);

  link_tables(tmp.path(), {"KRvKR"});
  EXPECT_EQ(init_or_fail({tmp.path()}), growing);
  // The KRvKR files now exist, but the repeated call with the same list did not load them.
  EXPECT_EQ(probe_outcome(growing, kKrvkr), std::nullopt);

  // Only a different list causes a load, and after it the earlier handle gets the draw as well.
  const TablebaseHandle all = init_or_fail({syzygy_dir()});
  EXPECT_EQ(probe_outcome(all, kKrvkr), GameOutcome::Draw);
  EXPECT_EQ(probe_outcome(growing, kKrvkr), GameOutcome::Draw);
}

TEST(InitTablebase, FailedLoadLeavesEarlierHandlesWorking) {
  testing::TempDir empty;
  const TablebaseHandle all = init_or_fail({syzygy_dir()});
  // A directory holding no tables is refused.
  ASSERT_FALSE(init_tablebase(std::vector{empty.path()}, std::nullopt).has_value());
  EXPECT_EQ(probe_outcome(all, kKrvkr), GameOutcome::Draw);
  // The same list still gives a handle equal to the earlier one.
  EXPECT_EQ(init_or_fail({syzygy_dir()}), all);
}

}  // namespace
}  // namespace vantorelle
