// The JSON cost of one event-log line: writing a move_played-shaped event and reading it back.
#include <benchmark/benchmark.h>

#include <string>

#include "records/game_result.hpp"
#include "util/json.hpp"

namespace vantorelle {
namespace {

// An evaluation with score, depth, selective depth, node count, time and an eight-move principal
// variation, so that the eval object written and read back has several fields.
EvalInfo sample_eval() {
  EvalInfo eval;
  eval.score_cp = 35;
  eval.depth = 20;
  eval.seldepth = 31;
  eval.nodes = 12345678;
  eval.time_ms = 123;
  eval.pv = "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6";
  return eval;
}

// The timestamps derive from `seq`: for seq 1000, t_ms is 7000 and wall_ms is the fixed base plus
// 1000, so successive iterations write slightly different numbers.
void write_event(std::string& out, uint64_t seq, const EvalInfo& eval) {
  json::Writer w(out);
  w.begin_object();
  w.key("seq").unsigned_integer(seq).key("t_ms").unsigned_integer(seq * 7);
  w.key("wall_ms").integer(1765540992000 + static_cast<int64_t>(seq));
  w.key("type").string("move_played").key("game").unsigned_integer(12);
  w.key("ply").unsigned_integer(34).key("side").string("white");
  w.key("uci").string("g1f3").key("san").string("Nf3");
  w.key("ms_used").unsigned_integer(123).key("clock_ms").unsigned_integer(45678);
  w.key("eval");
  write_json(w, eval);
  w.key("fen").string("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 2");
  w.end_object();
}

void BM_WriteEventLine(benchmark::State& state) {
  EvalInfo eval = sample_eval();
  std::string line;
  uint64_t seq = 0;
  for (auto _ : state) {
    // Clearing keeps the string's capacity, so after the first iteration the writer appends into
    // storage it already has.
    line.clear();
    write_event(line, seq++, eval);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations());
  // Bytes are counted from the last line written.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_WriteEventLine);

void BM_ReadEventLine(benchmark::State& state) {
  std::string line;
  write_event(line, 1000, sample_eval());
  for (auto _ : state) {
    // Each iteration times a full parse, then a lookup and read of the nested eval object and of
    // one plain field.
    auto v = json::parse(line);
    auto eval = read_eval_info(*v->find("eval"));
    auto ply = json::read_u32(*v->find("ply"));
    benchmark::DoNotOptimize(eval);
    benchmark::DoNotOptimize(ply);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ReadEventLine);

void BM_FormatFloat(benchmark::State& state) {
  std::string out;
  double x = 0.1234567;
  for (auto _ : state) {
    out.clear();
    json::append_number(out, x);
    // Nudging x gives every call a different value to format, so the work cannot be folded away.
    x += 1e-9;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFloat);

}  // namespace
}  // namespace vantorelle
