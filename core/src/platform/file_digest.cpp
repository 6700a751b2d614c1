/*
 * Hashes a file's data with SHA-256 by streaming it through one 64 KiB stack buffer with
 * read_pieces; sha256_file opens the path and hands its descriptor to sha256_fd, which hashes each
 * piece as it arrives.
 */
#include "platform/file_digest.hpp"

#include <array>

#include "platform/file_io.hpp"
#include "platform/file_ops.hpp"
#include "util/sha256.hpp"

namespace vantorelle::platform {

IoResult<std::string> sha256_fd(int fd, std::stop_token stop) {
  std::array<char, 65536> buffer;
  Sha256 digest;
  auto read = read_pieces(fd, buffer, [&](std::span<const char> piece) -> IoResult<void> {
    // Checked before each piece is hashed, so a stop ends the read with Interrupted and no digest.
    if (stop.stop_requested()) {
      return std::unexpected(IoError::custom(IoError::Kind::Interrupted, "digest given up"));
    }
    digest.update(piece);
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return digest.finish_hex();
}

IoResult<std::string> sha256_file(const std::filesystem::path& path, std::stop_token stop) {
  auto file = open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  return sha256_fd(file->get(), std::move(stop));
}

}  // namespace vantorelle::platform
