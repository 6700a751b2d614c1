// Directories held open and the files below them reached one name at a time, never through a
// symbolic link.
//
// Copying or checking a tree by path text would follow a link planted anywhere in it (a crafted
// backup could make us read /dev/zero or another user's files) and would open a FIFO, which
// blocks forever. Every name here is resolved relative to an open directory with O_NOFOLLOW, and
// only regular files are opened for their data.
//
// This is the one way the program opens a file it names itself (the event log, the lock, a
// transcript, a state or list it keeps): the directory that holds it is opened as the user named
// it, and the file's own name is then opened without following a link. A test for a link made
// before the open could be raced by one planted in between; the open refuses it itself.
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

struct PlacedName;

class DirHandle {
 public:
  // Opens the directory at `path`; links in `path` itself are followed, as the user named it.
  static IoResult<DirHandle> open(const std::filesystem::path& path);

  // The directory that holds `file` (the current one for a bare name), opened as open() does,
  // and the last name of `file` in it, which nothing has followed yet.
  static IoResult<PlacedName> holding(const std::filesystem::path& file);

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

  // A new file `name` for writing (`mode` less the umask); fails when any entry of that name
  // exists, a dangling link included.
  IoResult<UniqueFd> create_file(std::string_view name, unsigned mode = 0644) const;

  // The file `name` emptied (or created, mode 0644 less the umask) for writing. A link at `name`
  // is not followed: it fails with ELOOP.
  IoResult<UniqueFd> open_emptied(std::string_view name) const;

  // The file `name` opened for reading and writing: created (mode 0644 less the umask) when
  // missing, never truncated. A link at `name` is not followed: it fails with ELOOP.
  IoResult<UniqueFd> open_or_create(std::string_view name) const;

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

struct PlacedName {
  DirHandle dir;
  std::string name;
};

// What stands at `path`, a link at its last name not followed; NotFound when nothing does. For a
// check that no open follows (a refusal made early with a message that names the way out); a
// file about to be opened is opened through holding() and refused by the open.
IoResult<EntryKind> entry_kind(const std::filesystem::path& path);

// Whether anything stands at `path`, a dangling link included; unreadable counts as nothing.
bool anything_at(const std::filesystem::path& path);

// The whole content of the regular file at `path`, whose last name is not followed: a link there
// fails as open_regular() says (is_symlink_error()), and so does a FIFO or directory.
IoResult<std::string> read_own_file(const std::filesystem::path& path);

// The error open_regular() gives for an entry that exists but is no regular file or link.
bool is_not_regular_error(const IoError& error);

// Whether an error of open_child()/open_regular() says the name is a symbolic link.
bool is_symlink_error(const IoError& error);

}  // namespace vantorelle::platform
