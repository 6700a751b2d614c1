/*
 * Computes 64-bit FNV-1a hashes and formats them as prefixed fingerprints of 16 hexadecimal
 * digits.
 */
#include "util/fnv.hpp"

#include <fmt/format.h>

namespace vantorelle {

std::uint64_t fnv1a_64(std::string_view bytes) {
  return fnv1a_64_extend(0xcbf29ce484222325ULL, bytes);
}

std::uint64_t fnv1a_64_extend(std::uint64_t hash, std::string_view bytes) {
  // Bytes are taken as unsigned char, so bytes 128 to 255 are XORed in unchanged rather than
  // sign-extended.
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string fnv_fingerprint(std::string_view prefix, std::string_view bytes) {
  return fnv_fingerprint_of_hash(prefix, fnv1a_64(bytes));
}

std::string fnv_fingerprint_of_hash(std::string_view prefix, std::uint64_t hash) {
  return fmt::format("{}{:016x}", prefix, hash);
}

}  // namespace vantorelle
