#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/dir_handle.hpp"
#include "platform/file_io.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_ops.hpp"
#include "temp_dir.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each way the program opens a file it names itself, reduced to whether it succeeded and, if not,
// with which error.
struct OwnOpener {
  const char* name;
  std::function<platform::IoResult<void>(const fs::path&)> open;
};

const OwnOpener kOwnOpeners[] = {
    {"append",
     [](const fs::path& p) -> platform::IoResult<void> {
       auto fd = platform::open_own_file_for_append(p);
       if (!fd) return std::unexpected(fd.error());
       return platform::write_all(fd->get(), "written");
     }},
    {"lock",
     [](const fs::path& p) -> platform::IoResult<void> {
       auto lock = platform::FileLock::try_lock(p);
       if (!lock) return std::unexpected(lock.error());
       if (!*lock) return std::unexpected(IoError::from_errno(EWOULDBLOCK));
       return (*lock)->replace_content("written");
     }},
    {"create",
     [](const fs::path& p) -> platform::IoResult<void> {
       auto fd = platform::create_new_file(p);
       if (!fd) return std::unexpected(fd.error());
       return platform::write_all(fd->get(), "written");
     }},
    {"write", [](const fs::path& p) { return platform::write_own_file(p, "written"); }},
    {"read",
     [](const fs::path& p) -> platform::IoResult<void> {
       auto text = platform::read_own_file(p);
       if (!text) return std::unexpected(text.error());
       return {};
     }},
};

// A link planted at the file's own name is never followed, however the file is opened: the
// target keeps its content, and the error tells a link (or, creating, that the name is taken).
TEST(OwnFile, EveryOpenerRefusesALinkAtTheFilesName) {
  for (const OwnOpener& opener : kOwnOpeners) {
    SCOPED_TRACE(opener.name);
    testing::TempDir dir;
    const fs::path victim = dir.path() / "victim";
    std::ofstream(victim) << "keep";
    const fs::path own = dir.path() / "own";
    fs::create_symlink(victim, own);
    auto opened = opener.open(own);
    ASSERT_FALSE(opened);
    if (std::string(opener.name) == "create") {
      EXPECT_EQ(opened.error().kind(), IoError::Kind::AlreadyExists);
    } else {
      EXPECT_TRUE(platform::is_symlink_error(opened.error())) << opened.error().display();
    }
    EXPECT_EQ(text_of(victim), "keep");
    EXPECT_TRUE(fs::is_symlink(own));
  }
}

// The directory that holds the file is taken as the user named it, links included; a bare name
// lies in the current directory.
TEST(OwnFile, EveryOpenerFollowsLinksInTheDirectoryPart) {
  for (const OwnOpener& opener : kOwnOpeners) {
    SCOPED_TRACE(opener.name);
    testing::TempDir dir;
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "named");
    if (std::string(opener.name) == "read") std::ofstream(dir.path() / "real" / "own") << "x";
    ASSERT_TRUE(opener.open(dir.path() / "named" / "own"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "real" / "own")));

    const fs::path before = fs::current_path();
    fs::current_path(dir.path() / "real");
    fs::remove(dir.path() / "real" / "own");
    if (std::string(opener.name) == "read") std::ofstream("bare") << "x";
    EXPECT_TRUE(opener.open("bare"));
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(dir.path() / "real" / "bare"));
  }
}

TEST(OwnFile, ReadingRefusesAFifoWithoutBlockingAndReadsAFile) {
  testing::TempDir dir;
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = platform::read_own_file(fifo);
  ASSERT_FALSE(read);
  EXPECT_TRUE(platform::is_not_regular_error(read.error()));

  std::ofstream(dir.path() / "file") << "content\n";
  EXPECT_EQ(platform::read_own_file(dir.path() / "file"), "content\n");
}

// A directory of the program's own is entered only as itself: a link in its place, to a
// directory or to nothing, is refused by the open and told as a link, which a regular file or a
// missing name is not.
TEST(OwnFile, AChildDirectoryIsNeverEnteredThroughALink) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "real");
  std::ofstream(dir.path() / "file") << "x";
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  auto handle = platform::DirHandle::open(dir.path());
  ASSERT_TRUE(handle);
  EXPECT_TRUE(handle->open_child("real"));
  for (const char* link : {"link", "dangling"}) {
    auto child = handle->open_child(link);
    ASSERT_FALSE(child) << link;
    EXPECT_TRUE(platform::is_symlink_error(child.error()))
        << link << ": " << child.error().display();
  }
  auto file = handle->open_child("file");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().os_code(), ENOTDIR);
  auto none = handle->open_child("none");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), IoError::Kind::NotFound);
}

TEST(EntryKind, TellsWhatStandsAtAPathWithoutFollowingIt) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  fs::create_directory(dir.path() / "dir");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  fs::create_symlink(dir.path() / "file", dir.path() / "link");
  EXPECT_EQ(platform::entry_kind(dir.path() / "file"), platform::EntryKind::Regular);
  EXPECT_EQ(platform::entry_kind(dir.path() / "dir"), platform::EntryKind::Directory);
  EXPECT_EQ(platform::entry_kind(dir.path() / "dangling"), platform::EntryKind::Symlink);
  EXPECT_EQ(platform::entry_kind(dir.path() / "link"), platform::EntryKind::Symlink);
  auto none = platform::entry_kind(dir.path() / "none");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), IoError::Kind::NotFound);
  EXPECT_TRUE(platform::anything_at(dir.path() / "dangling"));
  EXPECT_FALSE(platform::anything_at(dir.path() / "none"));
}

}  // namespace
}  // namespace vantorelle
