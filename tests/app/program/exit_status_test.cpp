// The outermost guard of the program: whatever escapes a command ends it with status 1 and an
// "Error: " line, never with an abort.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "program/cli.hpp"

namespace vantorelle {
namespace {

TEST(ExitStatusOf, EscapedExceptionsFailWithAnErrorLine) {
  const struct {
    const char* name;
    std::function<int()> body;
    int status;
    std::string printed;
  } cases[] = {
      {"status passed on", [] { return 2; }, 2, ""},
      {"out of memory", []() -> int { throw std::bad_alloc(); }, 1, "Error: out of memory\n"},
      {"library error", []() -> int { throw std::length_error("vector too long"); }, 1,
       "Error: vector too long\n"},
      {"anything else", []() -> int { throw 42; }, 1, "Error: unexpected internal failure\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    const int status = exit_status_of(c.body);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
}  // namespace vantorelle
