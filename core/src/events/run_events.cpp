/*
 * Writes and reads the four run events: tournament start, run environment, bye award and operator
 * action. Unlike the human events, an absent optional field here is left out of the line, not
 * written as null. Each kind's key-name array sets the written order and the index that its fill
 * lambda asks for. read_record then turns the first failed or missing required field into the
 * result.
 */
#include "events/run_events.hpp"

#include <array>
#include <cmath>

#include "events/kind_fields.hpp"

namespace vantorelle {
namespace {

using event_fields::read_list;
using event_fields::read_record;

// Indices 4 to 7 are the optional fields of a tournament start. Both the writer and the reader
// treat them as absent when missing.
constexpr std::array<std::string_view, 8> kTournamentStartedFields = {
    "name", "participants", "seed", "format", "planned_games", "pgn_start", "epd_start", "terms"};
constexpr std::array<std::string_view, 2> kRunEnvironmentFields = {"hardware", "resources"};
constexpr std::array<std::string_view, 3> kByeAwardedFields = {"round", "participant", "points"};
constexpr std::array<std::string_view, 4> kOperatorActionFields = {"action", "game", "engine",
                                                                   "reason"};

}  // namespace

// Participants are written as an array of names in stored order. Each optional count or text is
// written only when present, so its key is absent from the line otherwise.
void write_fields(json::Writer& w, const TournamentStarted& e) {
  w.key(kTournamentStartedFields[0]).string(e.name);
  w.key(kTournamentStartedFields[1]).begin_array();
  for (const std::string& name : e.participants) w.string(name);
  w.end_array();
  w.key(kTournamentStartedFields[2]).unsigned_integer(e.seed);
  w.key(kTournamentStartedFields[3]).string(e.format);
  if (e.planned_games) w.key(kTournamentStartedFields[4]).unsigned_integer(*e.planned_games);
  if (e.pgn_start) w.key(kTournamentStartedFields[5]).unsigned_integer(*e.pgn_start);
  if (e.epd_start) w.key(kTournamentStartedFields[6]).unsigned_integer(*e.epd_start);
  if (e.terms) w.key(kTournamentStartedFields[7]).string(*e.terms);
}

// The hardware profile and the resource plan are each written by their own write_json, as nested
// values.
void write_fields(json::Writer& w, const RunEnvironmentCaptured& e) {
  write_json(w.key(kRunEnvironmentFields[0]), e.hardware);
  write_json(w.key(kRunEnvironmentFields[1]), e.resources);
}

void write_fields(json::Writer& w, const ByeAwarded& e) {
  w.key(kByeAwardedFields[0]).unsigned_integer(e.round);
  w.key(kByeAwardedFields[1]).string(e.participant);
  // points is a double. non_finite_field below reports the case where it cannot be written as a
  // JSON number.
  w.key(kByeAwardedFields[2]).number(e.points);
}

void write_fields(json::Writer& w, const OperatorAction& e) {
  w.key(kOperatorActionFields[0]).string(e.action);
  // game and engine are left out when absent. action and reason are always written, even when
  // empty.
  if (e.game) w.key(kOperatorActionFields[1]).unsigned_integer(*e.game);
  if (e.engine) w.key(kOperatorActionFields[2]).string(*e.engine);
  w.key(kOperatorActionFields[3]).string(e.reason);
}

// For points = NaN or ±infinity this returns "points", the key the failure names. Every finite
// value, zero included, gives nullopt.
std::optional<std::string_view> non_finite_field(const ByeAwarded& e) {
  if (!std::isfinite(e.points)) return kByeAwardedFields[2];
  return std::nullopt;
}

json::Expected<TournamentStarted> read_tournament_started(const json::Value& v,
                                                          std::string_view expecting) {
  auto fill = [](json::RecordReader& r, TournamentStarted& e) {
    // The value_or defaults only fill the record until finish() reports the missing or unreadable
    // field as the result.
    e.name = r.required(0, json::read_string).value_or("");
    // Each element of the participants array must be a string. The list is read by read_list with
    // json::read_string.
    e.participants =
        r.required(1, read_list<json::read_string>).value_or(std::vector<std::string>{});
    e.seed = r.required(2, json::read_u64).value_or(0);
    e.format = r.required(3, json::read_string).value_or("");
    // A missing optional key reads as nullopt, matching the writer, which leaves that key out.
    e.planned_games = r.optional(4, json::read_u64);
    e.pgn_start = r.optional(5, json::read_u64);
    e.epd_start = r.optional(6, json::read_u64);
    e.terms = r.optional(7, json::read_string);
  };
  return read_record<TournamentStarted>(v, expecting, kTournamentStartedFields, fill);
}

json::Expected<RunEnvironmentCaptured> read_run_environment_captured(const json::Value& v,
                                                                     std::string_view expecting) {
  auto fill = [](json::RecordReader& r, RunEnvironmentCaptured& e) {
    e.hardware = r.required(0, read_hardware_profile).value_or(HardwareProfile{});
    e.resources = r.required(1, read_resource_plan).value_or(ResourcePlan{});
  };
  return read_record<RunEnvironmentCaptured>(v, expecting, kRunEnvironmentFields, fill);
}

json::Expected<ByeAwarded> read_bye_awarded(const json::Value& v, std::string_view expecting) {
  auto fill = [](json::RecordReader& r, ByeAwarded& e) {
    e.round = r.required(0, json::read_u32).value_or(0);
    e.participant = r.required(1, json::read_string).value_or("");
    // Bye points are read as a double, so fractional awards such as 0.5 round-trip.
    e.points = r.required(2, json::read_f64).value_or(0.0);
  };
  return read_record<ByeAwarded>(v, expecting, kByeAwardedFields, fill);
}

json::Expected<OperatorAction> read_operator_action(const json::Value& v,
                                                    std::string_view expecting) {
  auto fill = [](json::RecordReader& r, OperatorAction& e) {
    e.action = r.required(0, json::read_string).value_or("");
    // A missing game or engine key reads as nullopt. Only action and reason are required.
    e.game = r.optional(1, json::read_u64);
    e.engine = r.optional(2, json::read_string);
    e.reason = r.required(3, json::read_string).value_or("");
  };
  return read_record<OperatorAction>(v, expecting, kOperatorActionFields, fill);
}

}  // namespace vantorelle
