// 64-bit FNV-1a, the hash behind the program's content fingerprints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorelle {

std::uint64_t fnv1a_64(std::string_view bytes);

// The hash of bytes that go on after those that gave `hash`: the hash of data met piece by piece.
std::uint64_t fnv1a_64_extend(std::uint64_t hash, std::string_view bytes);

// A fingerprint: `prefix` followed by the hash as 16 lower-case hexadecimal digits.
std::string fnv_fingerprint(std::string_view prefix, std::string_view bytes);

// The same from a hash taken already.
std::string fnv_fingerprint_of_hash(std::string_view prefix, std::uint64_t hash);

}  // namespace vantorelle
