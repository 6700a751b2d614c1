// 64-bit FNV-1a, the hash behind the program's content fingerprints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorelle {

std::uint64_t fnv1a_64(std::string_view bytes);

// A fingerprint: `prefix` followed by the hash as 16 lower-case hexadecimal digits.
std::string fnv_fingerprint(std::string_view prefix, std::string_view bytes);

}  // namespace vantorelle
