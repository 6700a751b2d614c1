/*
 * Builds and plays one SPSA iteration's match, and the fingerprint a tuning run is identified by.
 * spsa_iteration_config turns the template into a two-engine match of SPSA+ against SPSA-, both
 * cloned from one entry, that plays into the directory spsa_run_dir names. play_spsa_match checks
 * that directory before playing. A log whose recorded config.toml matches and whose last end
 * finishes the tournament is reused, an operator-paused one is resumed under the directory lock,
 * and any other leftover is renamed aside. The fingerprint source joins the spec values, the
 * template JSON and the engine name into one JSON array, which is then hashed behind an "spsa-v1-"
 * prefix.
 */
#include "commands/spsa_iteration.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "config/json_writer.hpp"
#include "config/toml_writer.hpp"
#include "events/result_events.hpp"
#include "execution/headless_run.hpp"
#include "execution/run_directory.hpp"
#include "log/event_log_reader.hpp"
#include "log/output_lock.hpp"
#include "platform/durable_file.hpp"
#include "platform/path_text.hpp"
#include "platform/text_file.hpp"
#include "util/fnv.hpp"
#include "util/json_writer.hpp"
#include "util/number_reading.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Keys are written in a fixed order, so equal specs yield identical text. Changing the order or
// the key names changes the document and the fingerprint for the same spec.
void write_spec_values(json::Writer& out, const SpsaSpec& spec) {
  out.begin_object();
  out.key("iterations").unsigned_integer(spec.iterations);
  out.key("games_per_iteration").unsigned_integer(spec.games_per_iteration);
  out.key("seed").unsigned_integer(spec.seed);
  out.key("a").number(spec.a);
  out.key("c").number(spec.c);
  out.key("alpha").number(spec.alpha);
  out.key("gamma").number(spec.gamma);
  out.key("stability").number(spec.stability);
  out.key("parameter").begin_array();
  for (const SpsaParameter& p : spec.parameter) {
    out.begin_object();
    out.key("name").string(p.name);
    out.key("initial").number(p.initial);
    out.key("min").number(p.min);
    out.key("max").number(p.max);
    out.key("integer").boolean(p.integer);
    out.end_object();
  }
  out.end_array();
  out.end_object();
}

// Parameters and values are paired by index and stop at the shorter of the two, so surplus values
// are ignored and a missing value leaves the entry's option as it was. insert_or_assign replaces
// any option already set under that name.
EngineConfig clone_entry(const EngineConfig& entry, std::string name, const SpsaSpec& spec,
                         std::span<const double> values) {
  EngineConfig clone = entry;
  clone.name = std::move(name);
  for (size_t i = 0; i < spec.parameter.size() && i < values.size(); ++i) {
    const SpsaParameter& p = spec.parameter[i];
    clone.option.insert_or_assign(p.name, spsa_option_value(values[i], p));
  }
  return clone;
}

// True only when the directory opens and has at least one entry; a missing or unreadable directory
// counts as empty, so the caller plays fresh.
bool holds_entries(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  return !ec && it != std::filesystem::directory_iterator();
}

// How the match that `config` itself played in its run directory last ended: none when the log
// holds no end, or the directory another configuration's match.
std::optional<TournamentFinished> logged_end(const TournamentConfig& config,
                                             const std::filesystem::path& dir) {
  // The recorded config.toml text must equal the current config rendered to TOML. Any difference,
  // or a read or render failure, gives none, so the directory is treated as another match's.
  auto recorded = platform::read_own_utf8_file(dir / "config.toml");
  auto expected = tournament_config_to_toml(config);
  if (!recorded || !expected || *recorded != *expected) return std::nullopt;
  auto events = read_event_log(dir, [](std::string_view) {});
  if (!events) return std::nullopt;
  std::optional<TournamentFinished> end;
  // The last TournamentFinished in the log wins, so an end logged after a resumed pause replaces
  // the pause.
  for (LoggedEvent& record : *events) {
    if (auto* finished = std::get_if<TournamentFinished>(&record.event)) end = std::move(*finished);
  }
  return end;
}

SpsaMatch match_of(TournamentOutcome outcome) {
  // Paused exactly when the stop cause equals kOperatorStopCause; every other cause yields the
  // standings as final.
  return {std::move(outcome.standings), outcome.stop_cause == kOperatorStopCause};
}

// The numbers k of the "{dir}.aside-{k}" entries beside `dir`.
std::vector<uint64_t> aside_numbers(const std::filesystem::path& dir) {
  // For example, dir "out/iteration-0003" scans "out" for names starting "iteration-0003.aside-";
  // "iteration-0003.aside-2" gives 2. Suffixes that do not parse are skipped, and a directory
  // error ends the scan with what was found.
  const std::string prefix = dir.filename().string() + ".aside-";
  std::vector<uint64_t> numbers;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir.parent_path(), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    if (auto k = parse_u64_text(std::string_view(name).substr(prefix.size()))) {
      numbers.push_back(*k);
    }
  }
  return numbers;
}

// Moves `dir` to "{dir}.aside-{k}", k one past the highest in use, under its lock so a match
// still playing there is never pulled away. Every copy of a cut-short match set aside before is
// kept: each holds games that were played and logged.
AppResult<void> move_aside(const std::filesystem::path& dir) {
  // The lock is held across the scan and the rename; it is released when it goes out of scope at
  // return.
  auto lock = lock_output_dir(dir);
  if (!lock) return std::unexpected(AppError::from_core(lock.error()));
  const std::vector<uint64_t> older = aside_numbers(dir);
  std::filesystem::path aside = dir;
  // With asides 1 and 4 present the next is 5; with none present it is 1.
  aside += fmt::format(".aside-{}", older.empty() ? 1 : std::ranges::max(older) + 1);
  if (auto moved = platform::rename_durably(dir, aside); !moved) {
    return std::unexpected(AppError::io(moved.error())
                               .with_context(fmt::format("moving {} aside to {}", path_display(dir),
                                                         path_display(aside))));
  }
  return {};
}

}  // namespace

Result<std::string> spsa_fingerprint_source(const SpsaSpec& spec, const TournamentConfig& tmpl,
                                            std::string_view engine) {
  // One string holds the whole array: the spec object, the template JSON, then the engine name as
  // a JSON string. A template rendering error aborts with that error.
  std::string document = "[";
  json::Writer spec_writer(document);
  write_spec_values(spec_writer, spec);
  document += ",";
  if (auto written = tournament_config_to_json(tmpl, document); !written) {
    return std::unexpected(written.error());
  }
  document += ",";
  json::append_string(document, engine);
  document += "]";
  return document;
}

std::string spsa_fingerprint(std::string_view source) {
  return fnv_fingerprint("spsa-v1-", source);
}

std::filesystem::path spsa_run_dir(const std::filesystem::path& output, uint32_t n) {
  // For example, n = 7 gives "iteration-0007" and n = 12345 gives "iteration-12345".
  return output / fmt::format("iteration-{:04}", n);
}

TournamentConfig spsa_iteration_config(const TournamentConfig& tmpl, const EngineConfig& entry,
                                       const SpsaSpec& spec, uint32_t n,
                                       std::span<const double> plus, std::span<const double> minus,
                                       const std::filesystem::path& run_dir) {
  TournamentConfig config = tmpl;
  config.engine = {clone_entry(entry, "SPSA+", spec, plus),
                   clone_entry(entry, "SPSA-", spec, minus)};
  config.format = FormatKind::Match;
  // A single round of games_per_iteration games with repeat on, and SPRT removed so no test can
  // stop the match early.
  config.rounds = 1;
  config.games = spec.games_per_iteration;
  config.repeat = true;
  config.sprt.reset();
  // The seed is derived from the spec seed and n, so the same iteration in a rerun gets the same
  // seed.
  config.seed = spsa_tournament_seed(spec.seed, n);
  config.event = fmt::format("SPSA iteration {}", n);
  config.output.dir = run_dir;
  config.output.pgn = run_dir / "games.pgn";
  // The match writes its PGN into run_dir and no EPD, JSONL or live PGN.
  config.output.epd.reset();
  config.output.jsonl.reset();
  config.output.live_pgn.reset();
  config.output.keep_logs = 0;
  config.output.quiet = true;
  return config;
}

AppResult<SpsaMatch> play_spsa_match(const TournamentConfig& config,
                                     const PreflightWarningWording& word, RunControl control) {
  const std::filesystem::path& dir = *config.output.dir;
  if (holds_entries(dir)) {
    const std::optional<TournamentFinished> end = logged_end(config, dir);
    // A finished match with this exact config returns its logged standings, marked not paused,
    // without starting any engines.
    if (end && ends_tournament(*end)) return SpsaMatch{end->standings, false};
    if (end) {
      // Paused by the operator: the match goes on from its log, its games kept.
      auto lock = lock_output_dir(dir);
      if (!lock) return std::unexpected(AppError::from_core(lock.error()));
      auto outcome = resume_tournament_in_locked_dir(config, *lock, std::move(control));
      if (!outcome) return std::unexpected(std::move(outcome.error()));
      return match_of(std::move(*outcome));
    }
    // Any other leftover (a different config, an unreadable log, or no logged end) is moved aside.
    // The fresh run below refuses an unfinished log, so the directory must be emptied first.
    if (auto moved = move_aside(dir); !moved) return std::unexpected(std::move(moved.error()));
  }
  auto outcome = run_tournament_in_dir(config, UnfinishedLog::Refuse, {}, word, std::move(control));
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return match_of(std::move(*outcome));
}

}  // namespace vantorelle
