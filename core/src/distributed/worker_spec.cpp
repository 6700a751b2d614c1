#include "distributed/worker_spec.hpp"

#include <fmt/format.h>

#include <array>

#include "config/table_reader.hpp"
#include "platform/path_text.hpp"
#include "platform/text_file.hpp"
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
