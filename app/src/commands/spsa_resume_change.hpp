// What changed between the run a tuning state was saved by and the one asked to resume it, in the
// words a refused resume gives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantorelle {

// The files of a tuning run as the command was given them.
struct SpsaInputs {
  const std::filesystem::path& spec;
  const std::filesystem::path& config;
};

// For each of the specification file, the template file and the engine that differs between the
// two fingerprint sources (spsa_fingerprint_source), its first changed field: "in the config
// {path}, `engine[0].tc` was \"10+0.1\" and is \"5+0.05\"", joined with "; ". Nothing when a source
// does not read (a state saved by an older version keeps none) or nothing differs.
std::optional<std::string> spsa_resume_change(std::string_view saved, std::string_view current,
                                              const SpsaInputs& inputs);

}  // namespace vantorelle
