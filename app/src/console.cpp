#include "console.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace vantorelle {
namespace {

std::mutex loss_mutex;
std::optional<LostOutput> first_loss;

std::string_view stream_name(std::FILE* stream) {
  return stream == stdout ? "standard output" : "standard error";
}

void note_loss(std::FILE* stream, int code) {
  std::lock_guard lock(loss_mutex);
  if (!first_loss) first_loss = LostOutput{stream_name(stream), IoError::from_errno(code)};
}

void flush(std::FILE* stream) {
  if (std::fflush(stream) != 0) note_loss(stream, errno);
}

// Flushed at once: the two streams interleave in the order the program wrote them, and a
// failure is seen at the write that caused it.
void write_all(std::FILE* stream, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    note_loss(stream, errno);
    return;
  }
  flush(stream);
}

}  // namespace

void print_out(std::string_view text) {
  write_all(stdout, text);
}

void print_err(std::string_view text) {
  write_all(stderr, text);
}

void flush_console() {
  flush(stdout);
  flush(stderr);
}

std::optional<LostOutput> lost_console_output() {
  std::lock_guard lock(loss_mutex);
  return first_loss;
}

}  // namespace vantorelle
