// The two dialects of the foreign command lines, by short names for the translation tests' tables.
#pragma once

#include "foreign/translate.hpp"

namespace vantorelle::foreign_test {

inline constexpr auto kCute = CompatDialect::Cutechess;
inline constexpr auto kFast = CompatDialect::Fastchess;

}  // namespace vantorelle::foreign_test
