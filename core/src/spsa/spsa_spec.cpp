/*
 * Reads an SPSA specification from TOML text through the shared table reader. Field tables map
 * each key to a struct member and a value reader, and a separate call checks that the values make
 * sense together. The descriptor_of specialisations hand these tables to read_table, including the
 * per-parameter table that read_sequence applies to each [[parameter]] entry. Parameter names are
 * screened while reading, since engines later receive them inside command lines.
 */
#include "spsa/spsa_spec.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <set>

#include "config/value_readers.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// A control character (C0, DEL or C1) in a name could end the engine's "setoption name {} value
// {}" line, be read as a separator by the engine, or reach a terminal as an escape sequence.
bool holds_control_character(std::string_view name) {
  // Works on raw bytes: C0 and DEL are single bytes, and a C1 character is the two-byte sequence
  // tested below. So "Hash\tSize" and a name holding U+0085 are both refused.
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f &&
        static_cast<unsigned char>(name[i + 1]) >= 0x80) {
      return true;
    }
  }
  return false;
}

// An engine takes the first word "value" after "name" as the end of the name.
bool holds_value_word(std::string_view name) {
  // Searching again from at + 1 finds later occurrences, so "values value" is refused by its
  // second word. Only a space counts as a boundary, since other white space is already refused as
  // a control character. "values" or "Max_value" on their own pass.
  for (size_t at = name.find("value"); at != std::string_view::npos;
       at = name.find("value", at + 1)) {
    const bool starts = at == 0 || name[at - 1] == ' ';
    const bool ends = at + 5 == name.size() || name[at + 5] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

ReadResult<std::string> read_parameter_name(const toml::Value& value) {
  auto name = read_string(value);
  // A value that fails to read as a string keeps the error from read_string unchanged.
  if (name && (holds_control_character(*name) || holds_value_word(*name))) {
    return std::unexpected(
        invalid_value(value, "an option name without control characters or the word `value`"));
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
  // c_k = c / n^gamma never exceeds c when n is at least 1 and gamma is positive. So c below 0.5
  // keeps every perturbation under half of the normalised range [0, 1].
  return positive(spec.a) && positive(spec.c) && spec.c < 0.5 && positive(spec.alpha) &&
         positive(spec.gamma) && std::isfinite(spec.stability) && spec.stability >= 0.0;
}

bool bounds_usable(const SpsaParameter& p) {
  // min < max is strict because normalisation divides by max - min. NaN fails isfinite, so every
  // comparison here works on real numbers.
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
  // The set holds views into the spec's own strings, compared byte for byte, so "Hash" and "hash"
  // count as different names. A name of only white space, such as "  ", is refused as empty.
  std::set<std::string_view> names;
  for (const SpsaParameter& p : spec.parameter) {
    if (trim_white_space(p.name).empty() || !names.insert(p.name).second) {
      return std::unexpected("SPSA parameter names must be non-empty and unique");
    }
    // For example, min -1e308 and max 1e308 pass bounds_usable, but max - min overflows to
    // infinity and is refused below.
    if (!bounds_usable(p)) {
      return std::unexpected(
          fmt::format("SPSA parameter '{}' needs finite min <= initial <= max bounds", p.name));
    }
    // Values are placed between the bounds by their span, which must itself be a number.
    if (!std::isfinite(p.max - p.min)) {
      return std::unexpected(
          fmt::format("SPSA parameter '{}' needs bounds whose span max - min is finite", p.name));
    }
  }
  return {};
}

}  // namespace vantorelle
