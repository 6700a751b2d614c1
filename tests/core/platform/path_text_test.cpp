// A path as people read it and as files keep it: bytes that are not UTF-8 never reach a terminal
// as they are, and a stored path is either its exact text or refused.
#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vantorelle {
namespace {

struct PathCase {
  std::string bytes;
  std::string shown;
  bool stored;  // whether a file may keep it as it is
};

TEST(PathText, ShowsEveryPathAndStoresOnlyUtf8Ones) {
  const PathCase cases[] = {
      {"runs/out", "runs/out", true},
      {"/tmp/caf\xC3\xA9 \xE2\x99\x9E", "/tmp/caf\xC3\xA9 \xE2\x99\x9E", true},
      {"", "", true},
      // A Latin-1 byte and a cut-off sequence each become one replacement character.
      {"old\xE9/log", "old\xEF\xBF\xBD/log", false},
      {"dir/\xE2\x82"
       "A",
       "dir/\xEF\xBF\xBD"
       "A",
       false},
  };
  for (const PathCase& c : cases) {
    const std::filesystem::path path(c.bytes);
    EXPECT_EQ(path_display(path), c.shown) << c.bytes;
    const std::string* stored = path_utf8_text(path);
    EXPECT_EQ(stored != nullptr, c.stored) << c.bytes;
    if (stored != nullptr) {
      EXPECT_EQ(*stored, c.bytes);
    }
  }
}

}  // namespace
}  // namespace vantorelle
