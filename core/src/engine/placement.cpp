#include "engine/placement.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <atomic>
#include <chrono>

#include "platform/autogroup.hpp"
#include "platform/placement.hpp"
#include "platform/process_tree.hpp"
#include "platform/standard_error.hpp"

namespace vantorelle {
namespace {

// Without the privilege the machine takes one change of a session's nice value a tenth of a second:
// engines that end their starts together each wait their turn, up to this long.
constexpr std::chrono::seconds kSessionNiceWait{5};

std::optional<int> priority_nice(ProcessPriority priority) {
  switch (priority) {
    case ProcessPriority::Idle:
      return 19;
    case ProcessPriority::BelowNormal:
      return 10;
    case ProcessPriority::Normal:
      return std::nullopt;
    case ProcessPriority::AboveNormal:
      return -5;
    case ProcessPriority::High:
      return -10;
  }
  return std::nullopt;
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

void warn_session_left(const EngineProcess& process, int nice, const IoError& error) {
  static std::atomic<bool> warned = false;
  if (warned.exchange(true)) return;
  platform::write_standard_error(fmt::format(
      "warning: engine '{}': could not give its session the nice value {}: {}; on a loaded "
      "machine such engines take the part of a session of normal priority\n",
      process.name(), nice, error.display()));
}

CoreError priority_error(const EngineProcess& process, ProcessPriority priority,
                         const IoError& error) {
  return new_engine_error(process.name(), fmt::format("apply process priority {}: {}",
                                                      debug_name(priority), error.display()));
}

// A process the engine started in a group of its own (setsid, setpgid) is not reached through
// the engine's group, and one leading a session of its own ranks only against itself under
// autogroup: each such group takes the engine's nice value, and each such session the one the
// engine's own session would take. Nothing changes where the engine kept the inherited value in a
// session at 0, as such processes did; what the system refuses them is left as it is: the
// engine's own change was told.
void reach_detached_processes(pid_t engine, int engine_nice, int inherited) {
  const std::optional<int> session = session_nice(engine_nice, true);
  if (engine_nice == inherited && !session) return;
  const auto deadline = std::chrono::steady_clock::now() + kSessionNiceWait;
  for (const platform::TreeProcess& process : platform::process_tree(engine)) {
    if (process.pid != process.group || process.group == engine) continue;
    if (engine_nice != inherited) (void)platform::set_group_nice(process.group, engine_nice);
    if (session && process.session == process.pid) {
      (void)platform::set_session_nice(process.pid, *session, deadline);
    }
  }
}

}  // namespace

std::optional<int> session_nice(int engine_nice, bool own_session) {
  if (!own_session || engine_nice == 0) return std::nullopt;
  return engine_nice;
}

PriorityPlan plan_priority(ProcessPriority priority, int inherited, bool own_session) {
  std::optional<int> nice = priority_nice(priority);
  if (nice == inherited) nice.reset();
  return {nice, session_nice(nice.value_or(inherited), own_session)};
}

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
  const int inherited = platform::thread_nice();
  PriorityPlan plan = plan_priority(priority, inherited, process.leads_session());
  int engine_nice = inherited;
  if (plan.nice) {
    auto applied = platform::set_group_nice(process.pid(), *plan.nice);
    if (!applied) {
      if (*plan.nice > inherited || applied.error().kind() != IoError::Kind::PermissionDenied) {
        return std::unexpected(priority_error(process, priority, applied.error()));
      }
      warn_priority_not_raised(process, priority, applied.error());
      plan.session_nice = session_nice(inherited, process.leads_session());
    } else {
      engine_nice = *plan.nice;
    }
  }
  reach_detached_processes(process.pid(), engine_nice, inherited);
  if (!plan.session_nice) return {};
  auto given = platform::set_session_nice(process.pid(), *plan.session_nice,
                                          std::chrono::steady_clock::now() + kSessionNiceWait);
  if (given) return {};
  const auto kind = given.error().kind();
  if (kind != IoError::Kind::PermissionDenied && kind != IoError::Kind::WouldBlock) {
    return std::unexpected(priority_error(process, priority, given.error()));
  }
  warn_session_left(process, *plan.session_nice, given.error());
  return {};
}

}  // namespace vantorelle
