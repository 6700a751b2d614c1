/*
 * Wraps a directory descriptor so that each file operation resolves a single name relative to it
 * with openat, fstatat or mkdirat, mostly with O_NOFOLLOW, and reports failures as IoError values.
 * Helpers that take a path open its parent by path, which follows links as the user named them,
 * and hand only the last name to the handle. open_regular opens without blocking, checks the type
 * with fstat on the opened descriptor and only then restores blocking reads, so the check and the
 * later reads concern the same file.
 */
#include "platform/dir_handle.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/read_file.hpp"

namespace vantorelle::platform {
namespace {

IoResult<UniqueFd> open_at(int dir_fd, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    // Close-on-exec is added to every open here, so callers pass only the access flags; only an
    // interrupted open is retried.
    fd = ::openat(dir_fd, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::last_os_error());
  return UniqueFd(fd);
}

// FIFOs, sockets and devices all fall into Other.
EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

IoError not_regular() {
  // is_not_regular_error() tests for this same code, so the two must change together.
  return IoError::from_errno(EINVAL);
}

}  // namespace

IoResult<DirHandle> DirHandle::open(const std::filesystem::path& path) {
  auto fd = open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
  if (!fd) return std::unexpected(fd.error());
  return DirHandle(std::move(*fd));
}

IoResult<PlacedName> DirHandle::holding(const std::filesystem::path& file) {
  const std::filesystem::path parent = file.parent_path();
  // A bare name such as "log" has an empty parent path, so "." is opened instead.
  auto dir = open(parent.empty() ? std::filesystem::path(".") : parent);
  if (!dir) return std::unexpected(dir.error());
  return PlacedName{std::move(*dir), file.filename().string()};
}

IoResult<DirHandle> DirHandle::open_child(std::string_view name) const {
  std::string text(name);
  // O_NOFOLLOW makes a link at `name` fail instead of leading elsewhere; O_DIRECTORY makes a
  // regular file fail with ENOTDIR.
  auto fd = open_at(fd_.get(), text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) {
    // Linux refuses the link unfollowed as no directory at all (ENOTDIR); it is told as a link.
    if (fd.error().os_code() == ENOTDIR) {
      // The extra fstatat runs only on ENOTDIR, so other failures keep their own code.
      if (auto kind = kind_of(name); kind && *kind == EntryKind::Symlink) {
        return std::unexpected(IoError::from_errno(ELOOP));
      }
    }
    return std::unexpected(fd.error());
  }
  return DirHandle(std::move(*fd));
}

IoResult<std::vector<DirEntry>> DirHandle::entries() const {
  // fdopendir takes over the descriptor it is given, so it gets a copy positioned at the start.
  int copy = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return std::unexpected(IoError::last_os_error());
  // On success fdopendir owns `copy` and closedir below closes it; only the failure path closes it
  // by hand.
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    IoError error = IoError::last_os_error();
    ::close(copy);
    return std::unexpected(error);
  }
  std::vector<DirEntry> out;
  for (;;) {
    // A null result from readdir means either the end of the listing or a failure, and only errno,
    // cleared before each call, tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirEntry item{std::string(name), EntryKind::Other};
    switch (entry->d_type) {
      case DT_REG:
        item.kind = EntryKind::Regular;
        break;
      case DT_DIR:
        item.kind = EntryKind::Directory;
        break;
      case DT_LNK:
        item.kind = EntryKind::Symlink;
        break;
      // d_type is DT_UNKNOWN on filesystems that do not fill it in; the entry is then looked up
      // with fstatat, and a failure there abandons the whole listing.
      case DT_UNKNOWN: {
        auto kind = kind_of(name);
        if (!kind) {
          ::closedir(dir);
          return std::unexpected(kind.error());
        }
        item.kind = *kind;
        break;
      }
      // FIFOs, sockets and devices stay Other.
      default:
        break;
    }
    out.push_back(std::move(item));
  }
  // errno is taken before closedir, which could overwrite it.
  int failure = errno;
  ::closedir(dir);
  if (failure != 0) return std::unexpected(IoError::from_errno(failure));
  return out;
}

IoResult<EntryKind> DirHandle::kind_of(std::string_view name) const {
  std::string text(name);
  struct stat info {};
  // AT_SYMLINK_NOFOLLOW describes a link itself, so it reads as Symlink and not as its target.
  if (::fstatat(fd_.get(), text.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return kind_of_mode(info.st_mode);
}

IoResult<OpenedFile> DirHandle::open_regular(std::string_view name) const {
  std::string text(name);
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type test then refuses it.
  auto fd = open_at(fd_.get(), text.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!fd) return std::unexpected(fd.error());
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return std::unexpected(IoError::last_os_error());
  // fstat looks at the descriptor already opened, so the type is that of the very file that will
  // be read; a directory opened read-only also fails here with EINVAL.
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular());
  int flags = ::fcntl(fd->get(), F_GETFL);
  // Clears O_NONBLOCK again so later reads wait as usual; if that fails the descriptor is dropped
  // and the fcntl error returned.
  if (flags < 0 || ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  // The size is the one fstat saw at opening; the file may change afterwards.
  return OpenedFile{std::move(*fd), static_cast<std::uint64_t>(info.st_size)};
}

IoResult<UniqueFd> DirHandle::create_file(std::string_view name, unsigned mode) const {
  std::string text(name);
  // O_CREAT with O_EXCL fails with EEXIST for any existing entry, a dangling link included.
  return open_at(fd_.get(), text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                 static_cast<mode_t>(mode));
}

IoResult<UniqueFd> DirHandle::open_emptied(std::string_view name) const {
  std::string text(name);
  // O_TRUNC empties an existing regular file; the mode applies only when the file is created.
  return open_at(fd_.get(), text.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
}

IoResult<UniqueFd> DirHandle::open_or_create(std::string_view name) const {
  std::string text(name);
  return open_at(fd_.get(), text.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
}

IoResult<UniqueFd> DirHandle::open_for_append(std::string_view name) const {
  std::string text(name);
  // O_APPEND makes each write land at the current end, whatever the file offset is.
  return open_at(fd_.get(), text.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW, 0644);
}

IoResult<void> DirHandle::make_child(std::string_view name) const {
  std::string text(name);
  // The mode 0755 is reduced by the umask.
  if (::mkdirat(fd_.get(), text.c_str(), 0755) != 0)
    return std::unexpected(IoError::last_os_error());
  return {};
}

IoResult<void> DirHandle::sync() const {
  // Only an interrupted fsync is retried.
  while (::fsync(fd_.get()) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  return {};
}

IoResult<EntryKind> entry_kind(const std::filesystem::path& path) {
  struct stat info {};
  // A relative path resolves against the current directory; AT_SYMLINK_NOFOLLOW keeps a link at
  // the last name from being followed.
  if (::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return kind_of_mode(info.st_mode);
}

bool anything_at(const std::filesystem::path& path) {
  // Any error counts as nothing there, not only NotFound.
  return entry_kind(path).has_value();
}

IoResult<std::string> read_own_file(const std::filesystem::path& path) {
  auto placed = DirHandle::holding(path);
  if (!placed) return std::unexpected(placed.error());
  auto file = placed->dir.open_regular(placed->name);
  if (!file) return std::unexpected(file.error());
  // The whole file is read through the descriptor open_regular checked; the size it recorded is
  // not used.
  return read_to_end(file->fd.get());
}

bool is_not_regular_error(const IoError& error) {
  // Any EINVAL matches, whichever call produced it.
  return error.os_code() == EINVAL;
}

bool is_symlink_error(const IoError& error) {
  return error.os_code() == ELOOP;
}

}  // namespace vantorelle::platform
