// The records that the human-player event kinds of the event log carry.
//
// The records' JSON keys are kebab-case (`fide-id`, `reversed-colors`). Written, a record is one
// compact object with every key in declaration order, an absent optional value as null. Read, it
// may be an object (keys in any order, unknown keys skipped, null for an absent optional value)
// or an array of all its values in declaration order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/enums.hpp"
#include "util/json.hpp"

namespace vantorelle {

// A value's number is its position; the log may store either.
enum class HumanResultKind {
  WhiteWin,
  Draw,
  BlackWin,
  WhiteForfeitWin,
  BlackForfeitWin,
  DoubleForfeit,
  AdjournedDrawForPairing
};

template <>
struct EnumSpellings<HumanResultKind> {
  static constexpr std::array<std::string_view, 7> kNames = {"white-win",
                                                             "draw",
                                                             "black-win",
                                                             "white-forfeit-win",
                                                             "black-forfeit-win",
                                                             "double-forfeit",
                                                             "adjourned-draw-for-pairing"};
};

struct HumanPlayerEvent {
  std::string id{};
  std::string name{};
  uint32_t tpn = 0;
  uint32_t rating = 0;
  std::optional<std::string> title{};  // any text, not only the configuration's titles
  std::optional<std::string> federation{};
  std::optional<uint64_t> fide_id{};

  friend bool operator==(const HumanPlayerEvent&, const HumanPlayerEvent&) = default;
};

struct HumanPairingEvent {
  uint32_t board = 0;
  std::string white{};
  std::string black{};

  friend bool operator==(const HumanPairingEvent&, const HumanPairingEvent&) = default;
};

struct HumanResultEvent {
  uint32_t round = 0;
  uint32_t board = 0;
  std::string white{};
  std::string black{};
  HumanResultKind kind = HumanResultKind::WhiteWin;
  bool reversed_colors = false;
  uint32_t revision = 0;
  std::string reason{};

  friend bool operator==(const HumanResultEvent&, const HumanResultEvent&) = default;
};

std::string_view player_status_name(PlayerStatus status);

void write_json(json::Writer& w, PlayerStatus status);
void write_json(json::Writer& w, HumanResultKind kind);
void write_json(json::Writer& w, const HumanPlayerEvent& player);
void write_json(json::Writer& w, const HumanPairingEvent& pairing);
void write_json(json::Writer& w, const HumanResultEvent& result);

// An enumeration reads from its JSON text (exact case), from its number, or from an object whose
// one key is its text with null or {} as the value.
json::Expected<PlayerStatus> read_player_status(const json::Value& v);
json::Expected<HumanResultKind> read_human_result_kind(const json::Value& v);
json::Expected<HumanPlayerEvent> read_human_player_event(const json::Value& v);
json::Expected<HumanPairingEvent> read_human_pairing_event(const json::Value& v);
json::Expected<HumanResultEvent> read_human_result_event(const json::Value& v);

}  // namespace vantorelle
