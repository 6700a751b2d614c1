#include "live/console_progress.hpp"

#include <fmt/format.h>

#include <cmath>
#include <type_traits>

#include "console.hpp"
#include "live/burst_receiver.hpp"
#include "standings/result_count.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

constexpr bool is_two_engine(const std::vector<std::string>& participants) {
  return participants.size() == 2;
}

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += separator;
    text += name;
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
  return {print_out, print_err};
}

void ConsoleProgress::handle(const Event& event) {
  std::visit(
      [&](const auto& e) {
        using Kind = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Kind, TournamentStarted>) {
          participants_ = e.participants;
          streams_.out(fmt::format("Starting {} tournament \"{}\": {} (seed {})\n", e.format,
                                   e.name, joined(e.participants, " vs "), e.seed));
        } else if constexpr (std::is_same_v<Kind, GameStarted>) {
          if (!settings_.quiet) {
            streams_.out(fmt::format("Started game {} ({} vs {})\n", e.game, e.white, e.black));
          }
        } else if constexpr (std::is_same_v<Kind, GameEnded>) {
          on_game_ended(e);
        } else if constexpr (std::is_same_v<Kind, EngineError>) {
          // The detail quotes the engine (a move as sent, its last words).
          streams_.err(fmt::format("warning: engine {} {}: {}\n", e.engine, e.kind,
                                   escape_control_characters(e.detail)));
        } else if constexpr (std::is_same_v<Kind, PairCompleted>) {
          on_pair_completed(e);
        } else if constexpr (std::is_same_v<Kind, SprtUpdate>) {
          tally_.sprt = SprtFigures{e.llr, e.lower, e.upper};
        } else if constexpr (std::is_same_v<Kind, StandingsSnapshot>) {
          if (participants_.size() > 2) {
            for (const StandingRow& row : e.rows) streams_.out(standings_row_line(row));
          }
        } else if constexpr (std::is_same_v<Kind, TournamentFinished>) {
          on_finished(e);
        }
      },
      event);
}

void ConsoleProgress::on_game_ended(const GameEnded& e) {
  if (e.result.reason == Termination::Voided) return;
  streams_.out(fmt::format("Finished game {} ({} vs {}): {} {{{}}}\n", e.game, e.white, e.black,
                           pgn_result(e.result.outcome),
                           termination_text(e.result.reason, termination_side(e.result))));
  ++finished_;
  if (!is_two_engine(participants_)) return;
  // The first participant is White when the event's White is its name, byte for byte.
  count_result(tally_, e.result.outcome, e.white == participants_[0]);
  if (settings_.rating_interval != 0 && finished_ % settings_.rating_interval == 0) print_score();
}

// The pair's points belong to the engine that had White in its first game; with reversed colours
// that is the second participant, and the score block speaks for the first.
void ConsoleProgress::on_pair_completed(const PairCompleted& pair) {
  double points = pair.points_first;
  if (is_two_engine(participants_) && pair.first_white != participants_[0]) points = 2.0 - points;
  const double index = std::round(2.0 * points);
  if (index >= 0.0 && index < 5.0) ++tally_.pentanomial[static_cast<size_t>(index)];
}

void ConsoleProgress::on_finished(const TournamentFinished& e) {
  if (is_two_engine(participants_)) {
    print_score();
    if (auto verdict = verdict_line(e.stop_cause); !verdict.empty()) streams_.out(verdict);
    return;
  }
  for (const StandingRow& row : e.standings) streams_.out(standings_row_line(row));
  if (auto table = crosstable_lines(e.crosstable); !table.empty()) streams_.out(table);
}

void ConsoleProgress::print_score() {
  if (auto text = match_score_lines(participants_, tally_, settings_.sprt); !text.empty()) {
    streams_.out(text);
  }
}

void console_progress_thread(Receiver<SharedEvent> events, ConsoleSettings settings,
                             ConsoleStreams streams) {
  ConsoleProgress console(settings, std::move(streams));
  BurstReceiver bursts(std::move(events));
  while (auto event = bursts.next()) console.handle((*event)->event);
}

}  // namespace vantorelle
