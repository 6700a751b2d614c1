#include "engine/started_programs.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <system_error>

#include "engine/engine_command.hpp"
#include "engine/interpreters.hpp"
#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "platform/process_image.hpp"
#include "platform/process_tree.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

std::optional<ProgramFile> opened_program(platform::UniqueFd fd, std::string path) {
  auto stamp = platform::file_stamp(fd.get());
  if (!stamp) return std::nullopt;
  return ProgramFile{std::move(path), *stamp,
                     std::make_shared<const platform::UniqueFd>(std::move(fd))};
}

void add_file(StartedPrograms& programs, std::optional<ProgramFile> file) {
  if (!file) {
    programs.untold = true;
    return;
  }
  const bool known = std::ranges::any_of(programs.files, [&](const ProgramFile& f) {
    return f.stamp.device == file->stamp.device && f.stamp.inode == file->stamp.inode;
  });
  if (!known) programs.files.push_back(std::move(*file));
}

// The script an interpreter process runs, when it is one.
void add_script(StartedPrograms& programs, pid_t pid, const std::string& interpreter,
                const platform::ProcessImage& image) {
  const std::vector<std::string> arguments(image.arguments.begin() + 1, image.arguments.end());
  const InterpreterProgram runs = interpreter_program(interpreter, arguments);
  const bool shell = is_shell_name(interpreter);
  if (!shell && !programs.interpreter) programs.interpreter = interpreter;
  if (!runs.script) {
    // A shell's command line is the engine's configuration, or a script's that is recorded.
    if (!shell) programs.untold = true;
    return;
  }
  const fs::path script = arguments[*runs.script];
  auto opened = platform::open_process_file(pid, script);
  if (!opened) {
    programs.untold = true;
    return;
  }
  add_file(programs,
           opened_program(std::move(*opened),
                          (image.working_directory / script).lexically_normal().string()));
}

// Reads the engine's processes; false when its first one cannot be read.
bool observe(StartedPrograms& programs, pid_t root) {
  const std::vector<platform::TreeProcess> tree = platform::process_tree(root);
  if (tree.empty()) return false;
  for (const platform::TreeProcess& process : tree) {
    auto image = platform::process_image(process.pid);
    if (!image) {
      if (process.pid == root) return false;
      // One that ended since it was listed runs nothing any more.
      if (image.error().kind() != IoError::Kind::NotFound) programs.untold = true;
      continue;
    }
    const auto interpreter = interpreter_name(image->executable_path.filename().string());
    add_file(programs,
             opened_program(std::move(image->executable), image->executable_path.string()));
    if (interpreter && !image->arguments.empty()) {
      add_script(programs, process.pid, *interpreter, *image);
    }
  }
  programs.observed = true;
  return true;
}

// Whether the program file is a script: the kernel runs it through its `#!` line.
bool is_script(const ProgramFile& file) {
  std::array<char, 2> head{};
  auto read = platform::read_at(file.file->get(), 0, head);
  return read && *read == head.size() && head[0] == '#' && head[1] == '!';
}

}  // namespace

std::optional<ProgramFile> command_program_file(const EngineProfile& profile) {
  auto found = platform::find_executable(engine_program(profile.cmd, profile.dir));
  if (!found) return std::nullopt;
  std::error_code ec;
  const fs::path path = fs::canonical(*found, ec);
  if (ec) return std::nullopt;
  auto opened = platform::open_for_reading(path);
  if (!opened) return std::nullopt;
  return opened_program(std::move(*opened), path.string());
}

StartedPrograms started_programs(const EngineProfile& profile, std::optional<pid_t> pid) {
  StartedPrograms programs;
  if (pid && !observe(programs, *pid)) programs = StartedPrograms{};
  auto command = command_program_file(profile);
  // A script the command names chose what runs, even when it replaced itself with it (exec);
  // a compiled command that runs no more (env, stdbuf) only started it.
  if (!programs.observed) {
    if (command) programs.files.push_back(std::move(*command));
  } else if (command && is_script(*command)) {
    add_file(programs, std::move(command));
  }
  return programs;
}

}  // namespace vantorelle
