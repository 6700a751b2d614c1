#include "engine/program_digest.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "engine/engine_command.hpp"
#include "platform/file_digest.hpp"
#include "platform/file_io.hpp"
#include "platform/file_stamp.hpp"
#include "platform/process.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// A digest and the stamp of its file when it was taken.
struct KeptDigest {
  platform::FileStamp stamp;
  std::string sha256;
};

struct DigestStore {
  std::mutex mutex;
  std::map<fs::path, KeptDigest> by_path;
};

DigestStore& digest_store() {
  static DigestStore store;
  return store;
}

}  // namespace

std::optional<std::string> engine_program_sha256(const EngineProfile& profile,
                                                 std::stop_token stop) {
  auto found = platform::find_executable(engine_program(profile.cmd, profile.dir));
  if (!found) return std::nullopt;
  std::error_code ec;
  const fs::path path = fs::canonical(*found, ec);
  if (ec) return std::nullopt;
  // The stamp and the data come from one open file, so a file replaced meanwhile is not kept
  // under the stamp of the one it replaced.
  auto file = platform::open_for_reading(path);
  if (!file) return std::nullopt;
  auto stamp = platform::file_stamp(file->get());
  if (!stamp) return std::nullopt;
  DigestStore& store = digest_store();
  {
    std::lock_guard lock(store.mutex);
    auto kept = store.by_path.find(path);
    if (kept != store.by_path.end() && kept->second.stamp == *stamp) return kept->second.sha256;
  }
  // Read without the lock: other engines are digested meanwhile.
  auto digest = platform::sha256_fd(file->get(), std::move(stop));
  if (!digest) return std::nullopt;
  std::lock_guard lock(store.mutex);
  store.by_path[path] = KeptDigest{*stamp, *digest};
  return std::move(*digest);
}

std::optional<platform::FileStamp> engine_program_stamp(const EngineProfile& profile) {
  auto found = platform::find_executable(engine_program(profile.cmd, profile.dir));
  if (!found) return std::nullopt;
  auto stamp = platform::path_stamp(*found);
  if (!stamp) return std::nullopt;
  return *stamp;
}

}  // namespace vantorelle
