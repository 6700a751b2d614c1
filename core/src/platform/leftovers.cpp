/*
 * Recognises names made of `prefix` and a process id, asks whether that process may still be
 * running this program, and removes the stale ones. `remove_stale_leftovers` walks a directory and
 * hands each entry to `remove_if_stale_leftover`, which checks the name before the entry's own
 * kind. Every error is swallowed.
 */
#include "platform/leftovers.hpp"

#include "platform/process_id.hpp"
#include "util/number_reading.hpp"

namespace vantorelle::platform {

std::optional<uint32_t> leftover_process_id(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // A first digit of 1-9 rejects an empty suffix and a leading zero, so "x.tmp-042" is not process
  // 42.
  if (digits.empty() || digits.front() < '1' || digits.front() > '9') return std::nullopt;
  return parse_u32_text(digits);
}

bool is_stale_leftover(std::string_view name, std::string_view prefix) {
  auto pid = leftover_process_id(name, prefix);
  return pid && !may_be_running_this_program(*pid);
}

void remove_if_stale_leftover(const std::filesystem::directory_entry& entry,
                              std::string_view prefix, std::filesystem::file_type kind) {
  if (!is_stale_leftover(entry.path().filename().native(), prefix)) return;
  std::error_code ec;
  // `symlink_status` does not follow a link, so a link with a leftover's name is never removed
  // through it; a failed status skips the entry.
  if (entry.symlink_status(ec).type() != kind || ec) return;
  std::filesystem::remove_all(entry.path(), ec);
}

void remove_stale_leftovers(const std::filesystem::path& dir, std::string_view prefix,
                            std::filesystem::file_type kind) {
  std::error_code ec;
  // An empty `dir` means the current directory.
  std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    remove_if_stale_leftover(*it, prefix, kind);
  }
}

}  // namespace vantorelle::platform
