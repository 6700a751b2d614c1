#include "engine/placement.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <atomic>

#include "platform/placement.hpp"
#include "platform/standard_error.hpp"

namespace vantorelle {
namespace {

int nice_value(ProcessPriority priority) {
  switch (priority) {
    case ProcessPriority::Idle:
      return 19;
    case ProcessPriority::BelowNormal:
      return 10;
    case ProcessPriority::Normal:
      return 0;
    case ProcessPriority::AboveNormal:
      return -5;
    case ProcessPriority::High:
      return -10;
  }
  return 0;
}

// Every engine of a run meets the same missing privilege: saying it once is enough.
void warn_priority_not_raised(const EngineProcess& process, ProcessPriority priority,
                              const IoError& error) {
  static std::atomic<bool> warned = false;
  if (warned.exchange(true)) return;
  platform::write_standard_error(
      fmt::format("warning: engine '{}': could not raise process priority to {}: {}; engines keep "
                  "their normal priority\n",
                  process.name(), debug_name(priority), error.display()));
}

}  // namespace

Result<void> apply_cpu_affinity(const EngineProcess& process, std::span<const std::uint32_t> cpus) {
  if (cpus.empty()) return {};
  auto applied = platform::set_process_affinity(process.pid(), cpus);
  if (!applied) {
    return std::unexpected(new_engine_error(
        process.name(), fmt::format("apply CPU affinity [{}]: {}", fmt::join(cpus, ", "),
                                    applied.error().display())));
  }
  return {};
}

Result<void> apply_process_priority(const EngineProcess& process, ProcessPriority priority) {
  if (priority == ProcessPriority::Normal) return {};
  int nice = nice_value(priority);
  auto applied = platform::set_process_nice(process.pid(), nice);
  if (applied) return {};
  if (nice < 0 && applied.error().kind() == IoError::Kind::PermissionDenied) {
    warn_priority_not_raised(process, priority, applied.error());
    return {};
  }
  return std::unexpected(new_engine_error(
      process.name(), fmt::format("apply process priority {}: {}", debug_name(priority),
                                  applied.error().display())));
}

}  // namespace vantorelle
