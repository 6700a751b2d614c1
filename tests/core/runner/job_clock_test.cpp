// The clocks of a knockout's tie-break games: in the armageddon game White, who must win, gets
// the larger share of the time control.
#include "runner/job_clock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/time_control.hpp"

namespace vantorelle {
namespace {

TEST(JobClock, TieBreakGamesScaleEachSidesTimeControl) {
  struct Case {
    JobKind kind;
    std::string white;  // the PGN TimeControl text of each side under 60+1
    std::string black;
  };
  const std::vector<Case> cases = {
      {JobKind::Regular, "60+1", "60+1"},
      {JobKind::FirstTieBreakMatch, "60+1", "60+1"},
      {JobKind::SecondTieBreakMatch, "15+0.25", "15+0.25"},
      {JobKind::Armageddon, "36+0.6", "15+0.25"},
  };
  EngineProfile profile;
  auto tc = parse_time_control("60+1");
  ASSERT_TRUE(tc.has_value());
  profile.tc = *tc;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(format_time_control(profile_for_job(profile, c.kind, Color::White).tc), c.white);
    EXPECT_EQ(format_time_control(profile_for_job(profile, c.kind, Color::Black).tc), c.black);
  }
  // A knockout started with other shares plays its armageddon game with them.
  const ArmageddonClock earlier{.white = 0.25, .black = 0.6};
  EXPECT_EQ(
      format_time_control(profile_for_job(profile, JobKind::Armageddon, Color::White, earlier).tc),
      "15+0.25");
  EXPECT_EQ(
      format_time_control(profile_for_job(profile, JobKind::Armageddon, Color::Black, earlier).tc),
      "36+0.6");
}

// Only a knockout of the bracket plays armageddon games, and so keeps their shares and is warned
// of when its log lacks them; the cutechess pairing rule breaks ties with extra games.
TEST(JobClock, OnlyABracketKnockoutPlaysArmageddon) {
  TournamentConfig config;
  config.format = FormatKind::Knockout;
  EXPECT_TRUE(plays_armageddon(config));
  config.pairing_rule = PairingRule::Cutechess;
  EXPECT_FALSE(plays_armageddon(config));
  config = TournamentConfig{};
  config.format = FormatKind::RoundRobin;
  EXPECT_FALSE(plays_armageddon(config));
  EXPECT_EQ(unlogged_armageddon_clock_warning(ArmageddonClock{}),
            "warning: this knockout's log does not say what share of their time controls its "
            "armageddon games give each side (it was started by an earlier version, which gave "
            "White 0.6 and Black 0.25); its armageddon games from here on give the same\n");
  EXPECT_EQ(unlogged_armageddon_clock_warning(ArmageddonClock{.white = 0.5, .black = 0.5}),
            "warning: this knockout's log does not say what share of their time controls its "
            "armageddon games give each side (it was started by an earlier version, which gave "
            "White 0.6 and Black 0.25); its armageddon games from here on give White 0.5 and "
            "Black 0.5\n");
}

}  // namespace
}  // namespace vantorelle
