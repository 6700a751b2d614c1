// The `scheduled` format: every game read from the pairings file, one line each, handed out in
// file order.
//
// A game line is "round white black [opening]" (white-space separated, further fields ignored);
// blank lines and lines starting with "#" are skipped. Engines are named by 1-based participant
// number or by display name. The whole file is checked when it is read: the first bad line fails
// it before any game is handed out.
#include <fmt/format.h>

#include <algorithm>

#include "platform/path_text.hpp"
#include "platform/text_file.hpp"
#include "scheduler/format_schedule.hpp"
#include "util/number_reading.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

std::unexpected<CoreError> line_error(const std::filesystem::path& path, std::size_t line_index,
                                      std::string_view problem) {
  return std::unexpected(
      CoreError::config(fmt::format("{}:{}: {}", path.string(), line_index + 1, problem)));
}

// The next line of `rest` without its terminator, taken off `rest`.
std::string_view take_line(std::string_view& rest) {
  const std::size_t end = std::min(rest.find('\n'), rest.size());
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(std::min(end + 1, rest.size()));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::vector<std::string_view> line_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::string_view word = take_word(line); !word.empty(); word = take_word(line)) {
    fields.push_back(word);
  }
  return fields;
}

class PairingsFileSchedule final : public FormatSchedule {
 public:
  PairingsFileSchedule(std::optional<std::filesystem::path> path,
                       std::span<const std::string> participants, bool has_suite)
      : path_(std::move(path)),
        participants_(participants.begin(), participants.end()),
        has_suite_(has_suite) {}

  // The one stage is the whole file.
  Result<std::optional<StageStart>> begin_stage(const Tally&) override {
    if (read_) return std::nullopt;
    if (auto read = read_file(); !read) return std::unexpected(std::move(read).error());
    read_ = true;
    return StageStart{};
  }

  Result<std::optional<Pairing>> next_pairing() override {
    std::string_view rest = std::string_view(text_).substr(offset_);
    std::optional<PlacedGame> game;
    while (!game && !rest.empty()) {
      auto parsed = parse_line(take_line(rest), line_++);
      if (!parsed) return std::unexpected(std::move(parsed).error());
      game = *parsed;
    }
    offset_ = text_.size() - rest.size();
    if (rest.empty()) {
      text_ = std::string();
      offset_ = 0;
    }
    if (!game) return std::nullopt;
    return Pairing(*game);
  }

 private:
  Result<void> read_file();
  Result<std::uint64_t> resolve_engine(std::string_view field, std::size_t line_index) const;
  Result<std::optional<PlacedGame>> parse_line(std::string_view line, std::size_t line_index) const;

  std::optional<std::filesystem::path> path_;
  std::vector<std::string> participants_;
  bool has_suite_;
  bool read_ = false;
  std::string text_{};      // the file, until its last game is handed out
  std::size_t offset_ = 0;  // where its next line starts
  std::size_t line_ = 0;    // and that line's index
};

// A number in range names a participant, so a participant whose name is such a number can only be
// reached by its number.
Result<std::uint64_t> PairingsFileSchedule::resolve_engine(std::string_view field,
                                                           std::size_t line_index) const {
  const auto number = parse_u64_text(field);
  if (number && *number >= 1 && *number <= participants_.size()) return *number - 1;
  const auto named = std::find(participants_.begin(), participants_.end(), field);
  if (named != participants_.end()) return named - participants_.begin();
  return line_error(*path_, line_index, fmt::format("unknown engine '{}'", field));
}

// A fourth field picks an opening by number in the suite's loaded order and leaves the suite's
// own order where it is; without it the game takes the suite's next opening. Without a suite it
// is not read.
Result<std::optional<PlacedGame>> PairingsFileSchedule::parse_line(std::string_view line,
                                                                   std::size_t line_index) const {
  line = trim_white_space(line);
  if (line.empty() || line.starts_with('#')) return std::nullopt;
  const std::vector<std::string_view> fields = line_fields(line);
  if (fields.size() < 3) {
    return line_error(*path_, line_index, "expected 'round white black [opening]'");
  }
  const auto round = parse_u32_text(fields[0]);
  if (!round) return line_error(*path_, line_index, "bad round");
  const auto white = resolve_engine(fields[1], line_index);
  if (!white) return std::unexpected(white.error());
  const auto black = resolve_engine(fields[2], line_index);
  if (!black) return std::unexpected(black.error());
  if (*white == *black) return line_error(*path_, line_index, "an engine cannot play itself");
  PlacedGame game{.round = *round, .white = *white, .black = *black};
  if (has_suite_ && fields.size() > 3) {
    const auto number = parse_u64_text(fields[3]);
    if (!number) return line_error(*path_, line_index, "bad opening index");
    if (*number == 0) return line_error(*path_, line_index, "opening index must be 1 or more");
    game.opening_number = *number;
  }
  return game;
}

// Reads the file and checks every line of it.
Result<void> PairingsFileSchedule::read_file() {
  if (!path_) {
    return std::unexpected(CoreError::config("scheduled format requires pairings-file"));
  }
  const std::filesystem::path& path = *path_;
  auto text = platform::read_utf8_file(path);
  if (!text) {
    return std::unexpected(CoreError(std::move(text).error())
                               .with_context(fmt::format("reading {}", path_display(path))));
  }
  bool any_game = false;
  std::string_view rest = *text;
  for (std::size_t line_index = 0; !rest.empty(); ++line_index) {
    auto game = parse_line(take_line(rest), line_index);
    if (!game) return std::unexpected(std::move(game).error());
    any_game = any_game || game->has_value();
  }
  if (!any_game) {
    return std::unexpected(
        CoreError::config(fmt::format("no pairings found in '{}'", path.string())));
  }
  text_ = std::move(*text);
  return {};
}

}  // namespace

std::unique_ptr<FormatSchedule> pairings_file_schedule(std::optional<std::filesystem::path> path,
                                                       std::span<const std::string> participants,
                                                       bool has_suite) {
  return std::make_unique<PairingsFileSchedule>(std::move(path), participants, has_suite);
}

}  // namespace vantorelle
