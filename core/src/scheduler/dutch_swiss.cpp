// FIDE Dutch Swiss rounds: the schedule keeps one DutchPlayer per participant, extends its
// history with every result fed back, and hands the records to the configured backend.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "scheduler/bbp_pairings.hpp"
#include "scheduler/dutch.hpp"
#include "scheduler/swiss_rounds.hpp"

namespace vantorelle {
namespace {

// A win is worth two half-points: a bye awards this much, and Black's points in a game are this
// minus White's.
constexpr std::int32_t kWinHalfPoints = 2;

// NaN becomes 0; anything else is clamped to the int32 range first, so the cast never overflows
// (3e10 gives INT32_MAX), and the cast then drops any fraction.
std::int32_t clamp_to_i32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, kLow, kHigh));
}

// Half-points stay in range even for nonsense feedback.
std::int32_t add_half_points(std::int32_t a, std::int32_t b) {
  // The sum is taken in double, so INT32_MAX + 2 is clamped to INT32_MAX instead of wrapping
  // around.
  return clamp_to_i32(static_cast<double>(a) + static_cast<double>(b));
}

// Compares the scores as they stand when it is called, so the caller must record the game before
// adding its points for the float to reflect the pairing.
DutchFloat float_against(std::int32_t own, std::int32_t opponent) {
  if (own > opponent) return DutchFloat::Down;
  if (own < opponent) return DutchFloat::Up;
  return DutchFloat::None;
}

// Only a game played over the board keeps a colour; for a forfeit the entry carries no colour,
// though the player still gets the points given.
void record_game(DutchPlayer& player, const DutchPlayer& opponent, std::uint32_t round,
                 std::int32_t points, Color colour, bool played) {
  player.history.push_back(DutchHistoryEntry{
      .opponent = opponent.id,
      .round = round,
      .points = points,
      .played = played,
      .colour = played ? std::optional(colour) : std::nullopt,
      .float_direction = float_against(player.score, opponent.score),
      .kind = DutchEntryKind::Game,
  });
}

class DutchSwissSchedule final : public SwissRounds {
 public:
  DutchSwissSchedule(const TournamentConfig& config, const ScheduleShape& shape,
                     std::span<const std::string> participants, DutchRoundPairer pairer)
      : SwissRounds(shape), config_(config), pair_dutch_round_(std::move(pairer)) {
    // Players are built in participant order with i + 1, so the first participant gets 1 and each
    // index into players_ matches the participant index used in results.
    for (std::size_t i = 0; i < participants.size(); ++i) {
      players_.push_back(engine_dutch_player(static_cast<std::uint32_t>(i + 1), participants[i]));
    }
  }

  Result<void> take_results(std::span<const RoundResult> results) override;
  const std::vector<DutchPlayer>& dutch_players() const override { return players_; }
  std::vector<std::string> take_warnings() override { return std::exchange(warnings_, {}); }

 private:
  struct Seating {
    std::optional<std::uint64_t> bye{};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> boards{};  // (White, Black)
  };

  Result<std::optional<std::uint64_t>> pair_round(std::uint32_t round, const Tally&) override;
  Result<Seating> seat_round(const DutchRoundOutput& output) const;
  void record_bye(std::size_t index, std::uint32_t round);
  void warn_of_set_aside(std::uint32_t round, const std::string& backend);
  void name_later_set_aside();
  std::optional<std::uint64_t> index_of(const std::string& id) const;

  TournamentConfig config_;
  DutchRoundPairer pair_dutch_round_;
  std::vector<DutchPlayer> players_{};
  std::optional<SwissCompletionPlan> later_rounds_{};
  std::vector<std::string> warnings_{};
  // The pairs of the round in progress given colours beyond their limits, lower index first,
  // until the first of them is played over the board.
  std::set<std::pair<std::uint64_t, std::uint64_t>> beyond_colour_limits_{};
  // The backend whose round the look ahead set aside first, and the rounds it set aside since.
  std::string set_aside_backend_{};
  std::vector<std::uint32_t> set_aside_since_{};
};

// Results are recorded one by one, so when an invalid result makes this return an error, the
// results before it in the span are already recorded.
Result<void> DutchSwissSchedule::take_results(std::span<const RoundResult> results) {
  const std::size_t n = players_.size();
  for (const RoundResult& result : results) {
    // A forfeit winner, when given, must be a participant index in range; it is not compared
    // against white or black.
    const bool known_winner = !result.forfeit_winner || *result.forfeit_winner < n;
    if (result.white >= n || result.black >= n || result.white == result.black || !known_winner) {
      return std::unexpected(
          CoreError::config("FIDE Dutch feedback contains an invalid participant"));
    }
    DutchPlayer& white = players_[result.white];
    DutchPlayer& black = players_[result.black];
    // Scores are doubled and rounded to half-points: 0.5 gives 1 and Black 2 - 1 = 1; 1.0 gives 2
    // and Black 0; an odd 1.5 gives 3 and Black -1, still within range.
    const std::int32_t white_points = clamp_to_i32(std::round(result.white_score * 2));
    const std::int32_t black_points =
        clamp_to_i32(kWinHalfPoints - static_cast<double>(white_points));
    // Any forfeit counts as unplayed, so the game records no colour for either side.
    const bool played = !result.forfeit_winner;
    // Both entries are pushed before either score changes, so each float direction is taken from
    // the pre-game scores.
    record_game(white, black, round(), white_points, Color::White, played);
    record_game(black, white, round(), black_points, Color::Black, played);
    white.score = add_half_points(white.score, white_points);
    black.score = add_half_points(black.score, black_points);
    // The forfeit winner is barred from a later bye, as a bye recipient is in record_bye.
    if (result.forfeit_winner) players_[*result.forfeit_winner].bye_ineligible = true;
    // Pairs are keyed by the lower index first, so either colour order finds them; the first such
    // pair played over the board warns once and empties the set, so a round gives at most one
    // warning.
    if (played && beyond_colour_limits_.erase(std::minmax(result.white, result.black)) > 0) {
      beyond_colour_limits_.clear();
      warnings_.push_back(fmt::format(
          "FIDE Dutch round {} gives colours beyond their limits (a difference above 2 or a third "
          "in a row): no pairing within them lets the tournament finish without a repeat or a "
          "second bye",
          round()));
    }
  }
  return {};
}

// The backend's answer as participant indexes. An outside program's answer is checked before a
// participant is made to play twice in a round, or against itself.
Result<DutchSwissSchedule::Seating> DutchSwissSchedule::seat_round(
    const DutchRoundOutput& output) const {
  // Errors from seat_dutch_output are passed through unchanged.
  auto round = seat_dutch_output(players_, output);
  if (!round) return std::unexpected(std::move(round).error());
  Seating seating{.bye = round->bye};
  for (const SwissPlannedPair& pair : round->pairs)
    seating.boards.emplace_back(pair.first, pair.second);
  return seating;
}

// The bye is worth a win, bars a second bye, and is recorded as a downfloat with no opponent or
// colour.
void DutchSwissSchedule::record_bye(std::size_t index, std::uint32_t round) {
  DutchPlayer& player = players_[index];
  player.score = add_half_points(player.score, kWinHalfPoints);
  player.bye_ineligible = true;
  player.history.push_back(DutchHistoryEntry{
      .round = round,
      .points = kWinHalfPoints,
      .float_direction = DutchFloat::Down,
      .kind = DutchEntryKind::PairingAllocatedBye,
  });
}

std::optional<std::uint64_t> DutchSwissSchedule::index_of(const std::string& id) const {
  // Returns the first player whose id matches.
  auto found = std::ranges::find(players_, id, &DutchPlayer::id);
  if (found == players_.end()) return std::nullopt;
  return static_cast<std::uint64_t>(found - players_.begin());
}

// Rounds as "3, 5-9, 12", in the order given (ascending).
std::string round_list_text(const std::vector<std::uint32_t>& rounds) {
  // Each pass extends `last` over a run of consecutive rounds: for 5, 6, 7, 8, 9 it stops at 9 and
  // writes "5-9", and a run of one is written as the single number.
  std::string text;
  for (std::size_t i = 0; i < rounds.size();) {
    std::size_t last = i;
    while (last + 1 < rounds.size() && rounds[last + 1] == rounds[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text +=
        last == i ? fmt::format("{}", rounds[i]) : fmt::format("{}-{}", rounds[i], rounds[last]);
    i = last + 1;
  }
  return text;
}

// Near round-robin length the look ahead may set a backend's rounds aside round after round: the
// first is warned of, the others named together once the last round is paired.
void DutchSwissSchedule::warn_of_set_aside(std::uint32_t round, const std::string& backend) {
  // An empty backend name means the look ahead set nothing aside this round.
  if (backend.empty()) return;
  // After the first set-aside only the round number is kept; the summary names the backend
  // recorded for the first one.
  if (!set_aside_backend_.empty()) {
    set_aside_since_.push_back(round);
    return;
  }
  set_aside_backend_ = backend;
  std::string warning = fmt::format(
      "{}' pairing of round {} may leave a later round without a legal pairing (the look ahead "
      "finds none, or cannot show one); the built-in FIDE Dutch pairer pairs round {} instead",
      backend, round, round);
  // The note about later rounds is added only while rounds remain after this one.
  if (round < shape_.rounds) {
    warning += "; the later rounds it sets aside alike are named together with the last round";
  }
  warnings_.push_back(std::move(warning));
}

void DutchSwissSchedule::name_later_set_aside() {
  // Runs only when the last round is paired, and adds nothing if no later round was set aside.
  if (set_aside_since_.empty()) return;
  warnings_.push_back(fmt::format(
      "the look ahead also set aside {}' pairing of {} later round(s) ({}), which the built-in "
      "FIDE Dutch pairer paired instead",
      set_aside_backend_, set_aside_since_.size(), round_list_text(set_aside_since_)));
}

Result<std::optional<std::uint64_t>> DutchSwissSchedule::pair_round(std::uint32_t round,
                                                                    const Tally&) {
  if (!pair_dutch_round_) {
    return std::unexpected(
        CoreError::config(fmt::format("FIDE Dutch pairing by `dutch-backend` {} is not available",
                                      spelling(config_.dutch_backend))));
  }
  // The completion plan returned by the previous round's pairing is handed back as this round's
  // later_rounds.
  const DutchRoundInput input{
      .players = players_,
      .round = round,
      .total_rounds = shape_.rounds,
      .initial_colour = config_.initial_color,
      .later_rounds = later_rounds_,
  };
  auto output = pair_dutch_round_(config_, input);
  if (!output) return std::unexpected(std::move(output).error());
  // The plan is replaced every round, so each pairing sees only the plan from the round just
  // before it.
  later_rounds_ = std::move(output->later_rounds);
  warn_of_set_aside(round, output->set_aside_by_lookahead);
  std::ranges::move(output->warnings, std::back_inserter(warnings_));
  // Runs after this round's set-aside has been noted, so the summary includes the last round
  // itself.
  if (round == shape_.rounds) name_later_set_aside();
  auto seating = seat_round(*output);
  if (!seating) return std::unexpected(std::move(seating).error());
  // Cleared before refilling, so only pairs of this round can raise the colour-limit warning in
  // take_results; boards whose ids match no player are skipped.
  beyond_colour_limits_.clear();
  for (const DutchBoard& board : output->beyond_colour_limits) {
    const auto white = index_of(board.white);
    const auto black = index_of(board.black);
    if (white && black) beyond_colour_limits_.insert(std::minmax(*white, *black));
  }
  // The bye's points and history are recorded as soon as the round is paired, before any game
  // result comes back.
  if (seating->bye) record_bye(*seating->bye, round);
  std::vector<Encounter> encounters;
  // Each board becomes one encounter with White as `first` and the schedule's game count.
  for (const auto& [white, black] : seating->boards) {
    encounters.push_back(
        Encounter{.round = round, .first = white, .second = black, .games = shape_.games});
  }
  set_stage(std::move(encounters));
  return seating->bye;
}

}  // namespace

DutchRoundPairer configured_dutch_pairer() {
  return [](const TournamentConfig& config, const DutchRoundInput& input) {
    // The preview backend pairs the round alone; any other backend asks bbpPairings first and
    // hands its pairing and refusal to the built-in pairer as a proposal.
    if (config.dutch_backend == DutchPairingBackend::BuiltinPreview) return pair_dutch_round(input);
    // bbpPairings pairs each round by itself: the built-in pairer checks that its round leaves the
    // later rounds a pairing, and pairs the rounds it has none for or whose round would not.
    auto answer = ask_bbp(config, input.round, input.players);
    // The explicit type makes both return statements of the lambda deduce the same type, as the
    // language requires.
    if (!answer) return Result<DutchRoundOutput>(std::unexpected(std::move(answer).error()));
    return pair_dutch_round(input, DutchProposal{.backend = "bbpPairings",
                                                 .round = std::move(answer->pairing),
                                                 .refusal = std::move(answer->refusal)});
  };
}

std::unique_ptr<FormatSchedule> dutch_swiss_schedule(const TournamentConfig& config,
                                                     const ScheduleShape& shape,
                                                     std::span<const std::string> participants,
                                                     DutchRoundPairer pairer) {
  return std::make_unique<DutchSwissSchedule>(config, shape, participants, std::move(pairer));
}

}  // namespace vantorelle
