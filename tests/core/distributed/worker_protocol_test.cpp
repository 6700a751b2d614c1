/*
 * Tests the worker's JSON wire format: parse_worker_request reads a request given either as an
 * object or as a three-element array, and worker_response_line writes a response as one compact
 * line that parse_worker_response reads back into an equal value. The tests also pin down the
 * parsers' error text, the job-id rule in is_valid_job_id, and the pretty stored form of a
 * request. The local helpers build fixed responses, so each test only changes the one field it
 * checks.
 */
#include "distributed/worker_protocol.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vantorelle {
namespace {

// Every row gets rank 1, and games is the sum of the three counts; for example, row A below has 2
// + 1 + 1 = 4 games.
StandingRow standing_row(std::string name, double points, uint64_t wins, uint64_t losses,
                         uint64_t draws) {
  StandingRow r;
  r.rank = 1;
  r.name = std::move(name);
  r.points = points;
  r.games = wins + losses + draws;
  r.wins = wins;
  r.losses = losses;
  r.draws = draws;
  return r;
}

WorkerResponse success_response() {
  WorkerResponse response;
  response.job_id = "job-1_a";
  response.success = true;
  response.run_dir = "/srv/root/job-1_a";
  response.games = 4;
  response.stop_cause = "completed";
  response.standings = {standing_row("A", 2.5, 2, 1, 1), standing_row("B", 1.5, 1, 2, 1)};
  // The helper always sets rank 1, so the second row is changed to rank 2 here, after the vector
  // is built.
  response.standings[1].rank = 2;
  return response;
}

// The response leaves success false, games at zero, stop_cause unset and standings empty. Its
// job_id "x/y" fails JobIdRule, yet the failure line below still writes it out unchanged.
WorkerResponse failure_response() {
  WorkerResponse response;
  response.job_id = "x/y";
  response.run_dir = "root/invalid-job";
  response.error = "job_id must contain only ASCII letters, digits, '-' and '_'";
  return response;
}

// EXPECT_TRUE only records the failure and lets the test go on, so an unwritable response gives ""
// and the later comparisons fail instead of the test crashing.
std::string line_of(const WorkerResponse& response) {
  auto line = worker_response_line(response);
  EXPECT_TRUE(line.has_value());
  return line.value_or("");
}

// Four inputs must all give the same request: a compact object; a pretty object with CR LF and tab
// before it, blank lines after it and its keys in reverse order; the positional array; and an
// object carrying unknown keys, one of them nested.
TEST(WorkerRequest, ReadsTheThreeFieldsInEitherFormAndAroundWhitespace) {
  const WorkerRequest expected{1, "j1", "games = 2\n"};
  for (
      std::string_view text : {
          R"({"schema_version":1,"job_id":"j1","config_toml":"games = 2\n"})",
          "\r\n\t {\n  \"config_toml\": \"games = 2\\n\",\n  \"job_id\": \"j1\",\n"
          "  \"schema_version\": 1\n}\n\n\n",
          R"([1, "j1", "games = 2\n"])",
          R"({"schema_version":1,"extra":{"deep":[1,null]},"job_id":"j1","config_toml":"games = 2\n","z":7})",
      }) {
    auto request = parse_worker_request(text);
    ASSERT_TRUE(request) << text << ": " << request.error().to_string();
    EXPECT_EQ(*request, expected) << text;
  }
}

// The parser takes any u32 version without complaint, so version 2 reads back as it is, and
// refusing it is left to the caller.
TEST(WorkerRequest, ReadsAnotherSchemaVersionForTheWorkerToRefuse) {
  auto request = parse_worker_request(R"({"schema_version":2,"job_id":"j","config_toml":""})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->schema_version, 2U);
}

// error_part is only a substring of the reader's message, so each case checks the key phrase and
// not the full text.
struct RefusedRequest {
  const char* name;
  const char* text;
  const char* error_part;
  // gtest prints only the case name instead of the struct's raw bytes.
  friend void PrintTo(const RefusedRequest& c, std::ostream* os) { *os << c.name; }
};

class RefusedWorkerRequest : public ::testing::TestWithParam<RefusedRequest> {};

TEST_P(RefusedWorkerRequest, FailsWithTheReadersText) {
  auto request = parse_worker_request(GetParam().text);
  ASSERT_FALSE(request);
  EXPECT_NE(request.error().to_string().find(GetParam().error_part), std::string::npos)
      << request.error().to_string();
}

// The name generator uses each case's name as the test suffix, so names must be unique
// identifiers. For example, 4294967296 is one more than the u32 maximum and is refused as an
// invalid value, while 1.0 is refused as the wrong type even though its value is whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWorkerRequest,
    ::testing::Values(
        RefusedRequest{"empty", "", "EOF while parsing a value"},
        RefusedRequest{"second_document",
                       "{\"schema_version\":1,\"job_id\":\"j\",\"config_toml\":\"\"}\n{}",
                       "trailing characters"},
        RefusedRequest{"trailing_text", R"({"schema_version":1,"job_id":"j","config_toml":""} x)",
                       "trailing characters"},
        RefusedRequest{"missing_config", R"({"schema_version":1,"job_id":"j"})",
                       "missing field `config_toml`"},
        RefusedRequest{"repeated_key",
                       R"({"schema_version":1,"job_id":"j","job_id":"k","config_toml":""})",
                       "duplicate field `job_id`"},
        RefusedRequest{"negative_version", R"({"schema_version":-1,"job_id":"j","config_toml":""})",
                       "invalid value"},
        RefusedRequest{"version_above_u32",
                       R"({"schema_version":4294967296,"job_id":"j","config_toml":""})",
                       "invalid value"},
        RefusedRequest{"fractional_version",
                       R"({"schema_version":1.0,"job_id":"j","config_toml":""})", "invalid type"},
        RefusedRequest{"numeric_job_id", R"({"schema_version":1,"job_id":7,"config_toml":""})",
                       "invalid type"},
        RefusedRequest{"keys_differ_in_case",
                       R"({"Schema_version":1,"job_id":"j","config_toml":""})",
                       "missing field `schema_version`"},
        RefusedRequest{"not_a_record", "\"job\"", "invalid type"},
        RefusedRequest{"array_too_long", R"([1,"j","",4])", "invalid length"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct JobIdCase {
  const char* name;
  std::string id;
  bool valid;
  friend void PrintTo(const JobIdCase& c, std::ostream* os) { *os << c.name; }
};

class JobIdRule : public ::testing::TestWithParam<JobIdCase> {};

// Lengths are counted in bytes, so 96 passes and 97 fails. The nul case builds its string with an
// explicit length of 3 so that the embedded zero byte is kept.
TEST_P(JobIdRule, AcceptsOnlyPortableNamesOfOneTo96Bytes) {
  EXPECT_EQ(is_valid_job_id(GetParam().id), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobIdRule,
    ::testing::Values(JobIdCase{"letters_digits_dash_underscore", "Ab-9_z", true},
                      JobIdCase{"one_byte", "x", true},
                      JobIdCase{"bytes_96", std::string(96, 'a'), true},
                      JobIdCase{"bytes_97", std::string(97, 'a'), false},
                      JobIdCase{"empty", "", false}, JobIdCase{"dot", "a.b", false},
                      JobIdCase{"dot_dot", "..", false}, JobIdCase{"slash", "a/b", false},
                      JobIdCase{"backslash", "a\\b", false}, JobIdCase{"colon", "c:", false},
                      JobIdCase{"space", "a b", false},
                      JobIdCase{"non_ascii_letter", "\xc3\xa9", false},
                      JobIdCase{"nul", std::string("a\0b", 3), false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The key order is fixed no matter which fields are set. An unset stop_cause is written as null,
// empty standings as [], and the line ends with exactly one line feed.
TEST(WorkerResponse, FailureLineHasEightKeysInOrderWithNulls) {
  EXPECT_EQ(line_of(failure_response()),
            R"({"schema_version":1,"job_id":"x/y","success":false,"run_dir":"root/invalid-job",)"
            R"("games":0,"stop_cause":null,"standings":[],)"
            R"("error":"job_id must contain only ASCII letters, digits, '-' and '_'"})"
            "\n");
}

// The line's only '\n' must be its last byte and it must contain no spaces, which holds here
// because no name or text in this response has one. Reading the line back must give a value equal
// to the original.
TEST(WorkerResponse, SuccessLineIsOneCompactLineThatReadsBack) {
  const std::string line = line_of(success_response());
  EXPECT_TRUE(line.starts_with(
      R"({"schema_version":1,"job_id":"job-1_a","success":true,"run_dir":"/srv/root/job-1_a",)"
      R"("games":4,"stop_cause":"completed","standings":[{"rank":1,)"));
  EXPECT_TRUE(line.ends_with("],\"error\":null}\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(line.find(' '), std::string::npos);
  auto back = parse_worker_response(line);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, success_response());
}

// The line feed inside the error text must be escaped, so the raw line still has its only '\n' at
// the end, and reading it back restores the text exactly.
TEST(WorkerResponse, ErrorTextSpanningLinesStaysOnOneLine) {
  WorkerResponse response = failure_response();
  response.error = "[a.b] x: y\n  fix: z.";
  const std::string line = line_of(response);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(parse_worker_response(line)->error, response.error);
}

// A missing stop_cause or error reads the same as an explicit null, and the unknown key "new" is
// ignored.
TEST(WorkerResponse, MissingStopCauseAndErrorReadAsNull) {
  auto without = parse_worker_response(
      R"({"schema_version":1,"job_id":"j","success":true,"run_dir":"r","games":0,"standings":[],"new":1})");
  auto with_nulls = parse_worker_response(
      R"({"schema_version":1,"job_id":"j","success":true,"run_dir":"r","games":0,)"
      R"("stop_cause":null,"standings":[],"error":null})");
  ASSERT_TRUE(without) << without.error().to_string();
  ASSERT_TRUE(with_nulls);
  EXPECT_EQ(*without, *with_nulls);
  EXPECT_FALSE(without->stop_cause);
  EXPECT_FALSE(without->error);
}

// Each input is refused: missing standings, a string for success, negative games, a number for
// error, and a second document after the first.
TEST(WorkerResponse, ReaderRefusesMissingStandingsAndWrongTypes) {
  for (
      std::string_view text : {
          R"({"schema_version":1,"job_id":"j","success":true,"run_dir":"r","games":0})",
          R"({"schema_version":1,"job_id":"j","success":"yes","run_dir":"r","games":0,"standings":[]})",
          R"({"schema_version":1,"job_id":"j","success":true,"run_dir":"r","games":-1,"standings":[]})",
          R"({"schema_version":1,"job_id":"j","success":true,"run_dir":"r","games":0,"standings":[],"error":5})",
          "{\"schema_version\":1,\"job_id\":\"j\",\"success\":true,\"run_dir\":\"r\",\"games\":0,"
          "\"standings\":[]}\n{}",
      }) {
    EXPECT_FALSE(parse_worker_response(text)) << text;
  }
}

// When run_dir is not UTF-8, the writer returns no value instead of producing a line.
TEST(WorkerResponse, RunDirThatIsNotUtf8CannotBeWritten) {
  WorkerResponse response = failure_response();
  response.run_dir = "root/\xff";
  EXPECT_FALSE(worker_response_line(response));
}

// The stored form uses a two-space indent, puts the fields in struct order whatever the input
// order was, drops the unknown key, and has no final line feed. Parsing it again gives the same
// request.
TEST(StoredWorkerRequest, IsPrettyInFieldOrderWithoutFinalLineFeed) {
  auto request = parse_worker_request(
      R"({"config_toml":"games = 2\nrounds = 1\n","ignored":true,"job_id":"j1","schema_version":1})");
  ASSERT_TRUE(request);
  const std::string stored = worker_request_to_pretty_json(*request);
  EXPECT_EQ(stored,
            "{\n  \"schema_version\": 1,\n  \"job_id\": \"j1\",\n"
            "  \"config_toml\": \"games = 2\\nrounds = 1\\n\"\n}");
  EXPECT_EQ(parse_worker_request(stored), request);
}

}  // namespace
}  // namespace vantorelle
