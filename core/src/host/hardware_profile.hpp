// HardwareProfile: the host a run was played on, as the event log and the reports carry it.
//
// Written as one object with the keys in field order; an absent memory size or CPU model is left
// out, never written as null. Read back with keys in any order, unknown keys skipped, the two
// optional values missing or null; or as an array of all six values in field order. The
// fingerprint is taken as read, never recomputed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/json.hpp"

namespace vantorelle {

struct HardwareProfile {
  std::string os{};
  std::string arch{};
  uint64_t logical_cpus = 1;
  std::optional<uint64_t> physical_memory_mb{};  // MiB; absent when the host would not say
  std::optional<std::string> cpu_model{};        // whitespace normalised
  std::string fingerprint{};                     // "hw-v1-" and 16 lower-case hex digits

  friend bool operator==(const HardwareProfile&, const HardwareProfile&) = default;
};

void write_json(json::Writer& w, const HardwareProfile& profile);

json::Expected<HardwareProfile> read_hardware_profile(
    const json::Value& v);  // "struct HardwareProfile"

}  // namespace vantorelle
