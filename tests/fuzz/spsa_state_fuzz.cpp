// The state file of a tuning run: a state read from any text, written and read again, is the same
// state, and writing it again gives the same text.
#include "fuzz_support.hpp"
#include "spsa/spsa_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  (void)fuzz::read_round_trip(fuzz::as_text(data, size), parse_spsa_state, render_spsa_state);
  return 0;
}
