/*
 * Keeps a run's running totals and scores each finished game into them. record_game resolves both
 * names through the name index, counts the game, adds it to the tie-break tally, then
 * update_standings spreads its points into the rows, the Elo fit's tables and the crosstable
 * cells. In a two-participant run with repeats, update_pair gathers the two games of each pair
 * into the pentanomial and may run the SPRT, which can halt the run. Only games marked fresh
 * publish pair and SPRT events, so replaying logged games rebuilds the totals silently.
 */
#include "runner/tournament_state.hpp"

#include <fmt/format.h>

#include <utility>

#include "config/output_keys.hpp"
#include "standings/result_count.hpp"
#include "standings/tiebreak.hpp"
#include "util/decimal.hpp"

namespace vantorelle {
namespace {

// The transparent hash and equal_to<> let a string_view be looked up without building a
// std::string.
std::optional<uint64_t> participant(const TournamentState& state, std::string_view name) {
  auto it = state.name_index.find(name);
  if (it == state.name_index.end()) return std::nullopt;
  return it->second;
}

// Lists every configured name, quoted and comma-separated, so the message shows both the logged
// pair and what the configuration offers.
CoreError unknown_participant(const TournamentState& state, const RecordedGameInput& game) {
  std::string names;
  for (const StandingRow& row : state.rows) {
    if (!names.empty()) names += ", ";
    names += fmt::format("'{}'", row.name);
  }
  return CoreError::config(fmt::format(
      "the event log records a game between '{}' and '{}', but this configuration has {}. The "
      "engine list changed since the log was written; resume needs the configuration that "
      "produced it.",
      game.white, game.black, names));
}

CrosstableCell& cell(TournamentState& state, uint64_t row, uint64_t col) {
  // With 3 participants, row 1 and column 2 share key 1×3+2 = 5; row and column are stored only
  // when the cell is first made, and each ordered pair has its own cell, so one game fills two.
  auto [it, created] = state.cells.try_emplace(row * state.participant_count + col);
  if (created) {
    it->second.row = row;
    it->second.col = col;
  }
  return it->second;
}

void count_fault(StandingRow& row, Termination reason) {
  // Drawn time forfeits count as time losses too; terminations not listed here add to no fault
  // counter.
  switch (reason) {
    case Termination::TimeForfeit:
    case Termination::TimeForfeitDraw:
      ++row.time_losses;
      break;
    case Termination::IllegalMove:
    case Termination::ProtocolViolation:
      ++row.illegal;
      break;
    case Termination::EngineCrash:
    case Termination::EngineStall:
      ++row.crashes;
      break;
    default:
      break;
  }
}

// An unterminated game has no result to fit ratings to, so it stays out of the fit's tables.
void add_to_fit(TournamentState& state, uint64_t w, uint64_t b, GamePoints points,
                GameOutcome outcome) {
  if (outcome == GameOutcome::Unterminated) return;
  state.scores[w][b] += points.white;
  state.scores[b][w] += points.black;
  ++state.games_between[w][b];
  ++state.games_between[b][w];
}

// Wins, losses and draws count the game as its points do: an armageddon draw is Black's win.
void update_standings(TournamentState& state, const RecordedGameInput& game, uint64_t w, uint64_t b,
                      GamePoints points, bool armageddon) {
  const GameOutcome outcome = game.result.outcome;
  state.rows[w].points += points.white;
  state.rows[b].points += points.black;
  ++state.rows[w].games;
  ++state.rows[b].games;
  add_to_fit(state, w, b, points, outcome);
  CrosstableCell& white_cell = cell(state, w, b);
  white_cell.points += points.white;
  count_scored_result(white_cell, outcome, armageddon, Color::White);
  CrosstableCell& black_cell = cell(state, b, w);
  black_cell.points += points.black;
  count_scored_result(black_cell, outcome, armageddon, Color::Black);
  count_scored_result(state.rows[w], outcome, armageddon, Color::White);
  count_scored_result(state.rows[b], outcome, armageddon, Color::Black);
  if (const auto at_fault = game.result.loser_at_fault) {
    // The counter raised belongs to the side the result names at fault, chosen by the termination
    // reason.
    count_fault(state.rows[*at_fault == Color::White ? w : b], game.result.reason);
  }
  // Such games are counted a second time, in the forfeit counters, with the armageddon scoring
  // applied.
  if (decided_without_play(game.result, game.plies)) {
    const GameOutcome scored = scored_outcome(outcome, armageddon);
    count_result(white_cell.forfeits, scored, Color::White);
    count_result(black_cell.forfeits, scored, Color::Black);
    count_result(state.rows[w].forfeits, scored, Color::White);
    count_result(state.rows[b].forfeits, scored, Color::Black);
  }
}

// A decision halts the run before its update is published: a game announced after the update
// would find the halt set and not begin.
void apply_sprt(TournamentState& state, bool fresh, RunControl& control) {
  // Returns before updating, so pairs completed after the decision leave last_sprt and the
  // published figures as they were.
  if (state.sprt_decided) return;
  const SprtState sprt = update_sprt(*state.sprt, state.pentanomial);
  state.last_sprt = sprt;
  switch (sprt.decision) {
    case SprtDecision::AcceptH1:
      state.stop_cause = "sprt-h1";
      state.sprt_decided = true;
      control.halt();
      break;
    case SprtDecision::AcceptH0:
      state.stop_cause = "sprt-h0";
      state.sprt_decided = true;
      control.halt();
      break;
    case SprtDecision::Continue:
      break;
  }
  // Logged pairs replayed on resume update the test without publishing again.
  if (fresh) {
    state.bus->emit_event(SprtUpdate{sprt.llr, sprt.lower, sprt.upper, state.games_recorded});
  }
}

void update_pair(TournamentState& state, const RecordedGameInput& game, uint64_t w,
                 GamePoints points, RunControl& control) {
  auto [it, created] = state.game_pairs.try_emplace(game.pair);
  GamePairRecord& record = it->second;
  // Points accrue to `first` whichever colour it has in this game, found by comparing it with the
  // game's White index.
  if (created) record.first = state.first_white;
  record.points += w == record.first ? points.white : points.black;
  if (++record.games != 2) return;
  // A pair has two games: once both are in, only its pentanomial count is kept, so the table
  // holds the pairs in progress, however long the run.
  const double pair_points = record.points;
  const uint64_t first = record.first;
  state.game_pairs.erase(it);
  // Pair points 0, 0.5, …, 2 map to k = 0…4; a win and a draw give 1.5 and k = 3. A k past the
  // counts' end is dropped.
  const uint64_t k = saturating_round_u64(pair_points * 2.0);
  if (k < state.pentanomial.counts.size()) ++state.pentanomial.counts[k];
  if (game.fresh) {
    state.bus->emit_event(
        PairCompleted{game.pair, state.rows[first].name, state.rows[1 - first].name, pair_points});
  }
  if (state.sprt) apply_sprt(state, game.fresh, control);
}

}  // namespace

GamePoints game_points(GameOutcome outcome, bool armageddon) {
  switch (outcome) {
    case GameOutcome::WhiteWins:
      return {1.0, 0.0};
    case GameOutcome::BlackWins:
      return {0.0, 1.0};
    case GameOutcome::Draw:
      return armageddon ? GamePoints{0.0, 1.0} : GamePoints{0.5, 0.5};
    case GameOutcome::Unterminated:
      break;
  }
  return {};
}

TournamentState new_tournament_state(const TournamentConfig& config,
                                     std::span<const std::string> names,
                                     std::shared_ptr<EventBus> bus, PgnContext pgn_header) {
  const size_t n = names.size();
  TournamentState state;
  for (size_t i = 0; i < n; ++i) {
    state.rows.emplace_back().name = names[i];
    state.name_index.emplace(names[i], i);
  }
  state.pgn_header = std::move(pgn_header);
  // Both fit tables are n×n and zeroed, so add_to_fit can index any pair of participants.
  state.scores.assign(n, std::vector<double>(n, 0.0));
  state.games_between.assign(n, std::vector<uint64_t>(n, 0));
  state.game_tally = GameTally(n);
  state.tie_break_policy = config.tie_breaks.value_or(default_tie_break_criteria(config.format));
  state.pgn_path = config.output.pgn;
  state.epd_path = config.output.epd;
  state.sprt = config.sprt;
  state.bus = std::move(bus);
  // Raised to at least 1 so the modulo in publish_snapshot_if_due never divides by zero for a
  // state made here.
  state.rating_interval =
      std::max<uint64_t>(effective<&OutputConfig::rating_interval>(config.output), 1);
  state.outcome_interval = config.output.outcome_interval.value_or(0);
  state.participant_count = n;
  state.rounds = config.rounds;
  state.armageddon = config.armageddon;
  // Pair tracking needs exactly two participants because update_pair reads the opponent as 1 −
  // first.
  state.track_pairs = n == 2 && config.repeat;
  state.first_white = config.reverse ? 1 : 0;
  state.format = config.format;
  return state;
}

Result<RoundResult> record_game(TournamentState& state, const RecordedGameInput& game,
                                RunControl& control) {
  const auto white = participant(state, game.white);
  const auto black = participant(state, game.black);
  // The lookups come before the first change to the state, which keeps a failure from leaving
  // partial totals.
  if (!white || !black) return std::unexpected(unknown_participant(state, game));
  const uint64_t w = *white;
  const uint64_t b = *black;
  ++state.games_recorded;
  const GameResult& result = game.result;
  // The run-wide flag overrides a game's own, so a logged game without the flag still scores a
  // draw for Black in an armageddon run.
  const bool armageddon = state.armageddon || game.armageddon;
  const GamePoints points = game_points(result.outcome, armageddon);
  // A forfeit needs no move played and a side at fault; a game lost after its first move is not
  // one.
  const bool forfeit = game.plies == 0 && result.loser_at_fault.has_value();
  state.game_tally.add(ScoredGame{w, b, points.white, points.black, game.round, forfeit});
  update_standings(state, game, w, b, points, armageddon);
  if (state.track_pairs) update_pair(state, game, w, points, control);

  RoundResult round_result{.white = w, .black = b, .white_score = points.white};
  // A forfeited draw names no forfeit winner.
  if (forfeit && result.outcome == GameOutcome::WhiteWins) round_result.forfeit_winner = w;
  if (forfeit && result.outcome == GameOutcome::BlackWins) round_result.forfeit_winner = b;
  return round_result;
}

}  // namespace vantorelle
