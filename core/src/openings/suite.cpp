/*
 * Reads the openings named under [openings] into a shared list and hands them out to games one
 * after another. load_opening_list goes through one process-wide LastList, which reads the file
 * again only when the key differs from the last read: the settings that matter, the seed, the
 * variant, or the file's size and modification time. read_openings picks between Polyglot random
 * walks and the EPD or PGN indexers. new_opening_suite builds an order of list indices, shuffled
 * for random order. next_opening walks that order with a cursor and applies the exhaustion policy
 * once it is used up.
 */
#include "openings/suite.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <span>
#include <utility>

#include "config/openings_keys.hpp"
#include "openings/epd_suite.hpp"
#include "openings/pgnbook.hpp"
#include "openings/polyglot.hpp"
#include "openings/source_file.hpp"
#include "openings/variant_openings.hpp"
#include "platform/path_text.hpp"
#include "platform/standard_error.hpp"

namespace vantorelle {
namespace {

// Keeps the suite's random sequence apart from the other users of the tournament seed.
constexpr std::uint64_t kSuiteSeedSalt = 0x4f50454e494e4753;  // "OPENINGS"
// The walk length used when the table leaves plies at 0.
constexpr std::uint32_t kDefaultWalkPlies = 12;

Result<std::shared_ptr<const OpeningList>> polyglot_walks(const OpeningsConfig& config,
                                                          const std::filesystem::path& file,
                                                          std::uint64_t seed, VariantKind variant) {
  // The look is checked before loading, because a text file read as a book would otherwise fail on
  // its size alone.
  if (auto wrong =
          wrong_opening_file_error(file, BookFormat::Polyglot, OpeningFileUse::OpeningsTable)) {
    return std::unexpected(std::move(*wrong));
  }
  auto book = load_polyglot_book(file);
  if (!book) return std::unexpected(std::move(book).error());
  std::uint32_t plies = config.plies == 0 ? kDefaultWalkPlies : config.plies;
  auto walks = polyglot_random_openings(*book, plies, seed);
  if (!walks) return std::unexpected(std::move(walks).error());
  // A book holds standard chess, whose lines a Chess960 game plays from the classical setup.
  for (Opening& opening : *walks) {
    // For a variant without Chess960 rules the loop ends at once; otherwise each walk is converted
    // in place, and the first failure fails the whole list.
    if (!chess960_rules(variant)) break;
    auto converted = as_chess960_opening(std::move(opening));
    if (!converted) return std::unexpected(std::move(converted).error());
    opening = std::move(*converted);
  }
  return held_openings(std::move(*walks));
}

Result<std::shared_ptr<const OpeningList>> read_openings(const OpeningsConfig& config,
                                                         const std::filesystem::path& file,
                                                         std::uint64_t seed, VariantKind variant) {
  const BookFormat format = opening_file_format(config, file);
  if (format == BookFormat::Polyglot) return polyglot_walks(config, file, seed, variant);
  auto list = format == BookFormat::Epd
                  ? index_epd_suite(file, variant, {}, std::nullopt,
                                    effective<&OpeningsConfig::epd_counters>(config))
                  : index_pgn_book(file, config.plies, variant);
  // A file of another kind fails the text readers in their own terms ("illegal book move",
  // "not valid UTF-8") or gives nothing: looked at only then, what it is says more.
  if (!list || (*list)->size() == 0) {
    if (auto wrong =
            wrong_opening_file_error(file, format, OpeningFileUse::OpeningsTable, variant)) {
      return std::unexpected(std::move(*wrong));
    }
  }
  return list;
}

// What a list was read from: the same table, seed and variant, and the file as it was then.
struct ListKey {
  std::filesystem::path file;
  BookFormat format = BookFormat::Pgn;
  std::uint32_t plies = 0;
  EpdCounters counters = EpdCounters::Fields;  // only EPD lines depend on it
  std::uint64_t seed = 0;                      // only walks depend on it
  VariantKind variant = VariantKind::Standard;
  FileStamp stamp;

  friend bool operator==(const ListKey&, const ListKey&) = default;
};

// Nothing when the file cannot be looked at; the reading then reports why.
std::optional<ListKey> key_of(const OpeningsConfig& config, const std::filesystem::path& file,
                              std::uint64_t seed, VariantKind variant) {
  auto stamp = file_stamp(file);
  if (!stamp) return std::nullopt;
  const BookFormat format = opening_file_format(config, file);
  // plies, counters and seed are set to fixed values for formats that ignore them, so changing a
  // setting that does not affect the read does not force a new read.
  return ListKey{.file = file,
                 .format = format,
                 .plies = format == BookFormat::Epd ? 0 : config.plies,
                 .counters = format == BookFormat::Epd
                                 ? effective<&OpeningsConfig::epd_counters>(config)
                                 : EpdCounters::Fields,
                 .seed = format == BookFormat::Polyglot ? seed : 0,
                 .variant = variant,
                 .stamp = *stamp};
}

// Keeps only the most recent list. Reading happens under the mutex, so concurrent callers with the
// same key wait for one read and then share its result.
class LastList {
 public:
  Result<std::shared_ptr<const OpeningList>> get(const OpeningsConfig& config,
                                                 const std::filesystem::path& file,
                                                 std::uint64_t seed, VariantKind variant) {
    // Looked at before reading: a file changed while it is read gets a newer time than this.
    std::optional<ListKey> key = key_of(config, file, seed, variant);
    std::lock_guard lock(mutex_);
    // A missing key, from a file that could not be looked at, never matches, so the file is read
    // and its error reported; the comparison includes the stamp.
    if (key && key_ == key) return list_;
    auto list = read_openings(config, file, seed, variant);
    // A failed read leaves the previous key and list in place.
    if (!list) return list;
    // The key stored may be nothing when the stamp failed but the read succeeded; the next call
    // then reads again.
    key_ = std::move(key);
    list_ = *list;
    return list;
  }

 private:
  std::mutex mutex_;
  std::optional<ListKey> key_;
  std::shared_ptr<const OpeningList> list_;
};

Result<std::optional<SharedOpening>> opening_at(const OpeningSuite& suite, std::size_t position) {
  // at() returns a Result, so fetching an opening can fail; its error is passed on, while the
  // optional result of the callers means only that there is no position.
  auto opening = suite.openings->at(position);
  if (!opening) return std::unexpected(std::move(opening).error());
  return std::optional<SharedOpening>(std::move(*opening));
}

void shuffle_order(OpeningSuite& suite) {
  // Only random order with at least two entries is shuffled, and rearrange hands the packed
  // indices to the suite's rng.
  if (suite.book_order != BookOrder::Random || suite.order.size() <= 1) return;
  suite.order.rearrange([&](auto items) { suite.rng.shuffle(items); });
}

}  // namespace

Result<std::shared_ptr<const OpeningList>> load_opening_list(const OpeningsConfig& config,
                                                             std::uint64_t seed,
                                                             VariantKind variant) {
  // One cache for the whole process, shared by every caller of this function.
  static LastList last;
  if (!config.file) return std::unexpected(CoreError::opening("openings.file is required"));
  auto list = last.get(config, *config.file, seed, variant);
  if (!list) return list;
  // An empty list is refused after the cache, so an empty file is read once and then refused on
  // each call.
  if ((*list)->size() == 0) {
    return std::unexpected(
        CoreError::opening(fmt::format("no openings found in '{}'", path_display(*config.file))));
  }
  return list;
}

Result<OpeningSuite> load_opening_suite(const OpeningsConfig& config, std::uint64_t seed,
                                        VariantKind variant) {
  auto list = load_opening_list(config, seed, variant);
  if (!list) return std::unexpected(std::move(list).error());
  return new_opening_suite(std::move(*list), config.order, config.start, config.exhaustion, seed);
}

OpeningSuite new_opening_suite(std::shared_ptr<const OpeningList> openings, BookOrder order,
                               std::size_t start, ExhaustionPolicy exhaustion, std::uint64_t seed) {
  const std::size_t n = openings->size();
  OpeningSuite suite{.openings = std::move(openings),
                     .order = PackedNumbers(n),
                     .rng = Rng(seed ^ kSuiteSeedSalt),
                     .book_order = order,
                     .exhaustion = exhaustion};
  suite.order.reserve(n);
  for (std::size_t i = 0; i < n; ++i) suite.order.push_back(i);
  shuffle_order(suite);
  std::size_t last = n == 0 ? 0 : n - 1;
  // start counts from 1, with 0 taken as 1, and is clamped to the last entry. With n = 10, start 0
  // gives cursor 0 and start 25 gives 9; with n = 0 the cursor is 0.
  suite.cursor = std::min(std::max(start, std::size_t{1}) - 1, last);
  return suite;
}

OpeningSuite new_opening_suite(std::vector<Opening> openings, BookOrder order, std::size_t start,
                               ExhaustionPolicy exhaustion, std::uint64_t seed) {
  return new_opening_suite(held_openings(std::move(openings)), order, start, exhaustion, seed);
}

void print_wrap_warning(std::size_t entries) {
  platform::write_standard_error(
      fmt::format("warning: opening suite exhausted after {} entries; wrapping\n", entries));
}

Result<std::optional<SharedOpening>> next_opening(OpeningSuite& suite) {
  auto position = next_opening_position(suite);
  // The wrap notice set by next_opening_position is printed here once and cleared, whether or not
  // a position was returned.
  if (suite.wrap_notice) print_wrap_warning(*std::exchange(suite.wrap_notice, std::nullopt));
  if (!position) return std::nullopt;
  return opening_at(suite, *position);
}

std::optional<std::size_t> next_opening_position(OpeningSuite& suite) {
  const std::size_t n = suite.order.size();
  if (n == 0) return std::nullopt;
  // The cursor equals n after the last entry. Stop then returns nothing on every later call,
  // Reshuffle reorders first, and Wrap reuses the same order, raising the notice only on the first
  // wrap.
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
  // The entry under the cursor is read before the cursor moves on.
  return static_cast<std::size_t>(suite.order[suite.cursor++]);
}

Result<std::optional<SharedOpening>> opening_by_index(const OpeningSuite& suite,
                                                      std::uint64_t number) {
  const std::size_t n = suite.openings->size();
  if (number == 0 || n == 0) return std::nullopt;
  // number counts from 1 and wraps over the list size. It indexes the list itself, not the
  // shuffled order: with 10 openings, number 1 gives index 0 and number 12 gives index 1.
  return opening_at(suite, (number - 1) % n);
}

}  // namespace vantorelle
