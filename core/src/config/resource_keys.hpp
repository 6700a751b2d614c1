// The key declarations of the `resources` table.
//
// Kept apart from the record, which most files need without its key list.
#pragma once

#include <string_view>
#include <tuple>

#include "config/enum_reader.hpp"
#include "config/key_declaration.hpp"
#include "config/resource_policy.hpp"

namespace vantorelle {

// The key list of ResourcePolicy, kept apart from the reading descriptor in resource_policy.cpp,
// which lists the same four keys with FieldDoc text of its own.
template <>
struct RecordKeys<ResourcePolicy> {
  // This is the same name as the descriptor's type_name.
  static constexpr std::string_view kTypeName = "ResourcePolicy";
  // Both budgets are optional members, so leaving them out stores nothing, and when_absent gives
  // the words said for that. Affinity and priority are plain members that keep the record's Off
  // and Normal.
  static constexpr auto kList = std::make_tuple(
      key<&ResourcePolicy::max_threads, read_u32>(
          "max-threads",
          {.meaning = "most engine search threads in use at the same time, at least 1",
           .when_absent = "no limit"}),
      key<&ResourcePolicy::max_memory_mb, read_u64>(
          "max-memory-mb",
          {.meaning = "most declared engine memory in use at the same time, in MiB, at least 1; "
                      "without it, engines kept idle between games are quit beyond half the "
                      "machine's available memory, and `validate` and `plan` warn when the "
                      "engines of the games that run at once declare more than the machine has",
           .when_absent = "no limit"}),
      key<&ResourcePolicy::affinity, read_enum<AffinityMode>>(
          "affinity", {.meaning = "placement of engine processes on logical CPUs",
                       .peers = "fastchess `-use-affinity` is `\"compact\"`"}),
      key<&ResourcePolicy::priority, read_enum<ProcessPriority>>(
          "priority", {.meaning = "process priority of every engine that does not set its own"}));
};

}  // namespace vantorelle
