#include "log/output_lock.hpp"

#include <fmt/format.h>

#include <string>

#include "log/output_dir.hpp"
#include "platform/dir_handle.hpp"
#include "platform/path_text.hpp"
#include "platform/process_id.hpp"
#include "util/number_reading.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

CoreError held_elsewhere(const std::filesystem::path& dir, const std::filesystem::path& lock) {
  auto text = platform::read_own_file(lock);
  auto pid = text ? parse_lock_pid(*text) : std::nullopt;
  std::string holder = pid ? std::to_string(*pid) : "unknown";
  return CoreError(IoError::custom(
      IoError::Kind::WouldBlock,
      fmt::format("another Vantorelle process (PID {}) is using '{}'; wait for it to finish or "
                  "choose another output directory",
                  holder, dir.string())));
}

}  // namespace

Result<OutputLock> lock_output_dir(const std::filesystem::path& dir) {
  if (auto created = create_output_dir(dir); !created) return std::unexpected(created.error());
  std::filesystem::path path = dir / kLockFileName;
  const auto locking = [&] { return fmt::format("locking {}", path_display(path)); };
  auto file = platform::FileLock::try_lock(path);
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
