#include "platform/process_id.hpp"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd.hpp"

namespace vantorelle::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// Every build of this program carries a section of this name, so that a process running a copy
// installed elsewhere, or another version, is known as ours by its executable.
constexpr std::string_view kMarkSection = ".vantorelle.program";
[[gnu::used, gnu::section(".vantorelle.program")]] constexpr char kProgramMark[] = "vantorelle";
static_assert(sizeof(kProgramMark) > 1);

bool read_exactly(int fd, void* buffer, size_t size, uint64_t offset) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Whether the ELF file open on `fd` has a section named kMarkSection; false for anything that is
// not a readable ELF file of this machine's class.
bool has_mark_section(int fd) {
  Elf64_Ehdr header;
  if (!read_exactly(fd, &header, sizeof header, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!read_exactly(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) {
    return false;
  }
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  constexpr uint64_t kMostNameBytes = 1 << 20;
  if (names.sh_size > kMostNameBytes) return false;
  std::string table(names.sh_size, '\0');
  if (!read_exactly(fd, table.data(), table.size(), names.sh_offset)) return false;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= table.size()) continue;
    if (std::string_view(table.c_str() + section.sh_name) == kMarkSection) return true;
  }
  return false;
}

// Whether process `pid` runs a build of this program: its executable file, opened through /proc
// so that a replaced or deleted file is still the one it runs, carries the mark. True when the
// file cannot be opened, as it cannot be told then.
bool runs_a_build_of_this_program(uint32_t pid) {
  UniqueFd exe(::open(("/proc/" + std::to_string(pid) + "/exe").c_str(), O_RDONLY | O_CLOEXEC));
  if (!exe.valid()) return errno != ENOENT && errno != ESRCH;
  return has_mark_section(exe.get());
}

// The executable `link` names ("/proc/self/exe"), without the mark of a replaced file; nothing
// with errno set when the link cannot be read.
std::optional<std::string> executable_of(const std::string& link) {
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length < 0) return std::nullopt;
  target.resize(static_cast<size_t>(length));
  if (target.ends_with(kDeletedSuffix)) target.resize(target.size() - kDeletedSuffix.size());
  return target;
}

}  // namespace

uint32_t current_process_id() {
  return static_cast<uint32_t>(::getpid());
}

bool may_be_running_this_program(uint32_t pid) {
  if (pid == 0 || pid > 0x7fffffffU || pid == current_process_id()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  auto theirs = executable_of("/proc/" + std::to_string(pid) + "/exe");
  if (!theirs) return errno != ENOENT;
  auto ours = executable_of("/proc/self/exe");
  return !ours || *ours == *theirs || runs_a_build_of_this_program(pid);
}

}  // namespace vantorelle::platform
