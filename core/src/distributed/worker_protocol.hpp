// The two documents a dispatcher and a worker exchange over the worker's standard streams: one
// request in (read to end of file), one response line out. The worker also keeps the request it
// accepted as "worker-request.json" in the job directory, to recognise a job it already ran.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "standings/standings.hpp"
#include "util/json_reader.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

// The only protocol version: requests must carry it, responses always do.
inline constexpr uint32_t kWorkerSchemaVersion = 1;

// The most of a worker's standard output that a dispatcher reads: a response is a few kilobytes,
// and a worker that floods its output must not fill the dispatcher's memory. Longer output is no
// response.
inline constexpr size_t kMaxResponseBytes = size_t{1} << 20;
// A worker cuts the `error` of a failure to about this many bytes, so that the response carrying
// it stays well within kMaxResponseBytes and is read as that failure.
inline constexpr size_t kMaxResponseErrorBytes = size_t{64} << 10;

struct WorkerRequest {
  uint32_t schema_version = kWorkerSchemaVersion;
  std::string job_id;
  std::string config_toml;

  // Two requests are the same job when all three fields are equal byte for byte; nothing is
  // normalised first.
  friend bool operator==(const WorkerRequest&, const WorkerRequest&) = default;
};

struct WorkerResponse {
  uint32_t schema_version = kWorkerSchemaVersion;
  std::string job_id;
  bool success = false;
  std::filesystem::path run_dir;
  uint64_t games = 0;  // for a failure, the games its log held when the job failed (often none)
  std::optional<std::string> stop_cause;
  std::vector<StandingRow> standings;
  std::optional<std::string> error;

  friend bool operator==(const WorkerResponse&, const WorkerResponse&) = default;
};

// A job id names a direct child of the worker's root: 1 to 96 bytes, each an ASCII letter,
// digit, '-' or '_'. The reader does not apply it; the worker does.
bool is_valid_job_id(std::string_view job_id);

// The `error` of a failure response saying that another worker still holds the job (an earlier
// attempt whose connection dropped, for example): "job '{job_id}' is busy: {detail}". Unlike
// other failures it is no verdict on the job; the same request may succeed later.
std::string job_busy_error(std::string_view job_id, std::string_view detail);

// Whether `response` is such a failure for its own job.
bool is_job_busy(const WorkerResponse& response);

// One JSON document (whitespace around it allowed), an object with the three fields (unknown
// keys skipped, a repeated key refused) or an array of them in order. The failure is the JSON
// reader's text.
json::Expected<WorkerRequest> parse_worker_request(std::string_view text);

// As the request; `stop_cause` and `error` may be missing or null. Checks types only.
json::Expected<WorkerResponse> parse_worker_response(std::string_view text);

// The eight fields in order, absent ones as null. Fails when `run_dir` is not UTF-8.
Result<void> serialize_worker_response(json::Writer& w, const WorkerResponse& response);

// The response as one compact line ending in "\n".
Result<std::string> worker_response_line(const WorkerResponse& response);

// The request's three fields in order, as one object (the dispatcher sends it compact).
void write_worker_request(json::Writer& w, const WorkerRequest& request);

// The stored form of a request: pretty JSON, the three fields in order, no final line feed.
std::string worker_request_to_pretty_json(const WorkerRequest& request);

}  // namespace vantorelle
