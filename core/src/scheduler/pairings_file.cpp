// The `scheduled` format: every game read from the pairings file, one line each, handed out in
// batches in file order.
//
// A game line is "round white black [opening]" (white-space separated, further fields ignored);
// blank lines and lines starting with "#" are skipped. Engines are named by 1-based participant
// number or by display name. The whole file is checked when it is read: the first bad line fails
// it before any game is handed out.
#include <fmt/format.h>

#include <algorithm>

#include "util/number_reading.hpp"
#include "scheduler/scheduler.hpp"
#include "platform/text_file.hpp"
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

}  // namespace

// A number in range names a participant, so a participant whose name is such a number can only be
// reached by its number.
Result<std::uint64_t> Scheduler::resolve_pairings_file_engine(std::string_view field,
                                                              const std::filesystem::path& path,
                                                              std::size_t line_index) const {
  const auto number = parse_u64_text(field);
  if (number && *number >= 1 && *number <= participant_count()) return *number - 1;
  const auto named = std::find(participants_.begin(), participants_.end(), field);
  if (named != participants_.end()) return named - participants_.begin();
  return line_error(path, line_index, fmt::format("unknown engine '{}'", field));
}

// A fourth field picks an opening by number in the suite's loaded order and leaves the suite's
// own order where it is; without it the line takes the suite's next opening (unless the line is
// only checked).
Result<Opening> Scheduler::pairings_file_opening(std::span<const std::string_view> fields,
                                                 const std::filesystem::path& path,
                                                 std::size_t line_index, bool check_only) {
  if (!suite_) return Opening{};
  if (fields.size() == 3) return check_only ? Opening{} : next_suite_opening();
  const auto index = parse_u64_text(fields[3]);
  if (!index) return line_error(path, line_index, "bad opening index");
  auto opening = suite_->opening_by_index(*index);
  if (!opening) return line_error(path, line_index, "opening index must be 1 or more");
  return std::move(*opening);
}

Result<std::optional<GameJob>> Scheduler::pairings_file_job(std::string_view line,
                                                            const std::filesystem::path& path,
                                                            std::size_t line_index,
                                                            bool check_only) {
  line = trim_white_space(line);
  if (line.empty() || line.starts_with('#')) return std::nullopt;
  const std::vector<std::string_view> fields = line_fields(line);
  if (fields.size() < 3)
    return line_error(path, line_index, "expected 'round white black [opening]'");
  const auto round = parse_u32_text(fields[0]);
  if (!round) return line_error(path, line_index, "bad round");
  const auto white = resolve_pairings_file_engine(fields[1], path, line_index);
  if (!white) return std::unexpected(white.error());
  const auto black = resolve_pairings_file_engine(fields[2], path, line_index);
  if (!black) return std::unexpected(black.error());
  if (*white == *black) return line_error(path, line_index, "an engine cannot play itself");
  auto opening = pairings_file_opening(fields, path, line_index, check_only);
  if (!opening) return std::unexpected(std::move(opening).error());
  if (check_only) return GameJob{.white = *white, .black = *black, .round = *round};
  ++game_counter_;
  ++pair_counter_;
  return GameJob{
      .opening = SharedOpening(std::move(*opening)),
      .game = game_counter_,
      .pair = pair_counter_,
      .white = *white,
      .black = *black,
      .round = *round,
      .kind = JobKind::Regular,
  };
}

// Reads the file and checks every line of it.
Result<void> Scheduler::read_pairings_file() {
  if (!config_.pairings_file) {
    return std::unexpected(CoreError::config("scheduled format requires pairings-file"));
  }
  const std::filesystem::path& path = *config_.pairings_file;
  auto text = platform::read_utf8_file(path);
  if (!text) {
    return std::unexpected(CoreError(std::move(text).error())
                               .with_context(fmt::format("reading {}", utf8_lossy(path.native()))));
  }
  bool any_game = false;
  std::string_view rest = *text;
  for (std::size_t line_index = 0; !rest.empty(); ++line_index) {
    auto job = pairings_file_job(take_line(rest), path, line_index, true);
    if (!job) return std::unexpected(std::move(job).error());
    any_game = any_game || job->has_value();
  }
  if (!any_game) {
    return std::unexpected(
        CoreError::config(fmt::format("no pairings found in '{}'", path.string())));
  }
  pairings_text_ = std::move(*text);
  return {};
}

Result<std::optional<Batch>> Scheduler::scheduled_batch() {
  if (!pairings_read_) {
    if (auto read = read_pairings_file(); !read) {
      finished_ = true;
      return std::unexpected(std::move(read).error());
    }
    pairings_read_ = true;
  }
  const std::filesystem::path& path = *config_.pairings_file;
  Batch batch;
  std::string_view rest = std::string_view(pairings_text_).substr(pairings_offset_);
  while (batch.size() < max_batch_games_ && !rest.empty()) {
    auto job = pairings_file_job(take_line(rest), path, pairings_line_++, false);
    if (!job) {
      finished_ = true;
      return std::unexpected(std::move(job).error());
    }
    if (*job) batch.push_back(std::move(**job));
  }
  pairings_offset_ = pairings_text_.size() - rest.size();
  if (rest.empty()) {
    finished_ = true;
    pairings_text_ = std::string();
  }
  return std::optional<Batch>(std::move(batch));
}

}  // namespace vantorelle
