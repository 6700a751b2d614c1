// Reading a file that may have been replaced by a link, a FIFO or a device: only a regular file
// is read, and nothing blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "platform/read_file.hpp"
#include "temp_dir.hpp"

namespace vantorelle::platform {
namespace {

namespace fs = std::filesystem;

// The result each planted entry must give: the file's text, or a failure told apart by
// is_symlink_error, by is_not_regular_error, or by the NotFound kind.
enum class Outcome { Content, Symlink, NotRegular, NotFound };

// One row of the table. `plant` builds the entry inside the test's fresh directory and returns the
// path to read. `name` names the instance, and PrintTo shows it in failure messages in place of
// the struct's bytes.
struct PlantedEntry {
  const char* name;
  std::function<fs::path(const fs::path& dir)> plant;
  Outcome outcome;
  friend void PrintTo(const PlantedEntry& c, std::ostream* os) { *os << c.name; }
};

// Writes the five bytes "data\n" and returns the path. The link case calls it too, so the link
// points at a real regular file and is refused as a link, not as a dangling one.
fs::path regular_file(const fs::path& dir) {
  std::ofstream(dir / "file") << "data\n";
  return dir / "file";
}

class ReadRegularFile : public ::testing::TestWithParam<PlantedEntry> {};

TEST_P(ReadRegularFile, ReadsOnlyARegularFile) {
  vantorelle::testing::TempDir dir;
  // Each instance gets its own TempDir, so the entries of one case never meet another's;
  // `/dev/zero` and the directory case take paths outside the planted name.
  const fs::path path = GetParam().plant(dir.path());
  auto read = read_regular_file(path);
  // Every branch returns. The failing branches assert before calling `read.error()`, so the error
  // is looked at only once the read has failed.
  switch (GetParam().outcome) {
    case Outcome::Content:
      ASSERT_TRUE(read) << read.error().display();
      EXPECT_EQ(*read, "data\n");
      return;
    case Outcome::Symlink:
      ASSERT_FALSE(read);
      EXPECT_TRUE(is_symlink_error(read.error())) << read.error().display();
      return;
    case Outcome::NotRegular:
      ASSERT_FALSE(read);
      EXPECT_TRUE(is_not_regular_error(read.error())) << read.error().display();
      return;
    case Outcome::NotFound:
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind(), IoError::Kind::NotFound) << read.error().display();
      return;
  }
}

// The last argument names each instance after its entry, so a failure reads as …/fifo or …/missing
// rather than a parameter index.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReadRegularFile,
    ::testing::Values(
        PlantedEntry{"regular", regular_file, Outcome::Content},
        PlantedEntry{"link_to_a_regular_file",
                     [](const fs::path& dir) {
                       // The target is written first and the link made to it, so a read that
                       // followed links would return "data\n" instead of the Symlink error the
                       // case expects.
                       fs::create_symlink(regular_file(dir), dir / "link");
                       return dir / "link";
                     },
                     Outcome::Symlink},
        // Opening a FIFO for reading would wait for a writer that never comes.
        PlantedEntry{"fifo",
                     [](const fs::path& dir) {
                       ::mkfifo((dir / "fifo").c_str(), 0644);
                       return dir / "fifo";
                     },
                     Outcome::NotRegular},
        // Would read for ever.
        PlantedEntry{"endless_device", [](const fs::path&) { return fs::path("/dev/zero"); },
                     Outcome::NotRegular},
        PlantedEntry{"directory", [](const fs::path& dir) { return dir; }, Outcome::NotRegular},
        PlantedEntry{"missing", [](const fs::path& dir) { return dir / "absent"; },
                     Outcome::NotFound}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vantorelle::platform
