/*
 * Writes a BenchmarkResult as one JSON object with its keys in a fixed order. Absent optionals
 * become JSON null.
 */
#include "diagnostics/benchmark_result.hpp"

namespace vantorelle {

void write_benchmark_result_json(json::Writer& w, const BenchmarkResult& result) {
  w.begin_object();
  w.key("arguments").begin_array();
  for (const auto& argument : result.arguments) w.string(argument);
  w.end_array();
  w.key("exit_code");
  // Each branch writes exactly one value, so the key is never left without one.
  result.exit_code ? w.integer(*result.exit_code) : w.null_value();
  w.key("timed_out").boolean(result.timed_out);
  w.key("elapsed_ms").unsigned_integer(result.elapsed_ms);
  w.key("nodes");
  result.nodes ? w.unsigned_integer(*result.nodes) : w.null_value();
  w.key("nps");
  result.nps ? w.unsigned_integer(*result.nps) : w.null_value();
  w.key("stdout_tail").string(result.stdout_tail);
  w.key("stderr_tail").string(result.stderr_tail);
  w.end_object();
}

}  // namespace vantorelle
