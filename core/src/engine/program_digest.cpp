#include "engine/program_digest.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "engine/engine_command.hpp"
#include "platform/file_digest.hpp"
#include "platform/process.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// A digest and the state of its file when it was taken.
struct KeptDigest {
  std::uintmax_t size = 0;
  fs::file_time_type modified{};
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

std::optional<std::string> engine_program_sha256(const EngineProfile& profile) {
  auto found = platform::find_executable(engine_program(profile.cmd, profile.dir));
  if (!found) return std::nullopt;
  std::error_code ec;
  const fs::path path = fs::canonical(*found, ec);
  if (ec) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  const fs::file_time_type modified = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  DigestStore& store = digest_store();
  {
    std::lock_guard lock(store.mutex);
    auto kept = store.by_path.find(path);
    if (kept != store.by_path.end() && kept->second.size == size &&
        kept->second.modified == modified) {
      return kept->second.sha256;
    }
  }
  // Read without the lock: engines of other workers are digested meanwhile.
  auto digest = platform::sha256_file(path);
  if (!digest) return std::nullopt;
  std::lock_guard lock(store.mutex);
  store.by_path[path] = KeptDigest{size, modified, *digest};
  return std::move(*digest);
}

}  // namespace vantorelle
