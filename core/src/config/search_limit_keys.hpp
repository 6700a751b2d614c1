// The keys of an engine entry that limit each of its searches: those whose declaration gives their
// value to SearchLimits (given_to_searches, config/engine_keys.hpp), one for each entry limit of
// kEntryLimits (clock/search_limits.hpp). Whatever asks whether an entry bounds its searches, names
// the keys that would, or asks whether a protocol tells an engine a key's limit, asks here, and the
// answers follow from what kEntryLimits says of each limit, so that a limit declared there counts
// everywhere as it says.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "config/engine_config.hpp"

namespace vantorelle {

// Whether `entry` sets a key whose limit ends a search by itself (EntryLimit::bounds_search).
bool bounds_each_search(const EngineConfig& entry);
// Whether it sets one that also reaches a CECP engine (EntryLimit::cecp not empty).
bool bounds_each_cecp_search(const EngineConfig& entry);
// The same for an engine spoken to over `proto`: over CECP only the limits CECP carries count; an
// engine whose protocol is found when it starts is taken at its word as for UCI.
bool bounds_each_search_over(const EngineConfig& entry, Proto proto);

// The names, in declaration order, of the keys whose limit ends a search by itself ("depth",
// "nodes"), and of those among them that CECP carries ("depth").
std::span<const std::string_view> bounding_limit_keys();
std::span<const std::string_view> cecp_bounding_limit_keys();

// Whether `key` names a key given to each search whose limit CECP has no command for.
bool cecp_lacks_limit_key(std::string_view key);

// `names` in backquotes, ", " between them and `last` (" or ", ", or ") before the last one:
// "`depth`, `nodes` or `mate`". Empty for no names.
std::string quoted_key_list(std::span<const std::string_view> names, std::string_view last);
// The same for `lead` followed by `names`: quoted_key_list({"tc", "st"}, bounding_limit_keys(),
// ...).
std::string quoted_key_list(std::initializer_list<std::string_view> lead,
                            std::span<const std::string_view> names, std::string_view last);

}  // namespace vantorelle
