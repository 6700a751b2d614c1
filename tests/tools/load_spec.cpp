// Loads and validates a tournament specification and shows what a run would start from: the
// engine profiles and the config.toml text. Used by the demo until the run command exists.
#include <fmt/format.h>

#include <cstdio>

#include "config/loader.hpp"
#include "config/toml_writer.hpp"
#include "config/validation.hpp"

using namespace vantorelle;

namespace {

int fail(const CoreError& error) {
  fmt::print(stderr, "Error: {}\n", error.display());
  if (const IoError* cause = error.source()) {
    fmt::print(stderr, "\nCaused by:\n    {}\n", cause->display());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: load_spec SPEC.toml\n");
    return 2;
  }
  auto spec = load_tournament_config(argv[1]);
  if (!spec) return fail(spec.error());
  auto profiles = validate_engine_tournament(*spec);
  if (!profiles) return fail(profiles.error());
  fmt::print("{}: a {} of {} engines\n", argv[1], spelling(spec->format), profiles->size());
  for (const EngineProfile& p : *profiles) {
    fmt::print("  {}: {} ({}), time control {}\n", p.name, p.cmd, spelling(p.proto),
               format_time_control(p.tc));
  }
  auto text = tournament_config_to_toml(*spec);
  if (!text) return fail(text.error());
  fmt::print("\nconfig.toml of the run:\n{}", *text);
  return 0;
}
