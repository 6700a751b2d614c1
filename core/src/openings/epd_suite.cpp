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
#include "openings/source_file.hpp"
#include "platform/path_text.hpp"
#include "util/packed_numbers.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Enough for a position line with its operations at one read.
constexpr std::size_t kLineChunk = 512;

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_skipped(std::string_view line) {
  return line.empty() || line.starts_with('#') || line.starts_with(';');
}

// Composes a line's six-field FEN into `fen`, with buffers kept from line to line so that a file
// of a million lines is read without an allocation per line.
class FenComposer {
 public:
  // False when the line has fewer than four fields.
  bool compose(std::string_view line) {
    std::array<std::string_view, 6> fields;
    std::size_t count = 0;
    std::string_view rest = line;
    for (; count < fields.size(); ++count) {
      fields[count] = take_word(rest);
      if (fields[count].empty()) break;
    }
    if (count < 4) return false;
    std::string_view halfmove = "0";
    std::string_view fullmove = "1";
    if (count == 6 && all_digits(fields[4]) && all_digits(fields[5])) {
      halfmove = fields[4];
      fullmove = fields[5];
    } else {
      operations_for(line, fields[3], halfmove, fullmove);
    }
    fen_.clear();
    for (std::size_t i = 0; i < 4; ++i) {
      fen_.append(fields[i]);
      fen_ += ' ';
    }
    fen_.append(halfmove);
    fen_ += ' ';
    fen_.append(fullmove);
    return true;
  }

  const std::string& fen() const { return fen_; }

 private:
  // The counters named by EPD operations ("hmvc 4; fmvn 9; id x;"), the fields after the fourth
  // joined by single spaces; the last of each wins.
  void operations_for(std::string_view line, std::string_view fourth, std::string_view& halfmove,
                      std::string_view& fullmove) {
    std::string_view rest =
        line.substr(static_cast<std::size_t>(fourth.data() + fourth.size() - line.data()));
    operations_.clear();
    for (std::string_view field = take_word(rest); !field.empty(); field = take_word(rest)) {
      if (!operations_.empty()) operations_ += ' ';
      operations_.append(field);
    }
    std::string_view text = operations_;
    while (!text.empty()) {
      const std::size_t end = text.find(';');
      const std::string_view part = trim_white_space(text.substr(0, end));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (part.size() <= 4) continue;
      if (part.starts_with("hmvc ")) halfmove = trim_white_space(part.substr(5));
      if (part.starts_with("fmvn ")) fullmove = trim_white_space(part.substr(5));
    }
  }

  std::string fen_;
  std::string operations_;
};

// The bytes of a position line as plain_fen_fields sees them.
enum class LineByte : std::uint8_t { Field, Blank, BeyondAscii };

constexpr std::array<LineByte, 256> kLineBytes = [] {
  std::array<LineByte, 256> table{};
  table[' '] = LineByte::Blank;
  for (int c = 0x09; c <= 0x0d; ++c) table[static_cast<std::size_t>(c)] = LineByte::Blank;
  for (int c = 0x80; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = LineByte::BeyondAscii;
  return table;
}();

// The six fields of a position line written in ASCII with its two counters, where they stand in
// the line: the FEN that FenComposer would compose of them, cut as read_fen_setup cuts it. Nothing
// for any other line (fewer fields, counters in operations, a byte beyond ASCII among the first
// six fields, where a Unicode blank may cut a field), which is composed the long way.
std::optional<std::array<std::string_view, 6>> plain_fen_fields(std::string_view line) {
  const auto byte_at = [&](std::size_t i) {
    return kLineBytes[static_cast<unsigned char>(line[i])];
  };
  std::array<std::string_view, 6> fields;
  std::size_t at = 0;
  for (std::string_view& field : fields) {
    while (at < line.size() && byte_at(at) == LineByte::Blank) ++at;
    const std::size_t start = at;
    while (at < line.size() && byte_at(at) == LineByte::Field) ++at;
    if (at == start || (at < line.size() && byte_at(at) == LineByte::BeyondAscii)) {
      return std::nullopt;
    }
    field = line.substr(start, at - start);
  }
  if (!all_digits(fields[4]) || !all_digits(fields[5])) return std::nullopt;
  return fields;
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
  EpdList(OpeningSource source, PackedNumbers lines, VariantKind variant)
      : source_(std::move(source)),
        label_(source_label(source_.path)),
        lines_(std::move(lines)),
        variant_(variant) {}

  std::size_t size() const override { return lines_.size(); }

  Result<SharedOpening> at(std::size_t position) const override {
    FenComposer composer;
    bool read = false;
    auto visited = for_each_source_line(
        source_, lines_[position],
        [&](const platform::FileLine& line) {
          const std::string_view text = trim_white_space(line.text);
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
  PackedNumbers lines_;  // where each position's line starts
  VariantKind variant_;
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
                              VariantKind variant, std::size_t index, FirstFailure& first_failure) {
  EpdRangeCheck check(source.size);
  FenComposer composer;
  auto read =
      for_each_source_line(source, range.from, range.to, [&](const platform::FileLine& line) {
        ++check.line_count;
        const std::string_view text = trim_white_space(line.text);
        if (is_skipped(text)) return true;
        if (const auto fields = plain_fen_fields(text);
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
                                                           const BookSplit& split) {
  auto source = open_opening_source(path);
  if (!source) return std::unexpected(std::move(source).error());
  const std::vector<ByteRange> ranges = cut_source(
      *source, split, [&](std::uint64_t offset) { return next_line_start(*source, offset); });
  std::vector<EpdRangeCheck> checks(ranges.size(), EpdRangeCheck(source->size));
  FirstFailure first_failure;
  check_side_by_side(ranges.size(), split_threads(split), [&](std::size_t i) {
    checks[i] = check_epd_range(*source, ranges[i], variant, i, first_failure);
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
  PackedNumbers lines = join_in_order(checks, &EpdRangeCheck::positions);
  return std::make_shared<const EpdList>(std::move(*source), std::move(lines), variant);
}

Result<std::vector<Opening>> read_epd_suite(const std::filesystem::path& path,
                                            VariantKind variant) {
  auto list = index_epd_suite(path, variant);
  if (!list) return std::unexpected(std::move(list).error());
  return all_openings(**list);
}

}  // namespace vantorelle
