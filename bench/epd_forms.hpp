// The forms a position line of an EPD book comes in, written from one FEN, so that the book
// generator and the benchmarks measure the same three forms: six FEN fields, the four board fields
// alone, and the four with their counters as `hmvc`/`fmvn` operations.
#pragma once

#include <string>
#include <string_view>

namespace vantorelle {

enum class EpdForm { Six, Four, Operations };

// `fen` (six fields) as a line of `form`, without its line break.
inline std::string epd_line(std::string_view fen, EpdForm form) {
  const std::size_t number = fen.rfind(' ');
  const std::size_t clock = fen.rfind(' ', number - 1);
  const std::string board(fen.substr(0, clock));
  switch (form) {
    case EpdForm::Six:
      return std::string(fen);
    case EpdForm::Four:
      return board;
    case EpdForm::Operations:
      return board + " hmvc " + std::string(fen.substr(clock + 1, number - clock - 1)) + "; fmvn " +
             std::string(fen.substr(number + 1)) + ";";
  }
  return std::string(fen);
}

}  // namespace vantorelle
