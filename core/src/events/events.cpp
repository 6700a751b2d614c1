/*
 * Writes a logged event as one JSON line and reads such a line back along two paths. Writing first
 * checks every number of the kind for finiteness, then emits the envelope, the type tag and the
 * kind's members in fixed order. Reading tries a plain scanner that takes only the three envelope
 * members (any order, each once) followed directly by "type" and a kind with a plain form; any
 * line it refuses goes to the value-tree reader, which produces the failure text. Both paths
 * dispatch on the kind index through tables built once per kind.
 */
#include "events/events.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <utility>

#include "util/read_messages.hpp"

namespace vantorelle {
namespace {

using ReadKind = json::Expected<Event> (*)(const json::Value& line, std::string_view expecting);

// The tags alone, in the kinds' order, for the readers' lookups and failure texts.
constexpr auto kTags = [] {
  // Built at compile time from kEventKinds, so the tags always follow the kinds' order.
  std::array<std::string_view, kEventKindCount> tags{};
  for (size_t i = 0; i < kEventKindCount; ++i) tags[i] = kEventKinds[i].tag;
  return tags;
}();

constexpr std::array<std::string_view, 3> kEnvelopeFields = {"seq", "t_ms", "wall_ms"};
constexpr std::string_view kTypeKey = "type";
constexpr std::array<std::string_view, 1> kTypeField = {kTypeKey};

// The kind with index I read through the value tree.
template <size_t I>
json::Expected<Event> read_kind(const json::Value& line, std::string_view expecting) {
  auto kind = json_fields::read<std::variant_alternative_t<I, Event>>(line, expecting);
  if (!kind) return std::unexpected(std::move(kind.error()));
  return Event(std::in_place_index<I>, std::move(*kind));
}

// Scans the rest of a line into the kind with index I, when the kind has a plain form.
template <size_t I>
bool scan_kind(json::PlainScanner& s, Event& out) {
  using Kind = std::variant_alternative_t<I, Event>;
  // A kind without a plain form returns false, which makes scan_logged_event refuse the line and
  // decode_logged_event fall back to the tree reader.
  if constexpr (json_fields::kScanned<Kind>) {
    return json_fields::scan_members(s, out.emplace<I>());
  } else {
    return false;
  }
}

using ScanKind = bool (*)(json::PlainScanner&, Event&);

constexpr auto kReaders = []<size_t... I>(std::index_sequence<I...>) {
  return std::array<ReadKind, kEventKindCount>{read_kind<I>...};
}
(std::make_index_sequence<kEventKindCount>{});

constexpr auto kScanners = []<size_t... I>(std::index_sequence<I...>) {
  return std::array<ScanKind, kEventKindCount>{scan_kind<I>...};
}
(std::make_index_sequence<kEventKindCount>{});

}  // namespace

json::Expected<void> append_logged_event(std::string& out, const LoggedEvent& e) {
  // The check runs before the writer touches out, so a refused event appends nothing.
  auto non_finite =
      std::visit([](const auto& kind) { return json_fields::first_non_finite(kind); }, e.event);
  if (non_finite) {
    return std::unexpected(
        json::Error{fmt::format("`{}` is not a finite number", *non_finite), {}});
  }
  json::Writer w(out);
  w.begin_object();
  // The envelope goes first, then the type tag, matching the order the scanner's path expects.
  w.key(kEnvelopeFields[0]).unsigned_integer(e.seq);
  w.key(kEnvelopeFields[1]).unsigned_integer(e.t_ms);
  w.key(kEnvelopeFields[2]).integer(e.wall_ms);
  w.key(kTypeKey).string(event_type_tag(e.event.index()));
  std::visit([&w](const auto& kind) { json_fields::write_members(w, kind); }, e.event);
  w.end_object();
  return {};
}

json::Expected<std::string> serialize_logged_event(const LoggedEvent& e) {
  std::string out;
  if (auto done = append_logged_event(out, e); !done) return std::unexpected(done.error());
  return out;
}

json::Expected<size_t> match_event_type_tag(std::string_view tag) {
  for (size_t i = 0; i < kTags.size(); ++i) {
    if (kTags[i] == tag) return i;
  }
  return std::unexpected(json::Error{read_messages::unknown_variant(tag, kTags), {}});
}

json::Expected<size_t> visit_event_variant_index(const json::Value& type) {
  if (const std::string* tag = type.as_string()) {
    auto kind = match_event_type_tag(*tag);
    // A tag failure carries no position of its own; it is given the end of the type value.
    if (!kind) kind.error().position = type.end();
    return kind;
  }
  if (auto index = type.as_u64()) {
    // Example: 8 reads as game_started's index; 18 and above are refused.
    if (*index < kEventKindCount) return static_cast<size_t>(*index);
    return std::unexpected(json::invalid_value(type, "variant index 0 <= i < 18"));
  }
  return std::unexpected(json::invalid_type(type, "variant identifier"));
}

std::optional<LoggedEvent> scan_logged_event(std::string_view line) {
  json::PlainScanner s(line);
  s.begin_object();
  LoggedEvent e;
  // The envelope, each key once, then the tag; the kind's fields follow it.
  uint32_t seen = 0;
  // One bit per envelope field, in kEnvelopeFields order: after seq and wall_ms, seen is 0b101,
  // and t_ms completes it to 0b111. An unknown or repeated key returns nothing, leaving the line
  // to the tree reader.
  constexpr uint32_t kWholeEnvelope = 0b111;
  while (seen != kWholeEnvelope) {
    auto key = s.next_key();
    if (!key) return std::nullopt;
    size_t field = json::PlainScanner::index_of(kEnvelopeFields, *key);
    if (field == kEnvelopeFields.size() || ((seen >> field) & 1U) != 0) return std::nullopt;
    seen |= 1U << field;
    if (field == 0) {
      e.seq = s.u64();
    } else if (field == 1) {
      e.t_ms = s.u64();
    } else {
      e.wall_ms = s.i64();
    }
  }
  auto key = s.next_key();
  // type must come directly after the envelope; a line with it elsewhere is left to the tree
  // reader.
  if (!key || *key != kTypeKey) return std::nullopt;
  size_t kind = s.name_of(kTags);
  if (!s.ok() || !kScanners[kind](s, e.event)) return std::nullopt;
  s.end();
  if (!s.ok()) return std::nullopt;
  return e;
}

json::Expected<LoggedEvent> decode_logged_event_via_tree(std::string_view line) {
  auto v = json::parse(line);
  if (!v) return std::unexpected(std::move(v.error()));
  if (v->as_object() == nullptr)
    return std::unexpected(json::invalid_type(*v, "struct LoggedEvent"));
  // The envelope and the tag are read by two readers over the same object, each given only its own
  // field names; the values are used only after each finish has succeeded.
  auto envelope = json::RecordReader::open(*v, "struct LoggedEvent", kEnvelopeFields);
  auto seq = envelope->required(0, json::read_u64);
  auto t_ms = envelope->required(1, json::read_u64);
  auto wall_ms = envelope->required(2, json::read_i64);
  if (auto done = envelope->finish(); !done) return std::unexpected(done.error());
  auto tag = json::RecordReader::open(*v, "internally tagged enum Event", kTypeField);
  auto kind = tag->required(0, visit_event_variant_index);
  if (auto done = tag->finish(); !done) return std::unexpected(done.error());
  auto event =
      kReaders[*kind](*v, fmt::format("struct variant Event::{}", kEventKinds[*kind].name));
  if (!event) return std::unexpected(std::move(event.error()));
  return LoggedEvent{*seq, *t_ms, *wall_ms, std::move(*event)};
}

json::Expected<LoggedEvent> decode_logged_event(std::string_view line) {
  // A scanner refusal carries no text, so every failure comes from the tree reader.
  if (auto e = scan_logged_event(line)) return std::move(*e);
  return decode_logged_event_via_tree(line);
}

}  // namespace vantorelle
