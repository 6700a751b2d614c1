// The headless run that automation uses: the outcome as a value, nothing printed, an unfinished
// log refused with the bare error, a finished one archived without a word.
#include "execution/headless_run.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/loader.hpp"
#include "execution/resume_replay.hpp"
#include "log/archives.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vantorelle-headless-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  TournamentConfig spec(int games = 2) const {
    const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
    auto config = parse_tournament_config(
        "games = " + std::to_string(games) + "\nseed = 4\n[[engine]]\nname = \"Mover\"\ncmd = \"" +
        fake + "\"\nst = 5\n[[engine]]\nname = \"Quitter\"\ncmd = \"" + fake +
        "\"\nargs = [\"--reply\", \"illegal\"]\nst = 5\n[output]\ndir = \"" + dir_.string() +
        "\"\n");
    EXPECT_TRUE(config.has_value());
    return *config;
  }

  fs::path dir_;
};

// Nothing is printed but the preflight's warnings (`st` without `timemargin` here), before the
// games and once in the process: the second run of the same specification says nothing.
TEST_F(HeadlessRunTest, ReturnsTheOutcomeAndPrintsOnlyThePreflightsWarningsOnce) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  auto first = run_tournament_in_dir(spec(), UnfinishedLog::Refuse);
  auto second = run_tournament_in_dir(spec(), UnfinishedLog::Refuse);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  std::string warnings;
  for (const std::string engine :
       {"0].timemargin: engine 'Mover", "1].timemargin: engine 'Quitter"}) {
    warnings += "warning: [engine.st_without_timemargin] engine[" + engine +
                "': `st` gives 5000 ms a move and no `timemargin`: engines usually answer 1 to 5 "
                "ms after their move time, and each such move loses on time\n  fix: Set "
                "`timemargin` to the milliseconds of overrun to allow, such as `timemargin = "
                "50`.\n";
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), warnings);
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

// The openings an engine generated are kept for a resume only: a finished headless tournament
// leaves no list, neither its own nor one an earlier tournament left behind.
TEST_F(HeadlessRunTest, AFinishedTournamentKeepsNoGeneratedOpenings) {
  auto with_genfens = parse_tournament_config(
      "games = 2\nseed = 4\n[[engine]]\nname = \"Mover\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
      "\"\nst = 5\n[[engine]]\nname = \"Quitter\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
      "\"\nargs = [\"--reply\", \"illegal\"]\nst = 5\n[openings]\ngenfens = \"2\"\n[output]\n"
      "dir = \"" +
      dir_.string() + "\"\n");
  ASSERT_TRUE(with_genfens.has_value());
  fs::create_directories(dir_);
  std::ofstream(dir_ / ".genfens-list-0000000000000000.epd")
      << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n";
  auto outcome = run_tournament_in_dir(*with_genfens, UnfinishedLog::Refuse);
  ASSERT_TRUE(outcome.has_value()) << format_error_report(outcome.error());
  EXPECT_EQ(outcome->stop_cause, "completed");
  ASSERT_TRUE(fs::exists(dir_ / "events.jsonl"));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".genfens-list-")) << entry.path();
  }
}

// Cuts the end record from the log, as a kill during the run would have left it.
void unfinish_log(const fs::path& dir) {
  std::string log;
  {
    std::ifstream in(dir / "events.jsonl");
    for (std::string line; std::getline(in, line);) {
      if (line.find("tournament_finished") == std::string::npos) log += line + "\n";
    }
  }
  std::ofstream(dir / "events.jsonl", std::ios::trunc) << log;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(HeadlessRunTest, AnUnfinishedLogIsRefusedWithTheBareError) {
  ASSERT_TRUE(run_tournament_in_dir(spec(), UnfinishedLog::Refuse).has_value());
  unfinish_log(dir_);
  auto refused = run_tournament_in_dir(spec(), UnfinishedLog::Refuse);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(format_error_report(refused.error()),
            "config error: " + dir_.string() +
                " holds an unfinished tournament that can still be resumed");
  auto fresh = run_tournament_in_dir(spec(), UnfinishedLog::Archive);
  EXPECT_TRUE(fresh.has_value());
}

// A run that replaces an unfinished tournament, stopped between any two of its steps, leaves
// either that tournament as it was or a directory that resume refuses: never the replaced
// tournament's specification without its log, which resume would play again from the start. The
// stop is injected where the preparation of the directory ends.
TEST_F(HeadlessRunTest, AReplacementStoppedHalfwayIsNeverResumedAsTheOldTournament) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(run_tournament_in_dir(spec(), UnfinishedLog::Refuse).has_value());
  unfinish_log(dir_);
  const std::string old_config = file_text(dir_ / "config.toml");
  const std::string old_log = file_text(dir_ / "events.jsonl");
  const auto stopped = [] { return AppResult<void>(std::unexpected(AppError("stopped"))); };
  const auto resumed = [&] {
    auto config = parse_tournament_config(file_text(dir_ / "config.toml"));
    EXPECT_TRUE(config.has_value());
    return resume_from_log(*config, dir_, dir_ / "config.toml");
  };

  // Stopped before the old log is set aside: the old tournament stands as it was.
  auto before = record_config_toml(spec(4), dir_, stopped);
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(file_text(dir_ / "config.toml"), old_config);
  EXPECT_EQ(file_text(dir_ / "events.jsonl"), old_log);
  EXPECT_FALSE(fs::exists(dir_ / "config.toml.tmp"));
  auto old_run = resumed();
  ASSERT_TRUE(old_run.has_value()) << format_error_report(old_run.error());
  EXPECT_TRUE(old_run->started);

  // Stopped once the old log is set aside, before the new specification takes its place.
  auto after = record_config_toml(spec(4), dir_, [&]() -> AppResult<void> {
    EXPECT_TRUE(prepare_output_dir(dir_, std::nullopt, UnfinishedLog::Archive).has_value());
    return stopped();
  });
  ASSERT_FALSE(after.has_value());
  ASSERT_FALSE(fs::exists(dir_ / "events.jsonl"));
  auto refused = resumed();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain().front(),
            dir_.string() +
                " holds no tournament to resume: a run that was replacing its tournament stopped "
                "before it recorded the new specification, and config.toml still describes the "
                "tournament it set aside. Start the new tournament again with `vantorelle run` and "
                "its specification file.");
  EXPECT_FALSE(fs::exists(dir_ / "events.jsonl"));

  // Started again, the new tournament takes the directory, and a stop now leaves it resumable.
  auto again = run_tournament_in_dir(spec(4), UnfinishedLog::Refuse);
  ASSERT_TRUE(again.has_value()) << format_error_report(again.error());
  EXPECT_EQ(again->games, 4u);
  EXPECT_FALSE(fs::exists(dir_ / "config.toml.tmp"));
  EXPECT_NE(file_text(dir_ / "config.toml"), old_config);
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace vantorelle
