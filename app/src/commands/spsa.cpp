/*
 * Tunes an engine's numeric parameters by paired SPSA. run_spsa loads the SPSA spec and the
 * tournament template and finds the named engine entry. It then either resumes a state file whose
 * fingerprint matches or starts a new state in an empty output directory. It checks the gains of
 * the remaining iterations, saves the state and runs iterations one by one. Each iteration
 * perturbs the parameters both ways, plays the two clones in a match with its own directory, moves
 * the parameters by SPSA+'s score and saves the state; an operator stop ends the loop and the
 * report says it paused.
 */
#include "commands/spsa.hpp"

#include <fmt/format.h>

#include <cmath>
#include <iterator>
#include <system_error>
#include <utility>

#include "commands/spsa_iteration.hpp"
#include "commands/spsa_resume_change.hpp"
#include "config/engine_resolution.hpp"
#include "config/loader.hpp"
#include "console.hpp"
#include "events/result_events.hpp"
#include "execution/execute_tournament.hpp"
#include "execution/run_directory.hpp"
#include "json_report.hpp"
#include "live/stop_lines.hpp"
#include "platform/dir_handle.hpp"
#include "platform/path_text.hpp"
#include "platform/text_file.hpp"
#include "preflight_text.hpp"
#include "shell_word.hpp"
#include "util/fmt_instances.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

// The opening of the refusal when the state's fingerprint, engine or parameter count disagrees
// with this run.
constexpr std::string_view kMismatch =
    "SPSA resume state does not match this spec, config, and engine";

// Runs three stages in turn: reading, TOML parsing and the spec's own checks. A failed read or
// parse names the file as context, and a parse error is rendered against the file text.
AppResult<SpsaSpec> load_spec(const std::filesystem::path& path) {
  auto text = platform::read_utf8_file(path);
  if (!text) {
    return std::unexpected(
        AppError::io(text.error()).with_context(fmt::format("reading {}", path_display(path))));
  }
  auto spec = parse_spsa_spec(*text);
  if (!spec) {
    return std::unexpected(AppError(toml::render_error(*text, spec.error()))
                               .with_context(fmt::format("parsing {}", path_display(path))));
  }
  if (auto checked = check_spsa_spec(*spec); !checked) {
    return std::unexpected(AppError(std::move(checked.error())));
  }
  return std::move(*spec);
}

// Matches only entries with an explicit name equal to the requested one, and the first such entry
// wins. The pointer is into tmpl.engine, which in_template_terms relies on to find the entry's
// index.
AppResult<const EngineConfig*> find_engine(const TournamentConfig& tmpl, const std::string& name) {
  for (const EngineConfig& entry : tmpl.engine) {
    if (entry.name && *entry.name == name) return &entry;
  }
  return std::unexpected(
      AppError(fmt::format("engine profile '{}' is not explicitly named in the config", name)));
}

// A directory that cannot be opened, including a missing one, counts as empty here, so a new run
// may name an output not yet created.
bool lists_entries(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  return !ec && it != std::filesystem::directory_iterator();
}

// What a user can do about a state file that cannot be used.
std::string state_remedy(const std::filesystem::path& path) {
  // The backup sits beside the state with its extension replaced; for example, state.json becomes
  // state.json.bak. The copy advice is given only when that file exists as a regular file.
  std::filesystem::path backup = path;
  backup.replace_extension("json.bak");
  std::error_code ec;
  if (std::filesystem::is_regular_file(backup, ec)) {
    return fmt::format(
        "copy {} (the state one iteration earlier) to {} and resume, or start a new run in an "
        "empty directory",
        path_display(backup), path_display(path));
  }
  return "start a new run in an empty directory";
}

// A state made by another specification, template or engine is refused, saying what changed
// where the state keeps what it was made with.
AppResult<SpsaState> resume_state(const std::filesystem::path& path, const SpsaRequest& request,
                                  const std::string& source, size_t parameter_count) {
  // Both contexts are attached to every failure below, with the remedy outermost.
  const std::string reading = fmt::format("reading resume state {}", path_display(path));
  const std::string remedy = fmt::format("SPSA run cannot be resumed; {}", state_remedy(path));
  auto bytes = platform::read_own_file(path);
  if (!bytes) {
    return std::unexpected(AppError::io(bytes.error()).with_context(reading).with_context(remedy));
  }
  auto state = parse_spsa_state(*bytes);
  if (!state) {
    return std::unexpected(
        AppError(state.error().to_string()).with_context(reading).with_context(remedy));
  }
  // spsa_resume_change describes what differs between the recorded source and this one when it
  // can; without a description, the message goes straight from the mismatch to the advice.
  if (!spsa_state_matches(*state, spsa_fingerprint(source), request.engine, parameter_count)) {
    const auto change = spsa_resume_change(state->fingerprint_source, source,
                                           {.spec = request.spec, .config = request.config});
    return std::unexpected(AppError(fmt::format(
        "{}{}; resume with the spec, config and engine it was made with, or start a new run in an "
        "empty directory",
        kMismatch, change ? ": " + *change : "")));
  }
  // A state an older version saved learns what it was made with: the fingerprints agree.
  state->fingerprint_source = source;
  return std::move(*state);
}

AppResult<void> save_state(const std::filesystem::path& path, const SpsaState& state) {
  if (auto saved = save_spsa_state(path, state); !saved) {
    return std::unexpected(
        AppError::from_core(saved.error())
            .with_context(fmt::format("replacing SPSA state {}", path_display(path))));
  }
  return {};
}

// The score fraction of SPSA+ in the iteration's standings.
AppResult<double> plus_score(const std::vector<StandingRow>& standings) {
  // A row with no games is refused rather than divided by. For example, 6.5 points from 10 games
  // give 0.65.
  for (const StandingRow& row : standings) {
    if (row.name != "SPSA+") continue;
    if (row.games == 0) return std::unexpected(AppError("SPSA iteration completed no games"));
    return row.points / static_cast<double>(row.games);
  }
  return std::unexpected(AppError("SPSA iteration has no SPSA+ result row"));
}

// Gains that make the step divide by zero or overflow would store NaN in the state, which no
// later run could read back: refused before the iteration touches the disk.
AppResult<void> check_gains(const SpsaGains& gains, uint32_t n) {
  // A NaN fails isfinite and also fails c_k > 0.0, so a NaN in either gain is refused.
  if (std::isfinite(gains.a_k) && std::isfinite(gains.c_k) && gains.c_k > 0.0) return {};
  return std::unexpected(AppError(fmt::format(
      "SPSA iteration {} has unusable gains (a_k {}, c_k {}); choose a, c, alpha, gamma and "
      "stability so that both stay finite and c_k above 0",
      n, gains.a_k, gains.c_k)));
}

// Every iteration still to run, checked before anything is written. With alpha and gamma
// positive both gains only fall as the iteration number grows, so the first iteration is where
// they can overflow and the last where c_k can fall to 0: checking those two checks them all.
AppResult<void> check_remaining_gains(const SpsaSpec& spec, uint32_t completed) {
  // Nothing remains when the completed count has reached the iteration count, as when resuming a
  // finished run.
  if (completed >= spec.iterations) return {};
  // When only one iteration remains, both numbers are the same and that iteration is checked
  // twice.
  for (uint32_t n : {completed + 1, spec.iterations}) {
    if (auto usable = check_gains(spsa_gains(spec, n), n); !usable) return usable;
  }
  return {};
}

// An iteration plays the tuned engine twice, as 'SPSA+' and 'SPSA-' in entries 0 and 1: its
// warnings name the engine and the entry as the template writes them, and so say each once.
std::string in_template_terms(std::string line, const TournamentConfig& tmpl,
                              const EngineConfig& entry) {
  // entry refers into tmpl.engine, so its distance from the start of that vector is its index.
  const size_t index = static_cast<size_t>(&entry - tmpl.engine.data());
  const std::string name = fmt::format("'{}'", entry.name.value_or(""));
  const std::string key = engine_entry_key(index).text();
  for (const std::string_view clone : {"'SPSA+'", "'SPSA-'"}) {
    // The search resumes after the inserted text, so a name that itself contains 'SPSA+' is not
    // replaced again. For example, with an entry named Foo, "'SPSA+' and 'SPSA-' differ" becomes
    // "'Foo' and 'Foo' differ".
    for (size_t at = line.find(clone); at != std::string::npos; at = line.find(clone, at)) {
      line.replace(at, clone.size(), name);
      at += name.size();
    }
  }
  // The same replacement is applied to the two clones' entry keys, using the template entry's key.
  for (const std::string_view clone_key : {"engine[0]", "engine[1]"}) {
    for (size_t at = line.find(clone_key); at != std::string::npos; at = line.find(clone_key, at)) {
      line.replace(at, clone_key.size(), key);
      at += key.size();
    }
  }
  return line;
}

// Holds references to the loaded spec, template, entry and stop handle, so it must not outlive
// run_spsa's locals.
struct Tuning {
  const SpsaSpec& spec;
  const TournamentConfig& tmpl;
  const EngineConfig& entry;
  std::filesystem::path output;
  std::filesystem::path state_path;
  // This may be null; stop_requested then always answers false.
  const std::shared_ptr<SuccessiveRunsStop>& operator_stop;

  bool stop_requested() const { return operator_stop && operator_stop->requested(); }
};

// Saved means the state file records this iteration. Paused means the state was left unchanged for
// this iteration.
enum class IterationEnd { Saved, Paused };

// An iteration the operator paused leaves the state as it was: its match goes on when the run is
// resumed, and only the whole match moves the parameters.
AppResult<IterationEnd> run_iteration(const Tuning& tuning, SpsaState& state, uint32_t n) {
  const SpsaSpec& spec = tuning.spec;
  const SpsaGains gains = spsa_gains(spec, n);
  if (auto usable = check_gains(gains, n); !usable) return std::unexpected(usable.error());
  // The signs come from a generator seeded from the spec's seed and the iteration number. The same
  // deltas give plus as theta plus c_k times delta and minus as theta minus c_k times delta, each
  // denormalized against spec.parameter.
  uint64_t generator = perturbation_seed(spec.seed, n);
  const std::vector<int8_t> deltas = draw_perturbation_signs(generator, spec.parameter.size());
  const auto plus =
      denormalize_theta(perturb_theta_plus(state.theta, deltas, gains.c_k), spec.parameter);
  const auto minus =
      denormalize_theta(perturb_theta_minus(state.theta, deltas, gains.c_k), spec.parameter);
  // Each iteration gets its own run directory, which spsa_run_dir derives from the output and n.
  const std::filesystem::path run_dir = spsa_run_dir(tuning.output, n);
  TournamentConfig config =
      spsa_iteration_config(tuning.tmpl, tuning.entry, spec, n, plus, minus, run_dir);
  // The preflight gates each iteration. Its warnings are reworded into the template's names before
  // printing, and the same wording is handed to the match.
  auto gate = preflight_or_fail(config);
  if (!gate) return std::unexpected(std::move(gate.error()));
  const PreflightWarningWording word = [&](const PreflightIssue& warning) {
    return std::optional(
        in_template_terms(format_preflight_issues({warning}).front(), tuning.tmpl, tuning.entry));
  };
  print_preflight_warnings(gate->warnings, word);
  // Checked after the gate and before the match, so a stop that came during the preflight starts
  // no games.
  if (tuning.stop_requested()) return IterationEnd::Paused;
  // Without a stop handle, each match gets a new run control of its own.
  auto match = play_spsa_match(
      config, word, tuning.operator_stop ? tuning.operator_stop->next_run() : new_run_control());
  if (!match) return std::unexpected(std::move(match.error()));
  if (match->paused) return IterationEnd::Paused;
  auto score = plus_score(match->standings);
  if (!score) return std::unexpected(std::move(score.error()));
  // The update uses the score fraction, and the history also keeps 2 times the score minus 1; for
  // example, 0.65 becomes 0.3.
  apply_spsa_update(state.theta, deltas, gains, *score);
  state.history.push_back({n, *config.seed, *score, 2.0 * *score - 1.0, gains.a_k, gains.c_k,
                           deltas, plus, minus, denormalize_theta(state.theta, spec.parameter),
                           run_dir});
  // The completed count moves only after the update is applied, and is saved right after. If
  // saving fails, the error returns with the updated state held only in memory.
  state.completed_iterations = n;
  if (auto saved = save_state(tuning.state_path, state); !saved)
    return std::unexpected(saved.error());
  return IterationEnd::Saved;
}

}  // namespace

AppResult<SpsaReport> run_spsa(const SpsaRequest& request) {
  auto spec = load_spec(request.spec);
  if (!spec) return std::unexpected(std::move(spec.error()));
  // The template is parsed from its file text directly, and context_loading_path attaches its path
  // as context to any error.
  auto tmpl = context_loading_path(
      [&]() -> Result<TournamentConfig> {
        auto text = platform::read_utf8_file(request.config);
        if (!text) return std::unexpected(CoreError(text.error()));
        return parse_tournament_config(*text);
      }(),
      request.config);
  if (!tmpl) return std::unexpected(std::move(tmpl.error()));
  auto entry = find_engine(*tmpl, request.engine);
  if (!entry) return std::unexpected(std::move(entry.error()));
  // The fingerprint source is built from the spec, the template and the engine name; it decides
  // whether a stored state may be resumed.
  auto source = spsa_fingerprint_source(*spec, *tmpl, request.engine);
  if (!source) return std::unexpected(AppError::from_core(source.error()));
  const std::filesystem::path state_path = request.output / kSpsaStateFileName;

  SpsaState state;
  if (request.resume) {
    // The stored state must match this source, this engine and the spec's parameter count.
    auto stored = resume_state(state_path, request, *source, spec->parameter.size());
    if (!stored) return std::unexpected(std::move(stored.error()));
    state = std::move(*stored);
  } else {
    // A new run needs an empty output. A non-empty one is refused in one of two ways: with the
    // state remedy when no state file is there, or by pointing to --resume when one is.
    if (lists_entries(request.output)) {
      if (!platform::anything_at(state_path)) {
        return std::unexpected(
            AppError(fmt::format("SPSA output {} is not empty and holds no SPSA state; {}",
                                 path_display(request.output), state_remedy(state_path))));
      }
      return std::unexpected(AppError(fmt::format(
          "SPSA output {} is not empty; use --resume for its matching state or choose another "
          "directory",
          path_display(request.output))));
    }
    // A new state records the fingerprint, its source, the engine and the normalized initial
    // values.
    state.spec_fingerprint = spsa_fingerprint(*source);
    state.fingerprint_source = *source;
    state.engine = request.engine;
    state.theta = normalize_initial_values(spec->parameter);
  }
  // Checked before the directory is created or anything is written.
  if (auto usable = check_remaining_gains(*spec, state.completed_iterations); !usable) {
    return std::unexpected(std::move(usable.error()));
  }
  std::error_code ec;
  std::filesystem::create_directories(request.output, ec);
  if (ec) return std::unexpected(AppError::from_core(CoreError::from_error_code(ec)));
  // Saved before the first match, so a run stopped at any point can be continued with --resume.
  if (!request.resume) {
    if (auto saved = save_state(state_path, state); !saved) return std::unexpected(saved.error());
  }

  const Tuning tuning{*spec, *tmpl, **entry, request.output, state_path, request.operator_stop};
  bool paused = false;
  // run_iteration sets the completed count to n, so n > completed holds on each normal pass; the
  // condition ends the loop should n wrap past the largest uint32 value.
  for (uint32_t n = state.completed_iterations + 1;
       n <= spec->iterations && n > state.completed_iterations && !paused; ++n) {
    // A stop seen between iterations ends the loop without starting the next one.
    auto done = tuning.stop_requested() ? IterationEnd::Paused : run_iteration(tuning, state, n);
    if (!done) return std::unexpected(done.error());
    paused = *done == IterationEnd::Paused;
  }
  // paused_of carries the total iteration count only when the run paused. The parameters shown are
  // the current theta, denormalized.
  return SpsaReport{
      request.engine,
      state_path,
      state.completed_iterations,
      build_spsa_parameter_rows(spec->parameter, denormalize_theta(state.theta, spec->parameter)),
      std::move(state.history),
      paused ? std::optional<uint32_t>(spec->iterations) : std::nullopt};
}

// The schema version is fixed at 1. Paths are written with string(), and each history record goes
// through write_spsa_iteration_json.
void serialize_spsa_report(json::Writer& out, const SpsaReport& report) {
  out.begin_object();
  out.key("schema_version").unsigned_integer(1);
  out.key("engine").string(report.engine);
  out.key("state_path").string(report.state_path.string());
  out.key("completed_iterations").unsigned_integer(report.completed_iterations);
  out.key("parameters").begin_array();
  for (const SpsaParameterRow& row : report.parameters) {
    out.begin_object();
    out.key("name").string(row.name);
    out.key("value").number(row.value);
    out.key("uci_value").string(row.uci_value);
    out.end_object();
  }
  out.end_array();
  out.key("history").begin_array();
  for (const SpsaIteration& record : report.history) write_spsa_iteration_json(out, record);
  out.end_array();
  out.end_object();
}

std::string render_spsa_report(const SpsaReport& report) {
  // The heading tells a paused run from a complete one, and each parameter line shows its UCI
  // value.
  std::string text =
      report.paused_of ? fmt::format("SPSA paused: {} of {} iteration(s) for {}\n",
                                     report.completed_iterations, *report.paused_of, report.engine)
                       : fmt::format("SPSA complete: {} iteration(s) for {}\n",
                                     report.completed_iterations, report.engine);
  for (const SpsaParameterRow& row : report.parameters) {
    fmt::format_to(std::back_inserter(text), "{} = {}\n", row.name, row.uci_value);
  }
  fmt::format_to(std::back_inserter(text), "state: {}\n", report.state_path.string());
  return text;
}

std::string spsa_continuation(const SpsaRequest& request, bool json) {
  // Rebuilds the command that continues this run with --resume. Each user-supplied word is quoted
  // with shell_word, and --json is kept when it was used.
  std::string command =
      fmt::format("vantorelle spsa {} --engine {} --spec {} --output {} --resume",
                  shell_word(request.config.native()), shell_word(request.engine),
                  shell_word(request.spec.native()), shell_word(request.output.native()));
  if (json) command += " --json";
  // The engine's name and the paths are the user's text and may hold terminal controls.
  return escape_control_characters(command);
}

cli::CommandSpec spsa_command_spec() {
  // The option id doubles as its long name, so these become `--spec` and `--output`.
  auto path_option = [](std::string_view id, std::string_view value_name, std::string_view help) {
    return cli::ArgSpec{.id = id,
                        .long_name = id,
                        .value_name = value_name,
                        .help = help,
                        .type = cli::ValueType::Path,
                        .required = true};
  };
  return {"spsa",
          "Tune numeric UCI parameters with resume-safe paired SPSA iterations",
          {{.id = "config",
            .value_name = "CONFIG",
            .help = "Tournament template containing the target engine profile",
            .type = cli::ValueType::Path,
            .required = true},
           {.id = "engine",
            .long_name = "engine",
            .value_name = "ENGINE",
            .help = "Explicit engine profile to clone into plus/minus competitors",
            .required = true},
           path_option("spec", "SPEC", "SPSA gains, iteration count, and parameter bounds"),
           path_option("output", "OUTPUT", "Dedicated state and per-iteration run directory"),
           {.id = "resume",
            .long_name = "resume",
            .help = "Continue from the matching durable state file",
            .takes = cli::Takes::Flag},
           {.id = "json",
            .long_name = "json",
            .help = "Emit the stable final report as JSON",
            .takes = cli::Takes::Flag}}};
}

AppResult<void> run_spsa_command(const cli::ArgMatches& matches) {
  // Before anything that takes a while: a Ctrl-C pauses the tuning however soon it comes.
  const SpsaRequest request{*matches.value("config"), *matches.value("engine"),
                            *matches.value("spec"),   *matches.value("output"),
                            matches.flag("resume"),   listen_for_operator_between_runs()};
  // An error from the tuning returns before any report is printed.
  auto report = run_spsa(request);
  if (!report) return std::unexpected(std::move(report.error()));
  if (matches.flag("json")) {
    auto printed = print_json_report([&](json::Writer& out) -> Result<void> {
      serialize_spsa_report(out, *report);
      return {};
    });
    if (!printed) return printed;
  } else {
    print_out(render_spsa_report(*report));
  }
  // A paused run ends with the stop lines and the command that continues it.
  if (report->paused_of) {
    print_stop_lines(kOperatorStopCause, "SPSA run",
                     spsa_continuation(request, matches.flag("json")));
  }
  return {};
}

}  // namespace vantorelle
