#include "live/jsonl_mirror.hpp"

#include <fmt/format.h>

#include <string>
#include <system_error>

#include "live/burst_receiver.hpp"
#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {
namespace {

constexpr size_t kBufferBytes = 8192;

// The lines of the events queued together are written with one call, before the thread waits
// again; a line that cannot be rendered is left out.
void jsonl_mirror_thread(Receiver<SharedEvent> events, platform::UniqueFd file) {
  BurstReceiver bursts(std::move(events));
  std::string lines;
  lines.reserve(kBufferBytes);
  while (auto event = bursts.next()) {
    if (append_logged_event(lines, **event)) lines.push_back('\n');
    if (bursts.waiting() && lines.size() < kBufferBytes) continue;
    (void)platform::write_all(file.get(), lines);
    lines.clear();
  }
}

}  // namespace

AppResult<std::jthread> start_jsonl_mirror(Receiver<SharedEvent> events,
                                           const std::filesystem::path& path) {
  const auto failure = [&](const IoError& error) {
    return std::unexpected(
        AppError::io(error)
            .with_context(fmt::format("opening JSON-lines mirror {}", path_display(path))));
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
  try {
    return std::jthread(jsonl_mirror_thread, std::move(events), std::move(*file));
  } catch (const std::system_error& e) {
    return failure(IoError::from_error_code(e.code()));
  }
}

}  // namespace vantorelle
