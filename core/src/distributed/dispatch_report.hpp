// What `dispatch` hands back: one record per shard, in worker order, and the first engine's
// results added up over the shards whose job succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "distributed/dispatch_aggregate.hpp"
#include "distributed/worker_protocol.hpp"
#include "error.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

struct ShardRecord {
  std::string worker;
  std::string job_id;
  uint32_t games_requested = 0;
  uint64_t seed = 0;
  uint32_t attempts = 0;
  // Exactly one of the two is set.
  std::optional<WorkerResponse> response{};
  std::optional<std::string> transport_error{};
};

struct DispatchReport {
  uint32_t schema_version = 1;
  bool success = false;
  std::string job;
  uint64_t base_seed = 0;
  std::vector<ShardRecord> shards{};
  DispatchAggregate aggregate{};
};

// Whether the shard's worker played its whole share: a successful job that stopped because its
// games were all played, and played as many as were asked for. A job that stopped early (an
// engine failure, for one) is a success of the worker but leaves the match incomplete.
bool shard_complete(const ShardRecord& shard);

// Sets the aggregate (whose `anchor` must be set) from the shards whose job succeeded, complete
// or not, and `success` when every shard is complete.
void summarise_shards(DispatchReport& report);

// Every field in order, absent values as null. Fails when a response's `run_dir` is not UTF-8.
Result<void> serialize_dispatch_report(json::Writer& w, const DispatchReport& report);

}  // namespace vantorelle
