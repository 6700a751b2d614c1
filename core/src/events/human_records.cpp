/*
 * Serializes and parses the records that human events carry. Each of the three record structs has
 * a JsonFields table that json_fields::write_object writes from and json_fields::read reads
 * through. The two enumerations are written as their text spelling only. They are read by
 * read_json_enum, which also takes a position number or a one-key object.
 */
#include "events/human_records.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <span>

#include "util/json_fields.hpp"

namespace vantorelle {
namespace {

// Tries three forms in turn. First a number: for HumanResultKind, 2 reads as BlackWin, and 7 fails
// with "variant index 0 <= i < 7" because the type has seven spellings. Next an object of exactly
// one member whose value is {}. Anything else goes to json::read_variant, which is told to expect
// a string or map.
template <typename E>
json::Expected<E> read_json_enum(const json::Value& v) {
  std::span<const std::string_view> names = enum_spellings<E>();
  if (auto n = v.as_u64()) {
    // The cast depends on each enumerator's value being its position in the spellings array.
    if (*n < names.size()) return static_cast<E>(*n);
    return std::unexpected(
        json::invalid_value(v, fmt::format("variant index 0 <= i < {}", names.size())));
  }
  const json::Members* members = v.as_object();
  if (members != nullptr && members->size() == 1) {
    const json::Member& only = members->front();
    const json::Members* inner = only.value.as_object();
    // A one-key object whose value is not {} does not match this branch and falls through to
    // json::read_variant below.
    if (inner != nullptr && inner->empty()) {
      auto index = spelling_index(only.key, names);
      // The error is placed at the end of the unknown key, not at the start of the object.
      if (!index) return std::unexpected(json::Error{std::move(index).error(), only.key_end});
      return static_cast<E>(*index);
    }
  }
  auto index = json::read_variant(v, "string or map", names);
  if (!index) return std::unexpected(std::move(index).error());
  return static_cast<E>(*index);
}

}  // namespace

using HumanResultKindCodec = json_fields::JsonCodec<HumanResultKind, read_human_result_kind>;

template <>
struct JsonFields<HumanPlayerEvent> : json_fields::Rows {
  using P = HumanPlayerEvent;
  // Table order is the written key order. The three null_when_empty fields write null when they
  // hold no value instead of dropping the key.
  static constexpr auto kList = std::make_tuple(
      field<&P::id>("id"), field<&P::name>("name"), field<&P::tpn>("tpn"),
      field<&P::rating>("rating"), null_when_empty<&P::title>("title"),
      null_when_empty<&P::federation>("federation"), null_when_empty<&P::fide_id>("fide-id"));
};

template <>
struct JsonFields<HumanPairingEvent> : json_fields::Rows {
  using P = HumanPairingEvent;
  static constexpr auto kList = std::make_tuple(
      field<&P::board>("board"), field<&P::white>("white"), field<&P::black>("black"));
};

template <>
struct JsonFields<HumanResultEvent> : json_fields::Rows {
  using R = HumanResultEvent;
  // kind goes through read_human_result_kind, so a result's kind may be its text, its number or a
  // one-key object.
  static constexpr auto kList = std::make_tuple(
      field<&R::round>("round"), field<&R::board>("board"), field<&R::white>("white"),
      field<&R::black>("black"), field<&R::kind, HumanResultKindCodec>("kind"),
      field<&R::reversed_colors>("reversed-colors"), field<&R::revision>("revision"),
      field<&R::reason>("reason"));
};

// Returns the spelling stored at the status's position in its EnumSpellings table.
std::string_view player_status_name(PlayerStatus status) {
  return spelling(status);
}

void write_json(json::Writer& w, PlayerStatus status) {
  // Always writes the text form, never the number, even though readers accept both.
  w.string(player_status_name(status));
}

void write_json(json::Writer& w, HumanResultKind kind) {
  w.string(spelling(kind));
}

void write_json(json::Writer& w, const HumanPlayerEvent& player) {
  json_fields::write_object(w, player);
}

void write_json(json::Writer& w, const HumanPairingEvent& pairing) {
  json_fields::write_object(w, pairing);
}

void write_json(json::Writer& w, const HumanResultEvent& result) {
  json_fields::write_object(w, result);
}

json::Expected<PlayerStatus> read_player_status(const json::Value& v) {
  return read_json_enum<PlayerStatus>(v);
}

json::Expected<HumanResultKind> read_human_result_kind(const json::Value& v) {
  return read_json_enum<HumanResultKind>(v);
}

json::Expected<HumanPlayerEvent> read_human_player_event(const json::Value& v) {
  // The second argument names the expected type in the error that read returns.
  return json_fields::read<HumanPlayerEvent>(v, "struct HumanPlayerEvent");
}

json::Expected<HumanPairingEvent> read_human_pairing_event(const json::Value& v) {
  return json_fields::read<HumanPairingEvent>(v, "struct HumanPairingEvent");
}

json::Expected<HumanResultEvent> read_human_result_event(const json::Value& v) {
  return json_fields::read<HumanResultEvent>(v, "struct HumanResultEvent");
}

}  // namespace vantorelle
