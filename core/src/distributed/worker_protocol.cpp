/*
 * Reads and writes the two documents of the worker protocol through the project's JSON reader and
 * writer, and checks job ids and busy failures. Parsing opens a record reader over a field list,
 * and the order of that list fixes the index that each required or optional read uses. Serializing
 * writes the fields in that same order, with absent optional fields written as null. The response
 * line ends in a line feed, while the pretty stored request has none.
 */
#include "distributed/worker_protocol.hpp"

#include <fmt/format.h>

#include <array>

#include "platform/path_text.hpp"
#include "standings/standings_json.hpp"
#include "util/json_decode.hpp"

namespace vantorelle {
namespace {

// The longest job id that is_valid_job_id accepts, in bytes.
constexpr std::size_t kMaxJobIdBytes = 96;

// A field's position here is the index that parse_worker_request passes to required, so reordering
// this list changes which key each read takes.
constexpr std::array<std::string_view, 3> kRequestFields = {"schema_version", "job_id",
                                                            "config_toml"};

// Indices 0 to 7 in parse_worker_response; stop_cause (5) and error (7) are the only fields read
// as optional.
constexpr std::array<std::string_view, 8> kResponseFields = {
    "schema_version", "job_id", "success", "run_dir", "games", "stop_cause", "standings", "error"};

// The ranges are ASCII only, so every byte of a multibyte UTF-8 character is refused.
bool job_id_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

json::Expected<std::vector<StandingRow>> read_standings(const json::Value& v) {
  return json::read_sequence(v, read_standing_row);
}

void optional_string(json::Writer& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null_value();
  }
}

}  // namespace

// An empty id or one of 97 bytes fails before any byte is examined; "run-1_A" passes.
bool is_valid_job_id(std::string_view job_id) {
  if (job_id.empty() || job_id.size() > kMaxJobIdBytes) return false;
  for (char c : job_id) {
    if (!job_id_byte(c)) return false;
  }
  return true;
}

std::string job_busy_error(std::string_view job_id, std::string_view detail) {
  return fmt::format("job '{}' is busy: {}", job_id, detail);
}

// The prefix is built from the response's own job id with an empty detail, so for job "a" it is
// "job 'a' is busy: ". A busy text that names another job does not match, and a successful
// response never counts as busy.
bool is_job_busy(const WorkerResponse& response) {
  return !response.success && response.error &&
         response.error->starts_with(job_busy_error(response.job_id, ""));
}

json::Expected<WorkerRequest> parse_worker_request(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  auto reader = json::RecordReader::open(*value, "struct WorkerRequest", kRequestFields);
  if (!reader) return std::unexpected(std::move(reader.error()));
  auto schema_version = reader->required(0, json::read_u32);
  auto job_id = reader->required(1, json::read_string);
  auto config_toml = reader->required(2, json::read_string);
  // The three read values are dereferenced only after finish succeeds.
  if (auto done = reader->finish(); !done) return std::unexpected(std::move(done.error()));
  return WorkerRequest{*schema_version, std::move(*job_id), std::move(*config_toml)};
}

json::Expected<WorkerResponse> parse_worker_response(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  auto reader = json::RecordReader::open(*value, "struct WorkerResponse", kResponseFields);
  if (!reader) return std::unexpected(std::move(reader.error()));
  auto schema_version = reader->required(0, json::read_u32);
  auto job_id = reader->required(1, json::read_string);
  auto success = reader->required(2, json::read_bool);
  auto run_dir = reader->required(3, json::read_string);
  auto games = reader->required(4, json::read_u64);
  auto stop_cause = reader->optional(5, json::read_string);
  auto standings = reader->required(6, read_standings);
  auto error = reader->optional(7, json::read_string);
  // All eight values are dereferenced only after finish succeeds; the optional fields are moved in
  // as they are.
  if (auto done = reader->finish(); !done) return std::unexpected(std::move(done.error()));
  return WorkerResponse{*schema_version,
                        std::move(*job_id),
                        *success,
                        std::filesystem::path(std::move(*run_dir)),
                        *games,
                        std::move(stop_cause),
                        std::move(*standings),
                        std::move(error)};
}

Result<void> serialize_worker_response(json::Writer& w, const WorkerResponse& response) {
  // This check comes before anything is written, so a run_dir without UTF-8 text fails with the
  // writer still untouched.
  const std::string* run_dir = path_utf8_text(response.run_dir);
  if (run_dir == nullptr) return std::unexpected(path_not_utf8_error());
  w.begin_object()
      .key("schema_version")
      .unsigned_integer(response.schema_version)
      .key("job_id")
      .string(response.job_id)
      .key("success")
      .boolean(response.success)
      .key("run_dir")
      .string(*run_dir)
      .key("games")
      .unsigned_integer(response.games)
      .key("stop_cause");
  optional_string(w, response.stop_cause);
  w.key("standings").begin_array();
  for (const StandingRow& row : response.standings) write_json(w, row);
  w.end_array().key("error");
  optional_string(w, response.error);
  w.end_object();
  return {};
}

Result<std::string> worker_response_line(const WorkerResponse& response) {
  std::string line;
  json::Writer w(line);
  if (auto written = serialize_worker_response(w, response); !written) {
    return std::unexpected(std::move(written.error()));
  }
  // The line feed ends the single response line that a dispatcher reads.
  line += '\n';
  return line;
}

void write_worker_request(json::Writer& w, const WorkerRequest& request) {
  w.begin_object()
      .key("schema_version")
      .unsigned_integer(request.schema_version)
      .key("job_id")
      .string(request.job_id)
      .key("config_toml")
      .string(request.config_toml)
      .end_object();
}

// The pretty style is used and no line feed is added, which is the stored form of a request.
std::string worker_request_to_pretty_json(const WorkerRequest& request) {
  std::string text;
  json::Writer w(text, json::Style::Pretty);
  write_worker_request(w, request);
  return text;
}

}  // namespace vantorelle
