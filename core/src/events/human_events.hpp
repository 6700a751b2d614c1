// The six events of a Swiss tournament between human players. Nothing in this program publishes
// them, but they belong to the log format, so every reader of a log reads them.
//
// Unlike the other kinds, every field is written on every line, after the envelope, in the order
// below: a round without a bye writes "pairing_bye" as null. On reading, fields may come in any
// order and unknown ones are skipped; "pairing_bye" may be missing or null, every other field is
// required. The records inside are those of events/human_records.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/enums.hpp"
#include "events/human_records.hpp"
#include "util/json.hpp"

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

void write_fields(json::Writer& w, const HumanPlayerRegistered& e);
void write_fields(json::Writer& w, const HumanRoundGenerated& e);
void write_fields(json::Writer& w, const HumanRoundPublished& e);
void write_fields(json::Writer& w, const HumanAvailabilityChanged& e);
void write_fields(json::Writer& w, const HumanResultRecorded& e);
void write_fields(json::Writer& w, const HumanByeRecorded& e);

// Each reads its fields from the object of a log line; `expecting` names the kind in failures
// ("struct variant Event::HumanByeRecorded").
json::Expected<HumanPlayerRegistered> read_human_player_registered(const json::Value& v,
                                                                   std::string_view expecting);
json::Expected<HumanRoundGenerated> read_human_round_generated(const json::Value& v,
                                                               std::string_view expecting);
json::Expected<HumanRoundPublished> read_human_round_published(const json::Value& v,
                                                               std::string_view expecting);
json::Expected<HumanAvailabilityChanged> read_human_availability_changed(
    const json::Value& v, std::string_view expecting);
json::Expected<HumanResultRecorded> read_human_result_recorded(const json::Value& v,
                                                               std::string_view expecting);
json::Expected<HumanByeRecorded> read_human_bye_recorded(const json::Value& v,
                                                         std::string_view expecting);

}  // namespace vantorelle
