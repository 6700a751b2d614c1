// The arithmetic of SPSA tuning: the tuned options as a vector normalised to [0, 1], the gains
// and perturbation signs of each iteration, the option values handed to engines, and the step
// taken after each iteration's match.
//
// Everything here is a pure function of the specification, the iteration number n (from 1) and
// the match score, so a resumed run draws the same signs and plays the same seeds as one that was
// never interrupted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/engine_config.hpp"
#include "spsa/spsa_spec.hpp"

namespace vantorelle {

struct SpsaGains {
  double a_k = 0.0;  // step size
  double c_k = 0.0;  // perturbation size, in normalised units
};

struct SpsaParameterRow {
  std::string name;
  double value = 0.0;     // denormalised (whole for integer parameters)
  std::string uci_value;  // as handed to the engine
};

// (initial - min) / (max - min) per parameter, clamped to [0, 1].
std::vector<double> normalize_initial_values(std::span<const SpsaParameter> parameters);

// a_k = a / (stability + n)^alpha, c_k = c / n^gamma.
SpsaGains spsa_gains(const SpsaSpec& spec, uint32_t n);

// The generator state the signs of iteration n are drawn from.
uint64_t perturbation_seed(uint64_t seed, uint32_t n);

// One xorshift step per parameter; +1 when the new state is odd, else -1.
std::vector<int8_t> draw_perturbation_signs(uint64_t& state, size_t count);

// theta +/- delta * c_k, clamped to [0, 1], over the shorter of the two lists.
std::vector<double> perturb_theta_plus(std::span<const double> theta,
                                       std::span<const int8_t> deltas, double c_k);
std::vector<double> perturb_theta_minus(std::span<const double> theta,
                                        std::span<const int8_t> deltas, double c_k);

// The parameter values of a normalised vector (integer parameters rounded, halves away from 0).
std::vector<double> denormalize_theta(std::span<const double> theta,
                                      std::span<const SpsaParameter> parameters);

// An integer parameter as a saturated signed integer, any other as its format_uci_value text.
OptionValue spsa_option_value(double value, const SpsaParameter& parameter);

// The text of what the engine is sent: integer parameters as the saturated signed 64-bit integer
// of spsa_option_value; others with at most 8 decimals, trailing zeros dropped.
std::string format_uci_value(double value, const SpsaParameter& parameter);

// Moves theta by a_k * r / (2 * delta * c_k) per component, r = 2 * plus_score - 1, clamped.
void apply_spsa_update(std::vector<double>& theta, std::span<const int8_t> deltas,
                       const SpsaGains& gains, double plus_score);

// The match seed of iteration n: seed + (n - 1) * 0x9E3779B97F4A7C15, wrapping.
uint64_t spsa_tournament_seed(uint64_t seed, uint32_t n);

std::vector<SpsaParameterRow> build_spsa_parameter_rows(std::span<const SpsaParameter> parameters,
                                                        std::span<const double> values);

}  // namespace vantorelle
