// The state file of a tuning run, "spsa-state.json": the fingerprint that binds it to its
// specification, template and engine, the finished iterations and the tuned vector.
//
// It is replaced after every finished iteration by one rename of a ".json.tmp" sibling (written
// and synced first), after the previous state got a second name ".json.bak": a crash at any
// moment leaves a complete state under the name a resume reads.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "util/json.hpp"

namespace vantorelle {

struct SpsaIteration {
  uint32_t iteration = 0;
  uint64_t seed = 0;  // the match seed, not the perturbation seed
  double plus_score = 0.0;
  double result_difference = 0.0;
  double a_k = 0.0;
  double c_k = 0.0;
  std::vector<int8_t> deltas;
  std::vector<double> plus;     // denormalised values given to SPSA+
  std::vector<double> minus;    // ... and to SPSA-
  std::vector<double> updated;  // denormalised theta after the update
  std::filesystem::path run_dir;

  friend bool operator==(const SpsaIteration&, const SpsaIteration&) = default;
};

struct SpsaState {
  uint32_t schema_version = 1;
  std::string spec_fingerprint;
  std::string engine;
  uint32_t completed_iterations = 0;
  std::vector<double> theta;
  std::vector<SpsaIteration> history;
  // The document `spec_fingerprint` hashes, kept so that a resume refused for a change can say
  // what changed. Written after the six fields as "fingerprint_source" and read from the object
  // form only; empty in a state an older version wrote, which programs before it ignore.
  std::string fingerprint_source;

  friend bool operator==(const SpsaState&, const SpsaState&) = default;
};

inline constexpr std::string_view kSpsaStateFileName = "spsa-state.json";

void write_spsa_iteration_json(json::Writer& out, const SpsaIteration& record);

// The two-space pretty document, without a final line break.
std::string render_spsa_state(const SpsaState& state);

// The state in `text`; keys it does not know are ignored, every known key but
// "fingerprint_source" is required.
json::Expected<SpsaState> parse_spsa_state(std::string_view text);

// Whether a stored state may be continued by a run with this fingerprint, engine and number of
// parameters.
bool spsa_state_matches(const SpsaState& state, std::string_view fingerprint,
                        std::string_view engine, size_t parameter_count);

// Replaces the file at `path` with `state` by one rename of its ".json.tmp" sibling, keeping the
// previous state as its ".json.bak". A state that would not read back as itself is refused and
// nothing is written.
Result<void> save_spsa_state(const std::filesystem::path& path, const SpsaState& state);

}  // namespace vantorelle
