// ResourcePlan: what a run admits at once (engine threads, declared engine memory, the CPUs games
// are pinned to) and what each participant reserves, as the event log and the reports carry it.
//
// Written as one object with the keys in field order: an absent capacity or memory reservation
// is written as null, an empty CPU list is left out, the enums as their configuration words. Read
// back with keys in any order and unknown keys skipped; absent capacities and reservations may be
// missing or null, a missing CPU list reads as empty (null is refused). Each record may also be an
// array of all its values in field order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/enums.hpp"
#include "util/json.hpp"

namespace vantorelle {

struct ParticipantResources {
  std::string name{};
  uint32_t threads = 1;
  std::optional<uint64_t> memory_mb{};  // MiB; absent when the engine declares none
  ProcessPriority priority = ProcessPriority::Normal;

  friend bool operator==(const ParticipantResources&, const ParticipantResources&) = default;
};

struct ResourcePlan {
  std::optional<uint32_t> thread_capacity{};     // absent: no thread limit
  std::optional<uint64_t> memory_capacity_mb{};  // absent: no memory budget
  uint64_t concurrency = 1;
  AffinityMode affinity = AffinityMode::Off;
  std::vector<uint64_t> affinity_cpus{};  // ascending; empty when affinity is off
  std::string hardware_fingerprint{};
  std::vector<ParticipantResources> participants{};  // participant order

  friend bool operator==(const ResourcePlan&, const ResourcePlan&) = default;
};

void write_json(json::Writer& w, const ParticipantResources& participant);
void write_json(json::Writer& w, const ResourcePlan& plan);

// "struct ParticipantResources" and "struct ResourcePlan" in failures.
json::Expected<ParticipantResources> read_participant_resources(const json::Value& v);
json::Expected<ResourcePlan> read_resource_plan(const json::Value& v);

}  // namespace vantorelle
