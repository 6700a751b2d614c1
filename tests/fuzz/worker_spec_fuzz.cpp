// The worker spec file of `dispatch`: any text is read or refused with a message, and an accepted
// spec written back as TOML reads back the same.
#include <string>

#include "distributed/worker_spec.hpp"
#include "fuzz_support.hpp"
#include "util/toml_write.hpp"
#include "util/unicode.hpp"

namespace {

using vantorelle::WorkerSpec;

// Only specs whose texts are all UTF-8 can be written; the reader guarantees that already.
std::string written(const WorkerSpec& spec) {
  std::string out = "name = ";
  vantorelle::toml::append_string(out, spec.name);
  out += "\ncmd = ";
  vantorelle::toml::append_string(out, spec.cmd);
  out += "\nargs = [";
  for (const std::string& arg : spec.args) {
    vantorelle::toml::append_string(out, arg);
    out += ", ";
  }
  out += "]\n";
  if (spec.dir) {
    out += "dir = ";
    vantorelle::toml::append_string(out, spec.dir->native());
    out += "\n";
  }
  out += "retries = " + std::to_string(spec.retries) + "\n";
  out += "retry_delay_ms = " + std::to_string(spec.retry_delay_ms) + "\n";
  if (spec.timeout_seconds) out += "timeout_seconds = " + std::to_string(*spec.timeout_seconds);
  return out;
}

bool same(const WorkerSpec& a, const WorkerSpec& b) {
  return a.name == b.name && a.cmd == b.cmd && a.args == b.args && a.dir == b.dir &&
         a.retries == b.retries && a.retry_delay_ms == b.retry_delay_ms &&
         a.timeout_seconds == b.timeout_seconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  const std::string_view text = fuzz::as_text(data, size);
  auto spec = parse_worker_spec(text);
  auto loaded = load_worker_spec_file(fuzz::write_scratch("worker.toml", text));
  fuzz::require(spec.has_value() == loaded.has_value() || !is_valid_utf8(text),
                "the file reads as its text does");
  if (!spec) {
    fuzz::require(!spec.error().empty(), "a refusal says why");
    return 0;
  }
  auto again = parse_worker_spec(written(*spec));
  fuzz::require(again.has_value(), "the written spec reads back");
  fuzz::require(same(*again, *spec), "the written spec reads back the same");
  return 0;
}
