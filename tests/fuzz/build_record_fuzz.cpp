// The build record kept in the build cache: a record read from any text, written (compact and
// pretty) and read again, is the same record.
#include "fuzz_support.hpp"
#include "gittest/build_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
    auto write = [style](const GitBuildRecord& record) {
      std::string written;
      json::Writer w(written, style);
      // Every path read from JSON text is UTF-8, so it can always be written.
      fuzz::require(serialize_git_build_record(w, record).has_value(), "a read record is written");
      return written;
    };
    if (!fuzz::read_round_trip(fuzz::as_text(data, size), read_git_build_record, write)) break;
  }
  return 0;
}
