/*
 * Serialises ResourcePlan and its per-participant ParticipantResources to JSON, and reads them
 * back. Both directions index into the same field-name tables, so a field's position in the table
 * is its key on write and its slot on read. The plan writer emits each participant into the
 * "participants" array through the participant writer, and the plan reader hands each element of
 * that array to read_participant_resources. Enum fields are written as their spelling and read
 * through read_word, which maps a spelling back to its enumerator index.
 */
#include "host/resource_plan.hpp"

#include <array>
#include <span>
#include <string_view>

namespace vantorelle {
namespace {

// Readers and writers refer to these names by index, so reordering an entry changes which JSON key
// feeds which field.
constexpr std::array<std::string_view, 4> kParticipantFields = {"name", "threads", "memory_mb",
                                                                "priority"};
constexpr std::array<std::string_view, 7> kPlanFields = {
    "thread_capacity", "memory_capacity_mb",   "concurrency", "affinity",
    "affinity_cpus",   "hardware_fingerprint", "participants"};

// The key is always written, then the number or null, so an absent capacity shows as null rather
// than as a missing key.
template <typename T>
void write_or_null(json::Writer& w, std::string_view key, const std::optional<T>& value) {
  w.key(key);
  if (value) {
    w.unsigned_integer(*value);
  } else {
    w.null_value();
  }
}

// The word itself, or an object whose only key is the word, its value null or {}.
template <typename E>
json::Expected<E> read_word(const json::Value& v) {
  // The enumerator is recovered by casting the matched index, so the spellings must follow the
  // order of the enum's values.
  std::span<const std::string_view> names = enum_spellings<E>();
  const json::Members* members = v.as_object();
  // Accepts the single-key map form, for example {"high": {}}: the key becomes a string value and
  // is matched as if the bare word had been given.
  if (members != nullptr && members->size() == 1) {
    const json::Members* inner = members->front().value.as_object();
    if (inner != nullptr && inner->empty()) {
      json::Value word = json::Value::string(members->front().key);
      // The string built from the key carries the span from the map's start to the end of its key,
      // so a failed match is placed at that spot in the input.
      word.set_span(v.start(), members->front().key_end);
      auto index = json::read_variant(word, "string or map", names);
      if (!index) return std::unexpected(index.error());
      return static_cast<E>(*index);
    }
  }
  // Everything else is left to read_variant to accept or reject, including a bare string, a map
  // with several keys, or a map whose value is not an empty object.
  auto index = json::read_variant(v, "string or map", names);
  if (!index) return std::unexpected(index.error());
  return static_cast<E>(*index);
}

}  // namespace

void write_json(json::Writer& w, const ParticipantResources& participant) {
  w.begin_object();
  w.key(kParticipantFields[0]).string(participant.name);
  w.key(kParticipantFields[1]).unsigned_integer(participant.threads);
  write_or_null(w, kParticipantFields[2], participant.memory_mb);
  w.key(kParticipantFields[3]).string(spelling(participant.priority));
  w.end_object();
}

void write_json(json::Writer& w, const ResourcePlan& plan) {
  w.begin_object();
  write_or_null(w, kPlanFields[0], plan.thread_capacity);
  write_or_null(w, kPlanFields[1], plan.memory_capacity_mb);
  w.key(kPlanFields[2]).unsigned_integer(plan.concurrency);
  w.key(kPlanFields[3]).string(spelling(plan.affinity));
  // An empty CPU list is omitted; the reader's defaulted slot turns the missing key back into an
  // empty vector, so the round trip holds.
  if (!plan.affinity_cpus.empty()) {
    w.key(kPlanFields[4]).begin_array();
    for (uint64_t cpu : plan.affinity_cpus) w.unsigned_integer(cpu);
    w.end_array();
  }
  w.key(kPlanFields[5]).string(plan.hardware_fingerprint);
  w.key(kPlanFields[6]).begin_array();
  for (const ParticipantResources& p : plan.participants) write_json(w, p);
  w.end_array();
  w.end_object();
}

json::Expected<ParticipantResources> read_participant_resources(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct ParticipantResources", kParticipantFields);
  if (!record) return std::unexpected(record.error());
  ParticipantResources p;
  p.name = record->required(0, json::read_string).value_or("");
  // read_u32 matches the uint32_t width of the threads field.
  p.threads = record->required(1, json::read_u32).value_or(0);
  p.memory_mb = record->optional(2, json::read_u64);
  p.priority = record->required(3, read_word<ProcessPriority>).value_or(ProcessPriority::Normal);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return p;
}

json::Expected<ResourcePlan> read_resource_plan(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct ResourcePlan", kPlanFields);
  if (!record) return std::unexpected(record.error());
  ResourcePlan plan;
  plan.thread_capacity = record->optional(0, json::read_u32);
  plan.memory_capacity_mb = record->optional(1, json::read_u64);
  plan.concurrency = record->required(2, json::read_u64).value_or(0);
  plan.affinity = record->required(3, read_word<AffinityMode>).value_or(AffinityMode::Off);
  // defaulted, unlike optional, yields the given empty vector when the key is missing.
  plan.affinity_cpus = record->defaulted(4, std::vector<uint64_t>{}, [](const json::Value& list) {
    return json::read_sequence(list, json::read_u64);
  });
  plan.hardware_fingerprint = record->required(5, json::read_string).value_or("");
  // Each element of the array goes through the same record rules as the plan itself, by way of
  // read_participant_resources.
  plan.participants = record
                          ->required(6,
                                     [](const json::Value& list) {
                                       return json::read_sequence(list, read_participant_resources);
                                     })
                          .value_or(std::vector<ParticipantResources>{});
  // Fields above were filled with fallbacks; the plan is returned only when finish succeeds.
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return plan;
}

}  // namespace vantorelle
