// The SPSA specification file: the iteration count, games per iteration, base seed, the five gain
// constants and the engine options to tune with their bounds.
//
// Reading checks form only (keys, kinds of value, integer ranges, required keys), by the same
// table-reading rules as the tournament specification, except that keys are snake_case. One rule
// beyond form: a parameter name is sent to engines inside a "setoption name {} value {}" line, so
// a name holding a control character or the word "value" is refused here, before anything runs.
// Whether the values make sense together is check_spsa_spec's.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/table_reader.hpp"
#include "util/toml.hpp"

namespace vantorelle {

struct SpsaParameter {
  std::string name;
  double initial = 0.0;
  double min = 0.0;
  double max = 0.0;
  bool integer = false;  // values rounded to whole numbers and sent as integers
};

struct SpsaSpec {
  uint32_t iterations = 0;
  uint32_t games_per_iteration = 0;
  uint64_t seed = 0;
  double a = 0.08;
  double c = 0.1;
  double alpha = 0.602;
  double gamma = 0.101;
  double stability = 10.0;
  std::vector<SpsaParameter> parameter;
};

template <>
const RecordDescriptor<SpsaParameter>& descriptor_of<SpsaParameter>();
template <>
const RecordDescriptor<SpsaSpec>& descriptor_of<SpsaSpec>();

// The specification in `text`, or the first reading failure (render it with toml::render_error).
std::expected<SpsaSpec, toml::ParseError> parse_spsa_spec(std::string_view text);

// The first value that makes no sense, as the message the user sees; parameters are checked in
// file order after the run-wide values.
std::expected<void, std::string> check_spsa_spec(const SpsaSpec& spec);

}  // namespace vantorelle
