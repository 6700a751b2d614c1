// The JSON forms of the standings records, the same in the event log, worker responses and
// reports.
//
// Written: an object whose keys follow the record's field order; a StandingRow leaves out `elo`
// when it has no rating and `tie_breaks` when the list is empty, a row or cell leaves out
// `forfeits` and `armageddon_draws` when they are all 0, a Crosstable leaves out `decided` when it
// is empty, a decided encounter leaves out `by` when its own games settled it and `out` when it
// was a bye (`"by":"bye"`), which puts no one out; every other key is always there. A rating that
// is not finite is written as null. Criteria are written as their names.
//
// Read: keys in any order, unknown keys skipped, a repeated key refused (by the JSON reader); a
// StandingRow needs `name`, `points` and the six counts, its other keys have defaults (rank 0,
// not shared, no rating — also for null —, no tie-breaks); a bye read with an `out` (as earlier
// versions wrote it) reads the same as one without. A record may also be an array of its
// values in field order, as long as every required value is there. A failed read yields nothing.
#pragma once

#include "standings/standings.hpp"
#include "util/json.hpp"

namespace vantorelle {

void write_json(json::Writer& w, const TieBreakValue& value);
void write_json(json::Writer& w, const StandingRow& row);
void write_json(json::Writer& w, const CrosstableCell& cell);
void write_json(json::Writer& w, const Crosstable& crosstable);

// One of the nine names exactly, or an object whose only key is such a name with null.
json::Expected<TieBreakCriterion> read_tie_break_criterion(const json::Value& v);
json::Expected<TieBreakValue> read_tie_break_value(const json::Value& v);  // "struct TieBreakValue"
json::Expected<StandingRow> read_standing_row(const json::Value& v);       // "struct StandingRow"
json::Expected<CrosstableCell> read_crosstable_cell(const json::Value& v);
json::Expected<Crosstable> read_crosstable(const json::Value& v);  // "struct Crosstable"

}  // namespace vantorelle
