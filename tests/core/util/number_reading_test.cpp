#include "util/number_reading.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace vantorelle {
namespace {

// The counters of every book position are read this way: the bound and the forms around it.
TEST(NumberReading, U32TextIsDigitsUpToItsBound) {
  const struct {
    std::string_view text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"0", 0},
      {"007", 7},
      {"+12", 12},
      {"4294967295", 4294967295u},
      {"0004294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"1a", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_u32_text(c.text), c.value) << '"' << c.text << '"';
    const auto read = read_unsigned(c.text, UINT32_MAX);
    EXPECT_EQ(read ? std::optional<uint32_t>(static_cast<uint32_t>(*read)) : std::nullopt, c.value)
        << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace vantorelle
