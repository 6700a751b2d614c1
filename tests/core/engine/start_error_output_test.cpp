// What an engine wrote on its standard error is quoted by the error of a start that failed: often
// the engine's only word on why (a wrapper script whose program is not on PATH). Bounded however
// much the engine writes, and no longer kept once the engine has started.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cecp.hpp"
#include "engine/error_tail.hpp"
#include "engine/protocol_signs.hpp"
#include "engine/uci.hpp"
#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kExited =
    "engine exited during handshake (exit status 127); it wrote nothing";

TEST(ErrorTail, QuotesTheLastLinesCutToAWidth) {
  const std::string long_line(1000, 'x');
  struct Case {
    std::string what;
    std::vector<std::string> lines;
    std::string added;  // after kExited, "" for the detail unchanged
  };
  const Case cases[] = {
      {"nothing", {}, ""},
      {"white space only", {"", "  \t", "\r"}, ""},
      {"one line",
       {"gnuchessu: 20: gnuchess: not found"},
       " on its standard output; on its standard error it wrote \"gnuchessu: 20: gnuchess: not "
       "found\""},
      {"blank lines passed over",
       {"a", "", "  ", " b\r"},
       " on its standard output; on its standard error it wrote \"a\", \"b\""},
      {"more than are kept",
       {"1", "2", "3", "4", "5", "6"},
       " on its standard output; on its standard error it wrote 6 lines, the last \"3\", \"4\", "
       "\"5\", \"6\""},
      {"controls escaped, bytes that are no UTF-8 replaced",
       {"bell\a \xff"},
       " on its standard output; on its standard error it wrote \"bell\\u{7} \xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorTail tail;
    for (const std::string& line : c.lines) tail.add(line);
    EXPECT_EQ(with_error_output(std::string(kExited), tail), std::string(kExited) + c.added);
  }
  ErrorTail tail;
  tail.add(long_line);
  const std::string quoted = with_error_output(std::string(kExited), tail);
  EXPECT_LT(quoted.size(), kExited.size() + 100 + ErrorTail::kLineBytes) << quoted;
  EXPECT_NE(quoted.find("bytes cut"), std::string::npos) << quoted;
}

// A shell script as the engine: "$0" in it is the fake engine.
EngineProfile script_profile(const std::string& script, Proto proto) {
  EngineProfile profile = testing::fake_profile();
  profile.cmd = "/bin/sh";
  profile.args = {"-c", script, VANTORELLE_TOOL_FAKE_ENGINE};
  profile.proto = proto;
  return profile;
}

Result<void> start_as(const EngineProfile& profile) {
  if (profile.proto == Proto::Cecp) {
    CecpEngine engine(profile, std::nullopt);
    return engine.start();
  }
  UciEngine engine(profile, std::nullopt);
  return engine.start();
}

TEST(StartErrorOutput, AFailedStartQuotesTheEnginesStandardError) {
  const std::string kNotFound =
      "engine 'fake': engine exited during handshake (exit status 127); it wrote nothing on its "
      "standard output; on its standard error it wrote \"gnuchessu: 20: gnuchess: not found\"";
  struct Case {
    std::string what;
    std::string script;
    std::string error;  // its beginning and end, around "..."
  };
  const Case cases[] = {
      {"a wrapper whose program is not on PATH",
       "echo 'gnuchessu: 20: gnuchess: not found' >&2; exit 127", kNotFound},
      {"much on standard error", "seq 1 5000 >&2; exit 127",
       "engine 'fake': engine exited during handshake (exit status 127); it wrote nothing on its "
       "standard output; on its standard error it wrote 5000 lines, the last \"4997\", \"4998\", "
       "\"4999\", \"5000\""},
      {"a reason without a line end", "printf 'no weights found' >&2; exit 127",
       "engine 'fake': engine exited during handshake (exit status 127); it wrote nothing on its "
       "standard output; on its standard error it wrote \"no weights found\""},
  };
  for (const Proto proto : {Proto::Uci, Proto::Cecp}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (proto == Proto::Cecp ? " (cecp)" : " (uci)"));
      auto started = start_as(script_profile(c.script, proto));
      ASSERT_FALSE(started);
      EXPECT_EQ(started.error().display(), c.error);
    }
  }
}

// An engine still running at the timeout is quoted as far as it wrote, and remains a start that
// timed out, whatever its standard error holds.
TEST(StartErrorOutput, AStartThatTimedOutQuotesWhatCameOnStandardError) {
  for (const Proto proto : {Proto::Uci, Proto::Cecp}) {
    SCOPED_TRACE(proto == Proto::Cecp ? "cecp" : "uci");
    auto profile = script_profile(
        "echo 'engine exited during handshake: not yet' >&2; exec \"$0\" --start-delay 60000",
        proto);
    Result<void> started;
    // A busy machine may start the script too late to write by the timeout: the timeout doubles
    // until it did.
    for (std::uint64_t timeout = 300; timeout <= 60'000; timeout *= 2) {
      profile.start_timeout_ms = timeout;
      started = start_as(profile);
      if (!started && started.error().display().find("not yet") != std::string::npos) break;
    }
    ASSERT_FALSE(started);
    const std::string shown = started.error().display();
    EXPECT_TRUE(shown.ends_with(
        "; on its standard error it wrote \"engine exited during handshake: not yet\""))
        << shown;
    EXPECT_NE(shown.find("and it wrote nothing on its standard output;"), std::string::npos)
        << shown;
    EXPECT_TRUE(start_timed_out(shown)) << shown;
  }
}

// Once started, what an engine writes on its standard error is no longer kept.
TEST(StartErrorOutput, AStartedEngineKeepsNoStandardError) {
  UciEngine engine(script_profile("echo 'loading' >&2; exec \"$0\"", Proto::Uci), std::nullopt);
  ASSERT_TRUE(engine.start());
  EXPECT_EQ(engine.process()->error_tail().total(), 0u);
  engine.quit();
}

}  // namespace
}  // namespace vantorelle
