#include "engine/engine_command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/access_check.hpp"
#include "platform/process.hpp"
#include "util/toml_write.hpp"

namespace vantorelle {

// Read at every start, not once: a start is no hot path, and a test may change it.
bool engines_share_session() {
  const char* sessions = std::getenv(std::string(kEngineSessionsVariable).c_str());
  return sessions != nullptr && std::string_view(sessions) == kSharedEngineSessions;
}

EngineCommand engine_command(const EngineProfile& profile) {
  EngineCommand command{profile.name, profile.cmd, profile.args, {}, profile.dir};
  command.env.assign(profile.env.begin(), profile.env.end());
  command.write_timeout_ms = profile.start_timeout_ms;
  // An engine left in this program's session shares that session's part of a loaded machine with
  // every other engine of the run, and starts and searches that much slower; and its priority
  // ranks it against that session alone. In a session of its own, the session takes its priority
  // (placement.hpp) and ranks it against the whole machine.
  command.own_session = !engines_share_session();
  return command;
}

std::string engine_program(std::string_view cmd, const std::optional<std::filesystem::path>& dir) {
  const std::filesystem::path path(cmd);
  if (!dir || path.is_absolute() || !path.has_parent_path()) return std::string(cmd);
  return (*dir / path).string();
}

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBlanks = " \t";

std::string toml_string(std::string_view text) {
  std::string out;
  toml::append_string(out, text);
  return out;
}

// The blank-separated words of `text` as a TOML array of strings.
std::string toml_words(std::string_view text) {
  std::string list = "[";
  for (;;) {
    auto begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) break;
    text.remove_prefix(begin);
    auto end = std::min(text.find_first_of(kBlanks), text.size());
    if (list.size() > 1) list += ", ";
    toml::append_string(list, text.substr(0, end));
    text.remove_prefix(end);
  }
  return list + "]";
}

// What a command names: a program, nothing at all, or something that is no program.
struct Named {
  bool missing = false;
  std::optional<CommandProblem> problem{};
};

Named program_on_path(const std::string& name) {
  auto found = platform::find_executable(name);
  if (found) return {};
  if (found.error().os_code() != EACCES) return {.missing = true};
  return {.problem = CommandProblem{
              fmt::format("PATH holds '{}' only without the execute permission", name),
              "make it executable (chmod +x), or write the whole path of the program in `cmd`"}};
}

Named program_file(std::string_view cmd, const std::optional<fs::path>& dir) {
  const std::string program = engine_program(cmd, dir);
  if (program.find('/') == std::string::npos) return program_on_path(program);
  std::error_code ec;
  const auto status = fs::status(program, ec);
  if (status.type() == fs::file_type::not_found) return {.missing = true};
  if (ec) {
    return {.problem =
                CommandProblem{fmt::format("'{}' cannot be reached: {}", program, ec.message()),
                               "choose a path this user may reach"}};
  }
  if (fs::is_directory(status)) {
    return {.problem = CommandProblem{fmt::format("'{}' is a directory, not a program", program),
                                      "set `cmd` to the engine's program inside it"}};
  }
  if (!fs::is_regular_file(status)) {
    return {.problem = CommandProblem{fmt::format("'{}' is not a regular file", program),
                                      "set `cmd` to the engine's program file"}};
  }
  if (!platform::is_executable_file(program)) {
    return {.problem = CommandProblem{
                fmt::format("'{}' lacks the execute permission", program),
                "make it executable (chmod +x), or, for a script, write its interpreter in `cmd` "
                "and the script in `args`"}};
  }
  return {};
}

// "/usr/games/stockfish bench": no such file, but its first word is a program.
std::optional<CommandProblem> arguments_in_command(std::string_view cmd,
                                                   const std::optional<fs::path>& dir) {
  auto blank = cmd.find_first_of(kBlanks);
  if (blank == 0 || blank == std::string_view::npos) return std::nullopt;
  auto program = cmd.substr(0, blank);
  if (Named head = program_file(program, dir); head.missing || head.problem) return std::nullopt;
  return CommandProblem{
      fmt::format("no file is named '{}', and '{}' is a program: `cmd` is the program alone", cmd,
                  program),
      fmt::format("write cmd = {} and the rest in `args`: args = {}", toml_string(program),
                  toml_words(cmd.substr(blank)))};
}

}  // namespace

std::string CommandProblem::fix_sentence() const {
  std::string text = fix;
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() += 'A' - 'a';
  return text + ".";
}

std::optional<CommandProblem> diagnose_engine_command(std::string_view cmd,
                                                      const std::optional<fs::path>& dir) {
  Named named = program_file(cmd, dir);
  if (!named.missing) return named.problem;
  if (cmd.starts_with('~')) {
    return CommandProblem{
        fmt::format("'{}' does not exist: `~` is not expanded, as no shell starts the engine", cmd),
        "write the whole path, with the home directory spelt out"};
  }
  // A file that is simply not there is said well enough by the operating system's words.
  return arguments_in_command(cmd, dir);
}

}  // namespace vantorelle
