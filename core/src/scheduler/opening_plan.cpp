/*
 * Builds the tournament's opening source. Without an openings section, standard chess gets a null
 * source and a variant gets a wrapping sequential suite of its start positions. A genfens setting
 * asks the first engine to generate positions, and otherwise the configured suite is loaded.
 * Suites come only from the OpeningServices callbacks, and each missing callback becomes a config
 * error naming what is unavailable. The seed drives both the shuffles here and the suite itself.
 */
#include "scheduler/opening_plan.hpp"

#include <fmt/format.h>

#include <numeric>

#include "openings/variant_openings.hpp"
#include "util/number_reading.hpp"
#include "util/rng.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::uint32_t kStartPositions = 960;
// The salts are XORed into the seed so the Chess960 order and the DFRC draw use different
// generator streams for one seed.
constexpr std::uint64_t kChess960OrderSalt = 0x960;
constexpr std::uint64_t kDfrcSalt = 0xD96;
constexpr std::uint32_t kDefaultGenfensCount = 256;

std::unexpected<CoreError> missing_service(std::string_view what) {
  return std::unexpected(CoreError::config(fmt::format("{} is not available in this build", what)));
}

// Every variant plan is visited in its built order from the first entry, and wraps.
Result<std::unique_ptr<OpeningSource>> variant_suite(std::vector<Opening> openings,
                                                     std::uint64_t seed,
                                                     const OpeningServices& services) {
  if (!services.new_suite) return missing_service("an opening suite");
  return services.new_suite(held_openings(std::move(openings)), BookOrder::Sequential, 1,
                            ExhaustionPolicy::Wrap, seed);
}

std::vector<Opening> variant_openings(const TournamentConfig& config, std::uint64_t seed) {
  if (config.variant == VariantKind::Dfrc) {
    Rng rng(seed ^ kDfrcSalt);
    return random_dfrc_openings(rng, 0, kStartPositions);
  }
  // A configured start position gives a one-opening suite, so as it wraps every game repeats that
  // position.
  if (config.startpos)
    return {variant_start_opening(*config.startpos, *config.startpos, 0, VariantKind::Chess960)};
  // Otherwise all start-position numbers from 0 up are shuffled by the seeded generator, so one
  // seed always gives one order.
  std::vector<std::uint32_t> numbers(kStartPositions);
  std::iota(numbers.begin(), numbers.end(), 0U);
  Rng rng(seed ^ kChess960OrderSalt);
  rng.shuffle(std::span(numbers));
  return chess960_openings(numbers, 0);
}

Result<std::unique_ptr<OpeningSource>> engine_generated_suite(
    const OpeningsConfig& table, std::span<const EngineProfile> engines, std::uint64_t seed,
    VariantKind variant, const std::filesystem::path& dir, const OpeningServices& services) {
  // The engine list is checked before the services, so an empty list is reported even in a build
  // without genfens.
  if (engines.empty()) {
    return std::unexpected(CoreError::config("genfens needs at least one engine"));
  }
  if (!services.generate_fens) return missing_service("genfens");
  if (!services.new_suite) return missing_service("an opening suite");
  auto openings =
      services.generate_fens(engines.front(), parse_genfens(*table.genfens), seed, variant, dir);
  if (!openings) return std::unexpected(std::move(openings).error());
  return services.new_suite(std::move(*openings), table.order, table.start, table.exhaustion, seed);
}

}  // namespace

GenfensRequest parse_genfens(std::string_view text) {
  GenfensRequest request;
  // The count is always the first word: an unreadable or missing one gives the default, and 0
  // becomes 1. For example, "100 book a.epd" yields 100 and book a.epd, while "book a.epd" yields
  // the default count and no book, since the second word is then "a.epd".
  const std::uint32_t count = parse_u32_text(take_word(text)).value_or(kDefaultGenfensCount);
  request.count = count == 0 ? 1 : count;
  if (take_word(text) == "book") {
    const std::string_view book = take_word(text);
    if (!book.empty()) request.book = std::string(book);
  }
  return request;
}

Result<std::unique_ptr<OpeningSource>> build_opening_plan(const TournamentConfig& config,
                                                          std::span<const EngineProfile> engines,
                                                          std::uint64_t seed,
                                                          const OpeningServices& services) {
  if (!config.openings) {
    if (config.variant == VariantKind::Standard) return nullptr;
    return variant_suite(variant_openings(config, seed), seed, services);
  }
  // A genfens setting takes precedence over the rest of the openings section, and its positions
  // are generated under the run directory derived from the output setting.
  if (config.openings->genfens) {
    return engine_generated_suite(*config.openings, engines, seed, config.variant,
                                  run_directory_of(config.output), services);
  }
  if (!services.load_suite) return missing_service("an opening suite");
  return services.load_suite(*config.openings, seed, config.variant);
}

}  // namespace vantorelle
