/*
 * Converts a HardwareProfile to and from JSON through one shared key table, so the writer's key
 * order and the reader's field indices stay in step. Writing emits the keys in table order and
 * leaves out the two optional values when they are empty. Reading opens a record against the same
 * table, fills each field by its index, and lets finish decide whether the record stands.
 */
#include "host/hardware_profile.hpp"

#include <array>
#include <string_view>

namespace vantorelle {
namespace {

constexpr std::array<std::string_view, 6> kHardwareFields = {
    "os", "arch", "logical_cpus", "physical_memory_mb", "cpu_model", "fingerprint"};

}  // namespace

void write_json(json::Writer& w, const HardwareProfile& profile) {
  w.begin_object();
  w.key(kHardwareFields[0]).string(profile.os);
  w.key(kHardwareFields[1]).string(profile.arch);
  w.key(kHardwareFields[2]).unsigned_integer(profile.logical_cpus);
  // An absent memory size produces no key at all, not a null.
  if (profile.physical_memory_mb)
    w.key(kHardwareFields[3]).unsigned_integer(*profile.physical_memory_mb);
  if (profile.cpu_model) w.key(kHardwareFields[4]).string(*profile.cpu_model);
  w.key(kHardwareFields[5]).string(profile.fingerprint);
  w.end_object();
}

json::Expected<HardwareProfile> read_hardware_profile(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct HardwareProfile", kHardwareFields);
  if (!record) return std::unexpected(record.error());
  HardwareProfile p;
  // A failed required read leaves a placeholder here; the profile is returned only when finish
  // succeeds.
  p.os = record->required(0, json::read_string).value_or("");
  p.arch = record->required(1, json::read_string).value_or("");
  p.logical_cpus = record->required(2, json::read_u64).value_or(0);
  p.physical_memory_mb = record->optional(3, json::read_u64);
  p.cpu_model = record->optional(4, json::read_string);
  p.fingerprint = record->required(5, json::read_string).value_or("");
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return p;
}

}  // namespace vantorelle
