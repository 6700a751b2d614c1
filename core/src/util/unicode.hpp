// Unicode helpers for text that comes from outside (engine output, files).
#pragma once

#include <string>
#include <string_view>

namespace vantorelle {

// `bytes` as valid UTF-8: each maximal ill-formed subsequence becomes one U+FFFD, as Unicode
// recommends (and as Python's "replace" and Rust's from_utf8_lossy do).
std::string utf8_lossy(std::string_view bytes);

// The same, appended to `out`.
void append_utf8_lossy(std::string& out, std::string_view bytes);

}  // namespace vantorelle
