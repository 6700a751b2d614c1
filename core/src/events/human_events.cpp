/*
 * Writes and reads the six human-tournament events. Each kind has an array of its key names. The
 * writer for a kind emits its fields under those keys in array order. The reader for a kind passes
 * the same array and a fill lambda to read_record. The lambda asks for each field by its index in
 * the array. read_record then opens the record, runs the lambda and lets finish() report the first
 * failure or missing field.
 */
#include "events/human_events.hpp"

#include <array>

#include "events/kind_fields.hpp"

namespace vantorelle {
namespace {

using event_fields::read_list;
using event_fields::read_record;

// A name's position in these arrays is the index that the fill lambdas pass to required and
// optional, and it sets the order the writers follow. Reordering an array changes which field each
// index reads unless the lambdas change with it.
constexpr std::array<std::string_view, 1> kPlayerRegisteredFields = {"player"};
// pairing_bye is index 3, the only field of the human events read with optional rather than
// required.
constexpr std::array<std::string_view, 4> kRoundGeneratedFields = {"round", "rules", "pairings",
                                                                   "pairing_bye"};
constexpr std::array<std::string_view, 1> kRoundPublishedFields = {"round"};
constexpr std::array<std::string_view, 2> kAvailabilityFields = {"participant", "availability"};
constexpr std::array<std::string_view, 1> kResultRecordedFields = {"result"};
constexpr std::array<std::string_view, 4> kByeRecordedFields = {"round", "participant", "kind",
                                                                "points_half"};

}  // namespace

// The player record is written by its own write_json, as one object with its kebab-case keys.
void write_fields(json::Writer& w, const HumanPlayerRegistered& e) {
  write_json(w.key(kPlayerRegisteredFields[0]), e.player);
}

// Pairings go out as an array of pairing objects in board order, and a round with no boards writes
// []. The bye key is always written, so every line carries all four keys.
void write_fields(json::Writer& w, const HumanRoundGenerated& e) {
  w.key(kRoundGeneratedFields[0]).unsigned_integer(e.round);
  w.key(kRoundGeneratedFields[1]).string(e.rules);
  w.key(kRoundGeneratedFields[2]).begin_array();
  for (const HumanPairingEvent& pairing : e.pairings) write_json(w, pairing);
  w.end_array();
  // The key is written before the branch, so each branch only has to supply its value: the name of
  // the player with the bye, or null.
  w.key(kRoundGeneratedFields[3]);
  if (e.pairing_bye) {
    w.string(*e.pairing_bye);
  } else {
    w.null_value();
  }
}

void write_fields(json::Writer& w, const HumanRoundPublished& e) {
  w.key(kRoundPublishedFields[0]).unsigned_integer(e.round);
}

void write_fields(json::Writer& w, const HumanAvailabilityChanged& e) {
  w.key(kAvailabilityFields[0]).string(e.participant);
  write_json(w.key(kAvailabilityFields[1]), e.availability);
}

void write_fields(json::Writer& w, const HumanResultRecorded& e) {
  write_json(w.key(kResultRecordedFields[0]), e.result);
}

// points_half is written as a signed integer to match the read_i32 that reads it back.
void write_fields(json::Writer& w, const HumanByeRecorded& e) {
  w.key(kByeRecordedFields[0]).unsigned_integer(e.round);
  w.key(kByeRecordedFields[1]).string(e.participant);
  w.key(kByeRecordedFields[2]).string(e.kind);
  w.key(kByeRecordedFields[3]).integer(e.points_half);
}

json::Expected<HumanPlayerRegistered> read_human_player_registered(const json::Value& v,
                                                                   std::string_view expecting) {
  auto fill = [](json::RecordReader& r, HumanPlayerRegistered& e) {
    // The empty HumanPlayerEvent from value_or only fills the record until finish() reports the
    // missing or unreadable player as the result.
    e.player = r.required(0, read_human_player_event).value_or(HumanPlayerEvent{});
  };
  return read_record<HumanPlayerRegistered>(v, expecting, kPlayerRegisteredFields, fill);
}

json::Expected<HumanRoundGenerated> read_human_round_generated(const json::Value& v,
                                                               std::string_view expecting) {
  auto fill = [](json::RecordReader& r, HumanRoundGenerated& e) {
    e.round = r.required(0, json::read_u32).value_or(0);
    e.rules = r.required(1, json::read_string).value_or("");
    // Each element of the pairings array is read by read_human_pairing_event, so a pairing may be
    // an object or an array of its values.
    e.pairings = r.required(2, read_list<read_human_pairing_event>)
                     .value_or(std::vector<HumanPairingEvent>{});
    // A missing or null bye reads as no bye, so a round without one round-trips through the null
    // that the writer emits.
    e.pairing_bye = r.optional(3, json::read_string);
  };
  return read_record<HumanRoundGenerated>(v, expecting, kRoundGeneratedFields, fill);
}

json::Expected<HumanRoundPublished> read_human_round_published(const json::Value& v,
                                                               std::string_view expecting) {
  auto fill = [](json::RecordReader& r, HumanRoundPublished& e) {
    e.round = r.required(0, json::read_u32).value_or(0);
  };
  return read_record<HumanRoundPublished>(v, expecting, kRoundPublishedFields, fill);
}

json::Expected<HumanAvailabilityChanged> read_human_availability_changed(
    const json::Value& v, std::string_view expecting) {
  auto fill = [](json::RecordReader& r, HumanAvailabilityChanged& e) {
    e.participant = r.required(0, json::read_string).value_or("");
    // Active is only a placeholder. A missing or unreadable availability makes read_record return
    // the error instead of the record.
    e.availability = r.required(1, read_player_status).value_or(PlayerStatus::Active);
  };
  return read_record<HumanAvailabilityChanged>(v, expecting, kAvailabilityFields, fill);
}

json::Expected<HumanResultRecorded> read_human_result_recorded(const json::Value& v,
                                                               std::string_view expecting) {
  auto fill = [](json::RecordReader& r, HumanResultRecorded& e) {
    e.result = r.required(0, read_human_result_event).value_or(HumanResultEvent{});
  };
  return read_record<HumanResultRecorded>(v, expecting, kResultRecordedFields, fill);
}

json::Expected<HumanByeRecorded> read_human_bye_recorded(const json::Value& v,
                                                         std::string_view expecting) {
  auto fill = [](json::RecordReader& r, HumanByeRecorded& e) {
    e.round = r.required(0, json::read_u32).value_or(0);
    e.participant = r.required(1, json::read_string).value_or("");
    e.kind = r.required(2, json::read_string).value_or("");
    // Bye kinds are kept as free text and points_half as a signed count of half points, with no
    // check on either range.
    e.points_half = r.required(3, json::read_i32).value_or(0);
  };
  return read_record<HumanByeRecorded>(v, expecting, kByeRecordedFields, fill);
}

}  // namespace vantorelle
