/*
 * Resolves a path one component at a time, keeping the components still to visit on a stack whose
 * next one is at the back. A link's target is pushed onto that stack, so its own steps are
 * resolved in turn, and the first component that does not exist ends the walk.
 */
#include "platform/real_destination.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace vantorelle::platform {
namespace {

namespace fs = std::filesystem;

// Each link followed counts one hop; past this many, as in a loop of links, the absolute path
// comes back only normalized.
constexpr int kMaxLinkHops = 40;

}  // namespace

std::filesystem::path real_destination(const std::filesystem::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path.lexically_normal();
  const fs::path relative = absolute.relative_path();
  std::vector<fs::path> rest(relative.begin(), relative.end());
  std::ranges::reverse(rest);  // the next component at the back
  fs::path resolved = absolute.root_path();
  int hops = 0;
  while (!rest.empty()) {
    fs::path part = std::move(rest.back());
    rest.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    fs::path next = resolved / part;
    fs::file_status status = fs::symlink_status(next, ec);
    if (ec || !fs::exists(status)) {
      // Nothing exists below here: the rest is taken as written.
      resolved = std::move(next);
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) resolved /= *it;
      break;
    }
    if (!fs::is_symlink(status)) {
      resolved = std::move(next);
      continue;
    }
    fs::path target = fs::read_symlink(next, ec);
    if (ec || ++hops > kMaxLinkHops) return absolute.lexically_normal();
    // An absolute target restarts from its root; a relative one goes on from the link's folder,
    // since `resolved` does not hold the link's name yet.
    if (target.is_absolute()) resolved = target.root_path();
    const fs::path steps = target.relative_path();
    std::vector<fs::path> reversed(steps.begin(), steps.end());
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) rest.push_back(*it);
  }
  return resolved.lexically_normal();
}

}  // namespace vantorelle::platform
