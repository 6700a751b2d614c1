// OpeningSuite: the openings of a tournament and the order in which games take them.
//
// The scheduler builds one suite per tournament and asks it for the next opening (or for one by
// number). The visiting order, shuffles included, follows from the seed alone, so a resumed run
// that rebuilds the suite with its stored seed hands out the same openings again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "config/enums.hpp"
#include "config/openings_config.hpp"
#include "error.hpp"
#include "openings/opening.hpp"
#include "openings/opening_list.hpp"
#include "util/packed_numbers.hpp"
#include "util/rng.hpp"

namespace vantorelle {

struct OpeningSuite {
  // In the order the source produced them; never empty.
  std::shared_ptr<const OpeningList> openings{};
  // A permutation of the positions in `openings`: the visiting order.
  PackedNumbers order{};
  // The next position in `order` to hand out.
  std::size_t cursor = 0;
  Rng rng{0};
  // Random: `order` is shuffled when the suite is made and again on each reshuffle.
  BookOrder book_order = BookOrder::Sequential;
  // The wrap warning has been given out.
  bool warned = false;
  // The number of entries, set when the order runs out for the first time under "wrap": whoever
  // hands out the opening that follows says so when its game is played, and clears it.
  std::optional<std::size_t> wrap_notice{};
  ExhaustionPolicy exhaustion = ExhaustionPolicy::Wrap;
};

// The openings of the `openings` table's file, read by `format` (or, without it, by its
// extension: epd and fen for EPD/FEN, bin for Polyglot, anything else PGN). An EPD line's counters
// are read as `epd-counters` says. A Polyglot book gives random walks of `plies` plies (12 when 0)
// seeded from `seed`. Under a variant of Chess960 rules
// every opening is a Chess960 one (a book's standard lines played from the classical setup under
// Chess960 rules). The last list read stays with the process, so that the run after the preflight's
// check does not read its file again; a file whose size or modification time changed since is read
// anew. Opening errors: "openings.file is required", "no openings found in '{}'", and the readers'.
Result<std::shared_ptr<const OpeningList>> load_opening_list(
    const OpeningsConfig& config, std::uint64_t seed, VariantKind variant = VariantKind::Standard);

// The suite of the `openings` table: load_opening_list, ordered by `order`, `start` and
// `exhaustion`.
Result<OpeningSuite> load_opening_suite(const OpeningsConfig& config, std::uint64_t seed,
                                        VariantKind variant = VariantKind::Standard);

// Shuffled when `order` is Random; `start` is 1-based in the visiting order (0 counts as 1; beyond
// the end means the last).
OpeningSuite new_opening_suite(std::shared_ptr<const OpeningList> openings, BookOrder order,
                               std::size_t start, ExhaustionPolicy exhaustion, std::uint64_t seed);
OpeningSuite new_opening_suite(std::vector<Opening> openings, BookOrder order, std::size_t start,
                               ExhaustionPolicy exhaustion, std::uint64_t seed);

// The next opening; at the end of the order, wrap starts again (warning once on standard
// error), reshuffle starts again in a new random order, and stop gives nothing from then on.
Result<std::optional<SharedOpening>> next_opening(OpeningSuite& suite);

// The same, as the opening's position in `suite.openings`; the first wrap is left in
// `wrap_notice` instead of printed.
std::optional<std::size_t> next_opening_position(OpeningSuite& suite);

// "warning: opening suite exhausted after {} entries; wrapping" on standard error.
void print_wrap_warning(std::size_t entries);

// The opening at 1-based `number` in the source's order, counted modulo the suite's size;
// nothing for 0.
Result<std::optional<SharedOpening>> opening_by_index(const OpeningSuite& suite,
                                                      std::uint64_t number);

}  // namespace vantorelle
