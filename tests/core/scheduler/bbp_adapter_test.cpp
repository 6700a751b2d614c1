// The bbpPairings adapter against a stand-in program (tests/tools/fake_bbp.cpp): the command
// line and TRF file it is given, its answers, its failures and its time limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "dutch_builders.hpp"
#include "platform/read_file.hpp"
#include "scheduler/bbp_pairings.hpp"
#include "scheduler/trf_file.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;
using testing::player;
using testing::TempDir;

constexpr const char* kFake = VANTORELLE_TOOL_FAKE_BBP;

// Sets an environment variable for the life of the object.
class EnvOverride {
 public:
  // The previous value is kept in an optional, so the destructor can tell an unset variable from
  // an empty one.
  EnvOverride(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  // A copy would restore or unset the variable a second time.
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;
  ~EnvOverride() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The stream is a temporary, so the file is truncated, written and closed within this statement.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path());
  return found;
}

// The TRF files left in a directory (the tests' own directories may live there too).
std::vector<fs::path> trf_files(const fs::path& dir) {
  std::vector<fs::path> found = entries(dir);
  std::erase_if(found, [](const fs::path& p) {
    // Keeps only names with the prefix the adapter gives its TRF files.
    return !p.filename().string().starts_with("vantorelle-bbp-");
  });
  return found;
}

// A private temporary directory for the TRF files, and the fake's script.
class BbpAdapter : public ::testing::Test {
 protected:
  // tmp_ is declared before tmp_override_, so it exists when its path is read here. In reverse
  // order of destruction, TMPDIR is restored before the directory goes away.
  BbpAdapter() : tmp_override_("TMPDIR", tmp_.path().string()) {
    config_.rounds = 5;
    config_.pairing_engine = kFake;
  }

  // The caller must hold the returned object, or the variable pointing the fake at its script is
  // removed at once. in_place builds it directly, because EnvOverride cannot be copied.
  std::optional<EnvOverride> script(const std::string& text) {
    write(scripts_.path() / "script", text);
    return std::optional<EnvOverride>(std::in_place, "VANTORELLE_FAKE_BBP_SCRIPT",
                                      (scripts_.path() / "script").string());
  }

  TempDir scripts_;
  TempDir tmp_;
  EnvOverride tmp_override_;
  TournamentConfig config_;
  std::vector<DutchPlayer> players_ = {player(1), player(2), player(3), player(4)};
};

// The fake is expected to reproduce the built-in pairer. Both see the same history because the
// simulation records the built-in result. At least 8 of the 10 seed-round pairs must actually be
// compared.
TEST_F(BbpAdapter, AgreesWithTheBuiltInPairerRoundAfterRound) {
  int compared = 0;
  for (uint64_t seed : {3, 4}) {
    testing::DutchSimulation sim(7, 5, seed);
    config_.rounds = 5;
    for (uint32_t round = 1; round <= 5; ++round) {
      const DutchRoundInput& input = sim.next_input();
      auto builtin = pair_dutch_round(input);
      if (!builtin) break;
      auto bbp = pair_round_with_bbp(config_, round, input.players);
      ASSERT_TRUE(bbp) << bbp.error().display();
      EXPECT_EQ(bbp->boards, builtin->boards) << "seed " << seed << " round " << round;
      EXPECT_EQ(bbp->bye, builtin->bye);
      EXPECT_EQ(bbp->rules, "FIDE Dutch 2026 via bbpPairings");
      sim.record(*builtin);
      ++compared;
    }
  }
  EXPECT_GE(compared, 8);
  EXPECT_TRUE(trf_files(tmp_.path()).empty());
}

TEST_F(BbpAdapter, CommandLineAndTrfFile) {
  TempDir copies;
  // The script asks the fake to report its arguments, copy its TRF file into copies and print two
  // pairings, 1–4 and 3–2. These come back as engine names by TPN.
  auto env = script("args\ncopy " + copies.path().string() + "\nout 2\\n1 4\\n3 2\\n");
  config_.event = "Spring Open";
  auto first = pair_round_with_bbp(config_, 1, players_);
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->boards,
            (std::vector<DutchBoard>{{"engine-1", "engine-4", 1}, {"engine-3", "engine-2", 2}}));
  EXPECT_FALSE(first->bye);
  auto second = pair_round_with_bbp(config_, 2, players_);
  ASSERT_TRUE(second);
  EXPECT_TRUE(trf_files(tmp_.path()).empty());

  // One file per call, named by the process and a counter of the calls.
  auto copied = entries(copies.path());
  ASSERT_EQ(copied.size(), 2u);
  std::string prefix = "vantorelle-bbp-" + std::to_string(::getpid()) + "-";
  std::vector<uint64_t> counters;
  for (const auto& path : copied) {
    std::string name = path.filename().string();
    ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(".trf")) << name;
    // The counter's digits end at ".trf". The next check confirms nothing else sits between prefix
    // and extension.
    counters.push_back(std::stoull(name.substr(prefix.size())));
    EXPECT_EQ(name, prefix + std::to_string(counters.back()) + ".trf");
  }
  std::ranges::sort(counters);
  // Two calls give two consecutive counter values.
  EXPECT_EQ(counters[1], counters[0] + 1);
  EXPECT_EQ(platform::read_file(copied[0]).value(), trf_text(config_, players_).value());
}

TEST_F(BbpAdapter, FailuresOfTheProgram) {
  struct Case {
    std::string script;
    std::string error;
  };
  // TPN 7 is unknown because only four players exist. Signal 9 reads as exit 137, that is 128 + 9.
  // Exit 1 counts as a rejection even after valid output, with an empty message. Stderr is
  // trimmed.
  const Case cases[] = {
      {"out garbage\\n", "bbpPairings returned a bad pairing count"},
      {"out 1\\n1 7\\n", "bbpPairings returned unknown TPN 7"},
      {"err   no players in line 5 \\n\nexit 3",
       "bbpPairings rejected round 2 (exit 3): no players in line 5"},
      {"out 1\\n1 2\\n\nexit 1", "bbpPairings rejected round 2 (exit 1): "},
      {"signal 9", "bbpPairings rejected round 2 (exit 137): "},
      // The file's name holds the process id: the same failure reads the same in every run.
      {"err cannot read \\p: no players\\nin \\P\nexit 1",
       "bbpPairings rejected round 2 (exit 1): cannot read the TRF file of round 2: no players\nin "
       "the TRF file of round 2"},
  };
  for (const auto& c : cases) {
    auto env = script(c.script);
    auto output = pair_round_with_bbp(config_, 2, players_);
    ASSERT_FALSE(output) << c.script;
    // Every failure is reported as a config error.
    EXPECT_EQ(output.error().display(), "config error: " + c.error);
    // The TRF file is removed on failure as well.
    EXPECT_TRUE(trf_files(tmp_.path()).empty()) << c.script;
  }
}

TEST_F(BbpAdapter, ProgramPastItsTimeLimitIsStopped) {
  // The fake sleeps far past the 300 ms limit, which the message shows as 0.3 s.
  auto env = script("out 2\\n\nsleep 600000");
  auto output = pair_round_with_bbp(config_, 3, players_, std::chrono::milliseconds(300));
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().display(),
            std::string("config error: FIDE Dutch pairing engine ") + kFake +
                " did not finish round 3 within 0.3 s and was stopped; check the program or "
                "select another `pairing-engine`");
  EXPECT_TRUE(trf_files(tmp_.path()).empty());
}

TEST_F(BbpAdapter, ProgramThatCannotStart) {
  TempDir empty;
  // With PATH emptied, neither default name can be found.
  EnvOverride path("PATH", empty.path().string());
  config_.pairing_engine = "/nonexistent/bbpPairings";
  auto missing = pair_round_with_bbp(config_, 1, players_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(),
            "config error: cannot run FIDE Dutch pairing engine /nonexistent/bbpPairings: No such "
            "file or directory (os error 2); install bbpPairings or select its executable");
  // Without an explicit engine, the error names bbpPairings.exe.
  config_.pairing_engine.reset();
  auto default_name = pair_round_with_bbp(config_, 1, players_);
  ASSERT_FALSE(default_name);
  EXPECT_EQ(default_name.error().display(),
            "config error: cannot run FIDE Dutch pairing engine bbpPairings.exe: No such file or "
            "directory (os error 2); install bbpPairings or select its executable");
  EXPECT_TRUE(trf_files(tmp_.path()).empty());
}

TEST_F(BbpAdapter, DefaultNameFoundAlongPath) {
  TempDir bin;
  fs::create_symlink(kFake, bin.path() / "bbpPairings");
  // The missing first PATH entry must be skipped for the link in the second one to be found.
  EnvOverride path("PATH", "/nonexistent:" + bin.path().string());
  config_.pairing_engine.reset();
  auto output = pair_round_with_bbp(config_, 1, players_);
  ASSERT_TRUE(output) << output.error().display();
  // The result must match the built-in pairer for round 1 of 5 with White as the initial colour.
  EXPECT_EQ(output->boards, pair_dutch_round({players_, 1, 5, InitialColor::White})->boards);
}

TEST_F(BbpAdapter, UnwritableTrfFileStartsNothing) {
  TempDir copies;
  auto env = script("copy " + copies.path().string());
  write(tmp_.path() / "file", "");
  // TMPDIR now names a regular file, so the TRF file cannot be created. The empty copies directory
  // shows the fake was never started.
  EnvOverride tmpdir("TMPDIR", (tmp_.path() / "file").string());
  auto output = pair_round_with_bbp(config_, 1, players_);
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().kind(), CoreError::Kind::Io);
  EXPECT_TRUE(entries(copies.path()).empty());
}

TEST_F(BbpAdapter, PlantedLinkIsReplacedNotFollowed) {
  TempDir copies;
  auto env = script("copy " + copies.path().string() + "\nout 2\\n1 4\\n3 2\\n");
  ASSERT_TRUE(pair_round_with_bbp(config_, 1, players_));
  std::string name = entries(copies.path()).at(0).filename().string();
  auto dash = name.rfind('-');
  uint64_t n = std::stoull(name.substr(dash + 1));
  fs::path victim = copies.path() / "victim";
  write(victim, "precious");
  // A link is planted at the name the next call will use, counter n+1, pointing at victim. The
  // adapter must replace the link rather than write through it, leaving victim untouched and no
  // TRF file behind.
  fs::create_symlink(victim,
                     tmp_.path() / (name.substr(0, dash + 1) + std::to_string(n + 1) + ".trf"));
  auto output = pair_round_with_bbp(config_, 2, players_);
  ASSERT_TRUE(output) << output.error().display();
  EXPECT_EQ(platform::read_file(victim).value(), "precious");
  EXPECT_TRUE(trf_files(tmp_.path()).empty());
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

// Without `pairing-engine` the program is found on PATH as "bbpPairings.exe", the name its own
// build gives it, or else as "bbpPairings".
TEST_F(BbpAdapter, DefaultProgramNameOnPath) {
  // Each case lists the names linked into PATH and the name default_bbp_executable is expected to
  // choose.
  const struct {
    const char* name;
    std::vector<std::string> on_path;
    std::string chosen;
  } cases[] = {
      {"built name", {"bbpPairings.exe"}, "bbpPairings.exe"},
      {"plain name", {"bbpPairings"}, "bbpPairings"},
      {"both", {"bbpPairings", "bbpPairings.exe"}, "bbpPairings.exe"},
      {"neither", {}, "bbpPairings.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir bin;
    for (const std::string& name : c.on_path) fs::create_symlink(kFake, bin.path() / name);
    EnvOverride path("PATH", bin.path().string());
    // The built name wins when both exist, and is still chosen when neither does.
    EXPECT_EQ(default_bbp_executable(), c.chosen);
    config_.pairing_engine.reset();
    auto paired = pair_round_with_bbp(config_, 1, players_);
    // Pairing succeeds exactly when some default name is present on PATH.
    EXPECT_EQ(paired.has_value(), !c.on_path.empty()) << (paired ? "" : paired.error().display());
  }
}

}  // namespace
}  // namespace vantorelle
