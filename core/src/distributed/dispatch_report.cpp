/*
 * Builds and writes what a dispatch reports. summarise_shards adds the anchor's row from every
 * shard whose job succeeded into the aggregate, finishes the score and Elo, and sets success only
 * when every shard is complete. serialize_dispatch_report then writes the report, each shard
 * record and the aggregate as one JSON object. It must run after summarise_shards, or the
 * aggregate and success keep their defaults.
 */
#include "distributed/dispatch_report.hpp"

#include <algorithm>

#include "runner/tournament_state.hpp"

namespace vantorelle {
namespace {

// A shard whose job ran, even one cut short: its games are real and count in the aggregate.
bool counts(const ShardRecord& shard) {
  // A transport failure leaves no response, so that shard adds nothing.
  return shard.response && shard.response->success;
}

void write_aggregate(json::Writer& w, const DispatchAggregate& a) {
  w.begin_object()
      .key("anchor")
      .string(a.anchor)
      .key("games")
      .unsigned_integer(a.games)
      .key("wins")
      .unsigned_integer(a.wins)
      .key("losses")
      .unsigned_integer(a.losses)
      .key("draws")
      .unsigned_integer(a.draws)
      .key("score")
      .number(a.score)
      .key("elo")
      .number(a.elo)
      .key("elo_error")
      .number(a.elo_error)
      .key("time_losses")
      .unsigned_integer(a.time_losses)
      .key("crashes")
      .unsigned_integer(a.crashes)
      .key("illegal")
      .unsigned_integer(a.illegal)
      .end_object();
}

Result<void> write_shard(json::Writer& w, const ShardRecord& shard) {
  w.begin_object()
      .key("worker")
      .string(shard.worker)
      .key("job_id")
      .string(shard.job_id)
      .key("games_requested")
      .unsigned_integer(shard.games_requested)
      .key("seed")
      .unsigned_integer(shard.seed)
      .key("attempts")
      .unsigned_integer(shard.attempts)
      .key("response");
  if (shard.response) {
    // On a failed response write, this returns at once without closing the shard object or the
    // enclosing array.
    if (auto written = serialize_worker_response(w, *shard.response); !written) return written;
  } else {
    w.null_value();
  }
  w.key("transport_error");
  if (shard.transport_error) {
    w.string(*shard.transport_error);
  } else {
    w.null_value();
  }
  w.end_object();
  return {};
}

}  // namespace

bool shard_complete(const ShardRecord& shard) {
  // Uses >= rather than ==. A job of 50 games that answers 48 with the completed cause is
  // incomplete, though its 48 games still count in the aggregate.
  return counts(shard) && shard.response->stop_cause == kCompletedStopCause &&
         shard.response->games >= shard.games_requested;
}

void summarise_shards(DispatchReport& report) {
  for (const ShardRecord& shard : report.shards) {
    // A shard whose standings lack the anchor's name adds nothing here but still counts toward
    // success.
    if (counts(shard)) add_anchor_row(report.aggregate, shard.response->standings);
  }
  finish_aggregate(report.aggregate);
  // With no shards, all_of is true, so an empty report reads as successful.
  report.success = std::ranges::all_of(report.shards, shard_complete);
}

Result<void> serialize_dispatch_report(json::Writer& w, const DispatchReport& report) {
  w.begin_object()
      .key("schema_version")
      .unsigned_integer(report.schema_version)
      .key("success")
      .boolean(report.success)
      .key("job")
      .string(report.job)
      .key("base_seed")
      .unsigned_integer(report.base_seed)
      .key("shards")
      .begin_array();
  for (const ShardRecord& shard : report.shards) {
    if (auto written = write_shard(w, shard); !written) return written;
  }
  w.end_array().key("aggregate");
  write_aggregate(w, report.aggregate);
  w.end_object();
  return {};
}

}  // namespace vantorelle
