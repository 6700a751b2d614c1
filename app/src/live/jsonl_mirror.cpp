#include "live/jsonl_mirror.hpp"

#include <string>
#include <system_error>

#include "platform/fd.hpp"
#include "platform/file_io.hpp"

namespace vantorelle {
namespace {

void jsonl_mirror_thread(Receiver<SharedEvent> events, platform::UniqueFd file) {
  std::string line;
  line.reserve(128);
  while (auto event = events.recv()) {
    line.clear();
    if (!append_logged_event(line, **event)) continue;
    line.push_back('\n');
    (void)platform::write_all(file.get(), line);
  }
}

}  // namespace

AppResult<std::jthread> start_jsonl_mirror(Receiver<SharedEvent> events,
                                           const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(AppError(IoError::from_error_code(ec).display()));
  }
  auto file = platform::open_for_append(path);
  if (!file) return std::unexpected(AppError(file.error().display()));
  if (auto emptied = platform::truncate_file(file->get(), 0); !emptied) {
    return std::unexpected(AppError(emptied.error().display()));
  }
  try {
    return std::jthread(jsonl_mirror_thread, std::move(events), std::move(*file));
  } catch (const std::system_error& e) {
    return std::unexpected(AppError(IoError::from_error_code(e.code()).display()));
  }
}

}  // namespace vantorelle
