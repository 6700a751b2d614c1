// Opening suites read from EPD and FEN files: one position per line.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chess/variant.hpp"
#include "config/enums.hpp"
#include "error.hpp"
#include "openings/book_ranges.hpp"
#include "openings/opening.hpp"
#include "openings/opening_list.hpp"
#include "openings/source_file.hpp"

namespace vantorelle {

// One opening per position line, in file order. Blank lines and lines starting with "#" or ";"
// are skipped. A line holds four FEN fields and then either the two counters or EPD operations,
// of which "hmvc" and "fmvn" give the counters (0 and 1 otherwise). The opening's FEN is the
// composed six-field text, as read. Failures are Opening errors, lines counted from 1:
//   "reading '{}': {}", "{file}:{line}: not an EPD/FEN line", "{file}:{line}: {chess error}".
// One bad line makes the whole file unusable. Every position is read, and its opening played,
// under the rules of `variant`. The file is read once, line by line, and every line is
// checked (a large file on several threads, cut as `split` says); the list keeps the file open
// (so the name may go once it is made) and reads a line again when its opening is taken. The
// openings carry `label`, or without one the file's source_label. `counters` says which words of
// a line give its counters (openings/epd_line.hpp).
Result<std::shared_ptr<const OpeningList>> index_epd_suite(
    const std::filesystem::path& path, VariantKind variant = VariantKind::Standard,
    const BookSplit& split = {}, std::optional<std::string> label = std::nullopt,
    EpdCounters counters = EpdCounters::Fields);

// The same from a file opened already (its path names it in messages and labels).
Result<std::shared_ptr<const OpeningList>> index_epd_source(
    OpeningSource source, VariantKind variant = VariantKind::Standard, const BookSplit& split = {},
    std::optional<std::string> label = std::nullopt, EpdCounters counters = EpdCounters::Fields);

// The same openings, all made at once.
Result<std::vector<Opening>> read_epd_suite(const std::filesystem::path& path,
                                            VariantKind variant = VariantKind::Standard,
                                            EpdCounters counters = EpdCounters::Fields);

}  // namespace vantorelle
