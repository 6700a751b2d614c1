/*
 * Decides whether a tournament_finished record ends a run for good. It also gives the standings
 * and crosstable codecs a check for numbers that cannot be written back. Each check returns the
 * key of the first NaN or infinite value it finds, so the failure can name it, or nullopt when all
 * are finite.
 */
#include "events/result_events.hpp"

#include <cmath>

namespace vantorelle {
namespace {

// The keys of the standings records' numbers, as the failure names them.
constexpr std::string_view kPointsKey = "points";
constexpr std::string_view kTieBreakValueKey = "value";

}  // namespace

bool ends_tournament(const TournamentFinished& finished) {
  // Only the operator's stop cause keeps the run open for resuming.
  return finished.stop_cause != kOperatorStopCause;
}

// Scans points before the tie-break values of each row in order. Ratings are not checked, since
// the writer writes a non-finite rating as null.
std::optional<std::string_view> StandingRowsCodec::non_finite(const std::vector<StandingRow>& rows,
                                                              std::string_view /*key*/) {
  for (const StandingRow& row : rows) {
    if (!std::isfinite(row.points)) return kPointsKey;
    for (const TieBreakValue& t : row.tie_breaks) {
      if (!std::isfinite(t.value)) return kTieBreakValueKey;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> CrosstableCodec::non_finite(const Crosstable& crosstable,
                                                            std::string_view /*key*/) {
  for (const CrosstableCell& cell : crosstable.cells) {
    if (!std::isfinite(cell.points)) return kPointsKey;
  }
  return std::nullopt;
}

}  // namespace vantorelle
