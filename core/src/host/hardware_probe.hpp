// Capturing the HardwareProfile of the host, with its fingerprint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/hardware_profile.hpp"

namespace vantorelle {

// A profile from raw facts: a CPU count of 0 counts as 1; the model's white-space runs collapse to
// single blanks, and a model with no word (or not UTF-8) is absent. The fingerprint hashes
// "hw-v1", os, arch, CPUs, memory and model separated by NUL bytes, "unknown" for an absent one,
// so the same machine keeps its fingerprint across runs.
HardwareProfile make_hardware_profile(std::string os, std::string arch, std::uint64_t logical_cpus,
                                      std::optional<std::uint64_t> physical_memory_mb,
                                      std::optional<std::string_view> raw_cpu_model);

// The host as it is now. Never fails: a query that fails leaves its field absent.
HardwareProfile capture_hardware_profile();

}  // namespace vantorelle
