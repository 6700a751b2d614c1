// The last lines an engine wrote on its standard error while it started, for the error of a
// start that failed: an engine's own words on why it did not start are often there alone (a
// wrapper script's "gnuchessu: 20: gnuchess: not found" under an exit status of 127). Bounded
// however much the engine writes: the last few lines, each cut to a width a message can quote.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantorelle {

class ErrorTail {
 public:
  static constexpr std::size_t kLines = 4;
  static constexpr std::size_t kLineBytes = 200;

  // Takes one line as the engine wrote it (any bytes, without its line end); lines of white space
  // alone are passed over.
  void add(std::string_view raw);
  // The lines kept, oldest first.
  std::vector<std::string> lines() const;
  // How many lines were taken, kept or not.
  std::size_t total() const { return total_; }

 private:
  std::array<std::string, kLines> ring_;
  std::size_t total_ = 0;
};

// `detail`, the error of a start that failed, with what `tail` holds: "; on its standard error it
// wrote \"...\"" with its lines (the last of them, after how many it wrote, when it wrote more
// than are kept). As the engine's output was its standard output alone, a "it wrote nothing" of
// the detail is said of that. Unchanged when the engine wrote nothing on its standard error.
std::string with_error_output(std::string detail, const ErrorTail& tail);

// Where with_error_output's addition begins in an error's detail; npos without one.
std::size_t error_output_start(std::string_view detail);

}  // namespace vantorelle
