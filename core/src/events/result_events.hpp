// The four events that report what the runner concludes from finished games: a completed pair,
// the SPRT state after it, a standings snapshot, and the final standings of the run.
//
// Every field is written on every line, after the envelope, in the order below; the records
// inside have the JSON forms of standings/standings_json.hpp. On reading, fields may come in any
// order and unknown ones are skipped; only the crosstable may be missing (it then reads as empty),
// and no field may be null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standings/standings.hpp"
#include "util/json.hpp"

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

// The stop cause of a run its operator stopped. Such a run is paused, not over: its log can be
// resumed like one whose process died.
inline constexpr std::string_view kOperatorStopCause = "operator";

// Whether a tournament_finished record ends the tournament for good: every stop cause but the
// operator's (a completed schedule, a decided SPRT, an engine failure, ...).
bool ends_tournament(const TournamentFinished& finished);

void write_fields(json::Writer& w, const PairCompleted& e);
void write_fields(json::Writer& w, const SprtUpdate& e);
void write_fields(json::Writer& w, const StandingsSnapshot& e);
void write_fields(json::Writer& w, const TournamentFinished& e);

// The key of the first number the log could not read back (one that is not finite), or nothing.
// A rating is no such number: the log writes and reads it as null.
std::optional<std::string_view> non_finite_field(const PairCompleted& e);
std::optional<std::string_view> non_finite_field(const SprtUpdate& e);
std::optional<std::string_view> non_finite_field(const StandingsSnapshot& e);
std::optional<std::string_view> non_finite_field(const TournamentFinished& e);

// Each reads its fields from the object of a log line; `expecting` names the kind in failures
// ("struct variant Event::SprtUpdate").
json::Expected<PairCompleted> read_pair_completed(const json::Value& v, std::string_view expecting);
json::Expected<SprtUpdate> read_sprt_update(const json::Value& v, std::string_view expecting);
json::Expected<StandingsSnapshot> read_standings_snapshot(const json::Value& v,
                                                          std::string_view expecting);
json::Expected<TournamentFinished> read_tournament_finished(const json::Value& v,
                                                            std::string_view expecting);

// The same in the plain form only (see json_scan.hpp), for the kinds a long run repeats: each
// reads the members left in the line's object; false when the scanner declines.
bool scan_fields(json::PlainScanner& s, PairCompleted& e);
bool scan_fields(json::PlainScanner& s, SprtUpdate& e);

}  // namespace vantorelle
