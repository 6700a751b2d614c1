// The headless run that automation uses: the outcome as a value, nothing printed, an unfinished
// log refused with the bare error, a finished one archived without a word.
#include "execution/headless_run.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/loader.hpp"
#include "log/archives.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

class HeadlessRunTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("vantorelle-headless-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  TournamentConfig spec() const {
    const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
    auto config = parse_tournament_config(
        "games = 2\nseed = 4\n[[engine]]\nname = \"Mover\"\ncmd = \"" + fake +
        "\"\nst = 5\n[[engine]]\nname = \"Quitter\"\ncmd = \"" + fake +
        "\"\nargs = [\"--reply\", \"illegal\"]\nst = 5\n[output]\ndir = \"" + dir_.string() +
        "\"\n");
    EXPECT_TRUE(config.has_value());
    return *config;
  }

  fs::path dir_;
};

TEST_F(HeadlessRunTest, ReturnsTheOutcomeAndPrintsNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto first = run_tournament_in_dir(spec(), UnfinishedLog::Refuse);
  auto second = run_tournament_in_dir(spec(), UnfinishedLog::Refuse);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(first.has_value()) << format_error_report(first.error());
  EXPECT_EQ(first->stop_cause, "completed");
  EXPECT_EQ(first->games, 2u);
  ASSERT_FALSE(first->standings.empty());
  EXPECT_EQ(first->standings[0].name, "Mover");
  EXPECT_EQ(first->standings[0].points, 2.0);
  // The finished log of the first run was archived for the second.
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(list_archived_logs(dir_).size(), 1u);
}

TEST_F(HeadlessRunTest, AnUnfinishedLogIsRefusedWithTheBareError) {
  ASSERT_TRUE(run_tournament_in_dir(spec(), UnfinishedLog::Refuse).has_value());
  std::string log;
  {
    std::ifstream in(dir_ / "events.jsonl");
    for (std::string line; std::getline(in, line);) {
      if (line.find("tournament_finished") == std::string::npos) log += line + "\n";
    }
  }
  std::ofstream(dir_ / "events.jsonl", std::ios::trunc) << log;
  auto refused = run_tournament_in_dir(spec(), UnfinishedLog::Refuse);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(format_error_report(refused.error()),
            "config error: " + dir_.string() +
                " holds an unfinished tournament that can still be resumed");
  auto fresh = run_tournament_in_dir(spec(), UnfinishedLog::Archive);
  EXPECT_TRUE(fresh.has_value());
}

}  // namespace
}  // namespace vantorelle
