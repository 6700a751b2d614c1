/*
 * Converts the standings records (tie-break values, standing rows, crosstable cells, crosstables
 * and their nested parts) to and from json::Writer and json::Value. Each writer emits keys in the
 * order of its field table and leaves out empty or zero parts. Each reader opens a RecordReader
 * over the same table and fetches fields by index as required, optional or defaulted. Readers
 * dereference what they fetched only after finish() succeeds, so that is where a missing or
 * malformed field fails the whole read. Reader defaults match what the writers omit, so an omitted
 * part reads back as its empty value.
 */
#include "standings/standings_json.hpp"

#include <array>
#include <string_view>

namespace vantorelle {
namespace {

// Field names in index order. Readers fetch fields by their position in these tables, so
// reordering an entry shifts every index used below and the order of a record's array form.
constexpr std::array<std::string_view, 2> kTieBreakValueFields = {"criterion", "value"};
constexpr std::array<std::string_view, 3> kForfeitFields = {"wins", "losses", "draws"};
constexpr std::array<std::string_view, 2> kArmageddonDrawFields = {"won", "lost"};
// Indices 4 to 10 (games through illegal) are the counts read in one loop by read_standing_row; 11
// to 14 are the optional tail.
constexpr std::array<std::string_view, 15> kStandingRowFields = {
    "rank",    "shared_rank", "name",       "points",      "games",
    "wins",    "losses",      "draws",      "time_losses", "crashes",
    "illegal", "elo",         "tie_breaks", "forfeits",    "armageddon_draws"};
// Indices 0 to 4 (row, col, wins, losses, draws) are read as one block of unsigned counts.
constexpr std::array<std::string_view, 8> kCellFields = {
    "row", "col", "wins", "losses", "draws", "points", "forfeits", "armageddon_draws"};
constexpr std::array<std::string_view, 3> kCrosstableFields = {"names", "cells", "decided"};
constexpr std::array<std::string_view, 5> kDecidedFields = {"round", "through", "out", "by",
                                                            "extra_games"};

// Writes a JSON array by calling the write_json overload for each element in order. An empty
// vector still yields an empty array, so callers that want the key left out check for that first.
template <typename Record>
void write_list(json::Writer& w, const std::vector<Record>& items) {
  w.begin_array();
  for (const Record& item : items) write_json(w, item);
  w.end_array();
}

// Written only for a row or cell that has forfeits, so that records without any read as before.
void write_forfeits(json::Writer& w, const ForfeitCounts& forfeits) {
  if (!forfeits.any()) return;
  w.key("forfeits").begin_object();
  w.key("wins").unsigned_integer(forfeits.wins);
  w.key("losses").unsigned_integer(forfeits.losses);
  w.key("draws").unsigned_integer(forfeits.draws);
  w.end_object();
}

// Likewise only for a row or cell with armageddon draws.
void write_armageddon_draws(json::Writer& w, const ArmageddonDraws& draws) {
  if (!draws.any()) return;
  w.key("armageddon_draws").begin_object();
  w.key("won").unsigned_integer(draws.won);
  w.key("lost").unsigned_integer(draws.lost);
  w.end_object();
}

// Both counts are required once the key is present. Only the callers supply the all-zero default
// when `armageddon_draws` is absent, so a partial object fails the enclosing row or cell.
json::Expected<ArmageddonDraws> read_armageddon_draws(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct ArmageddonDraws", kArmageddonDrawFields);
  if (!record) return std::unexpected(record.error());
  auto won = record->required(0, json::read_u64);
  auto lost = record->required(1, json::read_u64);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return ArmageddonDraws{*won, *lost};
}

void write_decided(json::Writer& w, const DecidedEncounter& decided) {
  w.begin_object();
  w.key("round").unsigned_integer(decided.round);
  w.key("through").unsigned_integer(decided.through);
  // A bye puts no one out: a reader that takes `out` for the eliminated engine finds none.
  if (decided.by != DecidedBy::Bye) w.key("out").unsigned_integer(decided.out);
  // What settled it is written only where the encounter's own games did not, so that records of
  // a knockout without tie-breaks or byes read as before.
  if (decided.by != DecidedBy::Games) {
    // The enum's numeric value indexes the spelling table, and read_decided_by maps the index
    // back, so the table must follow the enum's order.
    w.key("by").string(kDecidedBySpellings[static_cast<size_t>(decided.by)]);
  }
  // Left out when 0, which read_decided defaults back to 0.
  if (decided.extra_games != 0) w.key("extra_games").unsigned_integer(decided.extra_games);
  w.end_object();
}

json::Expected<DecidedBy> read_decided_by(const json::Value& v) {
  // read_variant yields a position in kDecidedBySpellings, which is cast back to the enum.
  auto index = json::read_variant(v, "enum DecidedBy", kDecidedBySpellings);
  if (!index) return std::unexpected(index.error());
  return static_cast<DecidedBy>(*index);
}

json::Expected<DecidedEncounter> read_decided(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct DecidedEncounter", kDecidedFields);
  if (!record) return std::unexpected(record.error());
  auto round = record->required(0, json::read_u32);
  auto through = record->required(1, json::read_u64);
  // Logs of earlier versions name a bye's engine as `out` too; it reads the same.
  auto out = record->optional(2, json::read_u64);
  // Defaults to Games, the one value write_decided leaves out.
  const DecidedBy by = record->defaulted(3, DecidedBy::Games, read_decided_by);
  const uint64_t extra_games = record->defaulted(4, uint64_t{0}, json::read_u64);
  // When `out` is absent and the encounter is not a bye, fetching it again as required makes
  // finish() report it as missing; the fetched result itself is unused.
  if (!out && by != DecidedBy::Bye) (void)record->required(2, json::read_u64);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  // A bye read without `out` takes `through` as its `out`: round 3, through 5, by bye reads back
  // with out 5.
  return DecidedEncounter{*round, *through, out.value_or(through.value_or(0)), by, extra_games};
}

json::Expected<ForfeitCounts> read_forfeits(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct ForfeitCounts", kForfeitFields);
  if (!record) return std::unexpected(record.error());
  // Slots follow kForfeitFields: wins, losses, draws.
  std::array<std::optional<uint64_t>, 3> counts;
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = record->required(i, json::read_u64);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return ForfeitCounts{*counts[0], *counts[1], *counts[2]};
}

}  // namespace

void write_json(json::Writer& w, const TieBreakValue& value) {
  w.begin_object();
  // The criterion is written as its spelling, which read_tie_break_criterion maps back through
  // enum_spellings.
  w.key("criterion").string(spelling(value.criterion));
  w.key("value").number(value.value);
  w.end_object();
}

void write_json(json::Writer& w, const StandingRow& row) {
  w.begin_object();
  w.key("rank").unsigned_integer(row.rank);
  w.key("shared_rank").boolean(row.shared_rank);
  w.key("name").string(row.name);
  w.key("points").number(row.points);
  w.key("games").unsigned_integer(row.games);
  w.key("wins").unsigned_integer(row.wins);
  w.key("losses").unsigned_integer(row.losses);
  w.key("draws").unsigned_integer(row.draws);
  w.key("time_losses").unsigned_integer(row.time_losses);
  w.key("crashes").unsigned_integer(row.crashes);
  w.key("illegal").unsigned_integer(row.illegal);
  // An absent rating is left out, and read_standing_row reads the absence as no rating.
  if (row.elo) w.key("elo").number(*row.elo);
  // An empty list is left out rather than written as [], which matches the reader's empty default.
  if (!row.tie_breaks.empty()) {
    w.key("tie_breaks");
    write_list(w, row.tie_breaks);
  }
  write_forfeits(w, row.forfeits);
  write_armageddon_draws(w, row.armageddon_draws);
  w.end_object();
}

void write_json(json::Writer& w, const CrosstableCell& cell) {
  w.begin_object();
  w.key("row").unsigned_integer(cell.row);
  w.key("col").unsigned_integer(cell.col);
  w.key("wins").unsigned_integer(cell.wins);
  w.key("losses").unsigned_integer(cell.losses);
  w.key("draws").unsigned_integer(cell.draws);
  w.key("points").number(cell.points);
  write_forfeits(w, cell.forfeits);
  write_armageddon_draws(w, cell.armageddon_draws);
  w.end_object();
}

void write_json(json::Writer& w, const Crosstable& crosstable) {
  w.begin_object();
  w.key("names").begin_array();
  // Names are written as a bare array of strings, which read_crosstable reads back with
  // read_string.
  for (const std::string& name : crosstable.names) w.string(name);
  w.end_array();
  w.key("cells");
  write_list(w, crosstable.cells);
  // Only a knockout decides encounters; other crosstables read as before.
  if (!crosstable.decided.empty()) {
    w.key("decided").begin_array();
    for (const DecidedEncounter& decided : crosstable.decided) write_decided(w, decided);
    w.end_array();
  }
  w.end_object();
}

json::Expected<TieBreakCriterion> read_tie_break_criterion(const json::Value& v) {
  // The returned index into enum_spellings is cast to the enum, so the spelling list must run in
  // the enum's order.
  auto index = json::read_variant(v, "string or map", enum_spellings<TieBreakCriterion>());
  if (!index) return std::unexpected(index.error());
  return static_cast<TieBreakCriterion>(*index);
}

json::Expected<TieBreakValue> read_tie_break_value(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct TieBreakValue", kTieBreakValueFields);
  if (!record) return std::unexpected(record.error());
  // Both the criterion and the value are required.
  auto criterion = record->required(0, read_tie_break_criterion);
  auto value = record->required(1, json::read_f64);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return TieBreakValue{*criterion, *value};
}

json::Expected<StandingRow> read_standing_row(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct StandingRow", kStandingRowFields,
                                         json::RecordReader::ShortArray::OptionalToo);
  if (!record) return std::unexpected(record.error());
  StandingRow row;
  // Rank and the shared flag default to 0 and false when absent.
  row.rank = record->defaulted(0, uint32_t{0}, json::read_u32);
  row.shared_rank = record->defaulted(1, false, json::read_bool);
  auto name = record->required(2, json::read_string);
  auto points = record->required(3, json::read_f64);
  // Slots 0 to 6 hold fields 4 to 10 (games, wins, losses, draws, time_losses, crashes and
  // illegal) and are copied into the row in that order below.
  std::array<std::optional<uint64_t>, 7> counts;
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = record->required(4 + i, json::read_u64);
  // Stays empty when `elo` is absent.
  row.elo = record->optional(11, json::read_f64);
  row.tie_breaks = record->defaulted(12, std::vector<TieBreakValue>{}, [](const json::Value& list) {
    return json::read_sequence(list, read_tie_break_value);
  });
  row.forfeits = record->defaulted(13, ForfeitCounts{}, read_forfeits);
  row.armageddon_draws = record->defaulted(14, ArmageddonDraws{}, read_armageddon_draws);
  // Checked before anything required is moved into the row, so a failed read returns only the
  // error.
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  // Dereferenced only after finish() succeeded, when every required field has been read.
  row.name = std::move(*name);
  row.points = *points;
  row.games = *counts[0];
  row.wins = *counts[1];
  row.losses = *counts[2];
  row.draws = *counts[3];
  row.time_losses = *counts[4];
  row.crashes = *counts[5];
  row.illegal = *counts[6];
  return row;
}

json::Expected<CrosstableCell> read_crosstable_cell(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct CrosstableCell", kCellFields);
  if (!record) return std::unexpected(record.error());
  // Slots 0 to 4 are row, col, wins, losses and draws, in kCellFields order.
  std::array<std::optional<uint64_t>, 5> counts;
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = record->required(i, json::read_u64);
  auto points = record->required(5, json::read_f64);
  // Absent forfeits and armageddon draws default to all zero, which matches the writers that leave
  // them out.
  auto forfeits = record->defaulted(6, ForfeitCounts{}, read_forfeits);
  auto armageddon_draws = record->defaulted(7, ArmageddonDraws{}, read_armageddon_draws);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return CrosstableCell{*counts[0], *counts[1], *counts[2], *counts[3],
                        *counts[4], *points,    forfeits,   armageddon_draws};
}

json::Expected<Crosstable> read_crosstable(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct Crosstable", kCrosstableFields);
  if (!record) return std::unexpected(record.error());
  // `names` and `cells` are both required lists.
  auto names = record->required(
      0, [](const json::Value& list) { return json::read_sequence(list, json::read_string); });
  auto cells = record->required(
      1, [](const json::Value& list) { return json::read_sequence(list, read_crosstable_cell); });
  // `decided` defaults to empty, the case in which write_json leaves it out.
  auto decided = record->defaulted(2, std::vector<DecidedEncounter>{}, [](const json::Value& list) {
    return json::read_sequence(list, read_decided);
  });
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return Crosstable{std::move(*names), std::move(*cells), std::move(decided)};
}

}  // namespace vantorelle
