// Opening suites read from EPD and FEN files: one position per line.
#pragma once

#include <filesystem>
#include <vector>

#include "error.hpp"
#include "openings/opening.hpp"

namespace vantorelle {

// One opening per position line, in file order. Blank lines and lines starting with "#" or ";"
// are skipped. A line holds four FEN fields and then either the two counters or EPD operations,
// of which "hmvc" and "fmvn" give the counters (0 and 1 otherwise). The opening's FEN is the
// composed six-field text, as read. Failures are Opening errors, lines counted from 1:
//   "reading '{}': {}", "{file}:{line}: not an EPD/FEN line", "{file}:{line}: {chess error}".
// One bad line makes the whole file unusable. With `chess960` every position is read, and its
// opening played, under Chess960 rules.
Result<std::vector<Opening>> read_epd_suite(const std::filesystem::path& path,
                                            bool chess960 = false);

}  // namespace vantorelle
