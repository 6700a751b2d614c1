#include "openings/epd_suite.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chess/chess_game.hpp"
#include "openings/book_ranges.hpp"
#include "openings/epd_line.hpp"
#include "openings/source_file.hpp"
#include "platform/path_text.hpp"
#include "util/packed_numbers.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Enough for a position line with its operations at one read.
constexpr std::size_t kLineChunk = 512;

// "k7/8/8/8/8/8/8/K7 w - -" and its line feed: no line that gives a position is shorter, so a
// range's list of positions reserved for this many never grows (and is never copied) while it is
// filled. What it leaves unused is never written, and takes no memory.
constexpr std::uint64_t kShortestPositionLine = 24;

// trim_white_space, without decoding the ends of a line that plainly needs no trimming: one that
// begins and ends with an ASCII byte that is no blank, as nearly every line of a book does.
std::string_view trimmed(std::string_view line) {
  const auto plain = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && byte != ' ' && (byte < 0x09 || byte > 0x0d);
  };
  if (!line.empty() && plain(line.front()) && plain(line.back())) return line;
  return trim_white_space(line);
}

bool is_skipped(std::string_view line) {
  return line.empty() || line.starts_with('#') || line.starts_with(';');
}

Opening opening_of(std::string label, std::string fen, std::size_t index, VariantKind variant) {
  return Opening{.label = std::move(label),
                 .fen = fen,
                 .index = index,
                 .setup_fen = std::move(fen),
                 .variant = rules_of(variant)};
}

class EpdList final : public OpeningList {
 public:
  EpdList(OpeningSource source, std::string label, RangeOffsets lines, VariantKind variant,
          EpdCounters counters)
      : source_(std::move(source)),
        label_(std::move(label)),
        lines_(std::move(lines)),
        variant_(variant),
        counters_(counters) {}

  std::size_t size() const override { return lines_.size(); }

  Result<SharedOpening> at(std::size_t position) const override {
    FenComposer composer(counters_);
    bool read = false;
    auto visited = for_each_source_line(
        source_, lines_[position],
        [&](const platform::FileLine& line) {
          const std::string_view text = trimmed(line.text);
          read = !is_skipped(text) && composer.compose(text) &&
                 read_fen_setup(composer.fen(), variant_).has_value();
          return false;
        },
        kLineChunk);
    if (!visited) return std::unexpected(std::move(visited).error());
    if (!read) return std::unexpected(changed_source_error(source_.path));
    return SharedOpening(opening_of(label_, composer.fen(), position, variant_));
  }

 private:
  OpeningSource source_;
  std::string label_;
  RangeOffsets lines_;  // where each position's line starts
  VariantKind variant_;
  EpdCounters counters_;
};

// What the check of one range of the file found.
struct EpdRangeCheck {
  explicit EpdRangeCheck(std::uint64_t largest_offset) : positions(largest_offset) {}

  PackedNumbers positions;       // where each position's line starts
  std::uint64_t line_count = 0;  // lines read, a failing one included
  // Why the last line read gives no position.
  std::optional<std::string> bad_line;
  // Why the range could not be read.
  std::optional<CoreError> failure;
};

EpdRangeCheck check_epd_range(const OpeningSource& source, const ByteRange& range,
                              VariantKind variant, EpdCounters counters, std::size_t index,
                              FirstFailure& first_failure) {
  EpdRangeCheck check(source.size);
  check.positions.reserve(
      static_cast<std::size_t>((range.to - range.from) / kShortestPositionLine + 1));
  FenComposer composer(counters);
  auto read =
      for_each_source_line(source, range.from, range.to, [&](const platform::FileLine& line) {
        ++check.line_count;
        const std::string_view text = trimmed(line.text);
        if (is_skipped(text)) return true;
        if (const auto fields = plain_fen_fields(text, counters);
            fields && read_fen_setup_fields(*fields, variant)) {
          check.positions.push_back(line.start);
          return !first_failure.before(index);
        }
        if (!composer.compose(text)) {
          check.bad_line = "not an EPD/FEN line";
        } else if (auto setup = read_fen_setup(composer.fen(), variant); !setup) {
          check.bad_line = fmt::format("{}", setup.error());
        } else {
          check.positions.push_back(line.start);
          return !first_failure.before(index);
        }
        first_failure.note(index);
        return false;
      });
  if (!read) {
    check.failure = std::move(read).error();
    first_failure.note(index);
  }
  return check;
}

}  // namespace

Result<std::shared_ptr<const OpeningList>> index_epd_suite(const std::filesystem::path& path,
                                                           VariantKind variant,
                                                           const BookSplit& split,
                                                           std::optional<std::string> label,
                                                           EpdCounters counters) {
  auto source = open_opening_source(path);
  if (!source) return std::unexpected(std::move(source).error());
  return index_epd_source(std::move(*source), variant, split, std::move(label), counters);
}

Result<std::shared_ptr<const OpeningList>> index_epd_source(OpeningSource source,
                                                            VariantKind variant,
                                                            const BookSplit& split,
                                                            std::optional<std::string> label,
                                                            EpdCounters counters) {
  const std::filesystem::path& path = source.path;
  const std::vector<ByteRange> ranges = cut_source(
      source, split, [&](std::uint64_t offset) { return next_line_start(source, offset); });
  std::vector<EpdRangeCheck> checks(ranges.size(), EpdRangeCheck(source.size));
  FirstFailure first_failure;
  check_side_by_side(ranges.size(), split_threads(split), [&](std::size_t i) {
    checks[i] = check_epd_range(source, ranges[i], variant, counters, i, first_failure);
  });
  std::uint64_t lines_before = 0;
  for (EpdRangeCheck& check : checks) {
    if (check.failure) return std::unexpected(std::move(*check.failure));
    if (check.bad_line) {
      return std::unexpected(CoreError::opening(fmt::format(
          "{}:{}: {}", path_display(path), lines_before + check.line_count, *check.bad_line)));
    }
    lines_before += check.line_count;
  }
  RangeOffsets lines = join_in_order(checks, &EpdRangeCheck::positions);
  std::string shown = label ? std::move(*label) : source_label(source.path);
  return std::make_shared<const EpdList>(std::move(source), std::move(shown), std::move(lines),
                                         variant, counters);
}

Result<std::vector<Opening>> read_epd_suite(const std::filesystem::path& path, VariantKind variant,
                                            EpdCounters counters) {
  auto list = index_epd_suite(path, variant, {}, std::nullopt, counters);
  if (!list) return std::unexpected(std::move(list).error());
  return all_openings(**list);
}

}  // namespace vantorelle
