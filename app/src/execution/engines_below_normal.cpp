/*
 * Decides which clocked engines a run ranks below normal priority, and words the one warning about
 * them. engines_below_normal and engines_below_normal_warning filter participants the same way:
 * the game must have a clock, and machine_nice of the engine's priority under the RunPlacement
 * must be above 0. The warning adds the nice range, its causes and the fixes.
 * warn_of_engines_below_normal takes the placement from current_run_placement and prints at most
 * once per process.
 */
#include "execution/engines_below_normal.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>

#include "console.hpp"
#include "engine/engine_command.hpp"
#include "engine/placement.hpp"
#include "platform/autogroup.hpp"
#include "platform/placement.hpp"

namespace vantorelle {
namespace {

// An unlimited time control cannot lose on time, so such an engine never counts, whatever its nice
// value.
bool clocked(const EngineProfile& profile) {
  return !profile.tc.is_unlimited();
}

bool yields_by_priority(ProcessPriority priority) {
  return priority == ProcessPriority::Idle || priority == ProcessPriority::BelowNormal;
}

int nice_of(const EngineProfile& profile, const RunPlacement& placement) {
  return machine_nice(profile.priority, placement.inherited, placement.own_session,
                      placement.autogroup);
}

// Why the engines yield: the program's own nice value, their `priority`, or both.
std::string causes(const std::vector<const EngineProfile*>& below, const RunPlacement& placement) {
  // Up to two clauses, joined by "; ": the inherited nice, then the yielding priorities. Each
  // priority is spelled once, in order of first appearance, so three idle engines give one word.
  std::vector<std::string> said;
  if (placement.inherited > 0) {
    said.push_back(
        fmt::format("this program runs at nice {}, and its engines with it", placement.inherited));
  }
  std::vector<std::string_view> priorities;
  for (const EngineProfile* profile : below) {
    if (!yields_by_priority(profile->priority)) continue;
    const std::string_view word = spelling(profile->priority);
    if (std::ranges::find(priorities, word) == priorities.end()) priorities.push_back(word);
  }
  if (!priorities.empty()) {
    said.push_back(fmt::format("`priority` {}", fmt::join(priorities, " and ")));
  }
  return fmt::format("{}", fmt::join(said, "; "));
}

std::string fixes(const std::vector<const EngineProfile*>& below, const RunPlacement& placement) {
  std::vector<std::string_view> said;
  if (placement.inherited > 0) said.push_back("start the run without `nice`");
  if (std::ranges::any_of(below,
                          [](const EngineProfile* p) { return yields_by_priority(p->priority); })) {
    said.push_back("set `priority = \"normal\"`");
  }
  std::string text = fmt::format("{}", fmt::join(said, " and "));
  // The environment route is offered only when the scheduler shares by session and the engines
  // have sessions of their own. Both conditions must hold.
  if (placement.autogroup && placement.own_session) {
    text += fmt::format(
        ", or, as a user who cannot lower a nice value, set {}={} in the environment: the "
        "engines then stay in this program's session, where a nice value ranks them against the "
        "run alone",
        kEngineSessionsVariable, kSharedEngineSessions);
  }
  return text;
}

}  // namespace

RunPlacement current_run_placement() {
  return {platform::thread_nice(), !engines_share_session(), platform::autogroup_scheduling()};
}

std::vector<std::string> engines_below_normal(const std::vector<EngineProfile>& participants,
                                              const RunPlacement& placement) {
  std::vector<std::string> names;
  for (const EngineProfile& profile : participants) {
    if (clocked(profile) && nice_of(profile, placement) > 0) names.push_back(profile.name);
  }
  return names;
}

std::string engines_below_normal_warning(const std::vector<EngineProfile>& participants,
                                         const RunPlacement& placement) {
  std::vector<const EngineProfile*> below;
  std::size_t clocked_count = 0;
  // The bounds start inverted (19 over 0), and only engines above nice 0 move them. Past the early
  // return, at least one engine has set both bounds. Nice values 5 and 10 give "5 to 10"; if every
  // engine is at 5, the text is "5".
  int lowest = 19;
  int highest = 0;
  for (const EngineProfile& profile : participants) {
    if (!clocked(profile)) continue;
    ++clocked_count;
    const int nice = nice_of(profile, placement);
    if (nice <= 0) continue;
    below.push_back(&profile);
    lowest = std::min(lowest, nice);
    highest = std::max(highest, nice);
  }
  if (below.empty()) return {};
  std::string who = "the engines";
  // Names are listed only when some clocked engine runs at or below nice 0. Unclocked engines are
  // outside clocked_count, so they never force the list.
  if (below.size() < clocked_count) {
    std::vector<std::string_view> names;
    for (const EngineProfile* profile : below) names.push_back(profile->name);
    who = fmt::format("engines {}", fmt::join(names, ", "));
  }
  const std::string nice =
      lowest == highest ? fmt::format("{}", lowest) : fmt::format("{} to {}", lowest, highest);
  return fmt::format(
      "warning: {} play clocked games below normal priority, at nice {} ({}): on a busy machine "
      "they get little of the CPU and lose games on time; for full speed, {}\n",
      who, nice, causes(below, placement), fixes(below, placement));
}

void warn_of_engines_below_normal(const std::vector<EngineProfile>& participants) {
  static std::atomic<bool> warned = false;
  const std::string warning = engines_below_normal_warning(participants, current_run_placement());
  // The flag is set only when there is text to print, so a run without such engines does not use
  // up the once. exchange lets just one of several concurrent callers print.
  if (warning.empty() || warned.exchange(true)) return;
  print_err(warning);
}

}  // namespace vantorelle
