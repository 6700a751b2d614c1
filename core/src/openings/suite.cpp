#include "openings/suite.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <span>
#include <utility>

#include "openings/epd_suite.hpp"
#include "openings/pgnbook.hpp"
#include "openings/polyglot.hpp"
#include "openings/source_file.hpp"
#include "openings/variant_openings.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Keeps the suite's random sequence apart from the other users of the tournament seed.
constexpr std::uint64_t kSuiteSeedSalt = 0x4f50454e494e4753;  // "OPENINGS"
constexpr std::uint32_t kDefaultWalkPlies = 12;

BookFormat format_of(const OpeningsConfig& config, const std::filesystem::path& file) {
  if (config.format) return *config.format;
  if (has_extension(file, "epd") || has_extension(file, "fen")) return BookFormat::Epd;
  if (has_extension(file, "bin")) return BookFormat::Polyglot;
  return BookFormat::Pgn;
}

Result<std::vector<Opening>> read_openings(const OpeningsConfig& config,
                                           const std::filesystem::path& file, std::uint64_t seed,
                                           bool chess960) {
  switch (format_of(config, file)) {
    case BookFormat::Epd:
      return read_epd_suite(file, chess960);
    case BookFormat::Pgn:
      return read_pgn_book(file, config.plies, chess960);
    case BookFormat::Polyglot:
      break;
  }
  auto book = load_polyglot_book(file);
  if (!book) return std::unexpected(std::move(book).error());
  std::uint32_t plies = config.plies == 0 ? kDefaultWalkPlies : config.plies;
  auto walks = polyglot_random_openings(*book, plies, seed);
  if (!walks || !chess960) return walks;
  // A book holds standard chess, whose lines a Chess960 game plays from the classical setup.
  for (Opening& opening : *walks) {
    auto converted = as_chess960_opening(std::move(opening));
    if (!converted) return std::unexpected(std::move(converted).error());
    opening = std::move(*converted);
  }
  return walks;
}

void shuffle_order(OpeningSuite& suite) {
  if (suite.random && suite.order.size() > 1) suite.rng.shuffle(std::span(suite.order));
}

}  // namespace

Result<OpeningSuite> load_opening_suite(const OpeningsConfig& config, std::uint64_t seed,
                                        bool chess960) {
  if (!config.file) return std::unexpected(CoreError::opening("openings.file is required"));
  auto openings = read_openings(config, *config.file, seed, chess960);
  if (!openings) return std::unexpected(std::move(openings).error());
  if (openings->empty()) {
    return std::unexpected(CoreError::opening(
        fmt::format("no openings found in '{}'", utf8_lossy(config.file->native()))));
  }
  return new_opening_suite(std::move(*openings), config.order == BookOrder::Random, config.start,
                           config.exhaustion, seed);
}

OpeningSuite new_opening_suite(std::vector<Opening> openings, bool random, std::size_t start,
                               ExhaustionPolicy exhaustion, std::uint64_t seed) {
  OpeningSuite suite{.openings = std::move(openings),
                     .rng = Rng(seed ^ kSuiteSeedSalt),
                     .random = random,
                     .exhaustion = exhaustion};
  suite.order.resize(suite.openings.size());
  std::iota(suite.order.begin(), suite.order.end(), std::size_t{0});
  shuffle_order(suite);
  std::size_t last = suite.order.empty() ? 0 : suite.order.size() - 1;
  suite.cursor = std::min(std::max(start, std::size_t{1}) - 1, last);
  return suite;
}

void print_wrap_warning(std::size_t entries) {
  fmt::print(stderr, "warning: opening suite exhausted after {} entries; wrapping\n", entries);
}

std::optional<Opening> next_opening(OpeningSuite& suite) {
  auto position = next_opening_position(suite);
  if (suite.wrap_notice) print_wrap_warning(*std::exchange(suite.wrap_notice, std::nullopt));
  if (!position) return std::nullopt;
  return suite.openings[*position];
}

std::optional<std::size_t> next_opening_position(OpeningSuite& suite) {
  const std::size_t n = suite.order.size();
  if (n == 0) return std::nullopt;
  if (suite.cursor >= n) {
    switch (suite.exhaustion) {
      case ExhaustionPolicy::Stop:
        return std::nullopt;
      case ExhaustionPolicy::Reshuffle:
        shuffle_order(suite);
        break;
      case ExhaustionPolicy::Wrap:
        if (!suite.warned) {
          suite.wrap_notice = n;
          suite.warned = true;
        }
        break;
    }
    suite.cursor = 0;
  }
  return suite.order[suite.cursor++];
}

std::optional<Opening> opening_by_index(const OpeningSuite& suite, std::uint64_t number) {
  if (number == 0 || suite.openings.empty()) return std::nullopt;
  return suite.openings[(number - 1) % suite.openings.size()];
}

}  // namespace vantorelle
