#include "live/console_progress.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "config/openings_config.hpp"
#include "console.hpp"
#include "live/burst_receiver.hpp"
#include "records/ending_text.hpp"
#include "standings/result_count.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr bool is_two_engine(const std::vector<std::string>& participants) {
  return participants.size() == 2;
}

std::string finished_game_line(const GameEnded& e) {
  std::string line = fmt::format("Finished game {} ({} vs {}): {} {{{}}}", e.game, e.white, e.black,
                                 pgn_result(e.result.outcome), ending_text(e.result));
  // The detail quotes what an engine said of itself and the operator's words.
  line += escape_control_characters(not_played_note(e.result, e.plies));
  line += armageddon_note(e.result.outcome, e.armageddon);
  line += '\n';
  return line;
}

// The games the rows count: every game counts once in each of its two players' rows.
uint64_t games_counted(const std::vector<StandingRow>& rows) {
  uint64_t appearances = 0;
  for (const StandingRow& row : rows) appearances += row.games;
  return appearances / 2;
}

// For each two neighbouring rows level on points that a tie-break put in different places, the
// first criterion on which they differ, which is the one that parted them.
std::string tie_break_lines(const std::vector<StandingRow>& rows) {
  std::string text;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    const StandingRow& above = rows[i];
    const StandingRow& below = rows[i + 1];
    if (above.points != below.points || above.rank == below.rank) continue;
    // Nothing parts two who have not played yet but the order they were entered in.
    if (above.games == 0 && below.games == 0) continue;
    const size_t count = std::min(above.tie_breaks.size(), below.tie_breaks.size());
    for (size_t k = 0; k < count; ++k) {
      if (above.tie_breaks[k].value == below.tie_breaks[k].value) continue;
      text += fmt::format("{} is placed above {} on {:.1f} points by {}: {} to {}\n", above.name,
                          below.name, above.points, spelling(above.tie_breaks[k].criterion),
                          above.tie_breaks[k].value, below.tie_breaks[k].value);
      break;
    }
  }
  return text;
}

std::string_view verdict_line(std::string_view stop_cause) {
  if (stop_cause == "sprt-h1") return "SPRT: H1 accepted\n";
  if (stop_cause == "sprt-h0") return "SPRT: H0 accepted\n";
  if (stop_cause == "max-games") return "SPRT: reached max games without a decision\n";
  return {};
}

}  // namespace

ConsoleStreams program_console_streams() {
  return {print_out_or_skip, print_err_or_skip, print_out};
}

void ConsoleTally::count(const Event& event) {
  if (const auto* start = std::get_if<TournamentStarted>(&event)) {
    participants = start->participants;
  } else if (const auto* ended = std::get_if<GameEnded>(&event)) {
    if (ended->result.reason == Termination::Voided || !is_two_engine(participants)) return;
    // The first participant is White when the event's White is its name, byte for byte.
    const Color first = ended->white == participants[0] ? Color::White : Color::Black;
    count_scored_result(match, ended->result.outcome, ended->armageddon, first);
    if (decided_without_play(ended->result, ended->plies)) {
      count_result(match.forfeits, scored_outcome(ended->result.outcome, ended->armageddon), first);
    }
  } else if (const auto* pair = std::get_if<PairCompleted>(&event)) {
    // The pair's points belong to the engine that had White in its first game; with reversed
    // colours that is the second participant, and the score block speaks for the first.
    const bool reversed = is_two_engine(participants) && pair->first_white != participants[0];
    count_pair(reversed ? 2.0 - pair->points_first : pair->points_first);
  } else if (const auto* sprt = std::get_if<SprtUpdate>(&event)) {
    match.sprt = SprtFigures{sprt->llr, sprt->lower, sprt->upper};
  } else if (const auto* snapshot = std::get_if<StandingsSnapshot>(&event)) {
    take_recorded(snapshot->rows);
  } else if (const auto* end = std::get_if<TournamentFinished>(&event)) {
    take_recorded(end->standings);
  }
}

void ConsoleTally::take_recorded(const std::vector<StandingRow>& rows) {
  if (!is_two_engine(participants)) return;
  const auto first = std::ranges::find(rows, participants[0], &StandingRow::name);
  if (first == rows.end()) return;
  match.wins = first->wins;
  match.losses = first->losses;
  match.draws = first->draws;
  match.forfeits = first->forfeits;
  match.armageddon_draws = first->armageddon_draws;
}

void ConsoleTally::count_pair(double points) {
  const double index = std::round(2.0 * points);
  if (index >= 0.0 && index < 5.0) ++match.pentanomial[static_cast<size_t>(index)];
}

void ConsoleTally::count_closing(const GameResult& result, uint64_t plies,
                                 std::optional<uint32_t> opening_plies,
                                 bool crash_losses_recorded) {
  if (opening_plies && ended_within_opening(result, plies, *opening_plies)) {
    ++openings_past_maxmoves;
  }
  if (record_files_take_result(result, crash_losses_recorded)) ++pgn_games;
}

void ConsoleProgress::handle(const Event& event) {
  tally_.count(event);
  starved_.count(event);
  // Standings are shown once more games follow them; the last ones give way to the final ones.
  if (std::holds_alternative<GameStarted>(event) || std::holds_alternative<GameEnded>(event)) {
    show_held_standings();
  }
  const bool two_engine = is_two_engine(tally_.participants);
  std::visit(
      [&](const auto& e) {
        using Kind = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Kind, TournamentStarted>) {
          planned_games_ = e.planned_games;
          games_due_.clear();
          // The event name is the user's free text and may hold terminal controls.
          streams_.out(fmt::format("Starting {} tournament \"{}\": {} (seed {})\n", e.format,
                                   escape_control_characters(e.name),
                                   fmt::join(e.participants, " vs "), e.seed));
        } else if constexpr (std::is_same_v<Kind, GameStarted>) {
          opening_plies_[e.game] = opening_ply_count(e.opening);
          if (!settings_.quiet) {
            streams_.out(fmt::format("Started game {} ({} vs {}){}\n", e.game, e.white, e.black,
                                     e.armageddon ? ", armageddon" : ""));
          }
        } else if constexpr (std::is_same_v<Kind, GameEnded>) {
          count_closing(e);
          if (e.result.reason == Termination::Voided) return;
          if (!two_engine) {
            ++games_due_[e.white];
            ++games_due_[e.black];
          }
          streams_.out(finished_game_line(e));
        } else if constexpr (std::is_same_v<Kind, EngineError>) {
          const bool start_failure = e.kind == "start" || e.kind == "restart";
          if (start_failure && !unstarted_told_.insert(e.engine).second) return;
          // The detail quotes the engine (a move as sent, its last words).
          std::string detail = escape_control_characters(e.detail);
          if (start_failure) {
            detail = with_slow_start_option(std::move(detail), settings_.slow_start_option,
                                            settings_.slow_start_advice);
          }
          streams_.err(fmt::format("warning: engine {} {}: {}\n", e.engine, e.kind, detail));
        } else if constexpr (std::is_same_v<Kind, RunEnvironmentCaptured>) {
          // Each publication adds one engine, last, to those published before.
          if (!e.engines || e.engines->empty() || !e.engines->back().sha256_given_up) return;
          streams_.err(fmt::format(
              "warning: engine {}: the digest of its program was given up when the run ended; "
              "its binary is recorded as unknown\n",
              e.engines->back().name));
        } else if constexpr (std::is_same_v<Kind, StandingsSnapshot>) {
          // The runner publishes the standings every `rating interval` recorded games, after the
          // pair and SPRT figures of the last of them: the block shows the results, pairs and
          // figures of exactly the games recorded, whatever other games ended meanwhile.
          if (two_engine) {
            if (settings_.rating_interval == 0) return;
            // A block the reader never saw is not counted as shown.
            const std::string block = score_block();
            if (block.empty() || streams_.out(block)) printed_ = tally_.match;
          } else if (tally_.participants.size() > 2) {
            // Whether they are the last is known only from what comes next: the end of the run
            // shows the final standings, ranked and rated, in their place. Standings can follow
            // one another without a game between (the runner publishes them apart from the
            // games), and each is shown, unless a game whose end stands above them is not in them
            // yet.
            show_held_standings();
            if (counts_games_shown(e.rows)) held_standings_ = e.rows;
          }
        } else if constexpr (std::is_same_v<Kind, TournamentFinished>) {
          held_standings_.reset();
          on_finished(e);
        }
      },
      event);
}

void ConsoleProgress::end_of_events() {
  show_held_standings();
}

// A worker announces a game's end before the runner records it, so standings published meanwhile
// can lack a game whose line already stands above them. Each row must count the games its
// participant had in the last standings taken and every end shown since; games a resumed run takes
// from its log only add to them. Standings taken become the base of the next ones.
bool ConsoleProgress::counts_games_shown(const std::vector<StandingRow>& rows) {
  for (const StandingRow& row : rows) {
    const auto due = games_due_.find(row.name);
    if (due != games_due_.end() && row.games < due->second) return false;
  }
  for (const StandingRow& row : rows) games_due_[row.name] = row.games;
  return true;
}

void ConsoleProgress::show_held_standings() {
  if (!held_standings_) return;
  for (const StandingRow& row : *held_standings_) streams_.out(standings_row_line(row));
  held_standings_.reset();
}

void ConsoleProgress::on_finished(const TournamentFinished& e) {
  const auto out = [this](std::string_view text) {
    if (text.empty()) return;
    if (streams_.final_out) {
      streams_.final_out(text);
    } else {
      streams_.out(text);
    }
  };
  if (is_two_engine(tally_.participants)) {
    // When the last standings already showed these figures, the block stands once.
    if (printed_ != tally_.match) out(score_block());
    out(verdict_line(e.stop_cause));
  } else {
    for (const StandingRow& row : e.standings) out(standings_row_line(row));
    out(tie_break_lines(e.standings));
    out(crosstable_lines(e.crosstable));
  }
  out(decided_encounter_lines(e.crosstable));
  if (settings_.knockout && e.stop_cause == kCompletedStopCause) {
    out(knockout_winner_line(e.crosstable));
  }
  if (std::string lost_on_time = time_loss_line(e.standings); !lost_on_time.empty()) {
    out(lost_on_time);
    out(starved_time_loss_line(starved_.losses()));
  }
  if (tally_.openings_past_maxmoves != 0) {
    out(fmt::format(
        "{} game(s) reached `maxmoves` within their opening and ended before either "
        "engine moved: raise `maxmoves`, or {}\n",
        tally_.openings_past_maxmoves, openings_past_maxmoves_remedy(settings_.opening_positions)));
  }
  out(closing_line(e));
}

void ConsoleProgress::count_closing(const GameEnded& e) {
  std::optional<uint32_t> opening_plies;
  if (auto started = opening_plies_.find(e.game); started != opening_plies_.end()) {
    opening_plies = started->second;
    opening_plies_.erase(started);
  }
  if (e.result.reason == Termination::Voided) return;
  tally_.count_closing(e.result, e.plies, opening_plies, settings_.crash_losses_recorded);
}

std::string ConsoleProgress::closing_line(const TournamentFinished& e) const {
  return tournament_closing_line(settings_, e.stop_cause, games_counted(e.standings),
                                 planned_games_, tally_.pgn_games != 0);
}

std::string tournament_closing_line(const ConsoleSettings& settings, std::string_view stop_cause,
                                    uint64_t played, std::optional<uint64_t> planned,
                                    bool pgn_written) {
  if (!settings.log) return {};
  std::string line = stop_cause == kCompletedStopCause ? std::string("Tournament completed")
                     : stop_cause == kOperatorStopCause
                         ? std::string("Tournament paused")
                         : fmt::format("Tournament ended ({})", stop_cause);
  line += planned ? fmt::format(": {} of {} games played", played, *planned)
                  : fmt::format(": {} games played", played);
  if (settings.pgn && pgn_written) line += fmt::format("; PGN in {}", *settings.pgn);
  line += fmt::format("; log in {}\n", *settings.log);
  return line;
}

std::string ConsoleProgress::score_block() const {
  return match_score_lines(tally_.participants, tally_.match, settings_.sprt, settings_.knockout);
}

void console_progress_thread(Receiver<SharedEvent> events, ConsoleSettings settings,
                             ConsoleStreams streams, ConsoleTally seed,
                             std::shared_ptr<ConsoleTally> last) {
  ConsoleProgress console(settings, std::move(streams), std::move(seed));
  BurstReceiver bursts(std::move(events));
  while (auto event = bursts.next()) console.handle((*event)->event);
  console.end_of_events();
  if (last) *last = console.tally();
}

}  // namespace vantorelle
