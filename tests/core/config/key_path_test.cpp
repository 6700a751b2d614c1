// A key path is built from names and indexes and shown as the specification writes keys.
#include "config/key_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorelle {
namespace {

TEST(KeyPath, RendersAsTheSpecificationWritesKeys) {
  struct Case {
    KeyPath path;
    std::string text;
  };
  const std::vector<Case> cases = {
      {KeyPath{"engine"}.at(0).key("tc"), "engine[0].tc"},
      {KeyPath{"each.st"}, "each.st"},
      {KeyPath{"openings"}.key("file"), "openings.file"},
      {KeyPath{"engine"}, "engine"},
      {KeyPath{"kibitzer"}.at(12).then(KeyPath{"start-timeout"}), "kibitzer[12].start-timeout"},
      {KeyPath{"engine"}.at(1).key("option").key("Skill Level"),
       "engine[1].option.\"Skill Level\""},
      {KeyPath{"each"}.key("env").key("A.B"), "each.env.\"A.B\""},
      {KeyPath{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path.text(), c.text);
}

// A dotted name is its names, so a path built one name at a time is the same path.
TEST(KeyPath, IsTheSameValueHoweverItIsBuilt) {
  EXPECT_EQ(KeyPath{"sprt.alpha"}, KeyPath{"sprt"}.key("alpha"));
  EXPECT_EQ(KeyPath{"engine"}.at(1).then(KeyPath{"tc"}), KeyPath{"engine"}.at(1).key("tc"));
  EXPECT_NE(KeyPath{"engine"}.at(1).key("tc"), KeyPath{"engine"}.at(0).key("tc"));
  EXPECT_NE(KeyPath{"engine"}.at(0), KeyPath{"engine"});
}

TEST(KeyPath, TellsItsLeadingNamesFromTheRest) {
  const KeyPath path = KeyPath{"engine"}.at(3).key("option").key("Hash");
  EXPECT_TRUE(path.starts_with(KeyPath{"engine"}.at(3)));
  EXPECT_FALSE(path.starts_with(KeyPath{"engine"}));
  EXPECT_FALSE(path.starts_with(KeyPath{"engine"}.at(2)));
  EXPECT_TRUE(KeyPath{"tb.path"}.starts_with(KeyPath{"tb"}));
  EXPECT_FALSE(KeyPath{"tb"}.starts_with(KeyPath{"tb.path"}));
  EXPECT_EQ(path.after(1).text(), "option.Hash");
  EXPECT_TRUE(path.after(4).empty());
  ASSERT_EQ(path.segments().size(), 3u);
  EXPECT_EQ(path.segments()[0].index, 3u);
}

}  // namespace
}  // namespace vantorelle
