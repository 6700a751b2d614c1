/*
 * Finds the programs a run would start and records what the preflight learns about the pairing
 * backend. resolve_executable follows the engine launch rule: a bare name goes through the
 * platform search, while a path with a directory part is checked as a file by
 * probe_executable_candidate. check_pairing_backend either warns about the builtin preview solver
 * or requires the bbpPairings executable to resolve, adding an error or a passed resource check to
 * the report.
 */
#include "preflight/preflight_executables.hpp"

#include <fmt/format.h>

#include <system_error>

#include "engine/engine_command.hpp"
#include "platform/access_check.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "scheduler/bbp_pairings.hpp"

namespace vantorelle {

namespace fs = std::filesystem;

std::optional<fs::path> resolve_executable(std::string_view command,
                                           const std::optional<fs::path>& base_dir) {
  fs::path path(engine_program(command, base_dir));
  // A bare name such as "engine" has no parent path, so it is searched for rather than probed;
  // "bin/engine" has one and is probed as a file.
  if (!path.has_parent_path()) {
    // Found as the spawner will find it when the run starts the program.
    auto found = platform::find_executable(path.native());
    if (!found) return std::nullopt;
    return std::move(*found);
  }
  if (path.is_absolute()) return probe_executable_candidate(path);
  std::error_code ec;
  // If the current directory cannot be read, nothing resolves instead of guessing a location.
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
    // The preview solver starts no external program, so no executable is looked for.
    return;
  }
  fs::path program = config.pairing_engine.value_or(fs::path(default_bbp_executable()));
  // No base directory is passed, so a relative pairing-engine path with a directory part is taken
  // against the current directory.
  auto resolved = resolve_executable(program.native(), std::nullopt);
  if (!resolved) {
    push_preflight_error(
        report, "pairing.engine_missing", "pairing-engine",
        fmt::format("bbpPairings executable '{}' cannot be resolved", path_display(program)),
        "Install bbpPairings or choose its executable in Swiss tournament setup.");
    return;
  }
  report.resource_checks.push_back(
      passed_check("pairing_engine", *resolved, "resolved bbpPairings executable"));
}

}  // namespace vantorelle
