#include "records/record_tail.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "platform/file_lines.hpp"
#include "platform/path_text.hpp"
#include "records/pgn_scanner.hpp"
#include "util/fnv.hpp"
#include "util/number_reading.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

bool is_number_text(std::string_view text, std::uint64_t& number) {
  // The tag is ours and written without a sign, so a "+" marks some other writer's number.
  if (text.starts_with('+')) return false;
  const std::optional<std::uint64_t> read = parse_u64_text(text);
  if (read) number = *read;
  return read.has_value();
}

// Hands every complete game that carries a GameNumber tag to `seen`, and keeps where the last
// game begins when it is torn.
class PgnTail final : public PgnVisitor {
 public:
  explicit PgnTail(const std::function<void(const PgnFileGame&)>& seen) : seen_(seen) {}

  void line(const platform::FileLine& line) { scanner_.line(line.text, line.start); }

  // Where the torn last game begins, or nothing when the file ends with a complete game.
  std::optional<std::uint64_t> finish(std::uint64_t end) {
    scanner_.finish(end);
    return torn_;
  }

  void game_started(std::uint64_t) override {
    number_.reset();
    moves_ = kNoMovesDigest;
    white_.clear();
    black_.clear();
  }

  void tag(std::string_view name, std::string_view value) override {
    std::uint64_t number = 0;
    if (name == "White") {
      white_ = value;
    } else if (name == "Black") {
      black_ = value;
    } else if (name == "GameNumber" && is_number_text(value, number)) {
      number_ = number;
    }
  }

  void move(std::string_view token) override { moves_ = moves_digest(moves_, token); }

  void game_ended(const PgnGameEnd& game) override {
    torn_.reset();
    if (!game.complete) {
      torn_ = game.start;
    } else if (number_) {
      seen_(PgnFileGame{*number_, white_, black_, moves_, game.start});
    }
  }

 private:
  const std::function<void(const PgnFileGame&)>& seen_;
  PgnScanner scanner_{*this};
  std::optional<std::uint64_t> torn_;
  std::optional<std::uint64_t> number_;
  std::string white_;
  std::string black_;
  std::uint64_t moves_ = kNoMovesDigest;
};

struct OpenRecordFile {
  platform::UniqueFd fd;
  std::uint64_t size = 0;
};

// The file opened for reading and appending, or nothing when it does not exist.
Result<std::optional<OpenRecordFile>> open_existing(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  auto fd = platform::open_for_append(path);
  if (!fd) return std::unexpected(CoreError(std::move(fd).error()));
  auto size = platform::file_size(fd->get());
  if (!size) return std::unexpected(CoreError(std::move(size).error()));
  return OpenRecordFile{std::move(*fd), *size};
}

// The last `count` bytes before `end` (fewer at the start of the file).
platform::IoResult<std::string> bytes_before(int fd, std::uint64_t end, std::size_t count) {
  const std::uint64_t from = end - std::min<std::uint64_t>(end, count);
  std::string bytes(end - from, '\0');
  auto n = platform::read_at(fd, from, bytes);
  if (!n) return std::unexpected(n.error());
  bytes.resize(*n);
  return bytes;
}

// Cuts the file at `cut` when given, then appends line ends until the content ends with
// `line_ends` of them; a file that holds nothing from `from` on is left as it is.
platform::IoResult<void> settle_tail(int fd, std::uint64_t from, std::uint64_t size,
                                     std::optional<std::uint64_t> cut, std::size_t line_ends) {
  if (cut) {
    if (auto truncated = platform::truncate_file(fd, *cut); !truncated) return truncated;
    size = *cut;
  }
  if (size <= from) return {};
  auto tail = bytes_before(fd, size, line_ends);
  if (!tail) return std::unexpected(tail.error());
  std::size_t present = 0;
  while (present < tail->size() && (*tail)[tail->size() - 1 - present] == '\n') ++present;
  if (present >= line_ends) return {};
  return platform::write_all(fd, std::string(line_ends - present, '\n'));
}

// How many bytes before a record start its digest covers: enough that text cut from or added to
// the head shifts what lies there, little enough to read at every start.
constexpr std::size_t kHeadDigestBytes = std::size_t{1} << 16;

platform::IoResult<std::uint64_t> head_digest(int fd, std::uint64_t offset) {
  auto head = bytes_before(fd, offset, kHeadDigestBytes);
  if (!head) return std::unexpected(head.error());
  return fnv1a_64(*head);
}

template <typename Scan>
Result<TailRepair> repair_file(const std::filesystem::path& path, std::uint64_t from,
                               std::optional<std::uint64_t> head, std::size_t line_ends,
                               Scan&& scan) {
  const auto context = [&] { return fmt::format("repairing {}", path_display(path)); };
  auto file = open_existing(path);
  if (!file) return std::unexpected(std::move(file.error()).with_context(context()));
  if (!*file) return TailRepair{};
  const int fd = (*file)->fd.get();
  const std::uint64_t size = (*file)->size;
  // A file shorter than where the records began was replaced since, and one whose text before it
  // changed was edited: either way the offset no longer shows where the run's records begin.
  bool head_changed = from > size;
  if (!head_changed && head && from > 0) {
    auto digest = head_digest(fd, from);
    if (!digest) return std::unexpected(CoreError(digest.error()).with_context(context()));
    head_changed = *digest != *head;
  }
  if (head_changed) from = 0;
  std::optional<std::uint64_t> cut;
  auto read = platform::for_each_line(fd, from, size, [&](const platform::FileLine& line) {
    scan.line(line);
    return true;
  });
  if (read) cut = scan.finish(size);
  platform::IoResult<void> settled =
      read ? settle_tail(fd, from, size, cut, line_ends) : std::unexpected(read.error());
  if (!settled) return std::unexpected(CoreError(settled.error()).with_context(context()));
  return TailRepair{cut.has_value(), head_changed};
}

class EpdScan {
 public:
  explicit EpdScan(const std::function<void(std::string_view)>& seen) : seen_(seen) {}

  void line(const platform::FileLine& line) {
    if (line.ended || trim_white_space(line.text).ends_with(';')) {
      seen_(line.text);
    } else {
      torn_ = line.start;
    }
  }
  std::optional<std::uint64_t> finish(std::uint64_t) const { return torn_; }

 private:
  const std::function<void(std::string_view)>& seen_;
  std::optional<std::uint64_t> torn_;
};

}  // namespace

std::uint64_t moves_digest(std::uint64_t digest, std::string_view san) {
  return fnv1a_64_extend(fnv1a_64_extend(digest, san), " ");
}

Result<std::optional<std::uint64_t>> record_head_digest(const std::filesystem::path& path,
                                                        std::uint64_t offset) {
  auto file = open_existing(path);
  if (!file) return std::unexpected(std::move(file).error());
  if (!*file) return std::nullopt;
  auto digest = head_digest((*file)->fd.get(), std::min(offset, (*file)->size));
  if (!digest) return std::unexpected(CoreError(digest.error()));
  return *digest;
}

Result<std::vector<std::string>> epd_lines_before(const std::filesystem::path& path,
                                                  std::uint64_t end, std::size_t count) {
  const auto context = [&] { return fmt::format("reading {}", path_display(path)); };
  auto file = open_existing(path);
  if (!file) return std::unexpected(std::move(file.error()).with_context(context()));
  std::vector<std::string> lines;
  if (!*file || count == 0) return lines;
  const int fd = (*file)->fd.get();
  std::uint64_t from = std::min(end, (*file)->size);
  // Read back a block at a time until the text holds `count` whole lines, or the file's start.
  constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
  std::string text;
  while (from > 0 && static_cast<std::size_t>(std::ranges::count(text, '\n')) <= count) {
    auto block = bytes_before(fd, from, kBlockBytes);
    if (!block) return std::unexpected(CoreError(block.error()).with_context(context()));
    from -= block->size();
    text.insert(0, *block);
  }
  std::string_view rest = text;
  if (rest.ends_with('\n')) rest.remove_suffix(1);
  while (lines.size() < count && !rest.empty()) {
    const std::size_t cut = rest.rfind('\n');
    // The first line read is whole only at the start of the file.
    if (cut == std::string_view::npos && from > 0) break;
    const std::size_t begin = cut == std::string_view::npos ? 0 : cut + 1;
    lines.emplace_back(rest.substr(begin));
    rest = rest.substr(0, cut == std::string_view::npos ? 0 : cut);
  }
  std::ranges::reverse(lines);
  return lines;
}

Result<TailRepair> repair_pgn_file(const std::filesystem::path& path, std::uint64_t from,
                                   const std::function<void(const PgnFileGame&)>& seen,
                                   std::optional<std::uint64_t> head) {
  return repair_file(path, from, head, 2, PgnTail(seen));
}

Result<TailRepair> repair_epd_file(const std::filesystem::path& path, std::uint64_t from,
                                   const std::function<void(std::string_view)>& seen,
                                   std::optional<std::uint64_t> head) {
  return repair_file(path, from, head, 1, EpdScan(seen));
}

}  // namespace vantorelle
