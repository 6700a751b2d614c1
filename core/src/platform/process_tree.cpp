/*
 * Collects a root process and its descendants, breadth first and without repeats, up to
 * kMaxTreeProcesses. Children come either from the kernel's per-thread lists or from the parent
 * links of a single scan of every process. After the root's own tree, processes of the root's
 * group that were reparented to this program are added with their descendants.
 */
#include "platform/process_tree.hpp"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/proc_stat.hpp"
#include "platform/process_scan.hpp"

namespace vantorelle::platform {
namespace {

// A process whose stat cannot be read, such as one that has ended, is left out.
std::optional<TreeProcess> tree_process(pid_t pid) {
  const auto stat = read_proc_stat(open_proc_stat(pid).get());
  if (!stat) return std::nullopt;
  return TreeProcess{pid, stat->group, stat->session};
}

bool listed(const std::vector<TreeProcess>& tree, pid_t pid) {
  return std::ranges::find(tree, pid, &TreeProcess::pid) != tree.end();
}

// Adds `pid` and what descends from it, breadth first, up to the bound: the children of each
// process found are those `children_of` gives.
template <typename ChildrenOf>
void add_descendants(std::vector<TreeProcess>& tree, pid_t pid, const ChildrenOf& children_of) {
  if (tree.size() >= kMaxTreeProcesses || listed(tree, pid)) return;
  auto first = tree_process(pid);
  if (!first) return;
  // The tree itself is the queue: the walk starts at this new entry, so entries from earlier calls
  // are not walked again.
  std::size_t next = tree.size();
  tree.push_back(*first);
  for (; next < tree.size(); ++next) {
    for (const pid_t child : children_of(tree[next].pid)) {
      // Reaching the bound stops the whole walk, even partway through one child list.
      if (tree.size() >= kMaxTreeProcesses) return;
      if (listed(tree, child)) continue;
      if (auto process = tree_process(child)) tree.push_back(*process);
    }
  }
}

template <typename ChildrenOf>
std::vector<TreeProcess> tree_from(pid_t root, const std::vector<ProcessEntry>& own_children,
                                   const ChildrenOf& children_of) {
  std::vector<TreeProcess> tree;
  add_descendants(tree, root, children_of);
  // When the root is unreadable, no adopted processes are added either.
  if (tree.empty()) return tree;
  for (const ProcessEntry& adopted : own_children) {
    // The root leads its own group, so its pid is the group id. The root itself is skipped, since
    // it was added above.
    if (adopted.group == root && adopted.pid != root) {
      add_descendants(tree, adopted.pid, children_of);
    }
  }
  return tree;
}

}  // namespace

ChildrenLists kernel_children_lists() {
  // Checked only once per program, since the static is initialized on the first call.
  static const ChildrenLists kept = ::access("/proc/thread-self/children", R_OK) == 0
                                        ? ChildrenLists::Kept
                                        : ChildrenLists::Missing;
  return kept;
}

std::vector<TreeProcess> process_tree(pid_t root, ChildrenLists lists) {
  if (lists == ChildrenLists::Kept) {
    return tree_from(root, list_own_children(), [](pid_t pid) { return child_pids(pid); });
  }
  // One scan of every process, its parent links read in place of the lists.
  const std::vector<ProcessEntry> everyone = list_processes();
  std::vector<ProcessEntry> own_children;
  const pid_t self = ::getpid();
  for (const ProcessEntry& process : everyone) {
    if (process.parent == self) own_children.push_back(process);
  }
  // Each call scans the whole list, once for every process in the tree.
  return tree_from(root, own_children, [&](pid_t pid) {
    std::vector<pid_t> children;
    for (const ProcessEntry& process : everyone) {
      if (process.parent == pid) children.push_back(process.pid);
    }
    return children;
  });
}

}  // namespace vantorelle::platform
