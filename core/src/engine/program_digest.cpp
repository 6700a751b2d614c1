#include "engine/program_digest.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/file_digest.hpp"
#include "platform/file_io.hpp"
#include "platform/file_stamp.hpp"
#include "util/sha256.hpp"

namespace vantorelle {
namespace {

using StampKey =
    std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::int64_t, std::int64_t>;

StampKey stamp_key(const platform::FileStamp& s) {
  return {s.device, s.inode, s.size, s.modified_ns, s.changed_ns};
}

struct DigestStore {
  std::mutex mutex;
  std::map<StampKey, std::string> by_stamp;
};

DigestStore& digest_store() {
  static DigestStore store;
  return store;
}

// The digest of the open file `fd` whose stamp is `stamp`: kept from before, or read now.
std::optional<std::string> stamped_sha256(int fd, const platform::FileStamp& stamp,
                                          std::stop_token stop) {
  DigestStore& store = digest_store();
  {
    std::lock_guard lock(store.mutex);
    auto kept = store.by_stamp.find(stamp_key(stamp));
    if (kept != store.by_stamp.end()) return kept->second;
  }
  // Read without the lock: other engines are digested meanwhile.
  auto digest = platform::sha256_fd(fd, std::move(stop));
  if (!digest) return std::nullopt;
  std::lock_guard lock(store.mutex);
  store.by_stamp[stamp_key(stamp)] = *digest;
  return std::move(*digest);
}

}  // namespace

std::optional<std::string> engine_program_sha256(const EngineProfile& profile,
                                                 std::stop_token stop) {
  // The stamp and the data come from one open file, so a file replaced meanwhile is not kept
  // under the stamp of the one it replaced.
  auto file = command_program_file(profile);
  if (!file) return std::nullopt;
  return program_file_sha256(*file, std::move(stop));
}

std::optional<std::string> program_file_sha256(const ProgramFile& file, std::stop_token stop) {
  if (file.file) {
    if (!file.file->valid()) return std::nullopt;
    return stamped_sha256(file.file->get(), file.stamp, std::move(stop));
  }
  // A module is read as it is now, kept under its stamp of now.
  auto opened = platform::open_for_reading(file.path);
  if (!opened) return std::nullopt;
  auto stamp = platform::file_stamp(opened->get());
  if (!stamp) return std::nullopt;
  return stamped_sha256(opened->get(), *stamp, std::move(stop));
}

std::optional<std::string> combined_sha256(std::vector<std::string> digests) {
  if (digests.empty()) return std::nullopt;
  if (digests.size() == 1) return std::move(digests.front());
  std::ranges::sort(digests);
  Sha256 combined;
  for (const std::string& digest : digests) {
    combined.update(digest);
    combined.update(std::string_view("\n"));
  }
  return combined.finish_hex();
}

}  // namespace vantorelle
