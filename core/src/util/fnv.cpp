#include "util/fnv.hpp"

#include <fmt/format.h>

namespace vantorelle {

std::uint64_t fnv1a_64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string fnv_fingerprint(std::string_view prefix, std::string_view bytes) {
  return fmt::format("{}{:016x}", prefix, fnv1a_64(bytes));
}

}  // namespace vantorelle
