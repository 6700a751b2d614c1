#include "diagnostics/interpreter_command.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace vantorelle {

std::optional<std::string> interpreter_name(const std::optional<std::string>& cmd) {
  static constexpr std::array<std::string_view, 14> kInterpreters = {
      "python", "pypy", "perl", "ruby", "node", "java",  "lua",
      "php",    "bash", "sh",   "dash", "zsh",  "julia", "Rscript"};
  if (!cmd) return std::nullopt;
  std::string name = std::filesystem::path(*cmd).filename().string();
  // "python3.11" and "lua5.4" are python's and lua's: the version is left out of the match.
  std::string_view stem = name;
  while (!stem.empty() &&
         (std::isdigit(static_cast<unsigned char>(stem.back())) != 0 || stem.back() == '.')) {
    stem.remove_suffix(1);
  }
  if (std::ranges::find(kInterpreters, stem) == kInterpreters.end()) return std::nullopt;
  return name;
}

}  // namespace vantorelle
