// Directories held open and the files below them reached one name at a time, never through a
// symbolic link.
//
// Copying or checking a tree by path text would follow a link planted anywhere in it (a crafted
// backup could make us read /dev/zero or another user's files) and would open a FIFO, which
// blocks forever. Every name here is resolved relative to an open directory with O_NOFOLLOW, and
// only regular files are opened for their data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The kind of a directory entry as it is, links not followed. Other: FIFOs, sockets, devices.
enum class EntryKind { Regular, Directory, Symlink, Other };

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
};

// A regular file opened for reading, with its size at the time of opening.
struct OpenedFile {
  UniqueFd fd;
  std::uint64_t size = 0;
};

class DirHandle {
 public:
  // Opens the directory at `path`; links in `path` itself are followed, as the user named it.
  static IoResult<DirHandle> open(const std::filesystem::path& path);

  // The child directory `name`; ELOOP when it is a symbolic link, ENOTDIR when no directory.
  IoResult<DirHandle> open_child(std::string_view name) const;

  // The entries but "." and "..", in the order the listing gives them.
  IoResult<std::vector<DirEntry>> entries() const;

  // What `name` is, without following it.
  IoResult<EntryKind> kind_of(std::string_view name) const;

  // The regular file `name` opened for reading; never blocks on a FIFO. Anything but a regular
  // file (a link included) fails: a link with ELOOP, everything else with EINVAL (as returned by
  // not_regular_error()).
  IoResult<OpenedFile> open_regular(std::string_view name) const;

  // A new file `name` for writing (mode 0644 less the umask); fails when any entry of that name
  // exists, a dangling link included.
  IoResult<UniqueFd> create_file(std::string_view name) const;

  // The file `name` opened for reading and appending: created (mode 0644 less the umask)
  // when missing, never truncated. A link at `name` is not followed: it fails with ELOOP.
  IoResult<UniqueFd> open_for_append(std::string_view name) const;

  // A new child directory `name`; fails when any entry of that name exists.
  IoResult<void> make_child(std::string_view name) const;

  // The directory's entries on disk.
  IoResult<void> sync() const;

  int fd() const { return fd_.get(); }

 private:
  explicit DirHandle(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The error open_regular() gives for an entry that exists but is no regular file or link.
bool is_not_regular_error(const IoError& error);

// Whether an error of open_child()/open_regular() says the name is a symbolic link.
bool is_symlink_error(const IoError& error);

}  // namespace vantorelle::platform
