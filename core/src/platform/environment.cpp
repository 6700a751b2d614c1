/*
 * Scans the process's environ array and returns, in order, the name and value of each entry whose
 * text starts with a given prefix.
 */
#include "platform/environment.hpp"

extern char** environ;

namespace vantorelle::platform {

std::vector<std::pair<std::string, std::string>> environment_with_prefix(std::string_view prefix) {
  std::vector<std::pair<std::string, std::string>> found;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The prefix is matched against the whole entry text, so a prefix containing '=' can reach
    // into the value; entries without '=' are skipped.
    if (!text.starts_with(prefix)) continue;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    found.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return found;
}

}  // namespace vantorelle::platform
