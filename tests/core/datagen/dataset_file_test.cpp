// The dataset and its manifest are created as new files and never take the place of a file that
// appeared while the engines ran.
#include "datagen/dataset_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "platform/dir_handle.hpp"
#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Writes `lines` to a new file at `temporary` and publishes it as `output`.
platform::IoResult<void> write_new_dataset(const fs::path& output, const fs::path& temporary,
                                           const std::vector<std::string>& lines) {
  auto writer = LineWriter::create(temporary);
  if (!writer) return std::unexpected(writer.error());
  for (const std::string& line : lines) {
    if (auto written = writer->write_line(line); !written) return written;
  }
  if (auto finished = writer->finish(); !finished) return finished;
  return publish_dataset(temporary, output);
}

TEST(DatasetFile, WrittenThroughTheTemporaryName) {
  testing::TempDir tmp;
  // More than one buffer's worth, so that lines cross the buffer's edges both ways.
  std::vector<std::string> lines;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    lines.push_back("fen " + std::to_string(i) + std::string(static_cast<size_t>(i % 37), 'x'));
    expected += lines.back() + "\n";
  }
  auto written = write_new_dataset(tmp.path() / "pos.epd", tmp.path() / "pos.epd.tmp-1", lines);
  ASSERT_TRUE(written.has_value()) << written.error().display();
  EXPECT_EQ(platform::read_file(tmp.path() / "pos.epd"), expected);
  EXPECT_FALSE(fs::exists(tmp.path() / "pos.epd.tmp-1"));
  std::vector<std::string> read_back;
  auto read = for_each_line(tmp.path() / "pos.epd", [&](std::string_view line) {
    read_back.emplace_back(line);
    return platform::IoResult<void>{};
  });
  ASSERT_TRUE(read);
  EXPECT_EQ(read_back, lines);
}

// The files read back are the program's own: a link planted at a spool's name is refused by the
// open, and what it points to is not read as positions.
TEST(DatasetFile, ALinkInPlaceOfASpoolIsNotFollowed) {
  testing::TempDir tmp;
  std::ofstream(tmp.path() / "elsewhere") << "planted\n";
  fs::create_symlink(tmp.path() / "elsewhere", tmp.path() / "spool-0");
  std::vector<std::string> read_back;
  auto read = for_each_line(tmp.path() / "spool-0", [&](std::string_view line) {
    read_back.emplace_back(line);
    return platform::IoResult<void>{};
  });
  ASSERT_FALSE(read);
  EXPECT_TRUE(platform::is_symlink_error(read.error())) << read.error().display();
  EXPECT_TRUE(read_back.empty());
}

TEST(DatasetFile, AFileThatAppearedMeanwhileIsKept) {
  struct Case {
    const char* name;
    bool link;  // a dangling link in place of a file
  };
  for (const Case& c : {Case{"file", false}, Case{"dangling_link", true}}) {
    testing::TempDir tmp;
    const fs::path output = tmp.path() / "pos.epd";
    if (c.link) {
      fs::create_symlink(tmp.path() / "elsewhere", output);
    } else {
      std::ofstream(output) << "theirs";
    }
    auto dataset = write_new_dataset(output, tmp.path() / "pos.epd.tmp-1", {"ours"});
    ASSERT_FALSE(dataset.has_value()) << c.name;
    EXPECT_EQ(dataset.error().kind(), IoError::Kind::AlreadyExists) << c.name;
    // Our finished dataset stays under its temporary name rather than being lost.
    EXPECT_EQ(platform::read_file(tmp.path() / "pos.epd.tmp-1"), "ours\n") << c.name;
    auto manifest = write_new_file(output, "{}");
    ASSERT_FALSE(manifest.has_value()) << c.name;
    EXPECT_EQ(manifest.error().kind(), IoError::Kind::AlreadyExists) << c.name;
    if (c.link) {
      EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere")) << c.name;
    } else {
      EXPECT_EQ(platform::read_file(output), "theirs") << c.name;
    }
  }
}

}  // namespace
}  // namespace vantorelle
