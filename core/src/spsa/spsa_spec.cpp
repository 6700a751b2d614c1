#include "spsa/spsa_spec.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <set>

#include "config/value_readers.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// A name that would split or bend the engine's "setoption name {} value {}" line.
bool breaks_setoption_line(std::string_view name) {
  return name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
         name.find(" value ") != std::string_view::npos;
}

ReadResult<std::string> read_parameter_name(const toml::Value& value) {
  auto name = read_string(value);
  if (name && breaks_setoption_line(*name)) {
    return std::unexpected(
        invalid_value(value, "an option name without a line break, a NUL or the word ` value `"));
  }
  return name;
}

constexpr auto kParameterFields = std::to_array<FieldSpec<SpsaParameter>>({
    required_field<&SpsaParameter::name, read_parameter_name>("name"),
    required_field<&SpsaParameter::initial, read_f64>("initial"),
    required_field<&SpsaParameter::min, read_f64>("min"),
    required_field<&SpsaParameter::max, read_f64>("max"),
    field<&SpsaParameter::integer, read_bool>("integer"),
});

constexpr RecordDescriptor<SpsaParameter> kParameterDescriptor{"SpsaParameter", kParameterFields};

constexpr auto kSpecFields = std::to_array<FieldSpec<SpsaSpec>>({
    required_field<&SpsaSpec::iterations, read_u32>("iterations"),
    required_field<&SpsaSpec::games_per_iteration, read_u32>("games_per_iteration"),
    required_field<&SpsaSpec::seed, read_u64>("seed"),
    field<&SpsaSpec::a, read_f64>("a"),
    field<&SpsaSpec::c, read_f64>("c"),
    field<&SpsaSpec::alpha, read_f64>("alpha"),
    field<&SpsaSpec::gamma, read_f64>("gamma"),
    field<&SpsaSpec::stability, read_f64>("stability"),
    required_field<&SpsaSpec::parameter, read_sequence<read_table<SpsaParameter>>>("parameter"),
});

constexpr RecordDescriptor<SpsaSpec> kSpecDescriptor{"SpsaSpec", kSpecFields};

bool gains_usable(const SpsaSpec& spec) {
  auto positive = [](double x) { return std::isfinite(x) && x > 0.0; };
  return positive(spec.a) && positive(spec.c) && spec.c < 0.5 && positive(spec.alpha) &&
         positive(spec.gamma) && std::isfinite(spec.stability) && spec.stability >= 0.0;
}

bool bounds_usable(const SpsaParameter& p) {
  return std::isfinite(p.min) && std::isfinite(p.max) && std::isfinite(p.initial) &&
         p.min < p.max && p.min <= p.initial && p.initial <= p.max;
}

}  // namespace

template <>
const RecordDescriptor<SpsaParameter>& descriptor_of<SpsaParameter>() {
  return kParameterDescriptor;
}

template <>
const RecordDescriptor<SpsaSpec>& descriptor_of<SpsaSpec>() {
  return kSpecDescriptor;
}

std::expected<SpsaSpec, toml::ParseError> parse_spsa_spec(std::string_view text) {
  auto document = toml::parse(text);
  if (!document) return std::unexpected(std::move(document).error());
  return read_table<SpsaSpec>(*document);
}

std::expected<void, std::string> check_spsa_spec(const SpsaSpec& spec) {
  if (spec.iterations == 0) return std::unexpected("SPSA iterations must be positive");
  if (spec.games_per_iteration == 0 || spec.games_per_iteration % 2 != 0) {
    return std::unexpected("SPSA games-per-iteration must be a positive even number");
  }
  if (spec.parameter.empty()) return std::unexpected("SPSA needs at least one [[parameter]]");
  if (!gains_usable(spec)) {
    return std::unexpected("SPSA gains must be finite and positive (c must be below 0.5)");
  }
  std::set<std::string_view> names;
  for (const SpsaParameter& p : spec.parameter) {
    if (trim_white_space(p.name).empty() || !names.insert(p.name).second) {
      return std::unexpected("SPSA parameter names must be non-empty and unique");
    }
    if (!bounds_usable(p)) {
      return std::unexpected(
          fmt::format("SPSA parameter '{}' needs finite min <= initial <= max bounds", p.name));
    }
  }
  return {};
}

}  // namespace vantorelle
