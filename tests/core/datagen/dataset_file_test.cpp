// The dataset and its manifest are created as new files and never take the place of a file that
// appeared while the engines ran.
#include "datagen/dataset_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../platform/temp_dir.hpp"
#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

TEST(DatasetFile, WrittenThroughTheTemporaryName) {
  testing::TempDir tmp;
  auto written = write_new_dataset(tmp.path() / "pos.epd", tmp.path() / "pos.epd.tmp-1",
                                   {"fen one", "fen two"});
  ASSERT_TRUE(written.has_value()) << written.error().display();
  EXPECT_EQ(platform::read_file(tmp.path() / "pos.epd"), "fen one\nfen two\n");
  EXPECT_FALSE(fs::exists(tmp.path() / "pos.epd.tmp-1"));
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
