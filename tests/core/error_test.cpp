/*
 * Checks the text forms of CoreError. It covers the display line of each kind, which must match
 * both display() and fmt formatting, and shows that only the I/O kind carries an underlying cause.
 * It also builds I/O errors from an errno value and from the last OS error after a failed file
 * open, and checks the compact and pretty debug forms. The expected texts assume ENOENT is 2 and
 * EACCES is 13, with their usual OS messages.
 */
#include "error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace vantorelle {
namespace {

// The message is kept verbatim, embedded newline included, behind a prefix naming the kind; for
// the engine kind the engine name is quoted instead.
TEST(CoreError, DisplayTexts) {
  struct Case {
    CoreError error;
    const char* display;
  };
  const Case cases[] = {
      {CoreError::config("bad\nsecond line"), "config error: bad\nsecond line"},
      {CoreError::from_errno(ENOENT), "io error: No such file or directory (os error 2)"},
      {new_engine_error("sf", "handshake timed out"), "engine 'sf': handshake timed out"},
      {CoreError::chess("illegal move e2e5"), "chess error: illegal move e2e5"},
      {CoreError::opening("empty suite"), "opening error: empty suite"},
      {CoreError::log("line 3 unreadable"), "log error: line 3 unreadable"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(fmt::format("{}", c.error), c.display);
  }
}

// The cause's display is the bare OS text without the "io error: " prefix that the outer error
// adds.
TEST(CoreError, OnlyIoHasACause) {
  EXPECT_EQ(CoreError::config("x").source(), nullptr);
  EXPECT_EQ(new_engine_error("sf", "x").source(), nullptr);
  EXPECT_EQ(CoreError::chess("x").source(), nullptr);
  EXPECT_EQ(CoreError::opening("x").source(), nullptr);
  EXPECT_EQ(CoreError::log("x").source(), nullptr);
  CoreError io = CoreError::from_errno(EACCES);
  ASSERT_NE(io.source(), nullptr);
  EXPECT_EQ(io.source()->display(), "Permission denied (os error 13)");
}

// last_os_error reads errno right after the failed open, so any call in between that changed errno
// would change the kind and the text checked here.
TEST(CoreError, IoFromMissingFileShowsTheOsText) {
  std::ifstream in("/nonexistent/vantorelle/spec.toml");
  ASSERT_FALSE(in);
  CoreError e = CoreError::last_os_error();
  EXPECT_EQ(e.kind(), CoreError::Kind::Io);
  EXPECT_EQ(e.display(), "io error: No such file or directory (os error 2)");
}

// The debug form escapes quotes and newlines; Pretty puts each field on its own line, indented
// four spaces per level, with a trailing comma, so the nested Custom record's fields sit at eight.
TEST(CoreError, DebugForms) {
  EXPECT_EQ(CoreError::config("a \"b\"\n").debug(), "Config(\"a \\\"b\\\"\\n\")");
  EXPECT_EQ(new_engine_error("sf", "d").debug(), "Engine { engine: \"sf\", detail: \"d\" }");
  EXPECT_EQ(new_engine_error("sf", "d").debug(DebugLayout::Pretty),
            "Engine {\n    engine: \"sf\",\n    detail: \"d\",\n}");
  EXPECT_EQ(CoreError::log("x").debug(DebugLayout::Pretty), "Log(\n    \"x\",\n)");
  EXPECT_EQ(CoreError::from_errno(ENOENT).debug(),
            "Io(Os { code: 2, kind: NotFound, message: \"No such file or directory\" })");
  EXPECT_EQ(
      CoreError(IoError::custom(IoError::Kind::InvalidData, "stream did not contain valid UTF-8"))
          .debug(DebugLayout::Pretty),
      "Io(\n    Custom {\n        kind: InvalidData,\n        error: \"stream did not contain "
      "valid UTF-8\",\n    },\n)");
}

}  // namespace
}  // namespace vantorelle
