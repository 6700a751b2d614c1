// The tournament specification: reading, validation, and writing it back as TOML, which must read
// back into the same specification.
#include "config/loader.hpp"
#include "config/toml_writer.hpp"
#include "config/validation.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  auto spec = parse_tournament_config(fuzz::as_text(data, size));
  if (!spec) return 0;
  (void)validate_engine_tournament(*spec);
  auto written = tournament_config_to_toml(*spec);
  if (!written) return 0;  // a path that is not UTF-8
  auto again = parse_tournament_config(*written);
  fuzz::require(again.has_value(), "the written specification reads back");
  auto rewritten = tournament_config_to_toml(*again);
  fuzz::require(rewritten && *rewritten == *written, "writing is stable");
  // A NaN in a float field never compares equal, though it is written and read back as nan.
  if (written->find("nan") == std::string::npos) {
    fuzz::require(*again == *spec, "the written specification reads back equal");
  }
  return 0;
}
