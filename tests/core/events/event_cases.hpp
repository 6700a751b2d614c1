// Checks shared by the tests of the event kinds: lines written byte for byte and read back, and
// lines that read as a given event or fail with the reader's message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "events/events.hpp"

namespace vantorelle::testing {

struct GoldenLine {
  const char* name;
  LoggedEvent event;
  std::string line;
};

struct AcceptedLine {
  std::string line;
  Event event;
};

struct RefusedLine {
  std::string line;
  std::string message;
};

// A log line with seq, t_ms and wall_ms 0, the given "type" and then `members`.
inline std::string event_line(std::string_view type, std::string_view members) {
  return R"({"seq":0,"t_ms":0,"wall_ms":0,"type":")" + std::string(type) + "\"," +
         std::string(members) + "}";
}

inline void expect_golden_lines(const std::vector<GoldenLine>& lines) {
  for (const GoldenLine& g : lines) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(serialize_logged_event(g.event), g.line);
    auto back = decode_logged_event(g.line);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, g.event);
  }
}

inline void expect_accepted(const std::vector<AcceptedLine>& lines) {
  for (const AcceptedLine& c : lines) {
    SCOPED_TRACE(c.line);
    auto event = decode_logged_event(c.line);
    ASSERT_TRUE(event.has_value()) << event.error().to_string();
    EXPECT_EQ(event->event, c.event);
  }
}

inline void expect_refused(const std::vector<RefusedLine>& lines) {
  for (const RefusedLine& c : lines) {
    SCOPED_TRACE(c.line);
    auto event = decode_logged_event(c.line);
    ASSERT_FALSE(event.has_value());
    EXPECT_EQ(event.error().message, c.message);
  }
}

}  // namespace vantorelle::testing
