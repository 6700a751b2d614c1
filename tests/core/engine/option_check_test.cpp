// Configured options against the options an engine declared: what is sent with a warning and
// what fails the start, alone and through the adapters' start.
#include "engine/option_check.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_start.hpp"
#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

const std::vector<UciOption> kDeclared = {
    {"Hash", "spin", "16", 1, 1024, {}},
    {"Skill Level", "spin", "20", 0, 20, {}},
    {"Ponder", "check", "false", {}, {}, {}},
    {"Style", "combo", "Normal", {}, {}, {"Solid", "Normal", "Risky"}},
    {"Clear Hash", "button", {}, {}, {}, {}},
    {"SyzygyPath", "string", "<empty>", {}, {}, {}},
};

TEST(OptionCheck, WarnsAboutWhatTheEngineDoesNotDeclareAndFailsOnWhatItsTypeCannotTake) {
  struct Case {
    const char* what;
    std::map<std::string, OptionValue> configured;
    std::vector<std::string> warnings;
    std::string error;  // empty: the check passes
  };
  const std::vector<Case> cases = {
      {"declared and in range",
       {{"hash", std::int64_t{64}},
        {"Skill Level", std::string("+20")},
        {"Ponder", true},
        {"Style", std::string("risky")},
        {"Clear Hash", true},
        {"SyzygyPath", std::string("/tb")}},
       {},
       ""},
      {"unknown names, one warning for all",
       {{"Hsh", std::int64_t{16}}, {"Foo", std::string("x")}},
       {"warning: engine 'sf' does not declare the options 'Foo', 'Hsh'; it declares 'Hash', "
        "'Skill Level', 'Ponder', 'Style', 'Clear Hash', 'SyzygyPath'\n"},
       ""},
      {"out of range and not a choice",
       {{"Skill Level", std::int64_t{25}},
        {"Hash", std::int64_t{0}},
        {"Style", std::string("Wild")}},
       {"warning: engine 'sf': option 'Hash' = 0 is outside the range it declares, 1..1024\n",
        "warning: engine 'sf': option 'Skill Level' = 25 is outside the range it declares, "
        "0..20\n",
        "warning: engine 'sf': option 'Style' = Wild is none of the values it declares, 'Solid', "
        "'Normal', 'Risky'\n"},
       ""},
      {"a word for a spin",
       {{"Hash", std::string("two")}},
       {},
       "engine 'sf': option 'Hash' takes a whole number, not 'two'"},
      {"a flag for a spin",
       {{"Hash", true}},
       {},
       "engine 'sf': option 'Hash' takes a whole number, not 'true'"},
      {"1 and 0 for checks, as CECP writes them",
       {{"Ponder", std::int64_t{1}}, {"ponder", std::string("0")}},
       {},
       ""},
      {"another number for a check",
       {{"Ponder", std::int64_t{2}}},
       {},
       "engine 'sf': option 'Ponder' takes true or false (or 1 or 0), not '2'"},
      {"a word for a check",
       {{"Ponder", std::string("yes")}},
       {},
       "engine 'sf': option 'Ponder' takes true or false (or 1 or 0), not 'yes'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto checked = check_configured_options("sf", kDeclared, c.configured);
    if (!c.error.empty()) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().display(), c.error);
      continue;
    }
    ASSERT_TRUE(checked) << checked.error().display();
    EXPECT_EQ(*checked, c.warnings);
  }
  auto none = check_configured_options("x", {}, {{"Hash", std::int64_t{1}}});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, (std::vector<std::string>{
                       "warning: engine 'x' does not declare the option 'Hash'; it declares no "
                       "options\n"}));
  // A long list would bury the warning.
  std::map<std::string, OptionValue> many;
  for (int i = 10; i < 40; ++i) many["U" + std::to_string(i)] = true;
  auto long_list = check_configured_options("x", {}, many);
  ASSERT_TRUE(long_list && long_list->size() == 1u);
  EXPECT_TRUE(long_list->front().ends_with("'U32', 'U33' and 6 more; it declares no options\n"))
      << long_list->front();
}

// A check goes out as its protocol writes a boolean, however it was configured: CECP engines
// such as Fairy-Max take only 1 or 0, UCI engines only true or false.
TEST(OptionCheck, AChecksValueIsWrittenAsItsProtocolWritesABoolean) {
  struct Case {
    std::string name;
    OptionValue value;
    std::string uci;
    std::string cecp;
  };
  const Case cases[] = {
      {"Ponder", true, "true", "1"},
      {"Ponder", false, "false", "0"},
      {"ponder", std::int64_t{1}, "true", "1"},
      {"Ponder", std::string("0"), "false", "0"},
      {"Ponder", std::string("true"), "true", "1"},
      // A flag for an option the engine does not declare is a check all the same.
      {"Undeclared", true, "true", "1"},
      {"Undeclared", std::int64_t{1}, "1", "1"},
      // Other types keep the value as written.
      {"Hash", std::int64_t{1}, "1", "1"},
      {"SyzygyPath", true, "true", "true"},
      {"Style", std::string("Risky"), "Risky", "Risky"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " = " + fmt_option_value(c.value));
    EXPECT_EQ(option_value_text(kDeclared, c.name, c.value, SpokenProtocol::Uci), c.uci);
    EXPECT_EQ(option_value_text(kDeclared, c.name, c.value, SpokenProtocol::Cecp), c.cecp);
  }
}

// The run goes on after a warning, given once however often the engine is started and however
// many of its processes start; a value the option cannot take fails the start with the option's
// name, in both protocols.
TEST(OptionCheck, AdaptersWarnOnceAndFailOnAnImpossibleValue) {
  for (bool cecp : {false, true}) {
    SCOPED_TRACE(cecp ? "cecp" : "uci");
    auto profile = testing::fake_profile(cecp ? std::vector<std::string>{"--cecp"}
                                              : std::vector<std::string>{});
    profile.options = {{"Hash", std::int64_t{4096}}, {"Hsh", std::int64_t{16}}};
    profile.proto = cecp ? Proto::Cecp : Proto::Uci;
    auto engine = new_engine(profile, std::nullopt, nullptr);
    ::testing::internal::CaptureStderr();
    auto first = engine->start();
    engine->quit();
    auto second = engine->start();
    // The engines of one run share their notices: another process of the same engine entry, as
    // at a concurrency of 2, says nothing new either.
    auto notices = std::make_shared<EngineNotices>();
    auto shared_start = [&] {
      auto other = new_engine(profile, std::nullopt, nullptr, notices);
      auto started = other->start();
      EXPECT_TRUE(started) << started.error().display();
      other->quit();
    };
    shared_start();
    const auto once = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    shared_start();
    auto warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings, "");
    warnings = once.substr(0, once.size() / 2);
    EXPECT_EQ(warnings + warnings, once);
    ASSERT_TRUE(first) << first.error().display();
    ASSERT_TRUE(second) << second.error().display();
    EXPECT_TRUE(
        warnings.starts_with("warning: engine 'fake' does not declare the option 'Hsh'; "
                             "it declares 'Hash', "))
        << warnings;
    EXPECT_TRUE(
        warnings.ends_with("warning: engine 'fake': option 'Hash' = 4096 is outside the "
                           "range it declares, 1..1024\n"))
        << warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 2);

    profile.options = {{"Hash", std::string("two")}};
    auto refused = new_engine(profile, std::nullopt, nullptr);
    auto started = refused->start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().display(),
              "engine 'fake': option 'Hash' takes a whole number, not 'two'");
  }
}

}  // namespace
}  // namespace vantorelle
