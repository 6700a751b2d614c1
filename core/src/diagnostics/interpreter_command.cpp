#include "diagnostics/interpreter_command.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "engine/engine_command.hpp"
#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// The longest `#!` line the kernel reads.
constexpr size_t kShebangLength = 256;

bool is_env(std::string_view program) {
  return std::filesystem::path(program).filename() == "env";
}

// The program `env` runs, given its arguments: the first that is neither an option nor an
// assignment. "-S" (and "--split-string") holds the command line as one argument, split on
// blanks; the other options of env that take a value are given it in the same word or the next.
std::optional<std::string> env_program(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "-S" || arg == "--split-string") {
      if (i + 1 == args.size()) return std::nullopt;
      arg = args[i + 1];
      return std::string(arg.substr(0, arg.find_first_of(" \t")));
    }
    if (arg.starts_with("-S")) {
      arg.remove_prefix(2);
      return std::string(arg.substr(0, arg.find_first_of(" \t")));
    }
    if (arg == "-u" || arg == "-C" || arg == "--unset" || arg == "--chdir") {
      ++i;
      continue;
    }
    if (arg == "--") return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
    if (arg.starts_with('-') || arg.find('=') != std::string_view::npos) continue;
    return std::string(arg);
  }
  return std::nullopt;
}

// The words of the program file's `#!` line; nothing when it has none or cannot be read.
std::optional<std::vector<std::string>> shebang_words(
    std::string_view cmd, const std::optional<std::filesystem::path>& dir) {
  auto found = platform::find_executable(engine_program(cmd, dir));
  if (!found) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::canonical(*found, ec);
  if (ec) return std::nullopt;
  // A FIFO or a device in place of the program is refused, never waited on.
  auto file = platform::open_own_file_for_reading(path);
  if (!file) return std::nullopt;
  std::array<char, kShebangLength> head{};
  auto read = platform::read_at(file->get(), 0, head);
  if (!read) return std::nullopt;
  std::string_view line(head.data(), *read);
  if (!line.starts_with("#!")) return std::nullopt;
  line = line.substr(2, line.find('\n') - 2);
  std::vector<std::string> words;
  for (auto word = take_word(line); !word.empty(); word = take_word(line)) words.emplace_back(word);
  if (words.empty()) return std::nullopt;
  return words;
}

// The interpreter of a command and its arguments, without looking into any file.
std::optional<std::string> command_interpreter(const std::string& program,
                                               const std::vector<std::string>& args) {
  if (!is_env(program)) return interpreter_name(program);
  return interpreter_name(env_program(args));
}

}  // namespace

std::optional<std::string> engine_interpreter(const std::optional<std::string>& cmd,
                                              const std::vector<std::string>& args,
                                              const std::optional<std::filesystem::path>& dir) {
  if (!cmd || cmd->empty()) return std::nullopt;
  if (auto named = command_interpreter(*cmd, args)) return named;
  if (is_env(*cmd)) return std::nullopt;
  // The kernel runs a script by its `#!` line: the interpreter, then at most one argument, which
  // env (as `-S` does) may take for a command line of its own.
  // A shell script in front of an engine is most often a wrapper that replaces itself with the
  // engine (exec), so nothing runs in front of it: the recorded runs behind such a wrapper hold
  // to the floor of an engine's own command.
  auto words = shebang_words(*cmd, dir);
  if (!words) return std::nullopt;
  auto interpreter = command_interpreter(words->front(), {words->begin() + 1, words->end()});
  if (interpreter && is_shell_name(*interpreter)) return std::nullopt;
  return interpreter;
}

std::optional<std::string> run_interpreter(const RunAnalysis& run, const EngineConfig& entry) {
  const RecordedEngine* recorded = recorded_engine(run, run.anchor);
  if (recorded != nullptr && recorded->processes_read) return recorded->interpreter;
  return engine_interpreter(entry.cmd, entry.args, entry.dir);
}

}  // namespace vantorelle
