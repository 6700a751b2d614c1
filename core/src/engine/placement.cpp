#include "engine/placement.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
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
void warn_priority_not_raised(const EngineProcess& process, ProcessPriority priority, int inherited,
                              const IoError& error) {
  static std::atomic<bool> warned = false;
  if (warned.exchange(true)) return;
  // Under `nice` what they keep is no normal priority.
  const std::string kept = inherited == 0
                               ? std::string("their normal priority")
                               : fmt::format("the nice value {} this program runs at", inherited);
  platform::write_standard_error(
      fmt::format("warning: engine '{}': could not raise process priority to {}: {}; engines keep "
                  "{}\n",
                  process.name(), debug_name(priority), error.display(), kept));
}

void warn_session_left(const EngineProcess& process, int nice, const IoError& error) {
  static std::atomic<bool> warned = false;
  if (warned.exchange(true)) return;
  platform::write_standard_error(fmt::format(
      "warning: engine '{}': could not give its session the nice value {}: {}; on a loaded "
      "machine such engines take the part of a session of normal priority\n",
      process.name(), nice, error.display()));
}

void warn_session_owed(const EngineProcess& process, int nice) {
  static std::atomic<bool> warned = false;
  if (warned.exchange(true)) return;
  platform::write_standard_error(fmt::format(
      "warning: engine '{}': the system has not given its session the nice value {} yet (it "
      "takes one such change a tenth of a second across the machine, and others took each turn "
      "for {} s): every engine left so is asked again before each of its games, and plays as a "
      "session of normal priority until it takes\n",
      process.name(), nice, kSessionNiceWait.count()));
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
  // A priority below normal yields at least as much as the program does: under `nice -n 19` a
  // below-normal engine at 10 would outrank the run's normal ones, which keep 19.
  if (nice && *nice > 0) nice = std::max(*nice, inherited);
  if (nice == inherited) nice.reset();
  return {nice, session_nice(nice.value_or(inherited), own_session)};
}

int machine_nice(ProcessPriority priority, int inherited, bool own_session, bool autogroup) {
  const PriorityPlan plan = plan_priority(priority, inherited, own_session);
  if (autogroup) return plan.session_nice.value_or(0);
  return plan.nice.value_or(inherited);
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

Result<std::optional<int>> apply_process_priority(const EngineProcess& process,
                                                  ProcessPriority priority) {
  const int inherited = platform::thread_nice();
  PriorityPlan plan = plan_priority(priority, inherited, process.leads_session());
  int engine_nice = inherited;
  if (plan.nice) {
    auto applied = platform::set_group_nice(process.pid(), *plan.nice);
    if (!applied) {
      if (*plan.nice > inherited || applied.error().kind() != IoError::Kind::PermissionDenied) {
        return std::unexpected(priority_error(process, priority, applied.error()));
      }
      warn_priority_not_raised(process, priority, inherited, applied.error());
      plan.session_nice = session_nice(inherited, process.leads_session());
    } else {
      engine_nice = *plan.nice;
    }
  }
  reach_detached_processes(process.pid(), engine_nice, inherited);
  if (!plan.session_nice) return std::nullopt;
  auto given = platform::set_session_nice(process.pid(), *plan.session_nice,
                                          std::chrono::steady_clock::now() + kSessionNiceWait);
  if (given) return std::nullopt;
  switch (given.error().kind()) {
    case IoError::Kind::WouldBlock:
      warn_session_owed(process, *plan.session_nice);
      return plan.session_nice;
    case IoError::Kind::PermissionDenied:
      warn_session_left(process, *plan.session_nice, given.error());
      return std::nullopt;
    default:
      return std::unexpected(priority_error(process, priority, given.error()));
  }
}

bool settle_session_nice(const EngineProcess& process, int owed) {
  auto given = platform::set_session_nice(process.pid(), owed,
                                          std::chrono::steady_clock::now() + kSessionNiceWait);
  return given || given.error().kind() != IoError::Kind::WouldBlock;
}

}  // namespace vantorelle
