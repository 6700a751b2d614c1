// Table-driven checks of reading a specification: each case is a document and either the value
// expected in one part of the model or the message of the expected failure.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "config/loader.hpp"
#include "config/tournament_keys.hpp"

namespace vantorelle::config_test {

template <typename T>
struct ReadCase {
  std::string toml;
  std::variant<T, std::string> expected;  // the value read, or the last line of the failure
};

// The last line of a rendered failure: the message itself.
inline std::string message_of(const std::string& rendered) {
  std::string_view text = rendered;
  if (text.ends_with('\n')) text.remove_suffix(1);
  auto newline = text.rfind('\n');
  return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

// The unknown-field message for `key` in a table whose key list reads `keys`.
inline std::string unknown_field(std::string_view key, std::string_view keys) {
  return "unknown field `" + std::string(key) + "`, expected " + std::string(keys);
}

// The names of `Record`'s keys in the order they are declared: what a message, a rendering or the
// reference lists for the record. Tests take the list from here so that a new key changes only its
// declaration; the wording around the list stays written out in each test.
template <ModelRecord Record>
std::vector<std::string> declared_names() {
  std::vector<std::string> names;
  for_each_key<Record>([&](const auto& declared) { names.emplace_back(declared.name); });
  return names;
}

template <ModelRecord Record>
constexpr size_t declared_count() {
  return std::tuple_size_v<std::decay_t<decltype(RecordKeys<Record>::kList)>>;
}

// "one of `a`, `b`, `c`": how a message lists three names or more.
inline std::string one_of(const std::vector<std::string>& names) {
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    out += (i == 0 ? "`" : ", `") + names[i] + "`";
  }
  return out;
}

inline TournamentConfig parse_ok(std::string_view text) {
  auto config = parse_tournament_config(text);
  EXPECT_TRUE(config.has_value()) << config.error().display();
  return config.value_or(TournamentConfig{});
}

template <typename T, typename Get>
void expect_reads(std::span<const ReadCase<T>> cases, Get get) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    auto config = parse_tournament_config(c.toml);
    if (const auto* want = std::get_if<T>(&c.expected)) {
      ASSERT_TRUE(config.has_value()) << config.error().display();
      EXPECT_TRUE(get(*config) == *want);
    } else {
      ASSERT_FALSE(config.has_value());
      EXPECT_EQ(config.error().kind(), CoreError::Kind::Config);
      EXPECT_EQ(message_of(config.error().text()), std::get<std::string>(c.expected));
    }
  }
}

}  // namespace vantorelle::config_test
