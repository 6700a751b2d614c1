// The four events of a run as a whole: a pass of the run loop starts, the host, resource plan and
// engines it runs with, a Swiss bye, and an intervention in the run's course.
//
// Each kind's fields are its table below (see util/json_fields.hpp): written after the envelope in
// that order, an absent optional field left out, never written as null. On reading, fields may come
// in any order, unknown ones are skipped, an optional field may be null, a required one may not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/hardware_profile.hpp"
#include "host/resource_plan.hpp"
#include "util/json.hpp"
#include "util/json_fields.hpp"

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
  // Digests of what stood before those starts (the PGN's and the EPD's), which tell a resumed run
  // whether the starts still hold; absent for an empty file, and in older logs.
  std::optional<uint64_t> pgn_head{};
  std::optional<uint64_t> epd_head{};
  // The shares of their time controls White and Black get in the armageddon games of a knockout
  // that plays them, kept as the tournament started so that a resumed one plays them alike;
  // absent for other tournaments, and in older logs.
  std::optional<double> armageddon_white_factor{};
  std::optional<double> armageddon_black_factor{};
  friend bool operator==(const TournamentStarted&, const TournamentStarted&) = default;
};

// What a participant's engine was in one pass of a run: the SHA-256 of the programs it ran
// (absent when they could not be read, when the digest was given up, or when what runs is in no
// file found) and the name the engine gave itself in its handshake (UCI "id name", CECP "myname";
// absent when it gave none). "sha256_given_up": true marks a digest the end of the pass did not
// wait for; logs written before it was marked lack the key, read as false. "game" is present on
// an identity recorded at a later start of the engine in the pass (a restart, or another game
// worker's start) from other programs than those last recorded: the game it started for, the
// first that may have played them. Logs written before restarts were recorded lack it.
//
// "processes_read": true when the programs were read from the engine's processes once it had
// started (see engine/started_programs.hpp): "programs" are then the files they ran (each
// executable, and the script of each interpreter), "interpreter" the known interpreter among
// them, and "program_unknown": true says that some of what ran is in no file found, so the
// digest is absent. Without "processes_read" (where the processes could not be read, and in logs
// written before they were), the digest is of the file the command starts.
//
// "command_sha256" is the digest of the file the command starts, as logs written before the
// processes were read hold it in "sha256": what a run compares with such a log. "source_files"
// counts the files of an interpreted script's language under its folder that the digest covers
// beside "programs" (its modules); "script_alone": true says that folder held too many to read,
// so the script stands alone for them. Logs written before lack these keys.
struct EngineIdentity {
  std::string name{};  // the participant's display name
  std::optional<std::string> sha256{};
  std::optional<std::string> id_name{};
  bool sha256_given_up = false;
  std::optional<uint64_t> game{};
  std::optional<std::vector<std::string>> programs{};
  std::optional<std::string> interpreter{};
  bool processes_read = false;
  bool program_unknown = false;
  std::optional<std::string> command_sha256{};
  std::optional<uint64_t> source_files{};
  bool script_alone = false;
  friend bool operator==(const EngineIdentity&, const EngineIdentity&) = default;
};

// A pass publishes its environment when it starts, without engines; each participant's engine
// that starts for the first time in the pass adds its identity, and so does one that restarts
// from a changed program file (with its "game"), and the environment is published again, whole,
// so that the last one of a pass holds every program that played in it. Logs written before
// engines were recorded have no "engines".
struct RunEnvironmentCaptured {
  HardwareProfile hardware{};
  ResourcePlan resources{};
  std::optional<std::vector<EngineIdentity>> engines{};
  friend bool operator==(const RunEnvironmentCaptured&, const RunEnvironmentCaptured&) = default;
};

struct ByeAwarded {
  uint32_t round = 0;  // from 1
  std::string participant{};
  double points = 0.0;
  friend bool operator==(const ByeAwarded&, const ByeAwarded&) = default;
};

struct OperatorAction {
  // "void-replay", "disqualify", "stop", "automatic-restart", "pairing-warning" (a rule a round's
  // pairing bends, or a pairing backend whose round was not taken, said in `reason`)
  std::string action{};
  std::optional<uint64_t> game{};
  std::optional<std::string> engine{};
  std::string reason{};
  friend bool operator==(const OperatorAction&, const OperatorAction&) = default;
};

using TextListCodec = json_fields::ListCodec<json_fields::Codec<std::string>>;

template <>
struct JsonFields<EngineIdentity> : json_fields::Rows {
  using E = EngineIdentity;
  static constexpr auto kList = std::make_tuple(
      field<&E::name>("name"), field<&E::sha256>("sha256"), field<&E::id_name>("id_name"),
      flag<&E::sha256_given_up>("sha256_given_up"), field<&E::game>("game"),
      field<&E::programs, TextListCodec>("programs"), field<&E::interpreter>("interpreter"),
      flag<&E::processes_read>("processes_read"), flag<&E::program_unknown>("program_unknown"),
      field<&E::command_sha256>("command_sha256"), field<&E::source_files>("source_files"),
      flag<&E::script_alone>("script_alone"));
};

inline void write_json(json::Writer& w, const EngineIdentity& identity) {
  json_fields::write_object(w, identity);
}

inline json::Expected<EngineIdentity> read_engine_identity(const json::Value& v) {
  return json_fields::read<EngineIdentity>(v, "struct EngineIdentity");
}

using HardwareCodec = json_fields::JsonCodec<HardwareProfile, read_hardware_profile>;
using ResourcePlanCodec = json_fields::JsonCodec<ResourcePlan, read_resource_plan>;
using EngineIdentitiesCodec =
    json_fields::ListCodec<json_fields::JsonCodec<EngineIdentity, read_engine_identity>>;

template <>
struct JsonFields<TournamentStarted> : json_fields::Rows {
  using E = TournamentStarted;
  static constexpr auto kList = std::make_tuple(
      field<&E::name>("name"), field<&E::participants, TextListCodec>("participants"),
      field<&E::seed>("seed"), field<&E::format>("format"),
      field<&E::planned_games>("planned_games"), field<&E::pgn_start>("pgn_start"),
      field<&E::epd_start>("epd_start"), field<&E::terms>("terms"), field<&E::pgn_head>("pgn_head"),
      field<&E::epd_head>("epd_head"),
      field<&E::armageddon_white_factor>("armageddon_white_factor"),
      field<&E::armageddon_black_factor>("armageddon_black_factor"));
};

template <>
struct JsonFields<RunEnvironmentCaptured> : json_fields::Rows {
  using E = RunEnvironmentCaptured;
  static constexpr auto kList =
      std::make_tuple(field<&E::hardware, HardwareCodec>("hardware"),
                      field<&E::resources, ResourcePlanCodec>("resources"),
                      field<&E::engines, EngineIdentitiesCodec>("engines"));
};

template <>
struct JsonFields<ByeAwarded> : json_fields::Rows {
  using E = ByeAwarded;
  static constexpr auto kList =
      std::make_tuple(field<&E::round>("round"), field<&E::participant>("participant"),
                      field<&E::points>("points"));
};

template <>
struct JsonFields<OperatorAction> : json_fields::Rows {
  using E = OperatorAction;
  static constexpr auto kList =
      std::make_tuple(field<&E::action>("action"), field<&E::game>("game"),
                      field<&E::engine>("engine"), field<&E::reason>("reason"));
};

}  // namespace vantorelle
