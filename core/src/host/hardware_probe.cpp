/*
 * Builds a HardwareProfile from host facts. capture_hardware_profile queries the platform and
 * passes what it finds to make_hardware_profile. That function normalises the facts and derives a
 * fingerprint from a NUL-separated text of every field, so identical facts always give the same
 * fingerprint.
 */
#include "host/hardware_probe.hpp"

#include <fmt/format.h>

#include "platform/host_info.hpp"
#include "util/fnv.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

std::optional<std::string> normalise_cpu_model(std::optional<std::string_view> raw) {
  if (!raw || !is_valid_utf8(*raw)) return std::nullopt;
  std::string model;
  std::string_view rest = *raw;
  // Joins the words take_word peels off with single blanks, so "  Fast   CPU  " gives "Fast CPU".
  for (std::string_view word = take_word(rest); !word.empty(); word = take_word(rest)) {
    if (!model.empty()) model += ' ';
    model += word;
  }
  if (model.empty()) return std::nullopt;
  return model;
}

}  // namespace

HardwareProfile make_hardware_profile(std::string os, std::string arch, std::uint64_t logical_cpus,
                                      std::optional<std::uint64_t> physical_memory_mb,
                                      std::optional<std::string_view> raw_cpu_model) {
  HardwareProfile profile{.os = std::move(os),
                          .arch = std::move(arch),
                          .logical_cpus = logical_cpus == 0 ? 1 : logical_cpus,
                          .physical_memory_mb = physical_memory_mb,
                          .cpu_model = normalise_cpu_model(raw_cpu_model),
                          .fingerprint = {}};
  std::string memory = physical_memory_mb ? fmt::format("{}", *physical_memory_mb) : "unknown";
  // NUL separators keep the fields apart: os "ab" with arch "c" and os "a" with arch "bc" give
  // different texts.
  std::string text =
      fmt::format("hw-v1{0}{1}{0}{2}{0}{3}{0}{4}{0}{5}", '\0', profile.os, profile.arch,
                  profile.logical_cpus, memory, profile.cpu_model.value_or("unknown"));
  profile.fingerprint = fnv_fingerprint("hw-v1-", text);
  return profile;
}

HardwareProfile capture_hardware_profile() {
  std::optional<std::uint64_t> memory_mb;
  // Shifting by 20 converts bytes to MiB, rounding down: 17179869184 bytes gives 16384.
  if (auto bytes = platform::physical_memory_bytes()) memory_mb = *bytes >> 20;
  auto model = platform::cpu_model_name();
  // The operating system is always recorded as linux.
  return make_hardware_profile("linux", platform::machine_arch(), platform::logical_cpu_count(),
                               memory_mb,
                               model ? std::optional<std::string_view>(*model) : std::nullopt);
}

}  // namespace vantorelle
