// Reading a whole event log: what is returned, what is tolerated with a warning, and the errors
// that refuse a log; and the withdrawals resume takes from operator actions.
#include "log/event_log_reader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "log/operator_withdrawal.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Any event would do; the sequence number is also stored in the action only to make each line
// distinct.
Event event_of(uint64_t seq) {
  return OperatorAction{"void-replay", seq, {}, "voided"};
}

// Serializes a LoggedEvent whose first two fields are seq; .value() takes for granted that
// serialization succeeds.
std::string line_of(uint64_t seq) {
  return serialize_logged_event({seq, seq, 0, event_of(seq)}).value();
}

// Lines 0 to n-1, each ended by "\n".
std::string lines(uint64_t n) {
  std::string text;
  // For example, lines(3) is the lines for seq 0, 1 and 2, each followed by "\n".
  for (uint64_t seq = 0; seq < n; ++seq) text += line_of(seq) + "\n";
  return text;
}

// The reader's result together with every warning passed to its callback, in order.
struct Read {
  Result<std::vector<LoggedEvent>> events;
  std::vector<std::string> warnings;
};

// Writes text to events.jsonl in a fresh directory and reads it back, collecting warnings. On
// error it checks and strips the per-run "log error: <path>: " prefix and rewraps the remainder as
// a log error, so the cases can compare fixed text.
Read read_log(const std::string& text) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "events.jsonl", std::ios::binary) << text;
  std::vector<std::string> warnings;
  auto events =
      read_event_log(dir.path(), [&](std::string_view warning) { warnings.emplace_back(warning); });
  if (!events) {
    // The path in the message differs per run; the tests compare the text after it.
    std::string message = events.error().display();
    std::string prefix = "log error: " + (dir.path() / "events.jsonl").string() + ": ";
    EXPECT_TRUE(message.starts_with(prefix)) << message;
    return {std::unexpected(CoreError::log(message.substr(prefix.size()))), warnings};
  }
  return {std::move(events), warnings};
}

TEST(EventLogReader, ReturnsTheEventsAndToleratesOnlyADamagedLastLine) {
  // Cut off inside a key; its length, 23 characters, is the column in the expected parse warning.
  const std::string torn = R"({"seq":10,"t_ms":10,"wa)";
  // A single event with a 20000-character field, so one line spans many buffer reads.
  std::string huge =
      serialize_logged_event({1, 0, 0, OperatorAction{"stop", {}, std::string(20000, 'e'), "r"}})
          .value();
  struct Case {
    const char* name;
    std::string text;
    uint64_t events;
    std::vector<std::string> warnings;
  };
  // Blank lines, including "\r\n" and tabs, are skipped, and a final line end is optional. Only a
  // damaged last line is forgiven, and it yields exactly one warning.
  const std::vector<Case> cases = {
      {"empty file", "", 0, {}},
      {"blank lines only", "\n  \n\r\n\t", 0, {}},
      {"no line end after the last event", lines(3).substr(0, lines(3).size() - 1), 3, {}},
      {"carriage returns and blank lines between events",
       line_of(0) + "\r\n\r\n \n" + line_of(1) + "\r\n",
       2,
       {}},
      {"lines longer than the read buffer", line_of(0) + "\n" + huge + "\n" + line_of(2), 3, {}},
      {"a torn last line",
       lines(10) + torn,
       10,
       {"warning: event log ends with a torn line: EOF while parsing a string at line 1 "
        "column 23"}},
      {"a torn last line after blank lines",
       lines(2) + "\n\n" + torn,
       2,
       {"warning: event log ends with a torn line: EOF while parsing a string at line 1 "
        "column 23"}},
      {"a last line that is not UTF-8",
       lines(2) + "{\"seq\":2,\xff",
       2,
       {"warning: event log ends with an unreadable line: stream did not contain valid UTF-8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read read = read_log(c.text);
    ASSERT_TRUE(read.events.has_value()) << read.events.error().display();
    ASSERT_EQ(read.events->size(), c.events);
    // Events must come back numbered 0, 1, 2, ... in file order.
    for (uint64_t seq = 0; seq < c.events; ++seq) EXPECT_EQ((*read.events)[seq].seq, seq);
    EXPECT_EQ(read.warnings, c.warnings);
  }
}

TEST(EventLogReader, RefusesALogThatCannotBeReplayedSafely) {
  // One digit shorter than the torn line in the previous test, hence column 22 in the malformed
  // message.
  const std::string torn = R"({"seq":2,"t_ms":10,"wa)";
  const std::string malformed =
      "malformed record before the end of the log: EOF while parsing a string at line 1 column "
      "22. The log is the source of truth, so resuming from it would silently drop whatever "
      "that record held.";
  auto not_contiguous = [](uint64_t expected, uint64_t found) {
    return "event sequence is not contiguous: expected " + std::to_string(expected) + ", found " +
           std::to_string(found) +
           ". The log may be incomplete, duplicated, or reordered and cannot be replayed "
           "safely.";
  };
  struct Case {
    const char* name;
    std::string text;
    std::string error;
    std::vector<std::string> warnings;
  };
  // Here a torn record is forgiven only when it is the very last bytes. A line end after it, even
  // one followed only by blank lines, makes it a record before the end. When a readable event
  // follows a damaged line, the reported error is the gap (expected 2, found 3) rather than the
  // damage.
  const std::vector<Case> cases = {
      {"first event numbered 1", line_of(1) + "\n", not_contiguous(0, 1), {}},
      {"two events numbered 0", line_of(0) + "\n" + line_of(0) + "\n", not_contiguous(1, 0), {}},
      {"events out of order",
       line_of(0) + "\n" + line_of(2) + "\n" + line_of(1),
       not_contiguous(1, 2),
       {}},
      {"a malformed line followed by the next event",
       lines(2) + torn + "\n" + line_of(3),
       not_contiguous(2, 3),
       {}},
      {"a torn line followed by an empty line", lines(2) + torn + "\n\n", malformed, {}},
      {"a malformed line, blank lines and a torn last line",
       lines(2) + torn + "\n \n" + R"({"seq":)",
       malformed,
       {"warning: event log ends with a torn line: EOF while parsing a value at line 1 column "
        "7"}},
      {"a line that is not UTF-8 before the end",
       lines(1) + "\xc3\x28\n" + line_of(1),
       "unreadable line before the end of the log: stream did not contain valid UTF-8",
       {}},
      {"an event that is not an object before the end",
       lines(1) + "[1]\n\n",
       "malformed record before the end of the log: invalid type: sequence, expected struct "
       "LoggedEvent at line 1 column 0. The log is the source of truth, so resuming from it "
       "would silently drop whatever that record held.",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read read = read_log(c.text);
    ASSERT_FALSE(read.events.has_value());
    EXPECT_EQ(read.events.error().kind(), CoreError::Kind::Log);
    EXPECT_EQ(read.events.error().text(), c.error);
    EXPECT_EQ(read.warnings, c.warnings);
  }
}

// A line longer than any event is not held whole: a log of zeros without a line end reads in
// bounded memory. Such a last line is dropped with a warning, one before the end refuses the log.
TEST(EventLogReader, ALineLongerThanAnyEventIsUnreadable) {
  // The 1024 in this text matches the line limit passed to for_each_logged_event below.
  const std::string limit_text = "line longer than 1024 bytes";
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  // At the end, 5000 NUL bytes with no line end are dropped with a warning. The 5000 'x' bytes
  // ended by a line end sit before another event, so the log is refused.
  const std::vector<Case> cases = {
      {"at the end", lines(2) + std::string(5000, '\0'), false},
      {"before the end", lines(2) + std::string(5000, 'x') + "\n" + line_of(2) + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    std::ofstream(dir.path() / "events.jsonl", std::ios::binary) << c.text;
    std::vector<std::string> warnings;
    uint64_t events = 0;
    // The visitor counts each event and returns true; the final argument is the line limit in
    // bytes.
    auto read = for_each_logged_event(
        dir.path(), [&](std::string_view warning) { warnings.emplace_back(warning); },
        [&](LoggedEvent&) { return ++events > 0; }, 1024);
    EXPECT_EQ(read.has_value(), !c.refused);
    if (c.refused) {
      EXPECT_TRUE(read.error().display().ends_with(
          "unreadable line before the end of the log: " + limit_text))
          << read.error().display();
    } else {
      EXPECT_EQ(events, 2u);
      EXPECT_EQ(warnings, std::vector<std::string>{
                              "warning: event log ends with an unreadable line: " + limit_text});
    }
  }
  // A line of exactly the limit is read as any other.
  testing::TempDir dir;
  std::ofstream(dir.path() / "events.jsonl", std::ios::binary) << lines(1);
  // The limit equals the line without its "\n", so the line end is not counted against the limit;
  // any warning fails the test.
  EXPECT_TRUE(for_each_logged_event(
      dir.path(), [](std::string_view) { ADD_FAILURE(); }, [](LoggedEvent&) { return true; },
      line_of(0).size()));
}

// A missing file surfaces as an IoError of kind NotFound, not as a log-format error.
TEST(EventLogReader, AMissingLogIsTheNotFoundError) {
  testing::TempDir dir;
  auto events = read_event_log(dir.path(), [](std::string_view) { ADD_FAILURE(); });
  ASSERT_FALSE(events.has_value());
  ASSERT_NE(events.error().io_error(), nullptr);
  EXPECT_EQ(events.error().io_error()->kind(), IoError::Kind::NotFound);
}

// Without a callback, read_event_log prints the warning to standard error with a trailing newline;
// the lone "{" fails at column 1.
TEST(EventLogReader, WritesItsWarningToStandardError) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "events.jsonl", std::ios::binary) << lines(1) << "{";
  ::testing::internal::CaptureStderr();
  auto events = read_event_log(dir.path());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: event log ends with a torn line: EOF while parsing an object at line 1 "
            "column 1\n");
  ASSERT_TRUE(events.has_value());
  EXPECT_EQ(events->size(), 1U);
}

// The action name must be exactly "withdraw" or "disqualify", so "Withdraw" yields nothing.
// Without an engine field, the reason is split at a colon into a trimmed name and a trimmed
// reason, and an empty name or a missing colon yields nothing. Given an engine field ("beta"), a
// disqualify keeps its reason untouched. "beta:" gives the name beta with an empty reason.
TEST(OperatorWithdrawal, ComesFromWithdrawAndDisqualifyActionsOnly) {
  struct Case {
    OperatorAction action;
    std::optional<OperatorWithdrawal> withdrawal;
  };
  const std::vector<Case> cases = {
      {{"withdraw", {}, {}, "  Stock fish : too many crashes  "},
       OperatorWithdrawal{"Stock fish", "too many crashes"}},
      {{"disqualify", 4, "beta", " late: again: "}, OperatorWithdrawal{"beta", " late: again: "}},
      {{"disqualify", 4, {}, "beta:"}, OperatorWithdrawal{"beta", ""}},
      {{"withdraw", {}, {}, " : no name"}, std::nullopt},
      {{"withdraw", {}, {}, "no colon"}, std::nullopt},
      {{"Withdraw", {}, "beta", "r"}, std::nullopt},
      {{"stop", 3, "beta", "beta: failed"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.action + " " + c.action.reason);
    EXPECT_EQ(operator_withdrawal(c.action), c.withdrawal);
  }
  // operator_withdrawal accepts any Event; anything other than an OperatorAction yields nothing.
  EXPECT_EQ(operator_withdrawal(ByeAwarded{1, "beta", 1.0}), std::nullopt);
}

}  // namespace
}  // namespace vantorelle
