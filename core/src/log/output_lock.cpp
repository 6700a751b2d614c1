#include "log/output_lock.hpp"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "log/output_dir.hpp"
#include "platform/dir_handle.hpp"
#include "platform/path_text.hpp"
#include "platform/process_id.hpp"
#include "util/number_reading.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::chrono::seconds kEndedHolderWait{2};

// The process id the lock file holds, if it holds one.
std::optional<uint32_t> recorded_holder(const std::filesystem::path& lock) {
  auto text = platform::read_own_file(lock);
  return text ? parse_lock_pid(*text) : std::nullopt;
}

CoreError held_elsewhere(const std::filesystem::path& dir, const std::filesystem::path& lock) {
  auto pid = recorded_holder(lock);
  std::string holder = pid ? std::to_string(*pid) : "unknown";
  return CoreError(IoError::custom(
      IoError::Kind::WouldBlock,
      fmt::format("another Vantorelle process (PID {}) is using '{}'; wait for it to finish or "
                  "choose another output directory",
                  holder, dir.string())));
}

// Whether the process the lock file names may still be running this program (this process
// among them); true when the file names none.
bool recorded_holder_may_run(const std::filesystem::path& lock) {
  auto pid = recorded_holder(lock);
  return !pid || *pid == platform::current_process_id() ||
         platform::may_be_running_this_program(*pid);
}

}  // namespace

Result<OutputLock> lock_output_dir(const std::filesystem::path& dir) {
  if (auto created = create_output_dir(dir); !created) return std::unexpected(created.error());
  std::filesystem::path path = dir / kLockFileName;
  const auto locking = [&] { return fmt::format("locking {}", path_display(path)); };
  auto file = platform::FileLock::try_lock(path);
  // The run that wrote its id may have ended while a child of it, ended with it or starting an
  // engine, still holds the lock for a moment: that holder is waited for, briefly.
  const auto give_up = std::chrono::steady_clock::now() + kEndedHolderWait;
  while (file && !*file && !recorded_holder_may_run(path) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    file = platform::FileLock::try_lock(path);
  }
  if (!file) return std::unexpected(CoreError(file.error()).with_context(locking()));
  if (!*file) return std::unexpected(held_elsewhere(dir, path));
  auto written = (*file)->replace_content(fmt::format("{}\n", platform::current_process_id()));
  if (!written) return std::unexpected(CoreError(written.error()).with_context(locking()));
  return OutputLock(std::move(path), std::move(**file));
}

bool is_held_elsewhere(const CoreError& error) {
  const IoError* io = error.io_error();
  return io != nullptr && error.contexts().empty() && io->kind() == IoError::Kind::WouldBlock;
}

std::optional<uint32_t> parse_lock_pid(std::string_view text) {
  return parse_u32_text(trim_white_space(text));
}

}  // namespace vantorelle
