#include "events/human_records.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <span>

#include "events/kind_fields.hpp"

namespace vantorelle {
namespace {

using event_fields::read_record;

constexpr std::array<std::string_view, 7> kPlayerFields = {
    "id", "name", "tpn", "rating", "title", "federation", "fide-id"};
constexpr std::array<std::string_view, 3> kPairingFields = {"board", "white", "black"};
constexpr std::array<std::string_view, 8> kResultFields = {
    "round", "board", "white", "black", "kind", "reversed-colors", "revision", "reason"};

template <typename E>
json::Expected<E> read_enum(const json::Value& v) {
  std::span<const std::string_view> names = enum_spellings<E>();
  if (auto n = v.as_u64()) {
    if (*n < names.size()) return static_cast<E>(*n);
    return std::unexpected(
        json::invalid_value(v, fmt::format("variant index 0 <= i < {}", names.size())));
  }
  const json::Members* members = v.as_object();
  if (members != nullptr && members->size() == 1) {
    const json::Member& only = members->front();
    const json::Members* inner = only.value.as_object();
    if (inner != nullptr && inner->empty()) {
      auto index = spelling_index(only.key, names);
      if (!index) return std::unexpected(json::Error{std::move(index).error(), only.key_end});
      return static_cast<E>(*index);
    }
  }
  auto index = json::read_variant(v, "string or map", names);
  if (!index) return std::unexpected(std::move(index).error());
  return static_cast<E>(*index);
}

template <typename T, typename Write>
void optional_member(json::Writer& w, std::string_view key, const std::optional<T>& value,
                     Write write) {
  w.key(key);
  if (value) {
    write(*value);
  } else {
    w.null_value();
  }
}

}  // namespace

std::string_view player_status_name(PlayerStatus status) {
  return spelling(status);
}

void write_json(json::Writer& w, PlayerStatus status) {
  w.string(player_status_name(status));
}

void write_json(json::Writer& w, HumanResultKind kind) {
  w.string(spelling(kind));
}

void write_json(json::Writer& w, const HumanPlayerEvent& player) {
  auto text = [&](const std::string& s) { w.string(s); };
  w.begin_object();
  w.key(kPlayerFields[0]).string(player.id);
  w.key(kPlayerFields[1]).string(player.name);
  w.key(kPlayerFields[2]).unsigned_integer(player.tpn);
  w.key(kPlayerFields[3]).unsigned_integer(player.rating);
  optional_member(w, kPlayerFields[4], player.title, text);
  optional_member(w, kPlayerFields[5], player.federation, text);
  optional_member(w, kPlayerFields[6], player.fide_id,
                  [&](uint64_t id) { w.unsigned_integer(id); });
  w.end_object();
}

void write_json(json::Writer& w, const HumanPairingEvent& pairing) {
  w.begin_object();
  w.key(kPairingFields[0]).unsigned_integer(pairing.board);
  w.key(kPairingFields[1]).string(pairing.white);
  w.key(kPairingFields[2]).string(pairing.black);
  w.end_object();
}

void write_json(json::Writer& w, const HumanResultEvent& result) {
  w.begin_object();
  w.key(kResultFields[0]).unsigned_integer(result.round);
  w.key(kResultFields[1]).unsigned_integer(result.board);
  w.key(kResultFields[2]).string(result.white);
  w.key(kResultFields[3]).string(result.black);
  w.key(kResultFields[4]);
  write_json(w, result.kind);
  w.key(kResultFields[5]).boolean(result.reversed_colors);
  w.key(kResultFields[6]).unsigned_integer(result.revision);
  w.key(kResultFields[7]).string(result.reason);
  w.end_object();
}

json::Expected<PlayerStatus> read_player_status(const json::Value& v) {
  return read_enum<PlayerStatus>(v);
}

json::Expected<HumanResultKind> read_human_result_kind(const json::Value& v) {
  return read_enum<HumanResultKind>(v);
}

json::Expected<HumanPlayerEvent> read_human_player_event(const json::Value& v) {
  auto fill = [](json::RecordReader& r, HumanPlayerEvent& p) {
    p.id = r.required(0, json::read_string).value_or("");
    p.name = r.required(1, json::read_string).value_or("");
    p.tpn = r.required(2, json::read_u32).value_or(0);
    p.rating = r.required(3, json::read_u32).value_or(0);
    p.title = r.optional(4, json::read_string);
    p.federation = r.optional(5, json::read_string);
    p.fide_id = r.optional(6, json::read_u64);
  };
  return read_record<HumanPlayerEvent>(v, "struct HumanPlayerEvent", kPlayerFields, fill);
}

json::Expected<HumanPairingEvent> read_human_pairing_event(const json::Value& v) {
  auto fill = [](json::RecordReader& r, HumanPairingEvent& p) {
    p.board = r.required(0, json::read_u32).value_or(0);
    p.white = r.required(1, json::read_string).value_or("");
    p.black = r.required(2, json::read_string).value_or("");
  };
  return read_record<HumanPairingEvent>(v, "struct HumanPairingEvent", kPairingFields, fill);
}

json::Expected<HumanResultEvent> read_human_result_event(const json::Value& v) {
  auto fill = [](json::RecordReader& r, HumanResultEvent& e) {
    e.round = r.required(0, json::read_u32).value_or(0);
    e.board = r.required(1, json::read_u32).value_or(0);
    e.white = r.required(2, json::read_string).value_or("");
    e.black = r.required(3, json::read_string).value_or("");
    e.kind = r.required(4, read_human_result_kind).value_or(HumanResultKind::WhiteWin);
    e.reversed_colors = r.required(5, json::read_bool).value_or(false);
    e.revision = r.required(6, json::read_u32).value_or(0);
    e.reason = r.required(7, json::read_string).value_or("");
  };
  return read_record<HumanResultEvent>(v, "struct HumanResultEvent", kResultFields, fill);
}

}  // namespace vantorelle
