#include "platform/process_tree.hpp"

#include <algorithm>
#include <optional>

#include "platform/proc_stat.hpp"
#include "platform/process_scan.hpp"

namespace vantorelle::platform {
namespace {

std::optional<TreeProcess> tree_process(pid_t pid) {
  const auto stat = read_proc_stat(open_proc_stat(pid).get());
  if (!stat) return std::nullopt;
  return TreeProcess{pid, stat->group, stat->session};
}

bool listed(const std::vector<TreeProcess>& tree, pid_t pid) {
  return std::ranges::find(tree, pid, &TreeProcess::pid) != tree.end();
}

// Adds `pid` and what descends from it, breadth first, up to the bound.
void add_descendants(std::vector<TreeProcess>& tree, pid_t pid) {
  if (tree.size() >= kMaxTreeProcesses || listed(tree, pid)) return;
  auto first = tree_process(pid);
  if (!first) return;
  std::size_t next = tree.size();
  tree.push_back(*first);
  for (; next < tree.size(); ++next) {
    for (const pid_t child : child_pids(tree[next].pid)) {
      if (tree.size() >= kMaxTreeProcesses) return;
      if (listed(tree, child)) continue;
      if (auto process = tree_process(child)) tree.push_back(*process);
    }
  }
}

}  // namespace

std::vector<TreeProcess> process_tree(pid_t root) {
  std::vector<TreeProcess> tree;
  add_descendants(tree, root);
  if (tree.empty()) return tree;
  for (const ProcessEntry& adopted : list_own_children()) {
    if (adopted.group == root && adopted.pid != root) add_descendants(tree, adopted.pid);
  }
  return tree;
}

}  // namespace vantorelle::platform
