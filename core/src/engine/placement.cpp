#include "engine/placement.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/autogroup.hpp"
#include "platform/placement.hpp"
#include "platform/process_tree.hpp"
#include "platform/standard_error.hpp"

namespace vantorelle {
namespace {

// Without the privilege the machine takes one change of a session's nice value a tenth of a second:
// engines that end their starts together each wait their turn, up to this long, for every session
// of the engine together.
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

// What the session of the engine's process `leader` is called in a warning.
std::string session_name(const EngineProcess& process, pid_t leader) {
  if (leader == process.pid()) return "its session";
  return fmt::format("the session its process {} leads", leader);
}

void warn_session_left(const EngineProcess& process, pid_t leader, int nice, const IoError& error) {
  static std::atomic<bool> warned = false;
  if (warned.exchange(true)) return;
  platform::write_standard_error(
      fmt::format("warning: engine '{}': could not give {} the nice value {}: {}; on a loaded "
                  "machine such engines take the part of a session of normal priority\n",
                  process.name(), session_name(process, leader), nice, error.display()));
}

void warn_session_owed(const EngineProcess& process, pid_t leader, int nice) {
  static std::atomic<bool> warned = false;
  if (warned.exchange(true)) return;
  platform::write_standard_error(fmt::format(
      "warning: engine '{}': the system has not given {} the nice value {} yet (it "
      "takes one such change a tenth of a second across the machine, and others took each turn "
      "for {} s): every session left so is asked again in the background, without holding up a "
      "game, and plays as a session of normal priority until it takes\n",
      process.name(), session_name(process, leader), nice, kSessionNiceWait.count()));
}

// Asks for the nice value `nice` of the session the engine's process `leader` leads by
// `deadline`; a change the system is still too busy to take then is added to `owed`. Both that
// and a nice value refused for want of the privilege are warned of once per run; other failures
// are returned.
platform::IoResult<void> give_session_nice(const EngineProcess& process, pid_t leader, int nice,
                                           std::chrono::steady_clock::time_point deadline,
                                           std::vector<platform::SessionNiceChange>& owed) {
  auto change = platform::SessionNiceChange::open(leader, nice);
  if (!change) return std::unexpected(change.error());
  auto given = change->ask(deadline);
  if (given) return {};
  switch (given.error().kind()) {
    case IoError::Kind::WouldBlock:
      warn_session_owed(process, leader, nice);
      owed.push_back(std::move(*change));
      return {};
    case IoError::Kind::PermissionDenied:
      warn_session_left(process, leader, nice, given.error());
      return {};
    default:
      return given;
  }
}

CoreError priority_error(const EngineProcess& process, ProcessPriority priority,
                         const IoError& error) {
  return new_engine_error(process.name(), fmt::format("apply process priority {}: {}",
                                                      debug_name(priority), error.display()));
}

// A process the engine started in a group of its own (setsid, setpgid) is not reached through
// the engine's group, and one leading a session of its own ranks only against itself under
// autogroup: each such group takes the engine's nice value, and each such session the one the
// engine's own session would take, owed as the engine's own would be. Nothing changes where the
// engine kept the inherited value in a session at 0, as such processes did. A group nice value the
// system refuses them is left as it is, the engine's own change was told; so is a process that
// ended meanwhile.
void reach_detached_processes(const EngineProcess& engine, int engine_nice, int inherited,
                              std::chrono::steady_clock::time_point deadline,
                              std::vector<platform::SessionNiceChange>& owed) {
  const std::optional<int> session = session_nice(engine_nice, true);
  if (engine_nice == inherited && !session) return;
  for (const platform::TreeProcess& process : platform::process_tree(engine.pid())) {
    if (process.pid != process.group || process.group == engine.pid()) continue;
    if (engine_nice != inherited) (void)platform::set_group_nice(process.group, engine_nice);
    if (session && process.session == process.pid) {
      (void)give_session_nice(engine, process.pid, *session, deadline, owed);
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

Result<OwedSessionNice> apply_process_priority(const EngineProcess& process,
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
  // One wait for the system's turn serves every session of the engine.
  const auto deadline = std::chrono::steady_clock::now() + kSessionNiceWait;
  std::vector<platform::SessionNiceChange> owed;
  reach_detached_processes(process, engine_nice, inherited, deadline, owed);
  if (plan.session_nice) {
    auto given = give_session_nice(process, process.pid(), *plan.session_nice, deadline, owed);
    if (!given) return std::unexpected(priority_error(process, priority, given.error()));
  }
  return OwedSessionNice(std::move(owed));
}

}  // namespace vantorelle
