// The processes an engine consists of: the one its command started and every process descended
// from it, whatever session or group they moved to. How a run reads what an engine runs, and
// gives its priority to a process that left the engine's group.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace vantorelle::platform {

struct TreeProcess {
  pid_t pid = 0;
  pid_t group = 0;
  pid_t session = 0;
  friend bool operator==(const TreeProcess&, const TreeProcess&) = default;
};

// A tree larger than this is read no further: an engine is a handful of processes.
inline constexpr std::size_t kMaxTreeProcesses = 256;

// Whether this kernel keeps the children lists of /proc/PID/task/TID/children: some kernels and
// sandboxes have none.
enum class ChildrenLists { Kept, Missing };
ChildrenLists kernel_children_lists();

// `root` first, then the processes descended from it, found through the kernel's children lists
// (/proc/PID/task/TID/children), or where it keeps none (`lists` Missing) through the parent of
// every process of one scan of the machine, and the processes of root's group that this program adopted
// (it is a child subreaper) once their parent ended, with theirs. A process that left root's
// group and then lost its parent is adopted by this program too, but no longer tells whose it
// was: it is not found. Empty when root has ended or cannot be read.
std::vector<TreeProcess> process_tree(pid_t root,
                                      ChildrenLists lists = kernel_children_lists());

}  // namespace vantorelle::platform
