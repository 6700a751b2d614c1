/*
 * Checks how an AppError chain is built and printed. Contexts added with with_context stack
 * outermost first, and a CoreError brought in through AppError::from_core adds its own contexts
 * and message as separate links. format_error_report prints the first link as the headline and the
 * rest under "Caused by:". The context_loading_path and context_probing_engine helpers must pass a
 * success through unchanged and put one link naming the path or command above a failure.
 */
#include "error_chain.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "config/loader.hpp"

namespace vantorelle {
namespace {

TEST(ErrorChain, PrintsCausesAloneIndentedAndSeveralNumbered) {
  EXPECT_EQ(format_error_report(AppError("preflight failed")), "preflight failed");

  // A single cause is indented four spaces, and each further line of it gets the same four spaces
  // on top of its own indent, as the config error's second and third lines show.
  AppError config = AppError::from_core(CoreError::config("bad key\n  --> line 2\n   |"));
  EXPECT_EQ(format_error_report(std::move(config).with_context("loading a.toml")),
            "loading a.toml\n"
            "\n"
            "Caused by:\n"
            "    config error: bad key\n"
            "      --> line 2\n"
            "       |");

  AppError io = AppError::from_core(CoreError::from_errno(ENOENT));
  // Two or more causes are numbered from 0, outermost first, and a multi-line headline is printed
  // as given; the errno cause shows only the system's text, without the prefix and number that
  // display() adds.
  EXPECT_EQ(format_error_report(
                std::move(io).with_context("loading a.toml").with_context("outer\nsecond")),
            "outer\nsecond\n"
            "\n"
            "Caused by:\n"
            "    0: loading a.toml\n"
            "    1: No such file or directory");

  // A message that ends in a line break (a tool's output) leaves no blank line behind.
  AppError tool = AppError("git failed: fatal: bad revision\n\n").with_context("building abc\n");
  EXPECT_EQ(format_error_report(tool),
            "building abc\n\nCaused by:\n    git failed: fatal: bad revision");
  EXPECT_EQ(format_error_report(std::move(tool).with_context("outer")),
            "outer\n\nCaused by:\n    0: building abc\n    1: git failed: fatal: bad revision");
}

// What the core was doing, and on which file, stands above the error it met; the operating
// system's text is told once.
TEST(ErrorChain, CoreContextsComeBeforeTheErrorAndItsCause) {
  CoreError full = CoreError::from_errno(ENOSPC)
                       .with_context("appending to games.pgn")
                       .with_context("recording game 3");
  EXPECT_EQ(full.display(), "io error: No space left on device (os error 28)");
  // The chain runs from the app context to the core contexts, last added first, and ends with the
  // bare system text, while display() shows only the error and its cause.
  EXPECT_EQ(AppError::from_core(full).with_context("running").chain(),
            (std::vector<std::string>{"running", "recording game 3", "appending to games.pgn",
                                      "No space left on device"}));
  EXPECT_EQ(
      AppError::from_core(CoreError::log("torn").with_context("reading out/events.jsonl")).chain(),
      (std::vector<std::string>{"reading out/events.jsonl", "log error: torn"}));
}

TEST(ErrorChain, LoadingContextWrapsOnlyFailures) {
  auto ok = context_loading_path(Result<int>(7), "spec.toml");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 7);

  // A real load of a missing file fails, and the wrapper adds exactly one "loading <path>" link
  // above the load error's own text.
  auto missing =
      context_loading_path(load_tournament_config("no/such/spec.toml"), "no/such/spec.toml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().chain(),
            (std::vector<std::string>{"loading no/such/spec.toml",
                                      "No such file or directory"}));

  auto bad_bytes = context_loading_path(Result<int>(std::unexpected(CoreError::config("x"))),
                                        std::filesystem::path("sp\xff.toml"));
  // A path byte that is not valid text is replaced in the context by the sequence the test spells
  // out.
  EXPECT_EQ(bad_bytes.error().chain().front(), "loading sp\xEF\xBF\xBD.toml");
}

TEST(ErrorChain, ProbingContextNamesTheCommandAsGiven) {
  auto ok = context_probing_engine(Result<int>(7), "engine");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 7);

  // The command is quoted as given, with an invalid byte replaced as in the path case, and the
  // engine error's text follows as its own link.
  auto failed = context_probing_engine(
      Result<int>(std::unexpected(new_engine_error("eng", "timeout waiting for uciok"))),
      "./bin/eng\xff");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().chain(),
            (std::vector<std::string>{"probing './bin/eng\xEF\xBF\xBD'",
                                      "engine 'eng': timeout waiting for uciok"}));
}

}  // namespace
}  // namespace vantorelle
