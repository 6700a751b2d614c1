// The SPSA specification file: reading (with its rendered failure) and the check of its values.
// A parameter name goes into the engine's "setoption" line, so no accepted name may split it.
#include <cmath>

#include "fuzz_support.hpp"
#include "spsa/spsa_spec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  const std::string_view text = fuzz::as_text(data, size);
  auto spec = parse_spsa_spec(text);
  if (!spec) {
    const std::string rendered = toml::render_error(text, spec.error());
    fuzz::require(!rendered.empty() && rendered.back() == '\n', "rendered failure ends a line");
    return 0;
  }
  for (const SpsaParameter& p : spec->parameter) {
    fuzz::require(p.name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos &&
                      p.name.find(" value ") == std::string::npos,
                  "an accepted parameter name keeps the setoption line whole");
  }
  if (!check_spsa_spec(*spec)) return 0;
  fuzz::require(spec->iterations > 0 && spec->games_per_iteration % 2 == 0 &&
                    spec->games_per_iteration > 0 && !spec->parameter.empty(),
                "a checked specification runs at least one iteration of game pairs");
  for (const SpsaParameter& p : spec->parameter) {
    fuzz::require(std::isfinite(p.min) && std::isfinite(p.max) && p.min < p.max &&
                      p.min <= p.initial && p.initial <= p.max,
                  "a checked parameter starts inside finite bounds");
  }
  return 0;
}
