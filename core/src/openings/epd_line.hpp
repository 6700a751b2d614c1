// Reading the position of one EPD/FEN line: a line holds four FEN fields and then either the two
// counters or EPD operations, of which "hmvc" and "fmvn" give the counters (0 and 1 otherwise).
// Read by EpdCounters::Operations, every word after the fourth field is an operation, so that two
// numbers there give no counters.
//
// FenComposer reads every line, in any encoding, and composes the six-field FEN the opening
// carries. plain_fen_fields reads the common lines where they stand, without composing anything:
// a book of a million lines is checked on it, and only the lines it leaves are composed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "config/enums.hpp"

namespace vantorelle {

// Composes a line's six-field FEN, with buffers kept from line to line so that a file of a
// million lines is read without an allocation per line. The line comes trimmed of white space.
class FenComposer {
 public:
  explicit FenComposer(EpdCounters counters = EpdCounters::Fields) : counters_(counters) {}

  // False when the line has fewer than four fields.
  bool compose(std::string_view line);

  const std::string& fen() const { return fen_; }

 private:
  EpdCounters counters_;
  std::string fen_;
  std::string operations_;
};

// The six fields FenComposer would compose of an ASCII line (trimmed of white space), where they
// stand in the line, each non-empty and without a blank: four FEN fields with their two counters,
// four alone, or four with operations. Nothing for the lines it leaves to FenComposer: a byte
// beyond ASCII, where a Unicode blank may cut a field, fewer than four fields, or counters in
// operations that do not make one field each.
std::optional<std::array<std::string_view, 6>> plain_fen_fields(
    std::string_view line, EpdCounters counters = EpdCounters::Fields);

}  // namespace vantorelle
