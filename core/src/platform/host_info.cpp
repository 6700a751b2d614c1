/*
 * Answers host queries with direct system calls (sched_getaffinity, sysconf, sysinfo, uname) or by
 * reading /proc/meminfo and /proc/cpuinfo whole through read_file and parsing the text. A failure
 * becomes 0, nothing, "unknown" or an error, depending on the query.
 */
#include "platform/host_info.hpp"

#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "platform/read_file.hpp"

namespace vantorelle::platform {

std::uint64_t logical_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The mask counts only the CPUs this process may use, which can be fewer than those online.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<std::uint64_t>(CPU_COUNT(&set));
  }
  return online_cpu_count();
}

std::uint64_t online_cpu_count() {
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::uint64_t>(online) : 0;
}

std::optional<std::uint64_t> physical_memory_bytes() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  // totalram is counted in units of mem_unit bytes, hence the product.
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

std::optional<std::uint64_t> available_memory_bytes() {
  auto text = read_file("/proc/meminfo");
  if (!text) return std::nullopt;
  constexpr std::string_view kKey = "MemAvailable:";
  const std::size_t at = text->find(kKey);
  // The key must start a line, so it is never taken from inside another key's name.
  if (at == std::string::npos || (at != 0 && (*text)[at - 1] != '\n')) return std::nullopt;
  const char* first = text->data() + at + kKey.size();
  const char* last = text->data() + text->size();
  while (first != last && *first == ' ') ++first;
  std::uint64_t kib = 0;
  // The line "MemAvailable:   2048 kB" parses as 2048 and yields 2097152 bytes; a number without
  // the kB unit after it is refused.
  auto [end, error] = std::from_chars(first, last, kib);
  const bool in_kib = std::string_view(end, last).starts_with(" kB");
  if (error != std::errc{} || !in_kib) return std::nullopt;
  // A byte count that would not fit in 64 bits is clamped to the maximum rather than wrapped.
  if (kib > UINT64_MAX / 1024) return UINT64_MAX;
  return kib * 1024;
}

std::optional<std::string> cpu_model_name() {
  auto text = read_file("/proc/cpuinfo");
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  constexpr std::string_view kKey = "model name";
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    auto colon = line.find(':');
    // Only "model name" followed by blanks before the colon matches, so "model name\t: X" is taken
    // and a longer key that shares the prefix is not.
    if (!line.starts_with(kKey) || colon == std::string_view::npos) continue;
    if (line.substr(kKey.size(), colon - kKey.size()).find_first_not_of(" \t") !=
        std::string_view::npos) {
      continue;
    }
    // Returns everything after the colon as the kernel wrote it, its leading space included.
    return std::string(line.substr(colon + 1));
  }
  return std::nullopt;
}

std::string machine_arch() {
  struct utsname names {};
  if (::uname(&names) != 0) return "unknown";
  return names.machine;
}

IoResult<std::vector<std::uint64_t>> process_affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  std::vector<std::uint64_t> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(static_cast<std::uint64_t>(cpu));
  }
  return cpus;
}

}  // namespace vantorelle::platform
