/*
 * Does the arithmetic of each SPSA iteration over a parameter vector normalised to [0, 1]. The
 * gains come from the iteration number, and the signs are drawn from a state that depends only on
 * the base seed and n. It forms the plus and minus vectors that are played, then steps the vector
 * by the plus side's score. normalize_initial_values and denormalize_theta carry values to and
 * from engine units. format_uci_value and spsa_option_value turn them into what engines receive.
 */
#include "spsa/spsa_algorithm.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorelle {
namespace {

double clamp_unit(double t) {
  if (t < 0.0) return 0.0;
  if (t > 1.0) return 1.0;
  return t;
}

std::vector<double> perturb(std::span<const double> theta, std::span<const int8_t> deltas,
                            double step) {
  const size_t n = std::min(theta.size(), deltas.size());
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = clamp_unit(theta[i] + deltas[i] * step);
  return out;
}

// NaN becomes 0 and out-of-range values saturate. -2^63 itself is exact and converts, which is why
// the lower test is strict.
int64_t saturating_int64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; every double below it converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace

// For example, min 0, max 200 and initial 50 give 0.25. The min < max rule of check_spsa_spec
// keeps the divisor nonzero.
std::vector<double> normalize_initial_values(std::span<const SpsaParameter> parameters) {
  std::vector<double> theta;
  theta.reserve(parameters.size());
  for (const SpsaParameter& p : parameters) {
    theta.push_back(clamp_unit((p.initial - p.min) / (p.max - p.min)));
  }
  return theta;
}

// With the default constants at n = 1: a_k = 0.08 / 11^0.602 ≈ 0.0189 and c_k = 0.1. At n = 0 the
// c_k divisor would be zero, so iterations count from 1.
SpsaGains spsa_gains(const SpsaSpec& spec, uint32_t n) {
  const auto k = static_cast<double>(n);
  return {spec.a / std::pow(spec.stability + k, spec.alpha), spec.c / std::pow(k, spec.gamma)};
}

uint64_t perturbation_seed(uint64_t seed, uint32_t n) {
  return (uint64_t{n} * 0xD1B54A32D192ED03ULL) ^ 0x94D049BB133111EBULL ^ seed;
}

// `state` is advanced in place, so consecutive calls continue one sequence. To draw the same signs
// again, a run must restart from perturbation_seed(seed, n).
std::vector<int8_t> draw_perturbation_signs(uint64_t& state, size_t count) {
  std::vector<int8_t> deltas;
  deltas.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    deltas.push_back((state & 1) != 0 ? int8_t{1} : int8_t{-1});
  }
  return deltas;
}

std::vector<double> perturb_theta_plus(std::span<const double> theta,
                                       std::span<const int8_t> deltas, double c_k) {
  return perturb(theta, deltas, c_k);
}

std::vector<double> perturb_theta_minus(std::span<const double> theta,
                                        std::span<const int8_t> deltas, double c_k) {
  return perturb(theta, deltas, -c_k);
}

std::vector<double> denormalize_theta(std::span<const double> theta,
                                      std::span<const SpsaParameter> parameters) {
  const size_t n = std::min(theta.size(), parameters.size());
  std::vector<double> values(n);
  for (size_t i = 0; i < n; ++i) {
    const SpsaParameter& p = parameters[i];
    const double value = (p.max - p.min) * theta[i] + p.min;
    // std::round sends halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    values[i] = p.integer ? std::round(value) : value;
  }
  return values;
}

OptionValue spsa_option_value(double value, const SpsaParameter& parameter) {
  if (parameter.integer) return saturating_int64(std::round(value));
  return format_uci_value(value, parameter);
}

std::string format_uci_value(double value, const SpsaParameter& parameter) {
  // An integer parameter is shown as the engine receives it: saturated to 64 bits.
  if (parameter.integer) return fmt::format("{}", saturating_int64(std::round(value)));
  // For example, 0.125 prints as "0.12500000" and becomes "0.125", while 3.0 becomes "3." and then
  // "3".
  std::string text = fmt::format("{:.8f}", value);
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative value rounds to zero and must not reach an engine as "-0".
  if (text == "-0") text = "0";
  return text;
}

void apply_spsa_update(std::vector<double>& theta, std::span<const int8_t> deltas,
                       const SpsaGains& gains, double plus_score) {
  // r runs from -1 to 1 for a score in [0, 1]. For example, plus_score 0.75, c_k 0.1 and a_k 0.02
  // give r = 0.5 and g = 0.5 / 0.2 = 2.5. The step is +0.05 where delta is +1 and -0.05 where it
  // is -1, so theta moves toward the side that scored better.
  const double r = 2.0 * plus_score - 1.0;
  const size_t n = std::min(theta.size(), deltas.size());
  for (size_t i = 0; i < n; ++i) {
    const double d = deltas[i] * (2.0 * gains.c_k);
    const double g = r / d;
    theta[i] = clamp_unit(theta[i] + g * gains.a_k);
  }
}

uint64_t spsa_tournament_seed(uint64_t seed, uint32_t n) {
  return seed + uint64_t{n - 1} * 0x9E3779B97F4A7C15ULL;
}

std::vector<SpsaParameterRow> build_spsa_parameter_rows(std::span<const SpsaParameter> parameters,
                                                        std::span<const double> values) {
  const size_t n = std::min(parameters.size(), values.size());
  std::vector<SpsaParameterRow> rows;
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    rows.push_back({parameters[i].name, values[i], format_uci_value(values[i], parameters[i])});
  }
  return rows;
}

}  // namespace vantorelle
