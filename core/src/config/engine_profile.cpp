/*
 * Path helpers and text checks shared by engine and kibitzer resolution. path_components splits a
 * path into parts, and file_name and parent_path read or drop its last part. infer_engine_dir
 * applies parent_path to the command as written, to see that it has a directory part, and to its
 * absolute form, to get a directory that must exist. place_engine_command uses that inference only
 * when the entry sets no `dir`. fixed_move_time turns `st` seconds into a per-move control, and
 * check_engine_texts refuses the first text that cannot reach the engine intact.
 */
#include "config/engine_profile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/child_guard.hpp"
#include "util/decimal.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Stands for the root as a component; parent_path and file_name compare parts against it to
// recognise an absolute path's root.
constexpr std::string_view kRoot = "/";

// The components of a path: "/" first when it is absolute, then every non-empty part between
// separators except "." (a leading "." is kept, as it makes the path relative to the current
// directory explicitly).
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) parts.push_back(kRoot);
  size_t begin = 0;
  // The bound includes path.size() so the part after the last '/' is taken; find returns npos
  // there, which is clamped to size. "/usr//bin/./sf" gives "/", "usr", "bin", "sf", and "./sf"
  // gives ".", "sf".
  while (begin <= path.size()) {
    size_t end = std::min(path.find('/', begin), path.size());
    std::string_view part = path.substr(begin, end - begin);
    bool leading_dot = part == "." && begin == 0;
    if (!part.empty() && (part != "." || leading_dot)) parts.push_back(part);
    begin = end + 1;
  }
  return parts;
}

std::optional<std::string_view> file_name(std::string_view path) {
  auto parts = path_components(path);
  if (parts.empty() || parts.back() == kRoot || parts.back() == "." || parts.back() == "..") {
    return std::nullopt;
  }
  return parts.back();
}

// The path without its final component; nothing for an empty path or a root.
std::optional<std::string> parent_path(std::string_view path) {
  auto parts = path_components(path);
  if (parts.empty() || parts.back() == kRoot) return std::nullopt;
  parts.pop_back();
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // A '/' goes before every part but the first, and not after a leading root. ["/", "usr"] joins
    // to "/usr" and ["/"] to "/". An empty list, left by a bare name such as "sf", joins to the
    // empty string.
    if (i > 1 || (i == 1 && parts[0] != kRoot)) out += '/';
    out += parts[i];
  }
  return out;
}

std::optional<std::string> absolute_command(std::string_view cmd) {
  // An absolute command is returned as written; a relative one is appended to the current
  // directory without resolving "." or "..".
  if (cmd.starts_with('/')) return std::string(cmd);
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return std::nullopt;
  return (cwd / std::filesystem::path(cmd)).string();
}

bool holds_any(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

// Built with explicit lengths so the NUL bytes are part of the views; a literal alone would end at
// the first NUL.
constexpr std::string_view kNul("\0", 1);
constexpr std::string_view kLineBreakOrNul("\n\r\0", 3);

Keyed<void> refuse_text(std::string_view role, std::string_view name, std::string_view key,
                        std::string_view what) {
  return config_fault(KeyPath(key),
                      fmt::format("{} '{}': `{}` must not contain {}", role, name, key, what),
                      fmt::format("Write `{}` without {}.", key, what));
}

}  // namespace

std::optional<InferredEngineDir> infer_engine_dir(std::string_view cmd) {
  auto parent = parent_path(cmd);
  // An empty parent means a bare program name, so nothing is inferred for it.
  if (!parent || parent->empty()) return std::nullopt;
  auto absolute = absolute_command(cmd);
  if (!absolute) return std::nullopt;
  auto dir = parent_path(*absolute);
  if (!dir) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_directory(*dir, ec) || ec) return std::nullopt;
  // Checked on the absolute form, since the current directory joined in may bring bytes the
  // command itself did not have.
  if (!is_valid_utf8(*absolute)) return std::nullopt;
  return InferredEngineDir{std::move(*absolute), std::filesystem::path(*dir)};
}

std::optional<std::string> command_file_stem(std::string_view cmd) {
  auto name = file_name(cmd);
  if (!name) return std::nullopt;
  size_t dot = name->rfind('.');
  // A dot at position 0 is kept: ".engine" stays whole, "sf.exe" gives "sf" and "sf.1.2" gives
  // "sf.1".
  if (dot != std::string_view::npos && dot != 0) name = name->substr(0, dot);
  return utf8_lossy(*name);
}

void place_engine_command(EngineProfile& profile, const std::string& cmd,
                          const std::optional<std::filesystem::path>& dir) {
  profile.cmd = cmd;
  profile.dir = dir;
  // A given `dir` keeps the command exactly as written, relative or not.
  if (dir) return;
  if (auto inferred = infer_engine_dir(cmd)) {
    profile.cmd = std::move(inferred->cmd);
    profile.dir = std::move(inferred->dir);
  }
}

Keyed<TimeControl> fixed_move_time(std::string_view role, std::string_view name, double st) {
  uint64_t ms = saturating_round_u64(st * 1000.0);
  // NaN and infinities are refused whatever the rounding gave. A finite st is refused when it
  // rounds to 0 ms, while st = 0.1 gives 100 ms.
  if (!std::isfinite(st) || ms == 0) {
    return config_fault(
        "st",
        fmt::format(
            "{} '{}': `st` must be a finite number of seconds giving at least 1 ms per move", role,
            name),
        "Write `st` in seconds a move, such as `st = 0.1`.");
  }
  return TimeControl::per_move(ms);
}

Keyed<void> check_engine_texts(std::string_view role, std::string_view name,
                               const EngineProfile& profile) {
  constexpr std::string_view kNuls = "NUL characters";
  constexpr std::string_view kBreaks = "line breaks or NUL characters";
  // The name goes into PGN tags, log lines and the console, each one record per line, and is
  // shown raw on a terminal; shown escaped here, so that the message itself stays on its line.
  if (has_control_character(profile.name)) {
    return config_fault(
        "name",
        fmt::format("{} {}: `name` must not contain control characters", role, debug_quote(name)),
        "Write `name` without control characters.");
  }
  // The checks run in a fixed order (name, cmd, dir, args, env, option, init), and only the first
  // failing text is reported.
  if (holds_any(profile.cmd, kNul)) return refuse_text(role, name, "cmd", kNuls);
  if (profile.dir && holds_any(profile.dir->native(), kNul)) {
    return refuse_text(role, name, "dir", kNuls);
  }
  for (const auto& arg : profile.args) {
    if (holds_any(arg, kNul)) return refuse_text(role, name, "args", kNuls);
  }
  for (const auto& [variable, value] : profile.env) {
    if (holds_any(variable, kNul) || holds_any(value, kNul)) {
      return refuse_text(role, name, "env", kNuls);
    }
    // The process starter keeps the mark whatever `env` says; refused, rather than silently
    // overridden, so that nobody believes the entry took effect.
    if (variable == platform::kGuardVariable) {
      return config_fault(
          "env",
          fmt::format("{} '{}': `env` must not set {}: the program marks every process it starts "
                      "with it, to end them all if it is killed, and keeps that mark whatever "
                      "`env` says; remove it from `env`",
                      role, name, variable),
          fmt::format("Remove {} from `env`.", variable));
    }
  }
  for (const auto& [option, value] : profile.options) {
    // Values are checked in their text form. Only a string value can hold these bytes, since
    // booleans and integers format to letters and digits.
    if (holds_any(option, kLineBreakOrNul) || holds_any(fmt_option_value(value), kLineBreakOrNul)) {
      return refuse_text(role, name, "option", kBreaks);
    }
  }
  for (const auto& line : profile.init) {
    if (holds_any(line, kLineBreakOrNul)) return refuse_text(role, name, "init", kBreaks);
  }
  return {};
}

}  // namespace vantorelle
