// The keys of an engine entry that limit each of its searches: those whose declaration gives their
// value to SearchLimits (given_to_searches, config/engine_keys.hpp), one for each entry limit of
// kEntryLimits (clock/search_limits.hpp). Whatever asks whether an entry bounds its searches, or
// names the keys that would, asks here, so that a limit declared there counts everywhere.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "config/engine_config.hpp"

namespace vantorelle {

// Whether `entry` sets any of these keys.
bool limits_each_search(const EngineConfig& entry);
// Whether `entry` sets one that a CECP engine is told.
bool limits_each_cecp_search(const EngineConfig& entry);

// Their names, in declaration order: all of them ("depth", "nodes"), or those CECP carries.
std::span<const std::string_view> search_limit_keys();
std::span<const std::string_view> cecp_search_limit_keys();

// `names` in backquotes, ", " between them and `last` (" or ", ", or ") before the last one:
// "`depth`, `nodes` or `mate`". Empty for no names.
std::string quoted_key_list(std::span<const std::string_view> names, std::string_view last);
// The same for `lead` followed by `names`: quoted_key_list({"tc", "st"}, search_limit_keys(), ...).
std::string quoted_key_list(std::initializer_list<std::string_view> lead,
                            std::span<const std::string_view> names, std::string_view last);

}  // namespace vantorelle
