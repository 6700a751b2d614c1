#include "engine/started_programs.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/engine_command.hpp"
#include "engine/interpreters.hpp"
#include "engine/process.hpp"
#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "platform/process_image.hpp"
#include "platform/source_files.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// What /proc adds to the path of a running program whose file was removed or renamed over.
constexpr std::string_view kRemovedMark = " (deleted)";

std::optional<ProgramFile> opened_program(platform::UniqueFd fd, std::string path) {
  auto stamp = platform::file_stamp(fd.get());
  if (!stamp) return std::nullopt;
  return ProgramFile{std::move(path), *stamp,
                     std::make_shared<const platform::UniqueFd>(std::move(fd))};
}

bool same_inode(const ProgramFile& a, const ProgramFile& b) {
  return a.stamp.device == b.stamp.device && a.stamp.inode == b.stamp.inode;
}

bool holds(const std::vector<ProgramFile>& files, const ProgramFile& file) {
  return std::ranges::any_of(files, [&](const ProgramFile& f) { return same_inode(f, file); });
}

void add_file(StartedPrograms& programs, std::optional<ProgramFile> file) {
  if (!file) {
    programs.untold = true;
    return;
  }
  if (!holds(programs.files, *file)) programs.files.push_back(std::move(*file));
}

// The files of the script's language under its folder, within the bound; past it, the script
// alone stands for its engine.
void add_sources(StartedPrograms& programs, const fs::path& script,
                 std::span<const std::string_view> extensions) {
  if (extensions.empty()) return;
  auto found = platform::source_files(script.parent_path(), extensions, kSourceBound);
  if (!found) {
    programs.script_alone = true;
    return;
  }
  for (const fs::path& path : *found) {
    auto stamp = platform::path_stamp(path);
    // One removed since it was listed is no part of the engine any more.
    if (!stamp) continue;
    ProgramFile source{path.string(), *stamp, nullptr};
    if (holds(programs.files, source) || holds(programs.sources, source)) continue;
    programs.sources.push_back(std::move(source));
  }
}

// The script an interpreter process runs, when it is one, and the files of its language beside
// it.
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
  const fs::path path = (image.working_directory / script).lexically_normal();
  add_file(programs, opened_program(std::move(*opened), path.string()));
  add_sources(programs, path, source_extensions(interpreter));
}

struct SeenProcess {
  pid_t pid = 0;
  platform::ProcessImage image;
  bool carrier = false;
};

// Marks the processes that carry the engine's protocol: those reading the pipe we write the
// engine's input to, and those reading a pipe one of them holds (a relay's engine), whatever
// else comes and goes beside them (a watchdog, a logger started in the background). Without a
// pipe of ours to go by, or where none reads it, every process counts.
void mark_carriers(std::vector<SeenProcess>& seen, std::optional<std::uint64_t> input_pipe) {
  for (SeenProcess& process : seen) {
    process.carrier = input_pipe && process.image.input_pipe == input_pipe;
  }
  if (std::ranges::none_of(seen, &SeenProcess::carrier)) {
    for (SeenProcess& process : seen) process.carrier = true;
    return;
  }
  std::vector<std::uint64_t> held;
  std::vector<pid_t> read;
  for (bool more = true; more;) {
    more = false;
    for (const SeenProcess& process : seen) {
      if (!process.carrier || std::ranges::find(read, process.pid) != read.end()) continue;
      read.push_back(process.pid);
      std::ranges::copy(platform::process_pipes(process.pid), std::back_inserter(held));
    }
    for (SeenProcess& process : seen) {
      if (process.carrier || !process.image.input_pipe) continue;
      if (std::ranges::find(held, *process.image.input_pipe) == held.end()) continue;
      process.carrier = true;
      more = true;
    }
  }
}

// Reads the engine's processes; false when its first one cannot be read.
bool observe(StartedPrograms& programs, pid_t root, std::optional<std::uint64_t> input_pipe,
             platform::ChildrenLists lists) {
  const std::vector<platform::TreeProcess> tree = platform::process_tree(root, lists);
  if (tree.empty()) return false;
  std::vector<SeenProcess> seen;
  for (const platform::TreeProcess& process : tree) {
    auto image = platform::process_image(process.pid);
    if (!image) {
      if (process.pid == root) return false;
      // One that ended since it was listed runs nothing any more.
      if (image.error().kind() != IoError::Kind::NotFound) programs.untold = true;
      continue;
    }
    seen.push_back(SeenProcess{process.pid, std::move(*image)});
  }
  mark_carriers(seen, input_pipe);
  for (SeenProcess& process : seen) {
    if (!process.carrier) continue;
    platform::ProcessImage& image = process.image;
    const auto interpreter = interpreter_name(image.executable_path.filename().string());
    add_file(programs, opened_program(std::move(image.executable), image.executable_path.string()));
    if (interpreter && !image.arguments.empty()) {
      add_script(programs, process.pid, *interpreter, image);
    }
  }
  programs.observed = true;
  return true;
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

StartedPrograms started_programs(const EngineProfile& profile, const EngineProcess* process,
                                 platform::ChildrenLists lists) {
  StartedPrograms programs;
  if (process && !observe(programs, process->pid(), process->input_pipe(), lists)) {
    programs = StartedPrograms{};
  }
  // The command's own file chose what runs, even once it replaced itself with it (a `#!` script,
  // a launcher that set things up and exec'd the engine).
  programs.command = command_program_file(profile);
  if (!programs.command) return programs;
  // A build renamed over the command's path since the launch is not what was launched: the
  // process still running the file it replaced is.
  const std::string replaced = programs.command->path + std::string(kRemovedMark);
  const auto launched = std::ranges::find(programs.files, replaced, &ProgramFile::path);
  if (launched != programs.files.end()) {
    programs.command = *launched;
  } else if (!holds(programs.files, *programs.command)) {
    programs.files.push_back(*programs.command);
  }
  return programs;
}

}  // namespace vantorelle
