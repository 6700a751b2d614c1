#include "spsa/spsa_state.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "platform/durable_file.hpp"
#include "platform/file_io.hpp"
#include "platform/file_ops.hpp"

namespace vantorelle {
namespace {

constexpr auto kStateFields = std::to_array<std::string_view>(
    {"schema_version", "spec_fingerprint", "engine", "completed_iterations", "theta", "history"});

constexpr auto kIterationFields =
    std::to_array<std::string_view>({"iteration", "seed", "plus_score", "result_difference", "a_k",
                                     "c_k", "deltas", "plus", "minus", "updated", "run_dir"});

void write_numbers(json::Writer& out, const std::vector<double>& values) {
  out.begin_array();
  for (double v : values) out.number(v);
  out.end_array();
}

json::Expected<int8_t> read_sign(const json::Value& v) {
  auto n = json::read_i64(v);
  if (!n) return std::unexpected(n.error());
  if (*n < -128 || *n > 127) return std::unexpected(json::invalid_value(v, "i8"));
  return static_cast<int8_t>(*n);
}

json::Expected<std::vector<double>> read_numbers(const json::Value& v) {
  return json::read_sequence(v, json::read_f64);
}

json::Expected<SpsaIteration> read_iteration(const json::Value& v) {
  auto reader = json::RecordReader::open(v, "struct SpsaIteration", kIterationFields);
  if (!reader) return std::unexpected(reader.error());
  auto iteration = reader->required(0, json::read_u32);
  auto seed = reader->required(1, json::read_u64);
  auto plus_score = reader->required(2, json::read_f64);
  auto result_difference = reader->required(3, json::read_f64);
  auto a_k = reader->required(4, json::read_f64);
  auto c_k = reader->required(5, json::read_f64);
  auto deltas =
      reader->required(6, [](const json::Value& x) { return json::read_sequence(x, read_sign); });
  auto plus = reader->required(7, read_numbers);
  auto minus = reader->required(8, read_numbers);
  auto updated = reader->required(9, read_numbers);
  auto run_dir = reader->required(10, json::read_string);
  if (auto done = reader->finish(); !done) return std::unexpected(done.error());
  return SpsaIteration{*iteration,
                       *seed,
                       *plus_score,
                       *result_difference,
                       *a_k,
                       *c_k,
                       std::move(*deltas),
                       std::move(*plus),
                       std::move(*minus),
                       std::move(*updated),
                       std::filesystem::path(std::move(*run_dir))};
}

std::filesystem::path sibling(const std::filesystem::path& path, std::string_view extension) {
  std::filesystem::path out = path;
  out.replace_extension(extension);
  return out;
}

// The text the reader will meet: a state that would not read back as itself (a value the JSON
// writer cannot store as a number) is never written.
Result<void> check_reads_back(const SpsaState& state, std::string_view text) {
  auto read = parse_spsa_state(text);
  if (read && *read == state) return {};
  return std::unexpected(CoreError::config(fmt::format(
      "the SPSA state after iteration {} would not read back ({}); nothing was written",
      state.completed_iterations, read ? "a value changed on the way" : read.error().to_string())));
}

}  // namespace

void write_spsa_iteration_json(json::Writer& out, const SpsaIteration& record) {
  out.begin_object();
  out.key("iteration").unsigned_integer(record.iteration);
  out.key("seed").unsigned_integer(record.seed);
  out.key("plus_score").number(record.plus_score);
  out.key("result_difference").number(record.result_difference);
  out.key("a_k").number(record.a_k);
  out.key("c_k").number(record.c_k);
  out.key("deltas").begin_array();
  for (int8_t d : record.deltas) out.integer(d);
  out.end_array();
  out.key("plus");
  write_numbers(out, record.plus);
  out.key("minus");
  write_numbers(out, record.minus);
  out.key("updated");
  write_numbers(out, record.updated);
  out.key("run_dir").string(record.run_dir.string());
  out.end_object();
}

std::string render_spsa_state(const SpsaState& state) {
  std::string text;
  json::Writer out(text, json::Style::Pretty);
  out.begin_object();
  out.key("schema_version").unsigned_integer(state.schema_version);
  out.key("spec_fingerprint").string(state.spec_fingerprint);
  out.key("engine").string(state.engine);
  out.key("completed_iterations").unsigned_integer(state.completed_iterations);
  out.key("theta");
  write_numbers(out, state.theta);
  out.key("history").begin_array();
  for (const SpsaIteration& record : state.history) write_spsa_iteration_json(out, record);
  out.end_array();
  if (!state.fingerprint_source.empty()) {
    out.key("fingerprint_source").string(state.fingerprint_source);
  }
  out.end_object();
  return text;
}

json::Expected<SpsaState> parse_spsa_state(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return std::unexpected(document.error());
  auto reader = json::RecordReader::open(*document, "struct SpsaState", kStateFields);
  if (!reader) return std::unexpected(reader.error());
  auto schema_version = reader->required(0, json::read_u32);
  auto fingerprint = reader->required(1, json::read_string);
  auto engine = reader->required(2, json::read_string);
  auto completed = reader->required(3, json::read_u32);
  auto theta = reader->required(4, read_numbers);
  auto history = reader->required(
      5, [](const json::Value& v) { return json::read_sequence(v, read_iteration); });
  if (auto done = reader->finish(); !done) return std::unexpected(done.error());
  // Outside the record's six fields, so that the array form stays as it was; only what a refusal
  // says rests on it, so a value that is no text is passed over as another unknown key would be.
  std::string source;
  if (const json::Value* kept = document->find("fingerprint_source"); kept && kept->as_string()) {
    source = *kept->as_string();
  }
  return SpsaState{.schema_version = *schema_version,
                   .spec_fingerprint = std::move(*fingerprint),
                   .engine = std::move(*engine),
                   .completed_iterations = *completed,
                   .theta = std::move(*theta),
                   .history = std::move(*history),
                   .fingerprint_source = std::move(source)};
}

bool spsa_state_matches(const SpsaState& state, std::string_view fingerprint,
                        std::string_view engine, size_t parameter_count) {
  return state.schema_version == 1 && state.spec_fingerprint == fingerprint &&
         state.engine == engine && state.theta.size() == parameter_count;
}

namespace {

// The backup is a second name of the previous state, open as `previous`; the state itself is
// replaced by one rename after, so no moment passes without a complete state under its own name.
// Where the file system has no second names, the backup is a copy of what was opened.
Result<void> keep_backup(const std::filesystem::path& path, int previous) {
  const std::filesystem::path backup = sibling(path, "json.bak");
  std::error_code ec;
  std::filesystem::remove(backup, ec);
  if (std::filesystem::create_hard_link(path, backup, ec); !ec) return {};
  auto copy = platform::create_new_file(backup);
  if (!copy) return std::unexpected(CoreError(copy.error()));
  if (auto copied = platform::copy_file_data(previous, copy->get()); !copied) {
    return std::unexpected(CoreError(copied.error()));
  }
  return {};
}

}  // namespace

Result<void> save_spsa_state(const std::filesystem::path& path, const SpsaState& state) {
  const std::string text = render_spsa_state(state);
  if (auto checked = check_reads_back(state, text); !checked) return checked;
  // Only a regular file at the state's name is a previous state: its open refuses a link there,
  // which is replaced below like anything else and kept by no backup.
  if (auto previous = platform::open_own_file_for_reading(path)) {
    if (auto kept = keep_backup(path, previous->get()); !kept) return kept;
  }
  if (auto replaced = platform::replace_file_durably(path, sibling(path, "json.tmp"), text);
      !replaced) {
    return std::unexpected(CoreError(replaced.error()));
  }
  return {};
}

}  // namespace vantorelle
