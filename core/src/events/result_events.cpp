#include "events/result_events.hpp"

#include <array>
#include <cmath>
#include <span>

#include "events/kind_fields.hpp"
#include "standings/standings_json.hpp"

namespace vantorelle {
namespace {

using event_fields::read_list;
using event_fields::read_record;

constexpr std::array<std::string_view, 4> kPairCompletedFields = {"pair", "first_white", "other",
                                                                  "points_first"};
constexpr std::array<std::string_view, 4> kSprtUpdateFields = {"llr", "lower", "upper", "games"};
constexpr std::array<std::string_view, 1> kStandingsSnapshotFields = {"rows"};
constexpr std::array<std::string_view, 3> kTournamentFinishedFields = {"standings", "stop_cause",
                                                                       "crosstable"};

// The keys of the standings records' numbers, as the failure names them.
constexpr std::string_view kPointsKey = "points";
constexpr std::string_view kTieBreakValueKey = "value";

void write_rows(json::Writer& w, const std::vector<StandingRow>& rows) {
  w.begin_array();
  for (const StandingRow& row : rows) write_json(w, row);
  w.end_array();
}

std::optional<std::string_view> non_finite_in(std::span<const StandingRow> rows) {
  for (const StandingRow& row : rows) {
    if (!std::isfinite(row.points)) return kPointsKey;
    for (const TieBreakValue& t : row.tie_breaks) {
      if (!std::isfinite(t.value)) return kTieBreakValueKey;
    }
  }
  return std::nullopt;
}

}  // namespace

bool ends_tournament(const TournamentFinished& finished) {
  return finished.stop_cause != kOperatorStopCause;
}

void write_fields(json::Writer& w, const PairCompleted& e) {
  w.key(kPairCompletedFields[0]).unsigned_integer(e.pair);
  w.key(kPairCompletedFields[1]).string(e.first_white);
  w.key(kPairCompletedFields[2]).string(e.other);
  w.key(kPairCompletedFields[3]).number(e.points_first);
}

void write_fields(json::Writer& w, const SprtUpdate& e) {
  w.key(kSprtUpdateFields[0]).number(e.llr);
  w.key(kSprtUpdateFields[1]).number(e.lower);
  w.key(kSprtUpdateFields[2]).number(e.upper);
  w.key(kSprtUpdateFields[3]).unsigned_integer(e.games);
}

void write_fields(json::Writer& w, const StandingsSnapshot& e) {
  write_rows(w.key(kStandingsSnapshotFields[0]), e.rows);
}

void write_fields(json::Writer& w, const TournamentFinished& e) {
  write_rows(w.key(kTournamentFinishedFields[0]), e.standings);
  w.key(kTournamentFinishedFields[1]).string(e.stop_cause);
  write_json(w.key(kTournamentFinishedFields[2]), e.crosstable);
}

std::optional<std::string_view> non_finite_field(const PairCompleted& e) {
  if (!std::isfinite(e.points_first)) return kPairCompletedFields[3];
  return std::nullopt;
}

std::optional<std::string_view> non_finite_field(const SprtUpdate& e) {
  const std::array<double, 3> values = {e.llr, e.lower, e.upper};
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) return kSprtUpdateFields[i];
  }
  return std::nullopt;
}

std::optional<std::string_view> non_finite_field(const StandingsSnapshot& e) {
  return non_finite_in(e.rows);
}

std::optional<std::string_view> non_finite_field(const TournamentFinished& e) {
  if (auto key = non_finite_in(e.standings)) return key;
  for (const CrosstableCell& cell : e.crosstable.cells) {
    if (!std::isfinite(cell.points)) return kPointsKey;
  }
  return std::nullopt;
}

json::Expected<PairCompleted> read_pair_completed(const json::Value& v,
                                                  std::string_view expecting) {
  auto fill = [](json::RecordReader& r, PairCompleted& e) {
    e.pair = r.required(0, json::read_u64).value_or(0);
    e.first_white = r.required(1, json::read_string).value_or("");
    e.other = r.required(2, json::read_string).value_or("");
    e.points_first = r.required(3, json::read_f64).value_or(0.0);
  };
  return read_record<PairCompleted>(v, expecting, kPairCompletedFields, fill);
}

json::Expected<SprtUpdate> read_sprt_update(const json::Value& v, std::string_view expecting) {
  auto fill = [](json::RecordReader& r, SprtUpdate& e) {
    e.llr = r.required(0, json::read_f64).value_or(0.0);
    e.lower = r.required(1, json::read_f64).value_or(0.0);
    e.upper = r.required(2, json::read_f64).value_or(0.0);
    e.games = r.required(3, json::read_u64).value_or(0);
  };
  return read_record<SprtUpdate>(v, expecting, kSprtUpdateFields, fill);
}

json::Expected<StandingsSnapshot> read_standings_snapshot(const json::Value& v,
                                                          std::string_view expecting) {
  auto fill = [](json::RecordReader& r, StandingsSnapshot& e) {
    e.rows = r.required(0, read_list<read_standing_row>).value_or(std::vector<StandingRow>{});
  };
  return read_record<StandingsSnapshot>(v, expecting, kStandingsSnapshotFields, fill);
}

json::Expected<TournamentFinished> read_tournament_finished(const json::Value& v,
                                                            std::string_view expecting) {
  auto fill = [](json::RecordReader& r, TournamentFinished& e) {
    e.standings = r.required(0, read_list<read_standing_row>).value_or(std::vector<StandingRow>{});
    e.stop_cause = r.required(1, json::read_string).value_or("");
    e.crosstable = r.defaulted(2, Crosstable{}, read_crosstable);
  };
  return read_record<TournamentFinished>(v, expecting, kTournamentFinishedFields, fill);
}

bool scan_fields(json::PlainScanner& s, PairCompleted& e) {
  return s.members(kPairCompletedFields, 0b1111, [&](size_t field) {
    switch (field) {
      case 0:
        e.pair = s.u64();
        break;
      case 1:
        e.first_white = s.string();
        break;
      case 2:
        e.other = s.string();
        break;
      default:
        e.points_first = s.f64();
    }
  });
}

bool scan_fields(json::PlainScanner& s, SprtUpdate& e) {
  return s.members(kSprtUpdateFields, 0b1111, [&](size_t field) {
    switch (field) {
      case 0:
        e.llr = s.f64();
        break;
      case 1:
        e.lower = s.f64();
        break;
      case 2:
        e.upper = s.f64();
        break;
      default:
        e.games = s.u64();
    }
  });
}
}  // namespace vantorelle
