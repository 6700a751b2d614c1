// The worker protocol's readers: a request the worker accepts is stored and read back as the same
// job, and a response the dispatcher accepts is written as one line that reads back the same.
#include <string>

#include "distributed/worker_protocol.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  const std::string_view text = fuzz::as_text(data, size);
  if (auto request = parse_worker_request(text)) {
    auto stored = parse_worker_request(worker_request_to_pretty_json(*request));
    fuzz::require(stored.has_value(), "the stored request reads back");
    fuzz::require(*stored == *request, "the stored request is the same job");
    if (is_valid_job_id(request->job_id)) {
      fuzz::require(request->job_id.find_first_of("./\\: ") == std::string::npos,
                    "a valid job id names a direct child");
    }
  } else {
    (void)request.error().to_string();
  }
  if (auto response = parse_worker_response(text)) {
    auto line = worker_response_line(*response);
    fuzz::require(line.has_value(), "a response read from JSON can be written");
    fuzz::require(line->find('\n') == line->size() - 1, "the response is one line");
    auto again = parse_worker_response(*line);
    fuzz::require(again.has_value(), "the written response reads back");
    fuzz::require(again->job_id == response->job_id && again->games == response->games &&
                      again->error == response->error &&
                      again->standings.size() == response->standings.size(),
                  "the written response reads back the same");
  }
  return 0;
}
