// How long the machine has had work waiting for a CPU: the "some" line of Linux's pressure stall
// information (/proc/pressure/cpu), the time during which at least one runnable task waited
// while another ran. Over a span of time it tells a busy machine from a quiet one whatever any
// one program does: a program that thinks without using the CPU leaves it near 0, one starved
// beside other work drives it up.
//
// The kernel weighs each CPU by the time it was not idle, so work waiting on one CPU of many
// reads as a share of the time that shrinks as the others busy themselves without waiting.
// Kernels built without it, or booted with psi=0, have no such file: nothing is read then.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorelle::platform {

// The "total=" of the file's "some" line, in microseconds since the machine booted; nothing
// when the text holds no such line.
std::optional<std::uint64_t> parse_cpu_pressure(std::string_view text);

// The machine's CPU pressure total now (see above); nothing where it cannot be read. The file is
// opened once and read again from its start at each call, one system call, from any thread.
std::optional<std::uint64_t> cpu_pressure_us();

// A span of time from its making on, and the machine's wait for a CPU in it.
class CpuWaitSpan {
 public:
  CpuWaitSpan() : start_(std::chrono::steady_clock::now()), start_pressure_us_(cpu_pressure_us()) {}

  struct Reading {
    std::uint64_t elapsed_ms = 0;
    std::optional<std::uint64_t> wait_us;  // nothing where the machine keeps no such figure
  };
  // The span up to now.
  Reading read() const;

 private:
  std::chrono::steady_clock::time_point start_;
  std::optional<std::uint64_t> start_pressure_us_;
};

}  // namespace vantorelle::platform
