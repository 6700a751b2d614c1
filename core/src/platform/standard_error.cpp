#include "platform/standard_error.hpp"

#include <unistd.h>

#include <atomic>

#include "platform/fd.hpp"

namespace vantorelle::platform {
namespace {

std::atomic<StandardErrorWriter> standard_error_writer = nullptr;

}  // namespace

void set_standard_error_writer(StandardErrorWriter writer) {
  standard_error_writer.store(writer, std::memory_order_release);
}

void write_standard_error(std::string_view text) {
  if (StandardErrorWriter writer = standard_error_writer.load(std::memory_order_acquire)) {
    writer(text);
    return;
  }
  // A stream that cannot be written loses the text; the caller carries on.
  (void)write_all(STDERR_FILENO, text);
}

}  // namespace vantorelle::platform
