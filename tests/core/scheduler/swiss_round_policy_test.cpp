// One round-planning policy for every Swiss pairer: a round bbpPairings has no pairing for, or
// whose pairing would strand a later round, is paired by the built-in pairer with a warning;
// withdrawals and forfeits at round-robin length bend a colour limit (warned) rather than stop
// the tournament; a replay pairs every round the same way again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "dutch_builders.hpp"
#include "scheduler/bbp_pairings.hpp"
#include "scheduler/dutch.hpp"
#include "swiss_play_out.hpp"

namespace vantorelle {
namespace {

using testing::dutch_swiss;
using testing::Mishaps;
using testing::most_rounds;
using testing::play_out;

// The stand-in for bbpPairings running `script` (see tests/tools/fake_bbp.cpp) for the life of
// the object; TRF files go to a private directory.
class FakeBbpScript {
 public:
  explicit FakeBbpScript(const std::string& script) {
    std::ofstream(dir_.path() / "script") << script;
    set("VANTORELLE_FAKE_BBP_SCRIPT", (dir_.path() / "script").string());
    set("TMPDIR", dir_.path().string());
  }
  FakeBbpScript(const FakeBbpScript&) = delete;
  FakeBbpScript& operator=(const FakeBbpScript&) = delete;
  ~FakeBbpScript() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  testing::TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TournamentConfig bbp_swiss(std::uint32_t rounds) {
  TournamentConfig config = dutch_swiss(rounds);
  config.dutch_backend = DutchPairingBackend::BbpPairings;
  config.pairing_engine = VANTORELLE_TOOL_FAKE_BBP;
  return config;
}

SchedulerServices bbp_services() {
  return {.openings = testing::list_suite_services(),
          .pair_dutch_round = configured_dutch_pairer()};
}

std::size_t count_containing(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(std::ranges::count_if(
      lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

TEST(SwissRoundPolicy, ARoundBbpPairingsHasNoPairingForIsPairedBuiltIn) {
  FakeBbpScript fake("err No valid pairing exists\\n\nexit 1\n");
  std::vector<Batch> played;
  std::vector<std::string> warnings;
  EXPECT_EQ(play_out(bbp_swiss(3), 4, 1, played, {}, &warnings, bbp_services()), "");
  ASSERT_EQ(warnings.size(), 3u);
  for (std::uint32_t round = 1; round <= 3; ++round) {
    EXPECT_EQ(warnings[round - 1],
              fmt::format("bbpPairings rejected round {0} (exit 1): No valid pairing exists; the "
                          "built-in FIDE Dutch pairer pairs round {0} instead",
                          round));
  }
}

// Only "no valid pairing" is an answer: a program that fails otherwise fails the round.
TEST(SwissRoundPolicy, OtherBbpPairingsFailuresStillStopTheRound) {
  FakeBbpScript fake("err unexpected error\nexit 2\n");
  std::vector<Batch> played;
  const std::string stopped = play_out(bbp_swiss(3), 4, 1, played, {}, nullptr, bbp_services());
  EXPECT_NE(stopped.find("bbpPairings rejected round 1 (exit 2): unexpected error"),
            std::string::npos)
      << stopped;
}

// bbpPairings pairs each round by itself: five engines over four or five rounds, paired down
// the ranking, strand a later round in some seeds. Those rounds are the built-in pairer's, with a
// warning; the others are bbpPairings' own. A replay pairs every round the same way.
TEST(SwissRoundPolicy, ARoundOfBbpPairingsThatWouldStrandALaterOneIsPairedBuiltIn) {
  FakeBbpScript fake("greedy\n");
  std::size_t stranding = 0;
  for (const std::uint32_t rounds : {4u, 5u}) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      std::vector<Batch> played;
      std::vector<Batch> replayed;
      std::vector<std::string> warnings;
      EXPECT_EQ(play_out(bbp_swiss(rounds), 5, seed, played, {}, &warnings, bbp_services()), "")
          << rounds << " rounds, seed " << seed;
      EXPECT_EQ(play_out(bbp_swiss(rounds), 5, seed, replayed, {}, nullptr, bbp_services()), "");
      EXPECT_EQ(played, replayed) << rounds << " rounds, seed " << seed;
      stranding += count_containing(warnings, "may leave a later round without a legal pairing");
    }
  }
  EXPECT_GT(stranding, 0u);
}

// A proposal is checked before a participant is made to play twice in a round, against someone
// unknown, or not at all.
TEST(SwissRoundPolicy, AMalformedProposalFails) {
  DutchRoundInput input{
      .players = {testing::player(1), testing::player(2), testing::player(3), testing::player(4)},
      .round = 1,
      .total_rounds = 3};
  auto proposal = [&](std::vector<DutchBoard> boards) {
    return DutchProposal{.backend = "bbpPairings", .round = DutchRoundOutput{.boards = boards}};
  };
  const std::string a = input.players[0].id;
  const std::string b = input.players[1].id;
  const std::string c = input.players[2].id;
  const std::string d = input.players[3].id;
  const struct {
    std::vector<DutchBoard> boards;
    std::string error;
  } cases[] = {
      {{{a, b, 1}, {c, "nobody", 2}}, "FIDE Dutch pairing returned unknown participant 'nobody'"},
      {{{a, b, 1}, {c, a, 2}},
       fmt::format("FIDE Dutch pairing returned participant '{}' twice", a)},
      {{{a, b, 1}}, fmt::format("FIDE Dutch pairing left participant '{}' out of round 1", c)},
  };
  for (const auto& bad : cases) {
    auto paired = pair_dutch_round(input, proposal(bad.boards));
    ASSERT_FALSE(paired);
    EXPECT_EQ(paired.error().display(), "config error: " + bad.error);
  }
  auto taken = pair_dutch_round(input, proposal({{a, c, 1}, {d, b, 2}}));
  ASSERT_TRUE(taken) << taken.error().display();
  EXPECT_EQ(taken->boards, (std::vector<DutchBoard>{{a, c, 1}, {d, b, 2}}));
  EXPECT_TRUE(taken->warnings.empty());
  EXPECT_TRUE(taken->later_rounds);
}

// Sixteen engines over fifteen rounds, one withdrawn after crashes: every later game of its is a
// forfeit, which leaves colours out and stranded the colour limits of the later rounds. The
// tournament finishes, a colour limit bent only where a warning says so.
TEST(SwissRoundPolicy, WithdrawalsAtRoundRobinLengthFinish) {
  for (std::uint64_t seed = 1; seed <= 2; ++seed) {
    std::vector<Batch> played;
    std::vector<Batch> replayed;
    const Mishaps withdrawal{.withdrawn = 1,
                             .withdrawal_round = static_cast<std::uint32_t>(2 + seed)};
    EXPECT_EQ(play_out(dutch_swiss(15), 16, seed, played, withdrawal), "") << "seed " << seed;
    EXPECT_EQ(play_out(dutch_swiss(15), 16, seed, replayed, withdrawal), "") << "seed " << seed;
    EXPECT_EQ(played, replayed) << "seed " << seed;
  }
}

// Where a withdrawn engine's games are all forfeits, the colour limits of the later rounds can give
// way. A pair whose colours would pass a limit only where its game is forfeited gives nobody a
// colour: play_out fails on a warning that names a round whose games passed no limit, and on a
// limit passed unwarned.
TEST(SwissRoundPolicy, ColoursBeyondTheirLimitsAreWarnedOfOnlyWherePlayed) {
  FakeBbpScript fake("greedy\n");
  const struct {
    bool bbp;
    std::uint32_t n;
    std::uint64_t seed;
    Mishaps mishaps;
  } cases[] = {
      {false, 10, 6, {.forfeit_odds = 25, .withdrawn = 1, .withdrawal_round = 4}},
      {true, 12, 2, {.withdrawn = 1, .withdrawal_round = 7}},
  };
  for (const auto& c : cases) {
    const std::uint32_t rounds = most_rounds(c.n);
    std::vector<Batch> played;
    EXPECT_EQ(play_out(c.bbp ? bbp_swiss(rounds) : dutch_swiss(rounds), c.n, c.seed, played,
                       c.mishaps, nullptr,
                       c.bbp ? bbp_services()
                             : SchedulerServices{.openings = testing::list_suite_services()}),
              "")
        << (c.bbp ? "bbpPairings, " : "built-in, ") << c.n << " engines";
  }
}

// The rounds a warning names as paired by the built-in pairer in place of bbpPairings': "pairs
// round N instead", and the rounds listed in "(3, 5-9)" of the one line that names the later ones.
std::set<std::uint32_t> rounds_said_built_in(const std::vector<std::string>& warnings,
                                             std::size_t& set_aside_lines) {
  std::set<std::uint32_t> rounds;
  const std::regex instead("pairs round ([0-9]+) instead");
  const std::regex listed(R"(([0-9]+)(?:-([0-9]+))?)");
  for (const std::string& warning : warnings) {
    std::smatch m;
    if (std::regex_search(warning, m, instead)) rounds.insert(std::stoul(m[1]));
    if (!warning.starts_with("the look ahead also set aside")) continue;
    ++set_aside_lines;
    const std::string list = warning.substr(warning.rfind('(') + 1);
    for (auto it = std::sregex_iterator(list.begin(), list.begin() + list.find(')'), listed);
         it != std::sregex_iterator(); ++it) {
      const std::uint32_t first = std::stoul((*it)[1]);
      const std::uint32_t last = (*it)[2].matched ? std::stoul((*it)[2]) : first;
      for (std::uint32_t round = first; round <= last; ++round) rounds.insert(round);
    }
  }
  return rounds;
}

// At round-robin length, an engine withdrawn early, the look ahead sets bbpPairings' rounds aside
// round after round: the first such round is warned of, the others named in one line with the
// last round. A round the built-in pairer plans board for board as bbpPairings answered it (each
// seed has one) is bbpPairings' round, and the warnings name exactly the rounds the built-in pairer
// paired.
TEST(SwissRoundPolicy, WarningsNameOnceTheRoundsTheBuiltInPairerPairedForBbpPairings) {
  FakeBbpScript fake("greedy\n");
  const Mishaps withdrawal{.withdrawn = 1, .withdrawal_round = 3};
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    std::set<std::uint32_t> built_in;
    SchedulerServices services = bbp_services();
    services.pair_dutch_round = [&](const TournamentConfig& config, const DutchRoundInput& input) {
      auto answer = ask_bbp(config, input.round, input.players);
      auto paired = configured_dutch_pairer()(config, input);
      if (!answer || !paired) return paired;
      const bool by_bbp = paired->rules == "FIDE Dutch 2026 via bbpPairings";
      if (!by_bbp) built_in.insert(input.round);
      if (!answer->pairing) return paired;
      auto seating = [](const DutchRoundOutput& round) {
        std::set<std::pair<std::string, std::string>> boards;
        for (const DutchBoard& board : round.boards) boards.emplace(board.white, board.black);
        return std::pair(round.bye, boards);
      };
      const bool alike = seating(*paired) == seating(*answer->pairing);
      EXPECT_EQ(alike, by_bbp) << "seed " << seed << ", round " << input.round;
      return paired;
    };
    std::vector<Batch> played;
    std::vector<std::string> warnings;
    EXPECT_EQ(play_out(bbp_swiss(9), 9, seed, played, withdrawal, &warnings, services), "");
    std::size_t set_aside_lines = 0;
    EXPECT_EQ(rounds_said_built_in(warnings, set_aside_lines), built_in) << "seed " << seed;
    EXPECT_LE(count_containing(warnings, "may leave a later round"), 1u) << "seed " << seed;
    EXPECT_LE(set_aside_lines, 1u) << "seed " << seed;
  }
}

// Random results with forfeits and withdrawals, every accepted round count of small fields and
// round-robin length in large ones, with the built-in pairer and with a stand-in for bbpPairings
// that pairs down the ranking. One case per pairer and size of field (all the small fields in
// one), played side by side. The largest fields with the built-in pairer and the later seeds of the
// small fields with bbpPairings take long: the slow run leaves them to the sweep (run on demand:
// `ctest -L sweep`).
struct SwissSweep {
  bool bbp = false;
  std::uint32_t large_field = 0;  // 0 for every small field
  // The seeds of the small fields: the stand-in's process per round makes them costly with
  // bbpPairings, where the slow run takes the first two (one without and one with a withdrawal).
  std::uint64_t first_seed = 1;
  std::uint64_t last_seed = 4;
};

void expect_every_swiss_finishes(SwissSweep sweep) {
  FakeBbpScript fake("greedy\n");
  const bool bbp = sweep.bbp;
  const auto config = bbp ? bbp_swiss : dutch_swiss;
  auto services = [&] {
    return bbp ? bbp_services() : SchedulerServices{.openings = testing::list_suite_services()};
  };
  const char* pairer = bbp ? "bbpPairings" : "built-in";
  if (sweep.large_field == 0) {
    for (std::uint32_t n = 3; n <= 12; ++n) {
      for (std::uint32_t rounds = 1; rounds <= most_rounds(n); ++rounds) {
        for (std::uint64_t seed = sweep.first_seed; seed <= sweep.last_seed; ++seed) {
          const Mishaps mishaps{.forfeit_odds = 6,
                                .withdrawn = seed % 2 == 0 ? 1u : 0u,
                                .withdrawal_round = 1 + static_cast<std::uint32_t>(seed % rounds)};
          std::vector<Batch> played;
          EXPECT_EQ(play_out(config(rounds), n, seed, played, mishaps, nullptr, services()), "")
              << pairer << ", " << n << " engines, " << rounds << " rounds, seed " << seed;
        }
      }
    }
    return;
  }
  const std::uint32_t n = sweep.large_field;
  for (std::uint64_t seed = 1; seed <= 2; ++seed) {
    const std::uint32_t rounds = most_rounds(n);
    const Mishaps mishaps{.forfeit_odds = seed == 1 ? 25u : 0u,
                          .withdrawn = seed == 1 ? 0u : 2u,
                          .withdrawal_round = 2 + static_cast<std::uint32_t>(n % (rounds - 2))};
    std::vector<Batch> played;
    EXPECT_EQ(play_out(config(rounds), n, seed, played, mishaps, nullptr, services()), "")
        << pairer << ", " << n << " engines, seed " << seed;
  }
}

std::string sweep_name(const ::testing::TestParamInfo<SwissSweep>& sweep) {
  const SwissSweep& p = sweep.param;
  return std::string(p.bbp ? "Bbp" : "BuiltIn") +
         (p.large_field == 0 ? fmt::format("SmallFieldsSeeds{}To{}", p.first_seed, p.last_seed)
                             : fmt::format("Field{}", p.large_field));
}

class SlowSwissRoundPolicy : public ::testing::TestWithParam<SwissSweep> {};

TEST_P(SlowSwissRoundPolicy, EverySwissFinishesWithEitherPairer) {
  expect_every_swiss_finishes(GetParam());
}

// A run of the stand-in per round: bbpPairings is kept to the fields up to 24 engines.
INSTANTIATE_TEST_SUITE_P(Pairers, SlowSwissRoundPolicy,
                         ::testing::Values(SwissSweep{false, 0}, SwissSweep{false, 16},
                                           SwissSweep{false, 17}, SwissSweep{false, 20},
                                           SwissSweep{false, 24}, SwissSweep{false, 30},
                                           SwissSweep{true, 0, 1, 2}, SwissSweep{true, 16},
                                           SwissSweep{true, 17}, SwissSweep{true, 20},
                                           SwissSweep{true, 24}),
                         sweep_name);

class SweepSwissRoundPolicy : public ::testing::TestWithParam<SwissSweep> {};

TEST_P(SweepSwissRoundPolicy, EverySwissFinishesWithEitherPairer) {
  expect_every_swiss_finishes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Pairers, SweepSwissRoundPolicy,
                         ::testing::Values(SwissSweep{false, 40}, SwissSweep{false, 41},
                                           SwissSweep{true, 0, 3, 4}),
                         sweep_name);

}  // namespace
}  // namespace vantorelle
