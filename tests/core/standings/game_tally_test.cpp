// The tie-breaks computed from a tally equal their definitions taken game by game, on random
// tournaments with games decided without play, byes, Swiss or not.
#include "standings/game_tally.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "standings/tiebreak.hpp"

namespace vantorelle {
namespace {

using enum TieBreakCriterion;

// Rows are named "P<index>" and carry points and game counts summed from the games and byes; each
// game is a single record with its count left at the default, and swiss chooses the format handed
// to the tally.
struct RandomTournament {
  std::vector<StandingRow> rows;
  std::vector<ScoredGame> games;  // one per game
  std::vector<ByeRecord> byes;
  uint32_t rounds = 0;
  bool swiss = false;
};

// Draws 2 to 7 participants, 1 to 12 rounds, up to 59 games and up to 3 byes. Black is white plus
// an offset of 1 to n - 1, modulo n, so no one plays themselves: with n = 3 and white 2, an offset
// of 2 gives black 1. About one game in five is marked unplayed.
RandomTournament random_tournament(std::mt19937& rng) {
  RandomTournament t;
  const size_t n = 2 + rng() % 6;
  t.rounds = 1 + rng() % 12;
  t.swiss = rng() % 2 == 0;
  t.rows.resize(n);
  for (size_t i = 0; i < n; ++i) t.rows[i].name = "P" + std::to_string(i);
  const size_t games = rng() % 60;
  for (size_t g = 0; g < games; ++g) {
    const uint64_t white = rng() % n;
    const uint64_t black = (white + 1 + rng() % (n - 1)) % n;
    const double white_points = static_cast<double>(rng() % 3) * 0.5;
    // Round 0 and rounds past the configured count both occur in logs.
    const auto round = static_cast<uint32_t>(rng() % (t.rounds + 2));
    t.games.push_back({white, black, white_points, 1.0 - white_points, round, rng() % 5 == 0});
  }
  for (size_t b = rng() % 4; b > 0; --b) {
    t.byes.push_back(
        {rng() % n, rng() % 2 == 0 ? 1.0 : 0.5, static_cast<uint32_t>(1 + rng() % t.rounds)});
  }
  for (const ScoredGame& g : t.games) {
    t.rows[g.white].points += g.white_points;
    t.rows[g.black].points += g.black_points;
    ++t.rows[g.white].games;
    ++t.rows[g.black].games;
  }
  // Byes add points but no game, so a row's game count covers only games against opponents.
  for (const ByeRecord& bye : t.byes) t.rows[bye.participant].points += bye.points;
  return t;
}

// The criteria as they are defined, one game at a time.
class GameByGame {
 public:
  // adjusted_ holds each participant's points with every unplayed game and every bye counted as
  // half a point instead of its result: a bye worth 1.0 lowers it by 0.5, and an unplayed loss
  // raises it by 0.5.
  explicit GameByGame(const RandomTournament& t) : t_(t), adjusted_(t.rows.size()) {
    for (size_t i = 0; i < t.rows.size(); ++i) adjusted_[i] = t.rows[i].points;
    for (const ScoredGame& g : t.games) {
      if (!g.unplayed) continue;
      adjusted_[g.white] += 0.5 - g.white_points;
      adjusted_[g.black] += 0.5 - g.black_points;
    }
    for (const ByeRecord& bye : t.byes) adjusted_[bye.participant] += 0.5 - bye.points;
  }

  // Gives one entry per game of i, worth the opponent's adjusted points; in a Swiss an unplayed
  // game's worth is capped at i's own points. Each bye gives an entry worth i's points capped at
  // half a point per configured round. Sonneborn-Berger weights each worth by i's score, Wins
  // counts scores of 1.0 including byes and unplayed games, and black wins counts played games
  // only.
  double value(TieBreakCriterion criterion, uint64_t i) const {
    double sum = 0.0;
    struct Entry {
      double value;
      bool lost_unplayed;
    };
    std::vector<Entry> entries;
    uint64_t most_games = 0;
    for (const StandingRow& row : t_.rows) most_games = std::max(most_games, row.games);
    for (const ScoredGame& g : t_.games) {
      if (g.white != i && g.black != i) continue;
      const bool white = g.white == i;
      const uint64_t opponent = white ? g.black : g.white;
      const double own = white ? g.white_points : g.black_points;
      const double theirs = white ? g.black_points : g.white_points;
      const double worth = t_.swiss && g.unplayed ? std::min(t_.rows[i].points, adjusted_[opponent])
                                                  : adjusted_[opponent];
      entries.push_back({worth, t_.swiss && g.unplayed && theirs > own});
      if (criterion == SonnebornBerger) sum += worth * own;
      if (criterion == Wins && own == 1.0) sum += 1.0;
      if (criterion == BlackWins && !white && !g.unplayed && own == 1.0) sum += 1.0;
      // An opponent qualifies for Koya with at least half the highest game count of any row, less
      // 1e-9 against rounding: with a highest count of 9, that is at least 4.5 points.
      const bool qualifies =
          t_.rows[opponent].points >= static_cast<double>(most_games) * 0.5 - 1e-9;
      if (criterion == Koya && qualifies) sum += own;
    }
    for (const ByeRecord& bye : t_.byes) {
      if (bye.participant != i) continue;
      const double worth = std::min(t_.rows[i].points, t_.rounds * 0.5);
      entries.push_back({worth, false});
      if (criterion == SonnebornBerger) sum += worth * bye.points;
      if (criterion == Wins && bye.points == 1.0) sum += 1.0;
    }
    if (criterion == Buchholz || criterion == BuchholzCut1) {
      for (const Entry& e : entries) sum += e.value;
      // Cut 1 drops the lowest entry, but when i lost an unplayed Swiss game it drops the lowest
      // of those games only. The 1e300 start is always replaced, since the entries searched are
      // never empty.
      if (criterion == BuchholzCut1 && !entries.empty()) {
        const bool among_lost = std::ranges::any_of(entries, &Entry::lost_unplayed);
        double lowest = 1e300;
        for (const Entry& e : entries) {
          if (!among_lost || e.lost_unplayed) lowest = std::min(lowest, e.value);
        }
        sum -= lowest;
      }
    }
    if (criterion == Progressive) sum = progressive(i);
    return sum;
  }

 private:
  // Adds i's running total after each round from 1 up to the later of the configured rounds and
  // the highest round in any game or bye; points from round 0 never count. With 3 rounds and i
  // scoring 1 in round 1 and 0.5 in round 3, the totals 1, 1 and 1.5 give 3.5.
  double progressive(uint64_t i) const {
    uint32_t last = t_.rounds;
    std::map<uint32_t, double> by_round;
    for (const ScoredGame& g : t_.games) {
      last = std::max(last, g.round);
      if (g.white == i) by_round[g.round] += g.white_points;
      if (g.black == i) by_round[g.round] += g.black_points;
    }
    for (const ByeRecord& bye : t_.byes) {
      last = std::max(last, bye.round);
      if (bye.participant == i) by_round[bye.round] += bye.points;
    }
    double running = 0.0;
    double sum = 0.0;
    for (uint32_t r = 1; r <= last; ++r) {
      if (auto it = by_round.find(r); it != by_round.end()) running += it->second;
      sum += running;
    }
    return sum;
  }

  // Held by reference, so the tournament must outlive this object.
  const RandomTournament& t_;
  std::vector<double> adjusted_;
};

TEST(GameTally, TieBreaksFromTheTallyEqualTheirDefinitionsGameByGame) {
  const std::vector<TieBreakCriterion> criteria = {Buchholz,  BuchholzCut1, SonnebornBerger, Wins,
                                                   BlackWins, Koya,         Progressive};
  const TieBreakPolicy policy{TieBreakMode::Ordered, criteria};
  std::mt19937 rng(20261214);
  constexpr int kTournaments = 400;
  int compared = 0;
  for (int k = 0; k < kTournaments; ++k) {
    const RandomTournament t = random_tournament(rng);
    SCOPED_TRACE(k);
    const FormatKind format = t.swiss ? FormatKind::Swiss : FormatKind::RoundRobin;
    const GameTally tally = tally_games(t.rows.size(), t.games);
    const std::vector<StandingRow> ranked =
        compute_tally_tie_breaks(t.rows, tally, t.byes, policy, t.rounds, format);
    ASSERT_EQ(ranked.size(), t.rows.size());
    const GameByGame reference(t);
    // Ranking may reorder rows, so the participant index is read back from the name after "P";
    // values must match exactly, with no tolerance.
    for (const StandingRow& row : ranked) {
      const uint64_t i = std::stoull(row.name.substr(1));
      ASSERT_EQ(row.tie_breaks.size(), criteria.size());
      for (size_t c = 0; c < criteria.size(); ++c) {
        EXPECT_EQ(row.tie_breaks[c].value, reference.value(criteria[c], i))
            << row.name << " " << spelling(criteria[c]);
        ++compared;
      }
    }
  }
  // Two rows and seven criteria per tournament give exactly 5600 comparisons; more are required,
  // so some tournament must have more than two participants.
  EXPECT_GT(compared, kTournaments * 2 * 7);
}

TEST(GameTally, GamesAddUpWhateverTheirOrderAndGrouping) {
  std::mt19937 rng(7);
  const RandomTournament t = random_tournament(rng);
  std::vector<ScoredGame> games = t.games;
  // The generator can produce no games at all, so this seed's tournament is checked to have some.
  ASSERT_FALSE(games.empty());
  const GameTally in_order = tally_games(t.rows.size(), games);
  std::ranges::reverse(games);
  EXPECT_EQ(tally_games(t.rows.size(), games), in_order);
  // Three alike games as one record counting three.
  ScoredGame triple = games.front();
  games.insert(games.end(), 2, triple);
  triple.count = 3;
  // The first game now appears three times, at the front and twice at the end; grouped leaves out
  // those three and adds the single record counting three.
  std::vector<ScoredGame> grouped(games.begin() + 1, games.end() - 2);
  grouped.push_back(triple);
  EXPECT_EQ(tally_games(t.rows.size(), games), tally_games(t.rows.size(), grouped));
}

}  // namespace
}  // namespace vantorelle
