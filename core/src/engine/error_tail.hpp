// The last lines an engine wrote on its standard error while it started, for the error of a
// start that failed: an engine's own words on why it did not start are often there alone (a
// wrapper script's "gnuchessu: 20: gnuchess: not found" under an exit status of 127). Bounded
// however much the engine writes: the last few lines, each cut to a width a message can quote.
// A long line is quoted by its start and its end, where a reason usually stands, with the count
// of the bytes between them; of a line longer than is kept whole only its two ends are kept.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorelle {

class ErrorTail {
 public:
  static constexpr std::size_t kLines = 4;
  static constexpr std::size_t kLineBytes = 200;

  // Takes what the engine wrote next, any bytes: "\n" ends a line.
  void write(std::string_view bytes);
  // Takes one whole line as the engine wrote it, without its line end.
  void add(std::string_view line);
  // The lines kept, oldest first, with a line still without its end as the last; lines of white
  // space alone are passed over.
  std::vector<std::string> lines() const;
  // How many lines were taken, kept or not.
  std::size_t total() const { return total_ + (open_line() ? 1 : 0); }

 private:
  // Of each line, this many bytes of its start and at least this many of its end are kept: room
  // for the white space a quote leaves out and for the start of a character cut off.
  static constexpr std::size_t kKeptBytes = 4 * kLineBytes;

  void append(std::string_view piece);
  void end_line();
  // The line being written, as quoted; nothing while it holds white space alone.
  std::optional<std::string> open_line() const;

  std::array<std::string, kLines> ring_;
  std::size_t total_ = 0;
  // The line being written: its first bytes, its last bytes after those, and its length.
  std::string start_;
  std::string end_;
  std::size_t size_ = 0;
};

// `detail`, the error of a start that failed, with what `tail` holds: "; on its standard error it
// wrote \"...\"" with its lines (the last of them, after how many it wrote, when it wrote more
// than are kept). As the engine's output was its standard output alone, a "it wrote nothing" of
// the detail is said of that. Unchanged when the engine wrote nothing on its standard error.
std::string with_error_output(std::string detail, const ErrorTail& tail);

// Where with_error_output's addition begins in an error's detail; npos without one.
std::size_t error_output_start(std::string_view detail);

}  // namespace vantorelle
