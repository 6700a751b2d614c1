/*
 * Creates the file exclusively after removing whatever holds the name, and removes it again if the
 * write fails.
 */
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd.hpp"
#include "platform/file_ops.hpp"

namespace vantorelle::platform {
IoResult<void> write_private_file(const std::filesystem::path& path, std::string_view data) {
  auto file = create_new_file(path, 0600);
  if (!file && file.error().kind() == IoError::Kind::AlreadyExists) {
    // `unlink` removes a link itself, not its target; one retry only, so a name taken again
    // meanwhile fails.
    if (::unlink(path.c_str()) != 0) return std::unexpected(IoError::last_os_error());
    file = create_new_file(path, 0600);
  }
  if (!file) return std::unexpected(file.error());
  auto written = write_all(file->get(), data);
  file->reset();
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace vantorelle::platform
