// The four events that report what the runner concludes from finished games: a completed pair,
// the SPRT state after it, a standings snapshot, and the final standings of the run.
//
// Each kind's fields are its table below (see util/json_fields.hpp): every field is written on
// every line, after the envelope, in that order; the records inside have the JSON forms of
// standings/standings_json.hpp. On reading, fields may come in any order and unknown ones are
// skipped; only the crosstable may be missing (it then reads as empty), and no field may be null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "standings/standings.hpp"
#include "standings/standings_json.hpp"
#include "util/json.hpp"
#include "util/json_fields.hpp"

namespace vantorelle {

struct PairCompleted {
  uint64_t pair = 0;
  std::string first_white{};  // the participant that has White in the pair's first game
  std::string other{};
  double points_first = 0.0;  // of both games together: 0 to 2
  friend bool operator==(const PairCompleted&, const PairCompleted&) = default;
};

struct SprtUpdate {
  double llr = 0.0;
  double lower = 0.0;
  double upper = 0.0;
  uint64_t games = 0;  // recorded in the run so far, games taken over from the log included
  friend bool operator==(const SprtUpdate&, const SprtUpdate&) = default;
};

struct StandingsSnapshot {
  std::vector<StandingRow> rows{};  // standings order, never with a rating
  friend bool operator==(const StandingsSnapshot&, const StandingsSnapshot&) = default;
};

struct TournamentFinished {
  std::vector<StandingRow> standings{};
  std::string stop_cause{};  // "completed", "max-games", "sprt-h1", ...
  Crosstable crosstable{};
  friend bool operator==(const TournamentFinished&, const TournamentFinished&) = default;
};

// The stop cause of a run whose schedule ran out.
inline constexpr std::string_view kCompletedStopCause = "completed";

// The stop cause of a run its operator stopped. Such a run is paused, not over: its log can be
// resumed like one whose process died.
inline constexpr std::string_view kOperatorStopCause = "operator";

// Whether a tournament_finished record ends the tournament for good: every stop cause but the
// operator's (a completed schedule, a decided SPRT, an engine failure, ...).
bool ends_tournament(const TournamentFinished& finished);

// Standings rows as a JSON array; a row's points and tie-break values are numbers the log must
// read back, its rating is not (it is written as null when not finite).
struct StandingRowsCodec
    : json_fields::ListCodec<json_fields::JsonCodec<StandingRow, read_standing_row>> {
  static std::optional<std::string_view> non_finite(const std::vector<StandingRow>& rows,
                                                    std::string_view key);
};

struct CrosstableCodec : json_fields::JsonCodec<Crosstable, read_crosstable> {
  static std::optional<std::string_view> non_finite(const Crosstable& crosstable,
                                                    std::string_view key);
};

template <>
struct JsonFields<PairCompleted> : json_fields::Rows {
  using E = PairCompleted;
  static constexpr auto kList =
      std::make_tuple(field<&E::pair>("pair"), field<&E::first_white>("first_white"),
                      field<&E::other>("other"), field<&E::points_first>("points_first"));
};

template <>
struct JsonFields<SprtUpdate> : json_fields::Rows {
  using E = SprtUpdate;
  static constexpr auto kList =
      std::make_tuple(field<&E::llr>("llr"), field<&E::lower>("lower"), field<&E::upper>("upper"),
                      field<&E::games>("games"));
};

template <>
struct JsonFields<StandingsSnapshot> : json_fields::Rows {
  using E = StandingsSnapshot;
  static constexpr auto kList = std::make_tuple(field<&E::rows, StandingRowsCodec>("rows"));
};

template <>
struct JsonFields<TournamentFinished> : json_fields::Rows {
  using E = TournamentFinished;
  static constexpr auto kList = std::make_tuple(
      field<&E::standings, StandingRowsCodec>("standings"), field<&E::stop_cause>("stop_cause"),
      defaulted<&E::crosstable, CrosstableCodec>("crosstable"));
};

}  // namespace vantorelle
