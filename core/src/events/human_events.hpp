// The six events of a Swiss tournament between human players. Nothing in this program publishes
// them, but they belong to the log format, so every reader of a log reads them.
//
// Each kind's fields are its table below (see util/json_fields.hpp). Unlike the other kinds, every
// field is written on every line, after the envelope, in that order: a round without a bye writes
// "pairing_bye" as null. On reading, fields may come in any order and unknown ones are skipped;
// "pairing_bye" may be missing or null, every other field is required. The records inside are those
// of events/human_records.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/enums.hpp"
#include "events/human_records.hpp"
#include "util/json.hpp"
#include "util/json_fields.hpp"

namespace vantorelle {

struct HumanPlayerRegistered {
  HumanPlayerEvent player{};
  friend bool operator==(const HumanPlayerRegistered&, const HumanPlayerRegistered&) = default;
};

struct HumanRoundGenerated {
  uint32_t round = 0;
  std::string rules{};
  std::vector<HumanPairingEvent> pairings{};  // the boards in order; may be empty
  std::optional<std::string> pairing_bye{};   // absent when the round has no bye
  friend bool operator==(const HumanRoundGenerated&, const HumanRoundGenerated&) = default;
};

struct HumanRoundPublished {
  uint32_t round = 0;
  friend bool operator==(const HumanRoundPublished&, const HumanRoundPublished&) = default;
};

struct HumanAvailabilityChanged {
  std::string participant{};
  PlayerStatus availability = PlayerStatus::Active;
  friend bool operator==(const HumanAvailabilityChanged&,
                         const HumanAvailabilityChanged&) = default;
};

struct HumanResultRecorded {
  HumanResultEvent result{};
  friend bool operator==(const HumanResultRecorded&, const HumanResultRecorded&) = default;
};

struct HumanByeRecorded {
  uint32_t round = 0;
  std::string participant{};
  std::string kind{};  // free text, not a PlayerStatus
  int32_t points_half = 0;
  friend bool operator==(const HumanByeRecorded&, const HumanByeRecorded&) = default;
};

using PlayerCodec = json_fields::JsonCodec<HumanPlayerEvent, read_human_player_event>;
using PairingListCodec =
    json_fields::ListCodec<json_fields::JsonCodec<HumanPairingEvent, read_human_pairing_event>>;
using StatusCodec = json_fields::JsonCodec<PlayerStatus, read_player_status>;
using HumanResultCodec = json_fields::JsonCodec<HumanResultEvent, read_human_result_event>;

template <>
struct JsonFields<HumanPlayerRegistered> : json_fields::Rows {
  using E = HumanPlayerRegistered;
  static constexpr auto kList = std::make_tuple(field<&E::player, PlayerCodec>("player"));
};

template <>
struct JsonFields<HumanRoundGenerated> : json_fields::Rows {
  using E = HumanRoundGenerated;
  static constexpr auto kList =
      std::make_tuple(field<&E::round>("round"), field<&E::rules>("rules"),
                      field<&E::pairings, PairingListCodec>("pairings"),
                      null_when_empty<&E::pairing_bye>("pairing_bye"));
};

template <>
struct JsonFields<HumanRoundPublished> : json_fields::Rows {
  using E = HumanRoundPublished;
  static constexpr auto kList = std::make_tuple(field<&E::round>("round"));
};

template <>
struct JsonFields<HumanAvailabilityChanged> : json_fields::Rows {
  using E = HumanAvailabilityChanged;
  static constexpr auto kList = std::make_tuple(
      field<&E::participant>("participant"), field<&E::availability, StatusCodec>("availability"));
};

template <>
struct JsonFields<HumanResultRecorded> : json_fields::Rows {
  using E = HumanResultRecorded;
  static constexpr auto kList = std::make_tuple(field<&E::result, HumanResultCodec>("result"));
};

template <>
struct JsonFields<HumanByeRecorded> : json_fields::Rows {
  using E = HumanByeRecorded;
  static constexpr auto kList =
      std::make_tuple(field<&E::round>("round"), field<&E::participant>("participant"),
                      field<&E::kind>("kind"), field<&E::points_half>("points_half"));
};

}  // namespace vantorelle
