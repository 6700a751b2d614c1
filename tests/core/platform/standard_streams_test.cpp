// The unwaiting way to a standard stream: a full pipe or socket takes nothing instead of holding
// the writer, the descriptor the program shares with others keeps its blocking writes, and a
// regular file gets none; which descriptors lead to one stream, and its reader going.
#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "temp_dir.hpp"

namespace vantorelle::platform {
namespace {

using namespace std::chrono_literals;

struct StreamEnds {
  UniqueFd reader;
  UniqueFd writer;
};

StreamEnds small_pipe() {
  auto pipe = make_pipe();
  EXPECT_TRUE(pipe.has_value());
  EXPECT_GT(::fcntl(pipe->write_end.get(), F_SETPIPE_SZ, 4096), 0);
  return {std::move(pipe->read_end), std::move(pipe->write_end)};
}

StreamEnds small_socket_pair() {
  int ends[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const int size = 4096;
  EXPECT_EQ(::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// What `reader` holds now.
std::string drain(int reader) {
  EXPECT_TRUE(set_nonblocking(reader).has_value());
  std::string text;
  char buffer[4096];
  for (;;) {
    auto got = read_available(reader, buffer);
    if (!got || got->bytes == 0) return text;
    text.append(buffer, got->bytes);
  }
}

TEST(StandardStreams, AnUnwaitingWayToAFullPipeOrSocketTakesNothingAndLeavesTheSharedOneBlocking) {
  ignore_sigpipe();
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    StreamEnds ends = socket ? small_socket_pair() : small_pipe();
    auto unwaiting = open_unwaiting_stream(ends.writer.get());
    ASSERT_TRUE(unwaiting.has_value());
    const std::string page(1024, 'x');
    std::string sent;
    for (int i = 0; i < 1024; ++i) {
      auto written = unwaiting->write_available(page);
      ASSERT_TRUE(written.has_value()) << written.error().display();
      sent.append(page, 0, *written);
      if (*written < page.size()) break;
    }
    EXPECT_EQ(unwaiting->write_available("more\n"), 0u) << "a full stream takes nothing";
    EXPECT_FALSE(unwaiting->wait_writable(10ms));
    EXPECT_EQ(::fcntl(ends.writer.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(drain(ends.reader.get()), sent);
    EXPECT_TRUE(unwaiting->wait_writable(60s)) << "an emptied stream takes text again";
    EXPECT_EQ(unwaiting->write_available("more\n"), 5u);

    ends.reader.reset();
    auto gone = unwaiting->write_available("anyone?\n");
    ASSERT_FALSE(gone.has_value()) << "a reader gone is no full stream";
    EXPECT_EQ(gone.error().kind(), IoError::Kind::BrokenPipe);
  }

  testing::TempDir dir;
  UniqueFd file(::open((dir.path() / "out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  EXPECT_FALSE(open_unwaiting_stream(file.get()).has_value())
      << "a file has its own offset: a second opening would write over what it holds";
}

// `2>&1`: two descriptors of one pipe or socket are one stream, whose reader sees one order; two
// pipes are not, nor is a file written through two descriptors. A wait for the reader to go ends
// once it has gone; a device (a terminal, /dev/null) has no reader that could go.
TEST(StandardStreams, TwoDescriptorsOfOneStreamAreOneAndItsReaderGoneEndsTheWait) {
  ignore_sigpipe();
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    StreamEnds ends = socket ? small_socket_pair() : small_pipe();
    StreamEnds other = socket ? small_socket_pair() : small_pipe();
    UniqueFd twin(::fcntl(ends.writer.get(), F_DUPFD_CLOEXEC, 3));
    EXPECT_TRUE(same_stream(ends.writer.get(), twin.get()));
    EXPECT_FALSE(same_stream(ends.writer.get(), other.writer.get()));
    auto unwaiting = open_unwaiting_stream(ends.writer.get());
    ASSERT_TRUE(unwaiting.has_value());
    EXPECT_TRUE(unwaiting->reader_may_go());
    ends.reader.reset();
    EXPECT_TRUE(unwaiting->wait_until_reader_gone());
  }
  UniqueFd device(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  auto unwaiting_device = open_unwaiting_stream(device.get());
  ASSERT_TRUE(unwaiting_device.has_value());
  EXPECT_FALSE(unwaiting_device->reader_may_go());
  testing::TempDir dir;
  UniqueFd file(::open((dir.path() / "out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  UniqueFd twin(::fcntl(file.get(), F_DUPFD_CLOEXEC, 3));
  EXPECT_FALSE(same_stream(file.get(), twin.get()));
}

}  // namespace
}  // namespace vantorelle::platform
