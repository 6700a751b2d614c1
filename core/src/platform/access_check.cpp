/*
 * Answers permission questions with faccessat against the effective ids, so nothing is created or
 * opened. The two write checks share test_access, which turns refusals into false. The executable
 * and directory checks first stat the path to confirm its file type.
 */
#include "platform/access_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantorelle::platform {
namespace {

IoResult<bool> test_access(const std::filesystem::path& path, int mode) {
  if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return true;
  int code = errno;
  // Refusals and read-only file systems give false; any other errno, such as ENOENT, is returned
  // as an error.
  if (code == EACCES || code == EPERM || code == EROFS) return false;
  return std::unexpected(IoError::from_errno(code));
}

}  // namespace

IoResult<bool> may_create_entries(const std::filesystem::path& dir) {
  return test_access(dir, W_OK | X_OK);
}

IoResult<bool> is_writable_file(const std::filesystem::path& path) {
  return test_access(path, W_OK);
}

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

IoResult<void> check_enterable_directory(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(IoError::last_os_error());
  if (!S_ISDIR(st.st_mode)) return std::unexpected(IoError::from_errno(ENOTDIR));
  if (::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return {};
}

}  // namespace vantorelle::platform
