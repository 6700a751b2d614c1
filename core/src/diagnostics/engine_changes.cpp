#include "diagnostics/engine_changes.hpp"

#include <algorithm>
#include <charconv>

namespace vantorelle {
namespace {

constexpr std::string_view kEnginePrefix = "/engine/";
constexpr std::string_view kEachPath = "/each";

// The entry index a path inside the `engine` list names; nothing for any other path.
std::optional<size_t> entry_of(std::string_view path) {
  if (!path.starts_with(kEnginePrefix)) return std::nullopt;
  path.remove_prefix(kEnginePrefix.size());
  size_t index = 0;
  const auto [end, ec] = std::from_chars(path.data(), path.data() + path.size(), index);
  if (ec != std::errc{} || (end != path.data() + path.size() && *end != '/')) return std::nullopt;
  return index;
}

bool inside_each(std::string_view path) {
  return path == kEachPath || (path.starts_with(kEachPath) && path[kEachPath.size()] == '/');
}

}  // namespace

std::optional<size_t> anchor_engine_entry(const TournamentConfig& config,
                                          const std::vector<std::string>& participants,
                                          std::string_view anchor) {
  if (!participants.empty() && participants.size() == config.engine.size()) {
    const auto at = std::ranges::find(participants, anchor);
    if (at != participants.end()) return static_cast<size_t>(at - participants.begin());
  }
  const auto named = std::ranges::find_if(
      config.engine, [&](const EngineConfig& entry) { return entry.name == anchor; });
  if (named == config.engine.end()) return std::nullopt;
  return static_cast<size_t>(named - config.engine.begin());
}

std::vector<std::string> opponent_changes(const std::vector<ConfigDifference>& differences,
                                          std::optional<size_t> anchor_entry) {
  std::vector<std::string> paths;
  for (const ConfigDifference& d : differences) {
    if (!d.performance_relevant) continue;
    const auto entry = entry_of(d.path);
    if (inside_each(d.path) || (entry && entry != anchor_entry)) paths.push_back(d.path);
  }
  return paths;
}

bool bears_on_anchor(const ConfigDifference& difference, std::optional<size_t> anchor_entry) {
  if (!difference.performance_relevant) return false;
  const auto entry = entry_of(difference.path);
  return !entry || !anchor_entry || entry == anchor_entry;
}

}  // namespace vantorelle
