// The engine probe against stockfish, fairymax and the scripted fake engine.
#include "engine/probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

bool declares(const ProbeReport& report, std::string_view option) {
  return std::ranges::any_of(report.options, [&](const UciOption& o) { return o.name == option; });
}

TEST(Probe, ReportsTheProtocolThatAnswered) {
  struct Case {
    std::string cmd;
    std::vector<std::string> args;
    Proto proto;
    std::string protocol;
    std::string name_prefix;
    std::string option;  // one option the engine declares, or empty for none at all
    // Its declaration was over: features that never came are not reported as no options.
    bool complete = true;
  };
  const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
  const Case cases[] = {
      {"/usr/games/stockfish", {}, Proto::Auto, "uci", "Stockfish", "Hash"},
      {"/usr/games/fairymax", {}, Proto::Cecp, "cecp", "Fairy-Max", "Resign Threshold"},
      // Its greeting ends the UCI attempt; the CECP one finds it.
      {"/usr/games/fairymax", {}, Proto::Auto, "cecp", "Fairy-Max", "Resign Threshold"},
      {fake, {}, Proto::Uci, "uci", "Fake Engine", "UCI_Chess960"},
      // A CECP engine that exits on "uci" is started again for CECP.
      {fake, {"--cecp", "--exit-on", "uci", "--name", "X 1"}, Proto::Auto, "cecp", "X 1", "Hash"},
      // No myname: the file stem of the command names the engine.
      {fake, {"--cecp", "--no-features"}, Proto::Cecp, "cecp", "fake_engine", "", false},
  };
  for (const auto& c : cases) {
    auto report = probe_engine(c.cmd, std::nullopt, c.proto, c.args);
    ASSERT_TRUE(report) << c.cmd << ": " << report.error().display();
    EXPECT_EQ(report->protocol, c.protocol) << c.cmd;
    EXPECT_TRUE(report->name.starts_with(c.name_prefix)) << report->name;
    EXPECT_EQ(report->declaration_complete, c.complete) << c.cmd;
    if (c.option.empty()) {
      EXPECT_TRUE(report->options.empty());
    } else {
      EXPECT_TRUE(declares(*report, c.option)) << c.cmd << " lacks " << c.option;
    }
  }
}

TEST(Probe, FailuresAreTheLastStartsError) {
  for (auto proto : {Proto::Uci, Proto::Cecp, Proto::Auto}) {
    auto report = probe_engine("/nonexistent/dir/engine.exe", std::nullopt, proto, {});
    ASSERT_FALSE(report);
    EXPECT_TRUE(report.error().display().starts_with(
        "engine 'engine': spawn '/nonexistent/dir/engine.exe': "))
        << report.error().display();
  }
  // Exits on its first command, so on both greetings: the CECP start's error is reported.
  auto report =
      probe_engine(VANTORELLE_TOOL_FAKE_ENGINE, std::nullopt, Proto::Auto, {"--exit-on", ""});
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().display(),
            "engine 'fake_engine': engine exited during handshake (exit status 3); it wrote "
            "nothing");
}

}  // namespace
}  // namespace vantorelle
