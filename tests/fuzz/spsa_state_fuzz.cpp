// The state file of a tuning run: a state read from any text, written and read again, is the same
// state, and writing it again gives the same text.
#include "fuzz_support.hpp"
#include "spsa/spsa_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  auto state = parse_spsa_state(fuzz::as_text(data, size));
  if (!state) {
    (void)state.error().to_string();
    return 0;
  }
  const std::string written = render_spsa_state(*state);
  auto again = parse_spsa_state(written);
  fuzz::require(again.has_value(), "a written state reads back");
  fuzz::require(*again == *state, "a written state reads back equal");
  fuzz::require(render_spsa_state(*again) == written, "writing is stable");
  return 0;
}
