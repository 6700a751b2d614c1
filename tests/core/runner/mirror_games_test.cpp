// The mirror's finished games the log does not know: only a game's last ending between two of the
// tournament's engines counts, a voided one never, and a line that is no event is passed over.
#include "runner/mirror_games.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "../platform/temp_dir.hpp"

namespace vantorelle {
namespace {

std::string ended_line(int seq, int game, const std::string& white, const std::string& black,
                       const std::string& reason = "repetition") {
  return "{\"seq\":" + std::to_string(seq) + ",\"t_ms\":1,\"wall_ms\":1,\"type\":\"game_ended\"," +
         "\"game\":" + std::to_string(game) + ",\"round\":1,\"pair\":1,\"white\":\"" + white +
         "\",\"black\":\"" + black + "\",\"result\":{\"outcome\":\"draw\",\"reason\":\"" + reason +
         "\",\"loser_at_fault\":null,\"detail\":null},\"plies\":16,\"final_fen\":" +
         "\"8/8/8/8/8/8/8/K6k w - - 0 1\"}\n";
}

std::vector<EngineProfile> profiles(const std::vector<std::string>& names) {
  std::vector<EngineProfile> engines;
  for (const std::string& name : names) {
    EngineProfile profile;
    profile.name = name;
    engines.push_back(profile);
  }
  return engines;
}

TEST(MirrorGames, CountsTheFinishedGamesTheLogLacks) {
  testing::TempDir tmp;
  const auto mirror = tmp.path() / "mirror.jsonl";
  std::ofstream(mirror, std::ios::binary)
      << ended_line(0, 1, "A", "B")                     // unknown to the log
      << ended_line(1, 2, "A", "B")                     // logged
      << ended_line(2, 3, "B", "A")                     // logged between other players
      << ended_line(3, 4, "A", "B", "voided")           // voided: not finished
      << ended_line(4, 5, "A", "X")                     // X is not a participant
      << "not an event with \"type\":\"game_ended\"\n"  // passed over
      << ended_line(5, 1, "A", "B")                     // game 1 again: counted once
      << ended_line(6, 6, "B", "A").substr(0, 60);      // torn
  std::unordered_map<std::uint64_t, LoggedGame> finished;
  for (std::uint64_t game : {2, 3}) {
    finished[game].white = "A";
    finished[game].black = "B";
  }
  const std::vector<EngineProfile> engines = profiles({"A", "B"});
  auto unknown = mirror_games_unknown(mirror, engines, finished);
  ASSERT_TRUE(unknown.has_value()) << unknown.error().display();
  EXPECT_EQ(*unknown, 2u);  // games 1 and 3

  auto emptied = mirror_games_unknown(mirror, engines, {});
  ASSERT_TRUE(emptied.has_value());
  EXPECT_EQ(*emptied, 3u);  // games 1, 2 and 3

  auto missing = mirror_games_unknown(tmp.path() / "none.jsonl", engines, {});
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, 0u);
}

}  // namespace
}  // namespace vantorelle
