// What an engine wrote on its standard error is quoted by the error of a start that failed: often
// the engine's only word on why (a wrapper script whose program is not on PATH). Bounded however
// much the engine writes, and no longer kept once the engine has started.
#include <fmt/format.h>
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
}

// A long line is quoted by its start and its end, where the reason stands, with the count of
// every byte between them, however it came in pieces and however long it was.
TEST(ErrorTail, QuotesALongLineByItsTwoEndsWithTheTrueCount) {
  auto line_of = [](std::size_t bytes) {
    const std::string reason = " -- error: no such file here.";
    std::string line = "Traceback: loading weights from /opt/nets/";
    line.resize(bytes - reason.size(), 'x');
    return line + reason;
  };
  auto quoted_as = [](const std::string& line, std::size_t cut) {
    return line.substr(0, 100) + fmt::format(" [... {} bytes cut ...] ", cut) +
           line.substr(line.size() - 100);
  };
  struct Case {
    std::string what;
    std::string written;    // what the engine wrote
    std::size_t piece = 0;  // written in pieces of this many bytes; 0: at once
    std::string quoted;
  };
  const std::string line = line_of(5000);
  const std::string huge = line_of(100'000);
  const Case cases[] = {
      {"a line of 200 bytes is whole", line_of(200) + "\n", 0, line_of(200)},
      {"5,000 bytes", line + "\n", 0, quoted_as(line, 4800)},
      {"5,000 bytes in pieces of 7", line + "\n", 7, quoted_as(line, 4800)},
      {"without its line end", line, 0, quoted_as(line, 4800)},
      {"100,000 bytes, blanks around", "  \t" + huge + " \r\n", 4096, quoted_as(huge, 99'800)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorTail tail;
    const std::size_t piece = c.piece == 0 ? c.written.size() : c.piece;
    for (std::size_t at = 0; at < c.written.size(); at += piece) {
      tail.write(std::string_view(c.written).substr(at, piece));
    }
    EXPECT_EQ(tail.lines(), std::vector<std::string>{c.quoted});
  }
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
      {"a line longer than an output line is kept",
       "printf 'fatal: %070000d: no weights found\\n' 0 >&2; exit 127",
       "engine 'fake': engine exited during handshake (exit status 127); it wrote nothing on its "
       "standard output; on its standard error it wrote \"fatal: " +
           std::string(93, '0') + " [... 69825 bytes cut ...] " + std::string(82, '0') +
           ": no weights found\""},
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
