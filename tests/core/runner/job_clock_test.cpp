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
}

}  // namespace
}  // namespace vantorelle
