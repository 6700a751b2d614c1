// The unwaiting opening of a standard stream: a full pipe takes nothing instead of holding the
// writer, the descriptor the program shares with others keeps its blocking writes, and a regular
// file gets none.
#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/fd.hpp"
#include "temp_dir.hpp"

namespace vantorelle::platform {
namespace {

TEST(StandardStreams, AnUnwaitingOpeningOfAFullPipeTakesNothingAndLeavesTheSharedOneBlocking) {
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe.has_value());
  ASSERT_GT(::fcntl(pipe->write_end.get(), F_SETPIPE_SZ, 4096), 0);
  auto unwaiting = open_unwaiting_stream(pipe->write_end.get());
  ASSERT_TRUE(unwaiting.has_value());
  const std::string page(4096, 'x');
  EXPECT_EQ(write_available(unwaiting->get(), page), page.size());
  EXPECT_EQ(write_available(unwaiting->get(), "more\n"), 0u) << "a full pipe takes nothing";
  EXPECT_EQ(::fcntl(pipe->write_end.get(), F_GETFL) & O_NONBLOCK, 0);
  std::string read(page.size(), '\0');
  EXPECT_EQ(::read(pipe->read_end.get(), read.data(), read.size()),
            static_cast<ssize_t>(page.size()));
  EXPECT_EQ(read, page);

  testing::TempDir dir;
  UniqueFd file(::open((dir.path() / "out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  EXPECT_FALSE(open_unwaiting_stream(file.get()).has_value())
      << "a file has its own offset: a second opening would write over what it holds";
}

}  // namespace
}  // namespace vantorelle::platform
