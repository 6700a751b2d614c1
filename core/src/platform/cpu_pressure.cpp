/*
 * Reads the kernel's CPU pressure file through one descriptor opened on first use, and parses the
 * "total=" counter of its "some" line. CpuWaitSpan takes that counter when it is made and again in
 * read(), and the difference is the wait within the span.
 */
#include "platform/cpu_pressure.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/fd.hpp"

namespace vantorelle::platform {

std::optional<std::uint64_t> parse_cpu_pressure(std::string_view text) {
  constexpr std::string_view kSome = "some ";
  constexpr std::string_view kTotal = "total=";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // A last line without '\n' ends at the text's end; `at` then passes the size and the loop
    // stops.
    at = end + 1;
    if (!line.starts_with(kSome)) continue;
    const std::size_t total = line.find(kTotal);
    // A "some" line without "total=" ends the search with nothing, and later lines are not looked
    // at.
    if (total == std::string_view::npos) return std::nullopt;
    const std::string_view digits = line.substr(total + kTotal.size());
    std::uint64_t value = 0;
    auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first non-digit, so text after the number is ignored; no digits, or
    // a value too big for 64 bits, gives nothing.
    if (ec != std::errc() || stop == digits.data()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> cpu_pressure_us() {
  // The function-local static is opened once, on the first call and safely across threads; a
  // failed open is kept as well, so later calls give nothing without trying again.
  static const UniqueFd file(::open("/proc/pressure/cpu", O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  // Two lines of at most about 80 characters each.
  char buffer[256];
  ssize_t got = 0;
  do {
    // pread from offset 0 rereads the whole file each time without moving a shared file position,
    // so concurrent calls do not disturb each other.
    got = ::pread(file.get(), buffer, sizeof buffer, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  return parse_cpu_pressure(std::string_view(buffer, static_cast<std::size_t>(got)));
}

CpuWaitSpan::Reading CpuWaitSpan::read() const {
  Reading reading;
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  reading.elapsed_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  const std::optional<std::uint64_t> now = cpu_pressure_us();
  // A counter below the start value leaves wait_us empty rather than wrapping the unsigned
  // subtraction.
  if (now && start_pressure_us_ && *now >= *start_pressure_us_) {
    reading.wait_us = *now - *start_pressure_us_;
  }
  return reading;
}

}  // namespace vantorelle::platform
