#include "live/jsonl_mirror.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "live/burst_receiver.hpp"
#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {
namespace {

constexpr size_t kBufferBytes = 8192;
constexpr size_t kLogChunkBytes = size_t{1} << 16;

class FdMirrorFile final : public MirrorFile {
 public:
  explicit FdMirrorFile(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  platform::IoResult<void> append(std::string_view bytes) override {
    return platform::write_all(fd_.get(), bytes);
  }
  platform::IoResult<std::uint64_t> size() override { return platform::file_size(fd_.get()); }
  platform::IoResult<void> cut(std::uint64_t length) override {
    return platform::truncate_file(fd_.get(), length);
  }

 private:
  platform::UniqueFd fd_;
};

// The "seq" a line of the log starts with.
std::optional<uint64_t> line_seq(std::string_view line) {
  constexpr std::string_view kStart = "{\"seq\":";
  if (!line.starts_with(kStart)) return std::nullopt;
  line.remove_prefix(kStart.size());
  uint64_t seq = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), seq);
  if (ec != std::errc()) return std::nullopt;
  return seq;
}

// Copies the whole lines of the log, in chunks, up to the end of its last whole line: a torn
// tail is no event yet.
platform::IoResult<void> copy_log_lines(const std::filesystem::path& log,
                                        JsonlMirrorWriter& writer) {
  auto file = platform::open_own_file_for_reading(log);
  if (!file && file.error().kind() == IoError::Kind::NotFound) return {};
  if (!file) return std::unexpected(std::move(file).error());
  std::string pending;
  std::vector<char> chunk(kLogChunkBytes);
  for (uint64_t offset = 0; !writer.stopped();) {
    auto read = platform::read_at(file->get(), offset, chunk);
    if (!read) return std::unexpected(std::move(read).error());
    if (*read == 0) break;
    offset += *read;
    pending.append(chunk.data(), *read);
    const size_t whole = pending.rfind('\n');
    if (whole == std::string::npos) continue;
    writer.write(std::string_view(pending).substr(0, whole + 1));
    pending.erase(0, whole + 1);
  }
  return {};
}

// The lines of the events queued together are written with one call, before the thread waits
// again; a line that cannot be rendered is left out. Once the mirror has stopped, the events are
// only taken, so that the run is never held back by it.
void jsonl_mirror_thread(Receiver<SharedEvent> events, JsonlMirrorWriter writer) {
  BurstReceiver bursts(std::move(events));
  std::string lines;
  lines.reserve(kBufferBytes);
  while (auto event = bursts.next()) {
    if (writer.stopped()) continue;
    if (append_logged_event(lines, **event)) lines.push_back('\n');
    if (bursts.waiting() && lines.size() < kBufferBytes) continue;
    writer.write(lines);
    lines.clear();
  }
}

}  // namespace

JsonlMirrorWriter::JsonlMirrorWriter(std::unique_ptr<MirrorFile> file, std::string shown,
                                     std::string log_shown,
                                     std::function<void(std::string_view)> warn)
    : file_(std::move(file)),
      shown_(std::move(shown)),
      log_shown_(std::move(log_shown)),
      warn_(std::move(warn)) {}

void JsonlMirrorWriter::write(std::string_view lines) {
  if (stopped_ || lines.empty()) return;
  if (auto written = file_->append(lines); !written) return stop(lines, written.error());
  whole_ += lines.size();
}

// The part of `lines` that reached the file is kept up to its last whole line; the rest, a torn
// line above all, is cut off, so that a reader of the mirror meets only whole events.
void JsonlMirrorWriter::stop(std::string_view lines, const IoError& error) {
  stopped_ = true;
  // Without the file's size, what reached it is unknown: it is cut back to the lines before.
  size_t kept = 0;
  bool cut_needed = true;
  if (auto size = file_->size(); size) {
    const uint64_t landed = std::min<uint64_t>(*size > whole_ ? *size - whole_ : 0, lines.size());
    const size_t last_end = lines.substr(0, landed).rfind('\n');
    if (last_end != std::string_view::npos) kept = last_end + 1;
    cut_needed = landed > kept;
  }
  const bool torn = cut_needed && !file_->cut(whole_ + kept);
  std::string at;
  if (auto seq = line_seq(lines.substr(kept))) at = fmt::format(" at event {}", *seq);
  warn_(
      fmt::format("warning: JSON-lines mirror {} stopped{}: {}; the run goes on and {} holds "
                  "every event{}\n",
                  shown_, at, error.system_text(), log_shown_,
                  torn ? " (the mirror's last line is incomplete)" : ""));
}

AppResult<std::jthread> start_jsonl_mirror(Receiver<SharedEvent> events,
                                           const std::filesystem::path& path,
                                           const std::filesystem::path& log,
                                           std::function<void(std::string_view)> warn) {
  const auto failure = [&](const IoError& error) {
    return std::unexpected(AppError::io(error).with_context(
        fmt::format("opening JSON-lines mirror {}", path_display(path))));
  };
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return failure(IoError::from_error_code(ec));
  }
  auto file = platform::open_for_append(path);
  if (!file) return failure(file.error());
  if (auto emptied = platform::truncate_file(file->get(), 0); !emptied) {
    return failure(emptied.error());
  }
  // The log is named as the closing line names it: absolute, whichever directory the run is in.
  std::error_code ec;
  const std::filesystem::path log_absolute = std::filesystem::absolute(log, ec).lexically_normal();
  JsonlMirrorWriter writer(std::make_unique<FdMirrorFile>(std::move(*file)), path_display(path),
                           path_display(ec ? log : log_absolute), std::move(warn));
  if (auto copied = copy_log_lines(log, writer); !copied) {
    return std::unexpected(
        AppError::context(fmt::format("reading {}", path_display(log)), copied.error())
            .with_context(fmt::format("opening JSON-lines mirror {}", path_display(path))));
  }
  try {
    return std::jthread(jsonl_mirror_thread, std::move(events), std::move(writer));
  } catch (const std::system_error& e) {
    return failure(IoError::from_error_code(e.code()));
  }
}

}  // namespace vantorelle
