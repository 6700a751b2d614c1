// An engine that writes without end: every wait on its lines still ends at its deadline, one
// endless line is cut, and output left unread beyond its bound fails the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::budget_of;

constexpr std::string_view kYes = "/usr/bin/yes";

EngineProfile flooding_profile(std::vector<std::string> fake_args,
                               std::uint64_t start_timeout_ms = 1000) {
  auto profile = testing::fake_profile(std::move(fake_args));
  profile.start_timeout_ms = start_timeout_ms;
  return profile;
}

EngineProfile yes_profile() {
  auto profile = flooding_profile({});
  profile.name = "yes";
  profile.cmd = std::string(kYes);
  profile.args = {};
  return profile;
}

template <typename Adapter>
std::string start_outcome(const EngineProfile& profile) {
  Adapter engine(profile, std::nullopt);
  auto started = engine.start();
  return started ? "started" : started.error().display();
}

template <typename Adapter>
std::string search_outcome(const EngineProfile& profile) {
  Adapter engine(profile, std::nullopt);
  if (auto started = engine.start(); !started) return started.error().display();
  auto outcome = testing::timed_search(engine, {}, budget_of(100, 300));
  return outcome ? "reply " + outcome->best_move : failure_debug_form(outcome.error());
}

TEST(EngineWaits, EndAtTheirDeadlineHoweverFastTheEngineWrites) {
  struct Case {
    std::string what;
    std::function<std::string(std::uint64_t start_timeout_ms)> run;
    std::chrono::milliseconds limit;
    // The wait ends at its deadline, or earlier when the unread output overflows first.
    std::vector<std::string> outcomes;
  };
  const std::string flood = std::string(engine_flood_detail());
  // The yes program gets the start timeout of 1000 ms (and CECP's feature wait of 2000 ms first).
  const std::string ways_on = "; if it is slow to start, raise `start-timeout`; if it is no ";
  const std::vector<Case> cases = {
      {"uciok",
       [](std::uint64_t) { return start_outcome<UciEngine>(yes_profile()); },
       1000ms,
       {"engine 'yes': nothing it wrote is UCI: it only wrote \"y\" over and over, and no uciok "
        "came within 1000 ms: it is no UCI engine",
        "engine 'yes': did not finish its UCI handshake within `start-timeout` (1000 ms): no "
        "uciok came, and it wrote nothing" +
            ways_on + "UCI engine, check its command",
        "engine 'yes': " + flood}},
      {"readyok",
       [](std::uint64_t timeout) {
         return start_outcome<UciEngine>(flooding_profile({"--flood-after", "uci"}, timeout));
       },
       1000ms,
       {"engine 'fake': timeout waiting for readyok within `start-timeout` ({t} ms); if it is "
        "slow to answer, raise `start-timeout`",
        "engine 'fake': " + flood}},
      {"bestmove after stop",
       [](std::uint64_t timeout) {
         return search_outcome<UciEngine>(
             flooding_profile({"--silent", "--ignore-stop", "--flood-after", "stop"}, timeout));
       },
       700ms,
       {"Stall(\"fake: no bestmove within budget + grace\")", "Protocol(\"fake: " + flood + "\")"}},
      {"features",
       [](std::uint64_t) { return start_outcome<CecpEngine>(yes_profile()); },
       2000ms,
       {"engine 'yes': nothing it wrote is CECP: it only wrote \"y\" over and over, and no "
        "features came within 3000 ms: it is no CECP engine",
        "engine 'yes': did not finish its CECP handshake within 3000 ms (`start-timeout` 1000 "
        "ms): no features came, and it wrote nothing" +
            ways_on + "CECP engine, check its command",
        "engine 'yes': " + flood}},
      {"pong",
       [](std::uint64_t timeout) {
         return start_outcome<CecpEngine>(
             flooding_profile({"--cecp", "--flood-after", "protover"}, timeout));
       },
       1000ms,
       {"engine 'fake': timeout waiting for pong within `start-timeout` ({t} ms); if it is slow "
        "to answer, raise `start-timeout`",
        "engine 'fake': " + flood}},
      {"move after ?",
       [](std::uint64_t timeout) {
         return search_outcome<CecpEngine>(flooding_profile(
             {"--cecp", "--silent", "--ignore-stop", "--flood-after", "?"}, timeout));
       },
       700ms,
       {"Stall(\"fake: no move within budget + grace\")", "Protocol(\"fake: " + flood + "\")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto begin = Clock::now();
    std::string outcome;
    std::uint64_t timeout = 1000;
    // A busy machine may start the fake engine too late for the short start timeout of a wait
    // that comes after the start: the timeout doubles until the engine got that far.
    for (;; timeout *= 2) {
      begin = Clock::now();
      outcome = c.run(timeout);
      const bool not_started = outcome.starts_with("engine 'fake': did not finish its");
      if (!not_started || timeout >= 60'000) break;
    }
    // Generous: only a wait that runs on while lines keep coming is a fault here.
    EXPECT_LT(Clock::now() - begin, c.limit + 60s);
    // A timeout that waited names the time it waited.
    std::vector<std::string> outcomes = c.outcomes;
    for (std::string& text : outcomes) {
      if (auto at = text.find("{t}"); at != std::string::npos) {
        text.replace(at, 3, std::to_string(timeout));
      }
    }
    EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), outcome), outcomes.end()) << outcome;
  }
}

// Until `process` reports its flood, checking on the way that its unread output stays bounded.
void expect_flood_within_bounds(EngineProcess& process) {
  auto give_up = Clock::now() + 60s;
  for (;;) {
    ASSERT_LE(process.unread_bytes(), kMaxQueuedEngineBytes);
    auto line = process.read_line(Clock::time_point::min());
    if (!line && line.error() == NoLine::Flooded) return;
    ASSERT_LT(Clock::now(), give_up) << "no flood reported";
    std::this_thread::sleep_for(10ms);
  }
}

TEST(EngineOutput, AnEndlessLineIsCutAndTheEngineKeptRunning) {
  testing::TempDir dir;
  auto transcript = dir.path() / "zero.log";
  auto process =
      spawn_engine_process(EngineCommand{"zero", "/bin/cat", {"/dev/zero"}, {}, {}}, transcript);
  ASSERT_TRUE(process) << process.error().display();
  auto line = process->read_line(Clock::now() + 60s);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, std::string(kMaxEngineLineBytes, '\0'));
  // The rest of the line is read and dropped: nothing piles up, and the engine never blocks.
  EXPECT_LE(process->unread_bytes(), kMaxEngineLineBytes);
  EXPECT_TRUE(process->is_running());
  auto entries = testing::transcript_entries(transcript);
  EXPECT_NE(
      std::find(entries.begin(), entries.end(), "-- a line longer than 65536 bytes was cut there"),
      entries.end());
}

TEST(EngineOutput, TheRestOfACutLineIsDroppedUpToItsEnd) {
  // Three bounds' worth of one line, then an ordinary line: the next line read is the ordinary
  // one, with nothing of the long line's rest before it.
  auto process = spawn_engine_process(
      EngineCommand{"long",
                    "/bin/sh",
                    {"-c", "head -c 200000 /dev/zero | tr '\\0' x; echo; echo after; cat"},
                    {},
                    {}},
      {});
  ASSERT_TRUE(process) << process.error().display();
  auto cut = process->read_line(Clock::now() + 60s);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->text, std::string(kMaxEngineLineBytes, 'x'));
  auto next = process->read_line(Clock::now() + 60s);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text, "after");
}

TEST(EngineOutput, UnreadOutputBeyondItsBoundIsAFlood) {
  auto process = spawn_engine_process(EngineCommand{"yes", std::string(kYes), {}, {}, {}}, {});
  ASSERT_TRUE(process) << process.error().display();
  expect_flood_within_bounds(*process);
  // The flood is reported to every later read, queued lines or not.
  EXPECT_EQ(process->read_line(Clock::now() + 60s).error(), NoLine::Flooded);
}

TEST(EngineOutput, AnEngineThatFloodsBetweenSearchesFailsItsNextSearchAsAProtocolFault) {
  struct Case {
    std::string what;
    std::function<std::unique_ptr<Engine>()> make;
  };
  const Case cases[] = {
      {"uci",
       [] {
         return std::make_unique<UciEngine>(testing::fake_profile({"--flood-after", "isready"}),
                                            std::nullopt);
       }},
      {"cecp",
       [] {
         return std::make_unique<CecpEngine>(
             testing::fake_profile({"--cecp", "--flood-after", "ping"}), std::nullopt);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = c.make();
    ASSERT_TRUE(engine->start());
    auto* process = c.what == "uci" ? static_cast<UciEngine&>(*engine).process()
                                    : static_cast<CecpEngine&>(*engine).process();
    ASSERT_NE(process, nullptr);
    expect_flood_within_bounds(*process);
    auto outcome = testing::timed_search(*engine, {}, budget_of(1000, 1000));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, EngineFailureKind::Protocol);
    EXPECT_EQ(outcome.error().detail, "fake: flooded its output: more than 16777216 bytes unread");
  }
}

}  // namespace
}  // namespace vantorelle
