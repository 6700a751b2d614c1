// The shard runner against fake worker commands: small shell scripts standing in for a worker.
#include "distributed/shard_runner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "../platform/process_table.hpp"
#include "../platform/temp_dir.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// Every exchange asks for job-001 with a two-game config and judges the answer against kMatch: a
// job of 2 games between A and B, as the failure texts "a job of 2" and "a match of 'A' and 'B'"
// show.
const WorkerRequest kRequest{1, "job-001", "games = 2\n"};
const ShardExpectation kMatch{2, {"A", "B"}};

// A standings row; its points are wins and half the draws unless given.
std::string row_json(std::string_view name, uint64_t games, std::string_view wins, uint64_t losses,
                     uint64_t draws, std::string points = "") {
  // Wins come as text so that a row can carry a count at the very top of uint64 verbatim. The
  // default points parse them back, so wins "1" with 1 draw gives 1 + 1/2, which fmt prints as
  // 1.5.
  if (points.empty()) {
    points = fmt::format(
        "{}", static_cast<double>(std::stoull(std::string(wins))) + static_cast<double>(draws) / 2);
  }
  // Every row has all three fault counters at zero and a null elo; with_faults searches for
  // exactly that text.
  return "{\"rank\":1,\"shared_rank\":false,\"name\":\"" + std::string(name) +
         "\",\"points\":" + points + ",\"games\":" + std::to_string(games) +
         ",\"wins\":" + std::string(wins) + ",\"losses\":" + std::to_string(losses) +
         ",\"draws\":" + std::to_string(draws) +
         ",\"time_losses\":0,\"crashes\":0,\"illegal\":0,\"elo\":null,\"tie_breaks\":[]}";
}

// The row with its fault counters set: games lost (or drawn) on time, by crashes, by illegal
// moves.
std::string with_faults(std::string row, uint64_t time_losses, uint64_t crashes, uint64_t illegal) {
  // The search depends on row_json writing the zero counters in this order. with_faults(row, 1, 0,
  // 1) turns that run into time_losses 1, crashes 0, illegal 1.
  const std::string none = "\"time_losses\":0,\"crashes\":0,\"illegal\":0";
  row.replace(row.find(none), none.size(),
              fmt::format("\"time_losses\":{},\"crashes\":{},\"illegal\":{}", time_losses, crashes,
                          illegal));
  return row;
}

// The rows of a two-game match between the engines of kMatch.
const std::string kTwoRows = row_json("A", 2, "1", 0, 1) + "," + row_json("B", 2, "0", 1, 1);

// On success the answer claims 2 games, stop cause "completed" and the kTwoRows rows, which fit
// kMatch. On failure it claims 0 games, a null stop cause, no rows and an error string. Changing
// job_id or schema gives the mismatched-protocol cases.
std::string answer(std::string_view job_id = "job-001", bool success = true, uint32_t schema = 1) {
  std::ostringstream text;
  text << "{\"schema_version\":" << schema << ",\"job_id\":\"" << job_id
       << "\",\"success\":" << (success ? "true" : "false")
       << ",\"run_dir\":\"/r/job-001\",\"games\":" << (success ? 2 : 0)
       << ",\"stop_cause\":" << (success ? "\"completed\"" : "null") << ",\"standings\":["
       << (success ? kTwoRows : "") << "],\"error\":" << (success ? "null" : "\"engine 'x': gone\"")
       << "}";
  return text.str();
}

// A successful answer with `games` and the standings rows given as JSON objects.
std::string answer_with(uint64_t games, const std::vector<std::string>& rows) {
  std::string standings;
  // Commas go only between rows, so an empty list yields "standings":[].
  for (const std::string& row : rows) standings += (standings.empty() ? "" : ",") + row;
  return "{\"schema_version\":1,\"job_id\":\"job-001\",\"success\":true,\"run_dir\":\"/r/job-001\","
         "\"games\":" +
         std::to_string(games) + ",\"stop_cause\":\"completed\",\"standings\":[" + standings +
         "],\"error\":null}";
}

// The answer with its `success` and `error` as given (`error` a JSON value).
std::string answer_saying(bool success, std::string_view error) {
  std::string text = answer("job-001", success);
  // The tail differs with success, because answer writes a null error on success and a fixed
  // string on failure. Keeping the closing brace in both leaves the object closed after the
  // replacement.
  const std::string tail = success ? "\"error\":null}" : "\"error\":\"engine 'x': gone\"}";
  text.replace(text.find(tail), tail.size(), fmt::format("\"error\":{}}}", error));
  return text;
}

// The answer with `run_dir` as given (a JSON value).
std::string answer_in(std::string_view run_dir, bool success = true) {
  std::string text = answer("job-001", success);
  const std::string dir = "\"run_dir\":\"/r/job-001\"";
  // run_dir is substituted as raw JSON, so callers pass the quotes themselves, or any other JSON
  // value.
  text.replace(text.find(dir), dir.size(), fmt::format("\"run_dir\":{}", run_dir));
  return text;
}

// A failure with a relative run_dir whose error says another process holds the job. The job_busy
// case shows it is retried rather than taken as the job's result.
std::string busy_answer() {
  return "{\"schema_version\":1,\"job_id\":\"job-001\",\"success\":false,\"run_dir\":\"r/job-001\","
         "\"games\":0,\"stop_cause\":null,\"standings\":[],\"error\":\"job 'job-001' is busy: "
         "another Vantorelle process (PID 7) is using 'r/job-001'\"}";
}

// Runs the script through /bin/sh -c. The default of one retry gives any refused answer exactly
// two attempts, and the zero delay keeps those retries from slowing the suite.
WorkerSpec shell_worker(std::string script, uint32_t retries = 1) {
  return WorkerSpec{.name = "w",
                    .cmd = "/bin/sh",
                    .args = {"-c", std::move(script)},
                    .retries = retries,
                    .retry_delay_ms = 0};
}

// Reads the request to its end, then prints `text` as given.
std::string reply(std::string_view text) {
  std::string quoted;
  // Each single quote becomes '\'' (close the shell quote, add a literal quote, reopen it), so any
  // answer text reaches printf intact. printf '%s' prints it with no added newline and no escape
  // processing. Reading stdin to its end first lets the dispatcher finish sending the request.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "cat >/dev/null; printf '%s' '" + quoted + "'";
}

// Prints `first`, then more white space than a dispatcher keeps, then `last`.
std::string past_a_mebibyte(std::string_view first, std::string_view last) {
  // 1,100,000 spaces alone exceed 1 MiB (1,048,576 bytes), so `last` lands past what the
  // dispatcher keeps.
  return reply(first) + "; head -c 1100000 /dev/zero | tr '\\0' ' '; printf '%s' '" +
         std::string(last) + "'";
}

struct ExchangeCase {
  const char* name;
  std::string script;
  // Worker runs expected: 1 when the first answer is accepted, 2 when it is refused and the single
  // retry is spent.
  uint32_t attempts;
  // Accepted when empty; else the failure's whole text must equal it, or begin with it when it
  // ends in "...".
  std::string failure;
  friend void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }
};

class ShardExchange : public ::testing::TestWithParam<ExchangeCase> {};

// Accepted cases must yield a result for job-001. Refused cases must fail with the given text,
// compared by prefix when it ends in "...", so cases whose tail quotes parser detail need not
// spell it out.
TEST_P(ShardExchange, JudgedAndRetriedAsOftenAsTheSpecSays) {
  const ExchangeCase& c = GetParam();
  ShardRun run = run_shard_on_worker(shell_worker(c.script), kRequest, kMatch);
  EXPECT_EQ(run.attempts, c.attempts);
  if (c.failure.empty()) {
    ASSERT_TRUE(run.result) << run.result.error().one_line();
    EXPECT_EQ(run.result->job_id, "job-001");
    return;
  }
  ASSERT_FALSE(run.result);
  const std::string text = run.result.error().one_line();
  if (c.failure.ends_with("...")) {
    // The three dots are dropped before comparing, so "worker 'w' returned invalid JSON: ..."
    // matches any parser message after the colon.
    EXPECT_TRUE(text.starts_with(c.failure.substr(0, c.failure.size() - 3))) << text;
  } else {
    EXPECT_EQ(text, c.failure);
  }
}

// Refused cases show 2 attempts and accepted ones 1, from shell_worker's single retry. Accepted:
// well-formed answers, blank lines around them, failed jobs that carry an error, a relative
// run_dir on failure, and a match that stopped after 1 of 2 games. Refused: text after the JSON,
// nonzero exits or signals whatever was printed, another job id or schema, rows that disagree with
// the games, the engines, the points or each other, success and error together or neither, a run
// directory not exactly /r/job-001, and output over 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    FakeWorkers, ShardExchange,
    ::testing::Values(
        ExchangeCase{"answer", reply(answer()), 1, ""},
        ExchangeCase{"answer_with_blank_lines", reply("\n" + answer() + "\n\n"), 1, ""},
        ExchangeCase{"failed_job_accepted_once", reply(answer("job-001", false)), 1, ""},
        ExchangeCase{"exit_1_with_stderr_ignores_the_answer",
                     reply(answer()) + "; echo '  disk full ' >&2; exit 1", 2,
                     "worker 'w' exited with exit code: 1: disk full"},
        ExchangeCase{"killed_by_a_signal", "cat >/dev/null; kill -9 $$", 2,
                     "worker 'w' exited with signal: 9: "},
        ExchangeCase{"two_documents", reply(answer() + "\n" + answer()), 2,
                     "worker 'w' returned invalid JSON: ..."},
        ExchangeCase{"trailing_text", reply(answer() + " done"), 2,
                     "worker 'w' returned invalid JSON: ..."},
        ExchangeCase{"no_output", "cat >/dev/null", 2,
                     "worker 'w' returned invalid JSON: : EOF while parsing a value at line 1 "
                     "column 0"},
        ExchangeCase{"wrong_job_id", reply(answer("job-002")), 2,
                     "worker 'w' returned a mismatched protocol response"},
        ExchangeCase{"schema_2", reply(answer("job-001", true, 2)), 2,
                     "worker 'w' returned a mismatched protocol response"},
        // An earlier attempt still holds the job: no verdict on it, so it is asked again.
        ExchangeCase{"job_busy", reply(busy_answer()), 2,
                     "worker 'w' reported: job 'job-001' is busy: another Vantorelle process (PID "
                     "7) is using 'r/job-001'"},
        ExchangeCase{
            "rows_that_add_up",
            reply(answer_with(2, {row_json("A", 2, "1", 0, 1), row_json("B", 2, "0", 1, 1)})), 1,
            ""},
        ExchangeCase{"more_games_than_asked_for",
                     reply(answer_with(3, {row_json("A", 3, "3", 0, 0)})), 2,
                     "worker 'w' answered 3 games for a job of 2"},
        ExchangeCase{
            "two_rows_for_one_engine",
            reply(answer_with(2, {row_json("A", 2, "2", 0, 0), row_json("A", 2, "2", 0, 0)})), 2,
            "worker 'w' answered two standings rows for 'A'"},
        ExchangeCase{"row_with_more_games_than_the_job",
                     reply(answer_with(2, {row_json("A", 4, "4", 0, 0)})), 2,
                     "worker 'w' answered counts for 'A' that do not add up: ..."},
        // A job that ran is one match of the two engines; answers that contradict that are
        // failed attempts, not results.
        ExchangeCase{
            "both_engines_win_every_game",
            reply(answer_with(2, {row_json("A", 2, "2", 0, 0), row_json("B", 2, "2", 0, 0)})), 2,
            "worker 'w' answered results that contradict each other: 'A' 2-0-0 in 2 games, 2 "
            "points; 'B' 2-0-0 in 2 games, 2 points"},
        ExchangeCase{
            "unequal_draws",
            reply(answer_with(2, {row_json("A", 2, "0", 0, 2), row_json("B", 2, "0", 1, 1)})), 2,
            "worker 'w' answered results that contradict each other: ..."},
        ExchangeCase{
            "a_row_of_fewer_games_than_the_answer",
            reply(answer_with(2, {row_json("A", 1, "1", 0, 0), row_json("B", 1, "0", 1, 0)})), 2,
            "worker 'w' answered a row that is not of its 2 games: 'A' 1-0-0 in 1 games, 1 "
            "points"},
        ExchangeCase{
            "a_row_for_an_engine_not_in_the_match",
            reply(answer_with(2, {row_json("A", 2, "1", 0, 1), row_json("C", 2, "0", 1, 1)})), 2,
            "worker 'w' answered standings rows for ['A', 'C'] in a match of 'A' and 'B'"},
        ExchangeCase{"a_missing_row", reply(answer_with(2, {row_json("A", 2, "1", 0, 1)})), 2,
                     "worker 'w' answered standings rows for ['A'] in a match of 'A' and 'B'"},
        ExchangeCase{
            "points_that_are_not_the_results",
            reply(answer_with(2, {row_json("A", 2, "1", 0, 1, "2"), row_json("B", 2, "0", 1, 1)})),
            2, "worker 'w' answered a row that is not of its 2 games: ..."},
        ExchangeCase{"negative_points",
                     reply(answer_with(2, {row_json("A", 2, "1", 0, 1),
                                           row_json("B", 2, "0", 1, 1, "-0.5")})),
                     2,
                     "worker 'w' answered a row that is not of its 2 games: 'B' 0-1-1 in 2 "
                     "games, -0.5 points"},
        ExchangeCase{
            "rows_of_a_match_that_stopped_early",
            reply(answer_with(1, {row_json("B", 1, "0", 0, 1), row_json("A", 1, "0", 0, 1)})), 1,
            ""},
        // `success` holds exactly when no `error` comes with it.
        ExchangeCase{"success_with_an_error", reply(answer_saying(true, "\"disk full\"")), 2,
                     "worker 'w' answered success together with the error \"disk full\""},
        ExchangeCase{"failure_without_an_error", reply(answer_saying(false, "null")), 2,
                     "worker 'w' answered a failure without an error"},
        // Every fault game is one its side lost, or drew against a bare king: faults stay within a
        // row's losses and draws, and the two rows' faults within the games lost or drawn.
        ExchangeCase{"faults_within_losses_and_draws",
                     reply(answer_with(2, {with_faults(row_json("A", 2, "1", 0, 1), 0, 0, 0),
                                           with_faults(row_json("B", 2, "0", 1, 1), 1, 0, 1)})),
                     1, ""},
        ExchangeCase{"time_losses_in_a_row_of_wins",
                     reply(answer_with(2, {with_faults(row_json("A", 2, "2", 0, 0), 2, 0, 0),
                                           row_json("B", 2, "0", 2, 0)})),
                     2,
                     "worker 'w' answered counts for 'A' that do not add up: 2 games of 2, 2 wins, "
                     "0 losses, 0 draws, 2 faults"},
        ExchangeCase{"crashes_in_a_row_of_wins",
                     reply(answer_with(2, {with_faults(row_json("A", 2, "2", 0, 0), 0, 2, 0),
                                           row_json("B", 2, "0", 2, 0)})),
                     2, "worker 'w' answered counts for 'A' that do not add up: ..."},
        ExchangeCase{"crashes_in_a_loss_and_a_draw",
                     reply(answer_with(2, {row_json("A", 2, "1", 0, 1),
                                           with_faults(row_json("B", 2, "0", 1, 1), 0, 2, 0)})),
                     1, ""},
        ExchangeCase{"illegal_moves_beyond_losses_and_draws",
                     reply(answer_with(2, {row_json("A", 2, "2", 0, 0),
                                           with_faults(row_json("B", 2, "0", 2, 0), 0, 1, 2)})),
                     2, "worker 'w' answered counts for 'B' that do not add up: ..."},
        ExchangeCase{"both_sides_at_fault_in_the_same_draws",
                     reply(answer_with(2, {with_faults(row_json("A", 2, "0", 0, 2), 2, 0, 0),
                                           with_faults(row_json("B", 2, "0", 0, 2), 0, 1, 0)})),
                     2,
                     "worker 'w' answered more faults than its games can hold: 'A' 2, 'B' 1, in 0 "
                     "lost and 2 drawn games"},
        // Each row's results are its games: as many wins, losses and draws, no fewer.
        ExchangeCase{
            "wins_and_losses_short_of_the_games",
            reply(answer_with(2, {row_json("A", 2, "1", 0, 0), row_json("B", 2, "0", 1, 0)})), 2,
            "worker 'w' answered counts for 'A' that do not add up: 2 games of 2, 1 wins, 0 "
            "losses, 0 draws, 0 faults"},
        ExchangeCase{
            "draws_short_of_the_games",
            reply(answer_with(2, {row_json("A", 2, "0", 0, 1), row_json("B", 2, "0", 0, 1)})), 2,
            "worker 'w' answered counts for 'A' that do not add up: 2 games of 2, 0 wins, 0 "
            "losses, 1 draws, 0 faults"},
        // The run directory is this job's: absolute on success, at most relative on failure.
        ExchangeCase{"another_jobs_directory", reply(answer_in("\"/r/job-002\"")), 2,
                     "worker 'w' answered the run directory \"/r/job-002\", which is not the "
                     "directory of job 'job-001'"},
        ExchangeCase{"a_relative_directory_on_success", reply(answer_in("\"r/job-001\"")), 2,
                     "worker 'w' answered the run directory \"r/job-001\", which is not the "
                     "directory of job 'job-001'"},
        ExchangeCase{"no_directory", reply(answer_in("\"\"")), 2,
                     "worker 'w' answered the run directory \"\", which is not the directory of "
                     "job 'job-001'"},
        ExchangeCase{"a_directory_inside_the_job", reply(answer_in("\"/r/job-001/x\"")), 2,
                     "worker 'w' answered the run directory ..."},
        ExchangeCase{"a_directory_that_climbs_back", reply(answer_in("\"/r/x/../job-001\"")), 2,
                     "worker 'w' answered the run directory ..."},
        ExchangeCase{"a_doubled_slash", reply(answer_in("\"/r//job-001\"")), 2,
                     "worker 'w' answered the run directory \"/r//job-001\", which is not the "
                     "directory of job 'job-001'"},
        ExchangeCase{"a_doubled_leading_slash", reply(answer_in("\"//r/job-001\"")), 2,
                     "worker 'w' answered the run directory ..."},
        ExchangeCase{"a_dot", reply(answer_in("\"/r/./job-001\"")), 2,
                     "worker 'w' answered the run directory ..."},
        ExchangeCase{"a_trailing_slash", reply(answer_in("\"/r/job-001/\"")), 2,
                     "worker 'w' answered the run directory ..."},
        ExchangeCase{"a_relative_directory_on_failure", reply(answer_in("\"r/job-001\"", false)), 1,
                     ""},
        ExchangeCase{"another_jobs_directory_on_failure", reply(answer_in("\"r/job-002\"", false)),
                     2, "worker 'w' answered the run directory ..."},
        // The whole output is the answer: one longer than what is kept is no answer, whatever
        // its end holds.
        ExchangeCase{"a_failure_then_a_mebibyte_then_success",
                     past_a_mebibyte(answer("job-001", false), answer()), 2,
                     "worker 'w' wrote more than 1 MiB"},
        ExchangeCase{"another_jobs_answer_then_a_mebibyte_then_this_one",
                     past_a_mebibyte(answer("job-002"), answer()), 2,
                     "worker 'w' wrote more than 1 MiB"},
        // A long error, as a worker sends it (cut well within what is kept), is that failure.
        ExchangeCase{"a_failure_with_a_long_error",
                     reply(answer_saying(false, "\"" + std::string(60000, 'e') + "\"")), 1, ""},
        // Added without saturation the results would wrap around to 0 and pass.
        ExchangeCase{"results_that_wrap_around",
                     reply(answer_with(2, {row_json("A", 2, "18446744073709551615", 1, 0)})), 2,
                     "worker 'w' answered counts for 'A' that do not add up: ..."}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ShardRunner, MissingCommandIsTriedAgainAfterThePause) {
  // No retries or delay are set, yet the spec's defaults still give two attempts at least 250 ms
  // apart. A launch failure is chained, with "launching worker 'gone'" first of two messages.
  WorkerSpec spec{.name = "gone", .cmd = "/no/such/vantorelle"};
  const auto start = std::chrono::steady_clock::now();
  ShardRun run = run_shard_on_worker(spec, kRequest, kMatch);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  EXPECT_EQ(run.attempts, 2u);
  ASSERT_FALSE(run.result);
  ASSERT_EQ(run.result.error().chain().size(), 2u);
  EXPECT_EQ(run.result.error().chain()[0], "launching worker 'gone'");
}

TEST(ShardRunner, FailedAttemptIsFollowedByAFreshWorker) {
  testing::TempDir dir;
  const std::string seen = (dir.path() / "seen").string();
  // The first attempt leaves a marker file and exits 1; the second sees the marker and answers. So
  // each attempt is a new process, and a success after a failure ends the run at 2 attempts.
  ShardRun run = run_shard_on_worker(
      shell_worker("cat >/dev/null; if [ -e '" + seen + "' ]; then printf '%s' '" + answer() +
                   "'; else touch '" + seen + "'; exit 1; fi"),
      kRequest, kMatch);
  EXPECT_EQ(run.attempts, 2u);
  EXPECT_TRUE(run.result) << run.result.error().one_line();
}

TEST(ShardRunner, NoRetriesMeansOneAttempt) {
  // Retries 0 means one attempt. With nothing on stderr, the message still ends in ": " before the
  // empty quote.
  ShardRun run = run_shard_on_worker(shell_worker("exit 3", 0), kRequest, kMatch);
  EXPECT_EQ(run.attempts, 1u);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().one_line(), "worker 'w' exited with exit code: 3: ");
}

TEST(ShardRunner, WorkerThatFailsBeforeReadingItsRequestIsReportedByItsExit) {
  // Far more than a pipe holds, so the send surely fails first.
  WorkerRequest big{1, "job-001", std::string(1 << 20, '#')};
  // The worker exits 255 without reading, so sending the 1 MiB request fails. The failure reported
  // must still be the worker's exit and stderr, not the broken send.
  ShardRun run = run_shard_on_worker(
      shell_worker("echo 'Permission denied (publickey).' >&2; exit 255", 0), big, kMatch);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().one_line(),
            "worker 'w' exited with exit code: 255: Permission denied (publickey).");
}

TEST(ShardRunner, WorkerReceivesExactlyTheCompactRequest) {
  testing::TempDir dir;
  const auto received = dir.path() / "received";
  WorkerRequest request{1, "job-001", "[[engine]]\nname = \"a \\\"b\\\"\"\n"};
  // The TOML holds both quotes and backslashes, so the expected bytes show JSON escaping on top of
  // TOML escaping: a TOML \" arrives as \\\" and each newline as \n. The whole request is one
  // compact object of schema_version, job_id and config_toml with no trailing newline.
  ShardRun run = run_shard_on_worker(
      shell_worker("cat > '" + received.string() + "'; printf '%s' '" + answer() + "'"), request,
      kMatch);
  ASSERT_TRUE(run.result) << run.result.error().one_line();
  std::ifstream in(received, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes,
            "{\"schema_version\":1,\"job_id\":\"job-001\",\"config_toml\":\"[[engine]]\\nname = "
            "\\\"a \\\\\\\"b\\\\\\\"\\\"\\n\"}");
}

TEST(ShardRunner, WorkerThatWritesMuchBeforeReadingItsRequestDoesNotDeadlock) {
  // The request and the early output are each far more than a pipe holds.
  WorkerRequest big{1, "job-001", std::string(1 << 20, '#')};
  // The worker fills stderr with 1 MiB before reading stdin while the dispatcher is still writing
  // 1 MiB to it. Unless stderr is drained during the send, both sides block on full pipes and no
  // answer comes.
  ShardRun run = run_shard_on_worker(
      shell_worker("head -c 1048576 /dev/zero | tr '\\0' x >&2; cat >/dev/null; printf '%s' '" +
                   answer() + "'"),
      big, kMatch);
  // The failure text is cut to 200 characters, since it could quote the megabyte of x's.
  ASSERT_TRUE(run.result) << run.result.error().one_line().substr(0, 200);
  EXPECT_EQ(run.attempts, 1u);
}

TEST(ShardRunner, FloodingWorkerIsQuotedOnlyInPart) {
  // With 30,000,000 bytes on stderr, the failure quotes the start, marks the omitted count with
  // "bytes cut ...]", then quotes more of the stream, and stays under 2200 characters.
  ShardRun run = run_shard_on_worker(
      shell_worker("cat >/dev/null; head -c 30000000 /dev/zero | tr '\\0' x >&2; exit 1", 0),
      kRequest, kMatch);
  ASSERT_FALSE(run.result);
  const std::string text = run.result.error().one_line();
  EXPECT_TRUE(text.starts_with("worker 'w' exited with exit code: 1: xxx")) << text.substr(0, 100);
  EXPECT_NE(text.find(" bytes cut ...] xxx"), std::string::npos);
  EXPECT_LT(text.size(), 2200u);
}

TEST(ShardRunner, WorkerThatOutlivesItsTimeoutIsStoppedAndRetried) {
  testing::TempDir dir;
  const auto pids = dir.path() / "pids";
  // exec makes the recorded shell PID that of sleep itself, so the /proc check sees whether each
  // timed-out process is really gone; both attempts append their PID.
  WorkerSpec spec = shell_worker("echo $$ >> '" + pids.string() + "'; exec sleep 600");
  spec.timeout_seconds = 1;
  ShardRun run = run_shard_on_worker(spec, kRequest, kMatch);
  EXPECT_EQ(run.attempts, 2u);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().one_line(), "worker 'w' did not answer within 1 s and was stopped");
  std::ifstream in(pids);
  for (int pid; in >> pid;) {
    // A PID still listed under /proc is a worker left running after its timeout.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << pid;
  }
}

// A launcher such as srun releases what it holds elsewhere on SIGTERM, not on SIGKILL.
TEST(ShardRunner, AWorkerPastItsTimeoutIsAskedToEndBeforeItIsKilled) {
  testing::TempDir dir;
  const auto told = dir.path() / "told";
  // The trap records TERM and exits 0 while the loop outlives the 1 s timeout. A told file holding
  // TERM shows the stop began with SIGTERM. Even though the worker then exits cleanly, the result
  // is the timeout failure, and retries 0 means one attempt.
  WorkerSpec spec = shell_worker("trap 'echo TERM > \"" + told.string() +
                                     "\"; exit 0' TERM; cat >/dev/null; while :; do sleep 0.1; "
                                     "done",
                                 0);
  spec.timeout_seconds = 1;
  ShardRun run = run_shard_on_worker(spec, kRequest, kMatch);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().one_line(), "worker 'w' did not answer within 1 s and was stopped");
  std::ifstream in(told);
  std::string signal;
  EXPECT_TRUE(std::getline(in, signal));
  EXPECT_EQ(signal, "TERM");
}

// The worker cuts what its error quotes, so that a failure about a huge request still reaches the
// dispatcher whole, as that failure.
TEST(ShardRunner, AWorkersFailureWithAHugeErrorIsThatFailure) {
  testing::TempDir dir;
  // A 2 MiB key (2 << 20 bytes) makes the worker's own error about the config huge. The real
  // worker binary runs here, rooted in the temporary directory.
  const std::string key(size_t{2} << 20, 'k');
  WorkerSpec spec{.name = "w",
                  .cmd = VANTORELLE_BINARY,
                  .args = {"worker", "--root", (dir.path() / "root").string()},
                  .retries = 0};
  ShardRun run = run_shard_on_worker(spec, WorkerRequest{1, "job-001", key + " = 1\n"}, kMatch);
  EXPECT_EQ(run.attempts, 1u);
  // The refusal arrives as a valid failed-job answer, accepted in one attempt. Its error stays
  // within kMaxResponseErrorBytes plus 100, still quotes part of the key and carries the cut
  // marker.
  ASSERT_TRUE(run.result) << run.result.error().one_line().substr(0, 300);
  EXPECT_FALSE(run.result->success);
  ASSERT_TRUE(run.result->error);
  EXPECT_LE(run.result->error->size(), kMaxResponseErrorBytes + 100);
  EXPECT_NE(run.result->error->find("kkk"), std::string::npos);
  EXPECT_NE(run.result->error->find(" bytes cut ...]"), std::string::npos);
}

TEST(ShardRunner, EveryRetryIsToldWithItsPauseBeforeIt) {
  // Retries 2 allow 3 attempts. The callback runs before each of the two retries, never after the
  // last failure, and gets the failed attempt's number, the total allowed, the 5 ms pause and that
  // attempt's failure.
  WorkerSpec spec = shell_worker("exit 3", 2);
  spec.retry_delay_ms = 5;
  std::vector<std::string> told;
  ShardRun run = run_shard_on_worker(spec, kRequest, kMatch, [&](const RetryNotice& retry) {
    told.push_back(fmt::format("{} of {}, {} ms: {}", retry.failed_attempt, retry.attempts_allowed,
                               retry.pause.count(), retry.failure.one_line()));
  });
  EXPECT_EQ(run.attempts, 3u);
  EXPECT_EQ(told,
            (std::vector<std::string>{"1 of 3, 5 ms: worker 'w' exited with exit code: 3: ",
                                      "2 of 3, 5 ms: worker 'w' exited with exit code: 3: "}));
}

// What the file holds; nothing when it is missing.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An ifstream on a missing file reads nothing, so the iterators yield an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stopped shard sends its running worker SIGTERM, takes what that attempt gives as its result
// and starts no other, whatever retries its spec allows: stopped while its worker runs, during the
// pause before a retry, or before its first attempt (then without starting a worker at all).
TEST(ShardRunner, AStoppedShardEndsItsWorkerAndTriesNoMore) {
  enum class StopAt { Running, Pause, Start };
  const struct {
    const char* name;
    StopAt at;
    const char* worker;  // its starts are the lines of "$1"; it tells of SIGTERM in "$2"
    const char* failure;
  } cases[] = {
      {"while its worker runs", StopAt::Running,
       "exec 2>/dev/null; trap 'echo TERM >> \"$2\"; exit 1' TERM; echo started >> \"$1\"; cat "
       ">/dev/null; "
       "while :; do sleep 0.1; done",
       "worker 'w' exited with exit code: 1: "},
      {"in the pause before a retry", StopAt::Pause, "echo started >> \"$1\"; exit 2",
       "worker 'w' exited with exit code: 2: "},
      {"before its first attempt", StopAt::Start, "echo started >> \"$1\"",
       "worker 'w' was not started: the shard was stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto starts = dir.path() / "starts";
    const auto told = dir.path() / "told";
    WorkerSpec spec = shell_worker(c.worker, 3);
    // With sh -c the first argument after the script becomes $0, so the starts file is $1 and the
    // told file is $2, as the scripts expect.
    spec.args.insert(spec.args.end(), {"w", starts.string(), told.string()});
    // A ten-minute pause before any retry means the Pause case can finish inside the 60 s bound
    // below only if the stop cuts the pause short.
    spec.retry_delay_ms = 600000;
    std::stop_source stop;
    // For Start the stop is requested before the thread exists, so the first attempt must be
    // refused without launching anything.
    if (c.at == StopAt::Start) stop.request_stop();
    // Set by the retry callback on the shard thread and read on this one, hence atomic.
    std::atomic<bool> pausing = false;
    std::optional<ShardRun> run;
    const auto began = std::chrono::steady_clock::now();
    // run is written on the shard thread and read only after join, which orders the two.
    std::jthread shard([&] {
      run = run_shard_on_worker(
          spec, kRequest, kMatch, [&](const RetryNotice&) { pausing = true; }, stop.get_token());
    });
    if (c.at != StopAt::Start) {
      // Waits until the worker has started (Running) or the first retry notice has come (Pause),
      // so the stop lands at the intended point.
      EXPECT_TRUE(testing::eventually([&] {
        return c.at == StopAt::Pause ? pausing.load() : std::filesystem::exists(starts);
      }));
      stop.request_stop();
    }
    shard.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);
    ASSERT_TRUE(run);
    // The stopped shard keeps the one attempt it made and starts none of the three retries; Start
    // made none.
    EXPECT_EQ(run->attempts, c.at == StopAt::Start ? 0u : 1u);
    ASSERT_FALSE(run->result);
    EXPECT_EQ(run->result.error().one_line(), c.failure);
    EXPECT_EQ(file_text(starts), c.at == StopAt::Start ? "" : "started\n");
    // Only Running has a live worker when the stop comes, so only it writes TERM; Pause's worker
    // had already exited 2.
    EXPECT_EQ(file_text(told), c.at == StopAt::Running ? "TERM\n" : "");
  }
}

}  // namespace
}  // namespace vantorelle
