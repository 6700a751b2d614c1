// The four events of a run as a whole: a pass of the run loop starts, the host and resource plan
// it runs with, a Swiss bye, and an intervention in the run's course.
//
// Written after the envelope with their fields in the order below; an absent optional field is
// left out, never written as null. On reading, fields may come in any order, unknown ones are
// skipped, an optional field may be null, a required one may not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/hardware_profile.hpp"
#include "host/resource_plan.hpp"
#include "util/json.hpp"

namespace vantorelle {

struct TournamentStarted {
  std::string name{};
  std::vector<std::string> participants{};  // display names, participant order
  uint64_t seed = 0;
  std::string format{};                     // the format's configuration word ("round-robin")
  std::optional<uint64_t> planned_games{};  // absent for knockout and scheduled tournaments
  // Where the tournament's records begin in its PGN and EPD files (their sizes when its first pass
  // started); absent without such a file, and in logs written before they were kept.
  std::optional<uint64_t> pgn_start{};
  std::optional<uint64_t> epd_start{};
  // What its games measure, as the TOML text a continued run must match; absent in older logs.
  std::optional<std::string> terms{};
  friend bool operator==(const TournamentStarted&, const TournamentStarted&) = default;
};

struct RunEnvironmentCaptured {
  HardwareProfile hardware{};
  ResourcePlan resources{};
  friend bool operator==(const RunEnvironmentCaptured&, const RunEnvironmentCaptured&) = default;
};

struct ByeAwarded {
  uint32_t round = 0;  // from 1
  std::string participant{};
  double points = 0.0;
  friend bool operator==(const ByeAwarded&, const ByeAwarded&) = default;
};

struct OperatorAction {
  std::string action{};  // "void-replay", "disqualify", "stop", "automatic-restart"
  std::optional<uint64_t> game{};
  std::optional<std::string> engine{};
  std::string reason{};
  friend bool operator==(const OperatorAction&, const OperatorAction&) = default;
};

void write_fields(json::Writer& w, const TournamentStarted& e);
void write_fields(json::Writer& w, const RunEnvironmentCaptured& e);
void write_fields(json::Writer& w, const ByeAwarded& e);
void write_fields(json::Writer& w, const OperatorAction& e);

// The key of a number the log could not read back (one that is not finite), or nothing.
std::optional<std::string_view> non_finite_field(const ByeAwarded& e);

// Each reads its fields from the object of a log line; `expecting` names the kind in failures
// ("struct variant Event::ByeAwarded").
json::Expected<TournamentStarted> read_tournament_started(const json::Value& v,
                                                          std::string_view expecting);
json::Expected<RunEnvironmentCaptured> read_run_environment_captured(const json::Value& v,
                                                                     std::string_view expecting);
json::Expected<ByeAwarded> read_bye_awarded(const json::Value& v, std::string_view expecting);
json::Expected<OperatorAction> read_operator_action(const json::Value& v,
                                                    std::string_view expecting);

}  // namespace vantorelle
