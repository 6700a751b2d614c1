// The first difference between two JSON documents, as a refused SPSA resume names what changed.
#include "util/json_difference.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/json.hpp"

namespace vantorelle::json {
namespace {

TEST(JsonDifference, NamesThePathAndBothValuesOfTheFirstChange) {
  struct Case {
    const char* before;
    const char* after;
    std::string path;  // empty with both texts empty: no difference
    std::string was;   // compact text, or "absent"
    std::string is;
  };
  const std::vector<Case> cases = {
      {R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", "", "", ""},
      {R"({"a":1,"b":{"c":"x"}})", R"({"a":1,"b":{"c":"y"}})", "b.c", R"("x")", R"("y")"},
      {R"([{"p":[1,{"q":null}]}])", R"([{"p":[1,{"q":5}]}])", "[0].p[1].q", "null", "5"},
      // The earliest member of the first document wins over later ones.
      {R"({"a":1,"b":2})", R"({"a":3,"b":4})", "a", "1", "3"},
      {R"({"a":[1]})", R"({"a":[1,2]})", "a[1]", "absent", "2"},
      {R"({"a":[1,2]})", R"({"a":[1]})", "a[1]", "2", "absent"},
      {R"({"a":1})", R"({"a":1,"z":true})", "z", "absent", "true"},
      {R"({"a":1,"m":0})", R"({"a":1})", "m", "0", "absent"},
      {R"({"a":"1"})", R"({"a":1})", "a", R"("1")", "1"},
      {R"(1)", R"(2)", "", "1", "2"},
  };
  const auto text = [](const Value* v) {
    return v == nullptr ? std::string("absent") : to_compact(*v);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " / " + c.after);
    auto before = parse(c.before);
    auto after = parse(c.after);
    ASSERT_TRUE(before && after);
    const auto difference = first_difference(*before, *after);
    if (c.was.empty()) {
      EXPECT_FALSE(difference.has_value());
      continue;
    }
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(difference->path, c.path);
    EXPECT_EQ(text(difference->before), c.was);
    EXPECT_EQ(text(difference->after), c.is);
  }
}

}  // namespace
}  // namespace vantorelle::json
