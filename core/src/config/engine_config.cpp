#include "config/engine_config.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

std::optional<int64_t> signed_value(const toml::Integer& integer) {
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!integer.negative) {
    if (integer.magnitude > kMax) return std::nullopt;
    return static_cast<int64_t>(integer.magnitude);
  }
  if (integer.magnitude > kMax + 1) return std::nullopt;
  // -(m - 1) - 1 stays in range for m = 2^63.
  return -static_cast<int64_t>(integer.magnitude - 1) - 1;
}

constexpr auto kFields = std::to_array<FieldSpec<EngineConfig>>({
    field<&EngineConfig::name, read_string>("name"),
    field<&EngineConfig::cmd, read_string>("cmd"),
    field<&EngineConfig::dir, read_path>("dir"),
    field<&EngineConfig::args, read_sequence<read_string>>("args"),
    field<&EngineConfig::env, read_map<read_string>>("env"),
    field<&EngineConfig::proto, read_enum<Proto>>("proto"),
    field<&EngineConfig::tc, read_string>("tc"),
    field<&EngineConfig::st, read_f64>("st"),
    field<&EngineConfig::delay, read_u64>("delay"),
    field<&EngineConfig::bronstein, read_u64>("bronstein"),
    field<&EngineConfig::hourglass, read_bool>("hourglass"),
    field<&EngineConfig::depth, read_u32>("depth"),
    field<&EngineConfig::nodes, read_u64>("nodes"),
    field<&EngineConfig::ponder, read_bool>("ponder"),
    field<&EngineConfig::option, read_map<read_option_value>>("option"),
    field<&EngineConfig::init, read_sequence<read_string>>("init"),
    field<&EngineConfig::restart, read_enum<RestartMode>>("restart"),
    field<&EngineConfig::timemargin, read_u64>("timemargin"),
    field<&EngineConfig::overhead, read_u64>("overhead"),
    field<&EngineConfig::book, read_path>("book"),
    field<&EngineConfig::book_depth, read_u32>("book-depth"),
    field<&EngineConfig::whitepov, read_bool>("whitepov"),
    field<&EngineConfig::trust, read_bool>("trust"),
    field<&EngineConfig::start_timeout, read_u64>("start-timeout"),
    field<&EngineConfig::stall_timeout, read_u64>("stall-timeout"),
    field<&EngineConfig::resource_threads, read_u32>("resource-threads"),
    field<&EngineConfig::resource_memory_mb, read_u64>("resource-memory-mb"),
    field<&EngineConfig::priority, read_enum<ProcessPriority>>("priority"),
});

constexpr RecordDescriptor<EngineConfig> kDescriptor{"EngineConfig", kFields};

}  // namespace

std::string fmt_option_value(const OptionValue& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const auto* number = std::get_if<int64_t>(&value)) return fmt::format("{}", *number);
  return std::get<std::string>(value);
}

ReadResult<OptionValue> read_option_value(const toml::Value& value) {
  if (const auto* flag = std::get_if<bool>(&value.data)) return OptionValue(*flag);
  if (const auto* integer = std::get_if<toml::Integer>(&value.data)) {
    if (auto number = signed_value(*integer)) return OptionValue(*number);
  }
  if (const auto* text = std::get_if<std::string>(&value.data)) return OptionValue(*text);
  return std::unexpected(
      read_error("data did not match any variant of untagged enum OptionValue", value.span));
}

template <>
const RecordDescriptor<EngineConfig>& descriptor_of<EngineConfig>() {
  return kDescriptor;
}

}  // namespace vantorelle
