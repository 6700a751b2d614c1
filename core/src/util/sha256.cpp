#include "util/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>

#include "platform/file_io.hpp"
#include "platform/file_ops.hpp"

namespace vantorelle {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  // Only allocation can fail here, and the program cannot go on without memory.
  if (state_->context == nullptr ||
      EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const char> data) {
  EVP_DigestUpdate(state_->context, data.data(), data.size());
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0xf]);
  }
  return text;
}

std::string sha256_hex(std::string_view data) {
  Sha256 digest;
  digest.update(data);
  return digest.finish_hex();
}

platform::IoResult<std::string> sha256_fd(int fd) {
  std::array<char, 65536> buffer;
  Sha256 digest;
  auto read = platform::read_pieces(fd, buffer, [&](std::span<const char> piece) {
    digest.update(piece);
    return platform::IoResult<void>{};
  });
  if (!read) return std::unexpected(read.error());
  return digest.finish_hex();
}

platform::IoResult<std::string> sha256_file(const std::filesystem::path& path) {
  auto file = platform::open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  return sha256_fd(file->get());
}

}  // namespace vantorelle
