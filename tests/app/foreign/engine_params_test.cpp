/*
 * Drives parse_compat_engine_params through one wrapper that fixes the option to -engine. It
 * checks lists of items against whole expected EngineConfig values, and rejected lists against
 * one-link error chains. Table cases cover item syntax, the parsing and typing of values, refused
 * keys and the keys only one dialect knows. A last test shows foreign minutes:seconds time
 * controls rewritten into plain seconds, for both dialects.
 */
#include "foreign/engine_params.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorelle {
namespace {

// Every case goes through this wrapper, so each failure message here reads "<tool>: -engine
// <item>: <reason>", with the tool name set by the dialect.
AppResult<EngineConfig> parse(CompatDialect dialect, const std::vector<std::string>& items) {
  return parse_compat_engine_params({dialect, "-engine", items});
}

// The whole config is compared by equality, so a field that should have stayed absent but was set
// also fails the case.
struct EntryCase {
  std::string name;
  std::vector<std::string> items;
  EngineConfig expected;
};

// The cases pin these rules. A bare flag switches its field on, and only the first '=' splits key
// from value. A repeated scalar key keeps its last value, while arg= and initstr= append, an empty
// arg included. Numbers accept a leading '+', and nodes takes the full unsigned 64-bit range.
// Truth words are exact: TRUE reads false, yes and on read true.
TEST(ForeignEngineParams, ItemsSetTheirFields) {
  const std::vector<EntryCase> cases = {
      {"no_items_leave_every_field_absent", {}, {}},
      {"bare_flags_switch_on",
       {"cmd=eng", "ponder", "whitepov", "trust"},
       {.cmd = "eng", .ponder = true, .whitepov = true, .trust = true}},
      {"only_the_first_equals_splits", {"tc=40/60=x"}, {.tc = "40/60=x"}},
      {"later_name_wins", {"name=a", "name=b"}, {.name = "b"}},
      {"args_and_init_lines_add_up",
       {"arg=-x", "arg=", "initstr=a", "initstr=b=c"},
       {.args = {"-x", ""}, .init = {"a", "b=c"}}},
      {"numbers_and_paths",
       {"dir=/e", "st=0.25", "depth=+7", "nodes=18446744073709551615", "timemargin=50",
        "book=b.bin", "bookdepth=8"},
       {.dir = "/e",
        .st = 0.25,
        .depth = 7,
        .nodes = 18446744073709551615ull,
        .timemargin = 50,
        .book = "b.bin",
        .book_depth = 8}},
      {"truth_values_are_exact",
       {"ponder=TRUE", "whitepov=yes", "trust=on"},
       {.ponder = false, .whitepov = true, .trust = true}},
      {"no_is_false", {"ponder=no"}, {.ponder = false}},
      {"xboard_is_cecp_and_restart_reads",
       {"proto=xboard", "restart=off"},
       {.proto = Proto::Cecp, .restart = RestartMode::Off}},
      {"option_values_are_typed",
       {"option.Threads=4", "option.Hash=+64", "option.Style=-", "option.UCI_Chess960=true",
        "option.Book=True", "option.Big=9223372036854775808", "option.Neg=-3",
        "option.Empty=", "option.=5"},
       {.option = {{"Threads", int64_t{4}},
                   {"Hash", int64_t{64}},
                   {"Style", std::string("-")},
                   {"UCI_Chess960", true},
                   {"Book", std::string("True")},
                   {"Big", std::string("9223372036854775808")},
                   {"Neg", int64_t{-3}},
                   {"Empty", std::string("")},
                   {"", int64_t{5}}}}},
      {"same_option_replaced",
       {"option.Hash=1", "option.Hash=2"},
       {.option = {{"Hash", int64_t{2}}}}},
  };
  // Every accepted case runs under the Cutechess dialect only. ASSERT_TRUE ends the test at the
  // first rejected case and prints the first link of its chain.
  for (const EntryCase& c : cases) {
    auto entry = parse(CompatDialect::Cutechess, c.items);
    ASSERT_TRUE(entry) << c.name << ": " << entry.error().chain().front();
    EXPECT_EQ(*entry, c.expected) << c.name;
  }
}

// One list that must be rejected: its dialect, its items, and the single message the chain must
// hold.
struct FailureCase {
  std::string name;
  CompatDialect dialect;
  std::vector<std::string> items;
  std::string message;
};

// Zero is refused for depth and plies ("+0" too), and plies= and args= are known only to the
// Fastchess dialect. A bare flag is unknown there and gets a shorter hint than under Cutechess. A
// failing item ends the parse, so a later refused key is never reported.
TEST(ForeignEngineParams, RefusedAndBadItemsEndWithTheirMessage) {
  const auto cute = CompatDialect::Cutechess;
  const auto fast = CompatDialect::Fastchess;
  const std::vector<FailureCase> cases = {
      {"unknown_key", cute, {"cmd=a", "hash=64"}, "cutechess-cli: -engine hash=64: unknown engine parameter (an engine's own option is "
       "written option.hash=64)"},
      {"unknown_key_fastchess", fast, {"Name=a"}, "fastchess: -engine Name=a: unknown engine parameter (an engine's own option is written "
       "option.Name=a)"},
      {"conf",
       cute,
       {"conf=sf"},
       "cutechess-cli: -engine conf=sf: an engine configuration file is not supported (write the "
       "engine's items on the line)"},
      {"debug",
       fast,
       {"debug=true"},
       "fastchess: -engine debug=true: per-engine debugging has no equivalent (write -debug for "
       "every engine's transcript)"},
      {"stderr",
       cute,
       {"stderr=e.txt"},
       "cutechess-cli: -engine stderr=e.txt: a file for the engine's error output has no "
       "equivalent (write -debug for every engine's transcript)"},
      {"tscale",
       fast,
       {"tscale=2"},
       "fastchess: -engine tscale=2: per-engine time scaling has no equivalent (write the "
       "engine's own tc=)"},
      {"protocol_case_matters", cute, {"proto=CECP"}, "cutechess-cli: -engine proto=CECP: unknown protocol (write one of `uci`, `cecp`, `xboard`)"},
      {"restart_mode", fast, {"restart=always"}, "fastchess: -engine restart=always: unknown restart mode (write one of `auto`, `on`, "
       "`off`)"},
      {"negative_depth",
       cute,
       {"depth=-1"},
       "cutechess-cli: -engine depth=-1: invalid digit found in string"},
      {"empty_nodes",
       cute,
       {"nodes="},
       "cutechess-cli: -engine nodes=: cannot parse integer from empty string"},
      {"depth_beyond_32_bits",
       fast,
       {"depth=4294967296"},
       "fastchess: -engine depth=4294967296: number too large to fit in target type"},
      {"depth_zero", cute, {"depth=0"}, "cutechess-cli: -engine depth=0: must be at least 1"},
      {"plies_zero", fast, {"plies=+0"}, "fastchess: -engine plies=+0: must be at least 1"},
      {"plies_is_fastchess_only",
       cute,
       {"plies=3"},
       "cutechess-cli: -engine plies=3: unknown engine parameter (an engine's own option is "
       "written option.plies=3)"},
      {"args_is_fastchess_only",
       cute,
       {"args=-x"},
       "cutechess-cli: -engine args=-x: unknown engine parameter (an engine's own option is "
       "written option.args=-x)"},
      {"args_unclosed_quote",
       fast,
       {"args=-a \"b"},
       "fastchess: -engine args=-a \"b: unclosed quote"},
      {"empty_st",
       cute,
       {"st="},
       "cutechess-cli: -engine st=: cannot parse float from empty string"},
      {"word_st", fast, {"st=fast"}, "fastchess: -engine st=fast: invalid float literal"},
      {"bare_debug",
       cute,
       {"cmd=a", "debug"},
       "cutechess-cli: -engine debug: per-engine debugging has no equivalent (write -debug for "
       "every engine's transcript)"},
      {"bare_unknown_word",
       cute,
       {"cmd=a", "fast"},
       "cutechess-cli: -engine fast: unknown engine parameter (write key=value, or one of the "
       "flags ponder, whitepov and trust)"},
      // The bare flags are cutechess-cli's; fastchess has none.
      {"bare_flag_in_fastchess", fast, {"ponder"}, "fastchess: -engine ponder: unknown engine parameter (write key=value)"},
      {"first_failure_wins",
       cute,
       {"depth=x", "conf=a"},
       "cutechess-cli: -engine depth=x: invalid digit found in string"},
  };
  // The whole chain must equal the one message, so an extra context link would fail the case.
  for (const FailureCase& c : cases) {
    auto entry = parse(c.dialect, c.items);
    ASSERT_FALSE(entry) << c.name;
    EXPECT_EQ(entry.error().chain(), std::vector<std::string>{c.message}) << c.name;
  }
}

// The value of args= is split into words: runs of spaces separate them, quotes group them, and
// adjacent quoted and unquoted parts join ("c"d gives cd). An empty args= adds nothing, and
// plies=7 lands in depth.
TEST(ForeignEngineParams, FastchessKeysOfItsOwn) {
  auto entry = parse(CompatDialect::Fastchess,
                     {"cmd=e", "arg=-v", "args=--uci  'a b' \"c\"d -x", "plies=7", "args="});
  ASSERT_TRUE(entry) << entry.error().chain().front();
  EXPECT_EQ(*entry,
            (EngineConfig{.cmd = "e", .args = {"-v", "--uci", "a b", "cd", "-x"}, .depth = 7}));
}

// The foreign programs write minutes as M:SS, where a colon of ours starts another period.
TEST(ForeignEngineParams, TimeControlsWithMinutesBecomeSeconds) {
  // Worked values: 1:30 is 1×60+30 = 90 seconds, and 90:00 is 90×60 = 5400. A fractional seconds
  // part survives (0:30.5 gives 30.5), the increment is copied, and a value without a colon passes
  // through unchanged.
  const std::vector<std::pair<std::string, std::string>> converted = {
      {"40/1:30", "40/90"}, {"2:00+1", "120+1"},  {"0:30.5+0.25", "30.5+0.25"},
      {"40/0:30", "40/30"}, {"90:00", "5400"},    {"40/60+0.5", "40/60+0.5"},
      {"inf", "inf"},       {"10+0.1", "10+0.1"},
  };
  for (const auto& [foreign, ours] : converted) {
    for (auto dialect : {CompatDialect::Cutechess, CompatDialect::Fastchess}) {
      auto entry = parse(dialect, {"tc=" + foreign});
      ASSERT_TRUE(entry) << foreign << ": " << entry.error().chain().front();
      EXPECT_EQ(entry->tc, ours) << foreign;
    }
  }
  // The rejected forms are a non-digit seconds part, two colons, missing minutes, signed seconds,
  // and a colon in the increment; all of them share one message.
  for (std::string bad : {"1:xx", "1:30:00", "40/:30", "1:-5", "1:+5", "1:30+0:01"}) {
    auto entry = parse(CompatDialect::Cutechess, {"tc=" + bad});
    ASSERT_FALSE(entry) << bad;
    EXPECT_EQ(entry.error().chain().front(),
              "cutechess-cli: -engine tc=" + bad +
                  ": expected [moves/]seconds or [moves/]minutes:seconds, then [+increment]");
  }
}

}  // namespace
}  // namespace vantorelle
