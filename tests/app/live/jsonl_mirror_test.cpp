// The JSON-lines mirror: it starts from the whole event log, and a file that fills up stops it
// with one warning and whole lines only.
#include "live/jsonl_mirror.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../core/platform/temp_dir.hpp"

namespace vantorelle {
namespace {

// A file on a disk with room for `room` bytes: a write stores what fits and then fails as a full
// disk does.
struct FillingFile final : MirrorFile {
  std::string* bytes;
  size_t room;
  bool cut_fails = false;

  FillingFile(std::string* stored, size_t capacity) : bytes(stored), room(capacity) {}
  platform::IoResult<void> append(std::string_view data) override {
    const size_t fits = std::min(data.size(), room - std::min(room, bytes->size()));
    bytes->append(data.substr(0, fits));
    if (fits < data.size()) return std::unexpected(IoError::from_errno(ENOSPC));
    return {};
  }
  platform::IoResult<uint64_t> size() override { return bytes->size(); }
  platform::IoResult<void> cut(uint64_t length) override {
    if (cut_fails) return std::unexpected(IoError::from_errno(ENOSPC));
    bytes->resize(length);
    return {};
  }
};

std::string line(uint64_t seq) {
  return "{\"seq\":" + std::to_string(seq) + ",\"t_ms\":0,\"wall_ms\":0,\"type\":\"x\"}\n";
}

TEST(JsonlMirror, AFullFileStopsItOnceWithWholeLines) {
  const std::string first = line(7) + line(8);  // written together
  const std::string second = line(9);
  struct Case {
    const char* name;
    size_t room;
    bool cut_fails;
    std::string kept;
    std::string warning;
  };
  const std::string tail =
      ": No space left on device; the run goes on and run/events.jsonl holds "
      "every event";
  const std::vector<Case> cases = {
      {"full inside the first line", 5, false, "",
       "warning: JSON-lines mirror m.jsonl stopped at event 7" + tail + "\n"},
      {"full inside a later line of a batch", line(7).size() + 3, false, line(7),
       "warning: JSON-lines mirror m.jsonl stopped at event 8" + tail + "\n"},
      {"full at the end of a batch", first.size(), false, first,
       "warning: JSON-lines mirror m.jsonl stopped at event 9" + tail + "\n"},
      {"full inside a line that cannot be cut off", line(7).size() + 3, true,
       line(7) + line(8).substr(0, 3),
       "warning: JSON-lines mirror m.jsonl stopped at event 8" + tail +
           " (the mirror's last line is incomplete)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stored;
    auto file = std::make_unique<FillingFile>(&stored, c.room);
    file->cut_fails = c.cut_fails;
    std::vector<std::string> warnings;
    JsonlMirrorWriter writer(std::move(file), "m.jsonl", "run/events.jsonl",
                             [&](std::string_view text) { warnings.emplace_back(text); });
    writer.write(first);
    writer.write(second);
    writer.write(line(10));
    EXPECT_TRUE(writer.stopped());
    EXPECT_EQ(stored, c.kept);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], c.warning);
  }
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

SharedEvent logged(uint64_t seq, Event event) {
  return std::make_shared<const LoggedEvent>(
      LoggedEvent{seq, 10 * seq, static_cast<int64_t>(1000 + seq), event});
}

// Whatever the mirror held before (here the lines of an earlier run, longer than the log), it
// starts again as the whole lines of the log, followed by the events published now; a torn last
// line of the log is no event yet. Without a log it holds the new events alone.
TEST(JsonlMirror, StartsFromTheWholeLinesOfTheLog) {
  testing::TempDir dir;
  const auto log = dir.path() / "run" / "events.jsonl";
  const auto mirror = dir.path() / "out" / "mirror.jsonl";
  std::filesystem::create_directories(log.parent_path());
  std::string new_lines;
  std::vector<SharedEvent> events;
  for (uint64_t seq : {3, 4}) {
    GameStarted started;
    started.game = seq;
    events.push_back(logged(seq, started));
    ASSERT_TRUE(append_logged_event(new_lines, *events.back()));
    new_lines += '\n';
  }
  const std::string history = line(1) + line(2);
  struct Case {
    const char* name;
    std::string log;  // nothing written when empty
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"after a resume", history + "{\"seq\":3,\"t_", history + new_lines},
      {"in a new run", "", new_lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(log);
    if (!c.log.empty()) std::ofstream(log, std::ios::binary) << c.log;
    std::filesystem::create_directories(mirror.parent_path());
    std::ofstream(mirror, std::ios::binary) << history << history << history;
    auto [sender, receiver] = make_unbounded_channel<SharedEvent>();
    std::string warnings;
    auto thread = start_jsonl_mirror(std::move(receiver), mirror, log,
                                     [&](std::string_view text) { warnings += text; });
    ASSERT_TRUE(thread.has_value()) << thread.error().one_line();
    for (const SharedEvent& event : events) sender.send(event);
    { auto ended = std::move(sender); }
    thread->join();
    EXPECT_EQ(slurp(mirror), c.expected);
    EXPECT_EQ(warnings, "");
  }
}

}  // namespace
}  // namespace vantorelle
