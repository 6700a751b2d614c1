#include "util/sha256.hpp"

#include <openssl/sha.h>

namespace vantorelle {

// OpenSSL's generic digest interface (EVP) sets the whole library up on its first use, with its
// providers, algorithm tables and configuration file: some 2 MiB more in every process that takes
// a digest, and every run digests its engines' programs. The SHA-256 functions of the library
// need none of that and run the same processor-specific code, so they are used although OpenSSL 3
// deprecates them in favour of EVP.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

struct Sha256::State {
  SHA256_CTX context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  SHA256_Init(&state_->context);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const char> data) {
  SHA256_Update(&state_->context, data.data(), data.size());
}

std::string Sha256::finish_hex() {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_Final(digest, &state_->context);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * SHA256_DIGEST_LENGTH);
  for (unsigned char byte : digest) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xf]);
  }
  return text;
}

#pragma GCC diagnostic pop

}  // namespace vantorelle
