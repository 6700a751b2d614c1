// The build spec of git-test: reading (with its rendered failure) and the key that names the
// spec's builds in the cache.
#include "fuzz_support.hpp"
#include "gittest/build_spec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  auto spec = parse_build_spec(fuzz::as_text(data, size));
  if (!spec) {
    fuzz::require(!spec.error().empty() && spec.error().back() == '\n',
                  "rendered failure ends a line");
    return 0;
  }
  const std::string key = build_spec_key(*spec);
  fuzz::require(key.size() == 16 && key.find_first_not_of("0123456789abcdef") == std::string::npos,
                "the key is 16 lower-case hexadecimal digits");
  fuzz::require(build_spec_key(BuildSpec(*spec)) == key, "the key depends on content only");
  return 0;
}
