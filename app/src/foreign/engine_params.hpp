// The key=value items that follow an option of a foreign command line (-engine cmd=./eng
// name=Eng option.Hash=64), and the engine entry that -engine and -each describe with them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/engine_config.hpp"
#include "error_chain.hpp"
#include "foreign/dialect.hpp"

namespace vantorelle {

using KeyValue = std::pair<std::string_view, std::string_view>;

// Split at the first "=": the value may be empty or hold further "=". Nothing without "=".
std::optional<KeyValue> split_key_value(std::string_view text);

// The items that have "=", in order; the others are skipped without a word.
std::vector<KeyValue> key_value_pairs(std::span<const std::string> values);

// Every field no key sets stays absent, so the tournament specification's defaults and `each` apply
// later. A refused or unknown key, or a value that does not read, ends with its message.
AppResult<EngineConfig> parse_compat_engine_params(CompatDialect dialect,
                                                   std::span<const std::string> values);

}  // namespace vantorelle
