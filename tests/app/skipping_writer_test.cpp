// The console's writes while a run goes on: a reader that is reading is given its moment, one that
// is not has its lines skipped and is told how many once it reads again, and what a stream owes
// can be taken by a writer that waits.
#include "skipping_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/fd.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// A pipe of one page, full: whatever the writer is given waits for the reader.
struct FullConsolePipe {
  platform::UniqueFd reader;
  platform::UniqueFd writer;
  std::string filler;

  FullConsolePipe() {
    auto pipe = platform::make_pipe();
    EXPECT_TRUE(pipe.has_value());
    reader = std::move(pipe->read_end);
    writer = std::move(pipe->write_end);
    EXPECT_GT(::fcntl(writer.get(), F_SETPIPE_SZ, 4096), 0);
    EXPECT_TRUE(platform::set_nonblocking(reader.get()).has_value());
    auto filling = platform::open_unwaiting_stream(writer.get());
    EXPECT_TRUE(filling.has_value());
    filler.assign(4096, 'x');
    EXPECT_EQ(filling->write_available(filler), filler.size());
  }

  SkippingWriter console(std::chrono::milliseconds moment) {
    auto stream = platform::open_unwaiting_stream(writer.get());
    EXPECT_TRUE(stream.has_value());
    return SkippingWriter(std::move(*stream), moment);
  }

  // What the pipe holds now.
  std::string drain() {
    std::string text;
    char buffer[4096];
    for (;;) {
      auto got = platform::read_available(reader.get(), buffer);
      if (!got || got->bytes == 0) return text;
      text.append(buffer, got->bytes);
    }
  }
};

TEST(SkippingWriter, AReaderThatIsReadingIsGivenItsMomentAndMissesNothing) {
  FullConsolePipe pipe;
  // The moment is generous here so that a busy machine cannot make the reader miss it.
  SkippingWriter console = pipe.console(60s);
  std::string shown;
  std::atomic<bool> written = false;
  std::jthread reading([&] {
    std::this_thread::sleep_for(20ms);
    // Reads until it has all, or until the writes are done and it has what the pipe held then:
    // a writer that skipped a text fails the test at once instead of leaving the reader waiting
    // for it. The deadline, far beyond the moment, bounds the wait whatever the writer does.
    const auto deadline = std::chrono::steady_clock::now() + 5min;
    while (shown.size() < pipe.filler.size() + std::string("Started\nEnded\n").size() &&
           std::chrono::steady_clock::now() < deadline) {
      const bool done = written;
      shown += pipe.drain();
      if (done) break;
      std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_EQ(console.write("Started\n", Patience::Moment), true);
  EXPECT_EQ(console.write("Ended\n", Patience::Moment), true);
  written = true;
  reading.join();
  EXPECT_EQ(shown, pipe.filler + "Started\nEnded\n");
  EXPECT_EQ(console.take_owed(), "");
}

TEST(SkippingWriter, LinesNobodyReadsAreSkippedAndCountedBeforeTheNextLineShown) {
  FullConsolePipe pipe;
  SkippingWriter console = pipe.console(10ms);
  EXPECT_EQ(console.write("one\n", Patience::Moment), false);
  // The reader is deemed away now: these are skipped without a wait.
  EXPECT_EQ(console.write("two\nthree\n", Patience::Moment), false);
  EXPECT_EQ(console.write("four", Patience::None), false);
  EXPECT_EQ(pipe.drain(), pipe.filler);
  EXPECT_EQ(console.write("five\n", Patience::Moment), true);
  EXPECT_EQ(pipe.drain(), "(skipped 4 lines: the output could not keep up)\nfive\n");
  EXPECT_EQ(console.write("six\n", Patience::None), true);
  EXPECT_EQ(pipe.drain(), "six\n");
}

// A writer that waits for the reader (the results at the end) takes what the stream owes and
// writes it ahead of its own text: the rest of a text taken in part, then the note.
TEST(SkippingWriter, WhatTheStreamOwesIsTakenOnceByAWriterThatWaits) {
  FullConsolePipe pipe;
  SkippingWriter console = pipe.console(10ms);
  EXPECT_EQ(console.write("skipped\n", Patience::Moment), false);
  EXPECT_EQ(console.take_owed(), "(skipped 1 line: the output could not keep up)\n");
  EXPECT_EQ(console.take_owed(), "");

  EXPECT_EQ(pipe.drain(), pipe.filler);
  const std::string long_line = std::string(6000, 'y') + "\n";
  EXPECT_EQ(console.write(long_line, Patience::None), true) << "taken in part";
  const std::string shown = pipe.drain();
  EXPECT_LT(shown.size(), long_line.size());
  EXPECT_EQ(shown + console.take_owed(), long_line);
  EXPECT_EQ(console.write("next\n", Patience::None), true);
  EXPECT_EQ(pipe.drain(), "next\n");
}

}  // namespace
}  // namespace vantorelle
