#include "distributed/worker_spec.hpp"

#include <fmt/format.h>

#include <array>

#include "config/table_reader.hpp"
#include "platform/path_text.hpp"
#include "platform/text_file.hpp"
#include "util/saturating.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr auto kWorkerSpecFields = std::to_array<FieldSpec<WorkerSpec>>({
    required_field<&WorkerSpec::name, read_string>("name"),
    required_field<&WorkerSpec::cmd, read_string>("cmd"),
    field<&WorkerSpec::args, read_sequence<read_string>>("args"),
    field<&WorkerSpec::dir, read_path>("dir"),
    field<&WorkerSpec::retries, read_u32>("retries"),
    field<&WorkerSpec::retry_delay_ms, read_u64>("retry_delay_ms"),
    field<&WorkerSpec::timeout_seconds, read_u64>("timeout_seconds"),
});

constexpr RecordDescriptor<WorkerSpec> kWorkerSpecDescriptor{"WorkerSpec", kWorkerSpecFields};

// The longest that the pauses between one shard's attempts may add up to. Beyond it a value is a
// slip (a maximum integer, a unit mistaken), and the dispatch would wait for good.
constexpr uint64_t kLongestPausesMs = uint64_t{24} * 60 * 60 * 1000;
// The most further attempts a shard may get. A worker that failed this often will not answer the
// next time either; beyond it, without a pause, the dispatch would retry for good.
constexpr uint32_t kMostRetries = 1000;

}  // namespace

template <>
const RecordDescriptor<WorkerSpec>& descriptor_of<WorkerSpec>() {
  return kWorkerSpecDescriptor;
}

std::expected<WorkerSpec, std::string> parse_worker_spec(std::string_view text) {
  auto document = toml::parse(text);
  if (!document) return std::unexpected(toml::render_error(text, document.error()));
  auto spec = read_table<WorkerSpec>(*document);
  if (!spec) return std::unexpected(toml::render_error(text, spec.error()));
  // A limit of no time would end every attempt before the worker could answer.
  if (spec->timeout_seconds == 0) {
    return std::unexpected(
        std::string("`timeout_seconds` must be at least 1; leave it out for no limit"));
  }
  const uint64_t pauses = saturating_mul(uint64_t{spec->retries}, spec->retry_delay_ms);
  if (pauses > kLongestPausesMs) {
    return std::unexpected(fmt::format(
        "`retries` = {} with `retry_delay_ms` = {} would pause for more than a day between "
        "attempts (at most {} ms in all); lower either",
        spec->retries, spec->retry_delay_ms, kLongestPausesMs));
  }
  if (spec->retries > kMostRetries) {
    return std::unexpected(fmt::format(
        "`retries` = {} would try the worker again almost without end (at most {}); lower it",
        spec->retries, kMostRetries));
  }
  return std::move(*spec);
}

std::expected<WorkerSpec, ChainedError> load_worker_spec_file(const std::filesystem::path& path) {
  const std::string shown = path_display(path);
  auto text = platform::read_utf8_file(path);
  if (!text)
    return std::unexpected(ChainedError::context(fmt::format("reading {}", shown), text.error()));
  auto spec = parse_worker_spec(*text);
  if (!spec) {
    return std::unexpected(
        ChainedError(std::move(spec.error())).with_context(fmt::format("parsing {}", shown)));
  }
  return std::move(*spec);
}

}  // namespace vantorelle
