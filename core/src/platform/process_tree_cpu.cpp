#include "platform/process_tree_cpu.hpp"

#include <algorithm>

#include "platform/process_scan.hpp"

namespace vantorelle::platform {
namespace {

// A tree larger than this is measured in part: an engine has no reason to start so many.
constexpr std::size_t kMaxMembers = 256;

std::optional<clockid_t> cpu_clock_of(pid_t pid) {
  clockid_t clock = 0;
  if (::clock_getcpuclockid(pid, &clock) != 0) return std::nullopt;
  return clock;
}

std::optional<std::uint64_t> clock_ns(clockid_t clock) {
  timespec now{};
  if (::clock_gettime(clock, &now) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

ProcessTreeCpu::ProcessTreeCpu(pid_t root, Clock::duration rescan_every, StatReader read_stat)
    : root_(root), rescan_every_(rescan_every), read_stat_(read_stat) {}

void ProcessTreeCpu::start() {
  const auto now = Clock::now();
  if (walk_due(now)) {
    walk();
    walked_ = now;
  }
  start_ns_ = read_ns();
  last_ns_.reset();
}

void ProcessTreeCpu::resume() {
  // A walk changes what is summed: a reading taken before it is not comparable with one after.
  if (!last_ns_ || walk_due(Clock::now())) return start();
  start_ns_ = last_ns_;
}

std::optional<std::uint64_t> ProcessTreeCpu::elapsed_us() {
  if (!start_ns_) return std::nullopt;
  last_ns_ = read_ns();
  if (!last_ns_) return std::nullopt;
  return (*last_ns_ > *start_ns_ ? *last_ns_ - *start_ns_ : 0) / 1000;
}

std::optional<ProcessTreeCpu::Member> ProcessTreeCpu::find_member(pid_t pid,
                                                                  std::optional<pid_t> parent) {
  const auto clock = cpu_clock_of(pid);
  if (!clock) return std::nullopt;
  Member member{pid, *clock, UniqueFd(), 0, false};
  if (!parent) return member;
  member.stat = open_proc_stat(pid);
  const auto stat = read_stat_(member.stat.get());
  // The number was read from the parent's children list: by now it may name another process.
  if (!stat || stat->parent != *parent) return std::nullopt;
  member.start_ticks = stat->start_ticks;
  return member;
}

void ProcessTreeCpu::walk() {
  members_.clear();
  auto root = find_member(root_, std::nullopt);
  if (!root) return;
  members_.push_back(std::move(*root));
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const pid_t pid = members_[i].pid;
    const std::vector<pid_t> children = child_pids(pid);
    if (children.empty()) continue;
    if (!members_[i].stat.valid()) {
      members_[i].stat = open_proc_stat(pid);
      const auto stat = read_stat_(members_[i].stat.get());
      if (!stat) {
        members_[i].stat.reset();
        continue;
      }
      members_[i].start_ticks = stat->start_ticks;
    }
    members_[i].waits = true;
    for (const pid_t child : children) {
      if (members_.size() >= kMaxMembers) return;
      if (std::ranges::find(members_, child, &Member::pid) != members_.end()) continue;
      if (auto member = find_member(child, pid)) members_.push_back(std::move(*member));
    }
  }
}

std::optional<std::uint64_t> ProcessTreeCpu::read_ns() {
  if (members_.empty()) return std::nullopt;
  std::uint64_t total = 0;
  bool forgot = false;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Member& member = members_[i];
    const auto own = clock_ns(member.clock);
    // Read after the clock: a process still found then held its number all along.
    std::optional<ProcStat> stat;
    if (own && member.stat.valid()) stat = read_stat_(member.stat.get());
    const bool same =
        own && (!member.stat.valid() || (stat && stat->start_ticks == member.start_ticks));
    if (!same) {
      if (i == 0) return std::nullopt;
      // Its time went to whoever waited for it; its number may name a stranger from now on.
      member.pid = 0;
      member.stat.reset();
      forgot = true;
      continue;
    }
    total += *own;
    if (member.waits) total += stat->waited_children_ticks * nanoseconds_per_tick();
  }
  if (forgot) std::erase_if(members_, [](const Member& member) { return member.pid == 0; });
  return total;
}

}  // namespace vantorelle::platform
