// The build record kept in the build cache: a record read from any text, written (compact and
// pretty) and read again, is the same record.
#include "fuzz_support.hpp"
#include "gittest/build_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  auto record = read_git_build_record(fuzz::as_text(data, size));
  if (!record) {
    (void)record.error().to_string();
    return 0;
  }
  for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
    std::string written;
    json::Writer w(written, style);
    // Every path read from JSON text is UTF-8, so it can always be written.
    fuzz::require(serialize_git_build_record(w, *record).has_value(), "a read record is written");
    auto again = read_git_build_record(written);
    fuzz::require(again.has_value(), "a written record reads back");
    fuzz::require(*again == *record, "a written record reads back equal");
  }
  return 0;
}
