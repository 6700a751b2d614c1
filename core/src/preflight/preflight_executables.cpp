#include "preflight/preflight_executables.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#include "engine/engine_command.hpp"
#include "platform/access_check.hpp"
#include "scheduler/bbp_pairings.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> search_path_variable(const fs::path& name) {
  const char* variable = std::getenv("PATH");
  if (variable == nullptr) return std::nullopt;
  std::string_view rest = variable;
  for (;;) {
    auto colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    fs::path dir = entry.empty() ? fs::path(".") : fs::path(entry);
    if (auto hit = probe_executable_candidate(dir / name)) return hit;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<fs::path> resolve_executable(std::string_view command,
                                           const std::optional<fs::path>& base_dir) {
  fs::path path(engine_program(command, base_dir));
  if (!path.has_parent_path()) return search_path_variable(path);
  if (path.is_absolute()) return probe_executable_candidate(path);
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  return probe_executable_candidate(cwd / path);
}

std::optional<fs::path> probe_executable_candidate(const fs::path& candidate) {
  if (platform::is_executable_file(candidate)) return candidate;
  return std::nullopt;
}

void check_pairing_backend(PreflightReport& report, const TournamentConfig& config) {
  if (config.dutch_backend == DutchPairingBackend::BuiltinPreview) {
    push_preflight_warning(
        report, "pairing.preview_backend", "dutch-backend",
        "the internal Dutch solver is a non-rated preview, not the official C1-C21 candidate "
        "sequence",
        "Use `dutch-backend = \"bbp-pairings\"` for production FIDE Dutch pairings.");
    return;
  }
  fs::path program = config.pairing_engine.value_or(fs::path(default_bbp_executable()));
  auto resolved = resolve_executable(program.native(), std::nullopt);
  if (!resolved) {
    push_preflight_error(
        report, "pairing.engine_missing", "pairing-engine",
        fmt::format("bbpPairings executable '{}' cannot be resolved", path_display(program)),
        "Install bbpPairings or choose its executable in Swiss tournament setup.");
    return;
  }
  report.resource_checks.push_back(
      {"pairing_engine", *resolved, true, "resolved bbpPairings executable"});
}

}  // namespace vantorelle
