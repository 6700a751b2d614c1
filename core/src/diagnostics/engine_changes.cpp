#include "diagnostics/engine_changes.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>

namespace vantorelle {
namespace {

constexpr std::string_view kEnginePrefix = "/engine/";
constexpr std::string_view kEachPath = "/each";
constexpr std::string_view kOpeningsPath = "/openings";

// The entry index a path inside the `engine` list names; nothing for any other path.
std::optional<size_t> entry_of(std::string_view path) {
  if (!path.starts_with(kEnginePrefix)) return std::nullopt;
  path.remove_prefix(kEnginePrefix.size());
  size_t index = 0;
  const auto [end, ec] = std::from_chars(path.data(), path.data() + path.size(), index);
  if (ec != std::errc{} || (end != path.data() + path.size() && *end != '/')) return std::nullopt;
  return index;
}

bool inside_each(std::string_view path) {
  return path == kEachPath || (path.starts_with(kEachPath) && path[kEachPath.size()] == '/');
}

constexpr size_t kShownDigits = 12;

// An engine as a run recorded it: the name it gave itself and the head of `digest`.
std::string binary_label(const RecordedEngine& engine, const std::string& digest) {
  const std::string head = digest.substr(0, kShownDigits);
  return engine.id_name ? fmt::format("{} ({})", *engine.id_name, head) : head;
}

// "the baseline run's log does not record it", "the current run gave up its digest", "the
// current run could not tell which program it ran", for the runs that lack the engine's digest.
std::string unrecorded_text(const RecordedEngine* baseline, const RecordedEngine* current) {
  const auto lacks = [](const RecordedEngine* e) { return e == nullptr || !e->sha256; };
  const auto gave_up = [](const RecordedEngine* e) { return e != nullptr && e->sha256_given_up; };
  const auto untold = [](const RecordedEngine* e) { return e != nullptr && e->program_unknown; };
  const auto says_why = [&](const RecordedEngine* e) { return gave_up(e) || untold(e); };
  if (lacks(baseline) && lacks(current) && !says_why(baseline) && !says_why(current)) {
    return "neither run's log records it";
  }
  std::vector<std::string> parts;
  for (const auto& [label, engine] :
       {std::pair{"baseline", baseline}, std::pair{"current", current}}) {
    if (!lacks(engine)) continue;
    if (gave_up(engine)) {
      parts.push_back(fmt::format("the {} run gave up its digest", label));
    } else if (untold(engine)) {
      parts.push_back(fmt::format("the {} run could not tell which program it ran", label));
    } else {
      parts.push_back(fmt::format("the {} run's log does not record it", label));
    }
  }
  return fmt::format("{}", fmt::join(parts, " and "));
}

// "the current run, which started it from another program for game 9 (cccccccccccc)", "...
// from other programs for games 2 (cccccccccccc), 3 (aaaaaaaaaaaa, the first one again) and 4
// (cccccccccccc)": every start from a changed program, in the order of the games, with the
// program each ran.
std::string starts_text(std::string_view run, const RecordedEngine& engine) {
  const std::vector<uint64_t>& games = engine.changed_at_games;
  if (games.empty()) return fmt::format("the {} run, which was resumed with another one", run);
  std::vector<std::string> starts;
  for (size_t i = 0; i < games.size(); ++i) {
    const auto& digest = i < engine.changed_to.size() ? engine.changed_to[i] : std::nullopt;
    if (!digest) {
      starts.push_back(fmt::format("{}", games[i]));
    } else if (digest == engine.first_sha256) {
      starts.push_back(
          fmt::format("{} ({}, the first one again)", games[i], digest->substr(0, kShownDigits)));
    } else {
      starts.push_back(fmt::format("{} ({})", games[i], digest->substr(0, kShownDigits)));
    }
  }
  if (starts.size() == 1) {
    return fmt::format("the {} run, which started it from another program for game {}", run,
                       starts.front());
  }
  return fmt::format("the {} run, which started it from other programs for games {} and {}", run,
                     fmt::join(starts.begin(), starts.end() - 1, ", "), starts.back());
}

// The digests two runs compare an engine by: each run's own, or where only one of them read the
// engine's processes, the digest of the command's file, which the other (a log of an older
// release, or a run that could not read them) holds as the engine's. `run` names the one that
// recorded only that.
struct ComparedDigests {
  const std::optional<std::string>* baseline = nullptr;
  const std::optional<std::string>* current = nullptr;
  std::optional<std::string_view> run;
};

ComparedDigests compared_digests(const RecordedEngine& b, const RecordedEngine& c) {
  ComparedDigests digests{&b.sha256, &c.sha256, {}};
  if (b.processes_read == c.processes_read) return digests;
  // What runs in no file found, or a digest given up, stays unknown.
  for (const RecordedEngine* e : {&b, &c}) {
    if (e->program_unknown || e->sha256_given_up) return digests;
  }
  if (b.processes_read) {
    digests.baseline = &b.command_sha256;
    digests.run = "current";
  } else {
    digests.current = &c.command_sha256;
    digests.run = "baseline";
  }
  return digests;
}

// "; the baseline run recorded only the command's file", for digests of the command's file.
std::string command_only_text(const ComparedDigests& digests) {
  if (!digests.run) return "";
  return fmt::format("; the {} run recorded only the command's file", *digests.run);
}

// "; the current run covers the script alone, its folder holding too many files", for a run
// that left an interpreted engine's modules out.
std::string script_alone_text(const RecordedEngine& b, const RecordedEngine& c) {
  std::vector<std::string_view> runs;
  if (b.script_alone) runs.emplace_back("baseline");
  if (c.script_alone) runs.emplace_back("current");
  if (runs.empty()) return "";
  constexpr std::string_view kWhy = "its folder holding too many files to read its modules";
  if (runs.size() == 2) return fmt::format("; both runs cover the script alone, {}", kWhy);
  return fmt::format("; the {} run covers the script alone, {}", runs.front(), kWhy);
}

// An opponent that may be another engine: the anchor's score against it says nothing of the
// anchor.
bool opponent_may_differ(const EngineBinary& binary) {
  return engine_differs(binary) || binary.change == BinaryChange::Unrecorded;
}

// A field list as a detail names it: all of a few, else the first ones and how many more.
std::string fields_text(const std::vector<std::string>& fields) {
  constexpr size_t kShown = 3;
  if (fields.size() <= kShown) return fmt::format("{}", fmt::join(fields, ", "));
  return fmt::format("{} and {} more", fmt::join(fields.begin(), fields.begin() + kShown, ", "),
                     fields.size() - kShown);
}

}  // namespace

bool engine_differs(const EngineBinary& binary) {
  return binary.change == BinaryChange::Changed || binary.change == BinaryChange::Renamed ||
         binary.change == BinaryChange::ChangedDuringRun;
}

std::string_view binary_change_word(BinaryChange change) {
  switch (change) {
    case BinaryChange::Same:
      return "unchanged";
    case BinaryChange::Changed:
    case BinaryChange::Renamed:
      return "changed";
    case BinaryChange::ChangedDuringRun:
      return "changed during the run";
    case BinaryChange::Unknown:
    case BinaryChange::Unrecorded:
      break;
  }
  return "unknown";
}

void write_engine_binary_json(json::Writer& w, const EngineBinary& binary) {
  w.begin_object();
  w.key("name").string(binary.name);
  w.key("binary").string(binary_change_word(binary.change));
  w.key("detail").string(binary.text);
  w.end_object();
}

std::optional<size_t> anchor_engine_entry(const TournamentConfig& config,
                                          const std::vector<std::string>& participants,
                                          std::string_view anchor) {
  if (!participants.empty() && participants.size() == config.engine.size()) {
    const auto at = std::ranges::find(participants, anchor);
    if (at != participants.end()) return static_cast<size_t>(at - participants.begin());
  }
  const auto named = std::ranges::find_if(
      config.engine, [&](const EngineConfig& entry) { return entry.name == anchor; });
  if (named == config.engine.end()) return std::nullopt;
  return static_cast<size_t>(named - config.engine.begin());
}

std::vector<std::string> opponent_changes(const std::vector<ConfigDifference>& differences,
                                          std::optional<size_t> anchor_entry) {
  std::vector<std::string> paths;
  for (const ConfigDifference& d : differences) {
    if (!d.performance_relevant) continue;
    const auto entry = entry_of(d.path);
    if (inside_each(d.path) || (entry && entry != anchor_entry)) paths.push_back(d.path);
  }
  return paths;
}

bool draws_the_games(const ConfigDifference& difference) {
  const std::string_view path = difference.path;
  return path == "/seed" || path == kOpeningsPath ||
         (path.starts_with(kOpeningsPath) && path[kOpeningsPath.size()] == '/');
}

bool bears_on_anchor(const ConfigDifference& difference, std::optional<size_t> anchor_entry) {
  if (!difference.performance_relevant || draws_the_games(difference)) return false;
  const auto entry = entry_of(difference.path);
  return !entry || !anchor_entry || entry == anchor_entry;
}

EngineBinary compare_engine_binary(const RunAnalysis& baseline, const RunAnalysis& current,
                                   std::string_view name) {
  const RecordedEngine* b = recorded_engine(baseline, name);
  const RecordedEngine* c = recorded_engine(current, name);
  EngineBinary binary{std::string(name), BinaryChange::Unknown, {}};
  std::vector<std::string> during;
  for (const auto& [label, engine] : {std::pair{"baseline", b}, std::pair{"current", c}}) {
    if (engine == nullptr || !engine->sha256_varied) continue;
    during.push_back(starts_text(label, *engine));
  }
  if (!during.empty()) {
    binary.change = BinaryChange::ChangedDuringRun;
    binary.text =
        fmt::format("{}'s binary changed during {}", name, fmt::join(during, ", and during "));
    return binary;
  }
  const ComparedDigests digests =
      b != nullptr && c != nullptr ? compared_digests(*b, *c) : ComparedDigests{};
  const std::optional<std::string>* bd = digests.baseline;
  const std::optional<std::string>* cd = digests.current;
  const bool known = bd != nullptr && cd != nullptr && *bd && *cd;
  // The name an engine gives itself is part of what it is: a file that answers to another name
  // is another engine, whatever its bytes (a wrapper's target, a file it reads).
  if (b != nullptr && c != nullptr && b->id_name && c->id_name && *b->id_name != *c->id_name &&
      (!known || **bd == **cd)) {
    binary.change = BinaryChange::Renamed;
    binary.text = known ? fmt::format(
                              "{}'s engine changed its name: {} \u2192 {}, from the same binary "
                              "({})",
                              name, *b->id_name, *c->id_name, (*cd)->substr(0, kShownDigits))
                        : fmt::format(
                              "{}'s engine changed its name: {} \u2192 {}; its binary is unknown: "
                              "{}",
                              name, *b->id_name, *c->id_name, unrecorded_text(b, c));
    return binary;
  }
  if (!known) {
    binary.text = fmt::format("{}'s binary is unknown: {}", name, unrecorded_text(b, c));
    // Logs written before engines were recorded read as they always did; between two runs that
    // record engines, a binary one of them lacks may have been rebuilt in place.
    if (!baseline.engines.empty() && !current.engines.empty()) {
      binary.change = BinaryChange::Unrecorded;
      binary.text += ", so it may have changed";
    }
    return binary;
  }
  const std::string notes = command_only_text(digests) + script_alone_text(*b, *c);
  if (**bd == **cd) {
    binary.change = BinaryChange::Same;
    binary.text =
        fmt::format("{}'s binary is unchanged: {}{}", name, binary_label(*c, **cd), notes);
    return binary;
  }
  binary.change = BinaryChange::Changed;
  binary.text = fmt::format("{}'s binary changed: {} \u2192 {}{}", name, binary_label(*b, **bd),
                            binary_label(*c, **cd), notes);
  return binary;
}

bool EngineChanges::opponent_changed() const {
  return !opponent_fields.empty() || std::ranges::any_of(opponent_binaries, opponent_may_differ);
}

std::string EngineChanges::opponent_change_text() const {
  std::vector<std::string> parts;
  if (!opponent_fields.empty()) {
    parts.push_back(
        fmt::format("the opponent's configuration changed ({})", fields_text(opponent_fields)));
  }
  for (const EngineBinary& binary : opponent_binaries) {
    if (opponent_may_differ(binary)) parts.push_back(binary.text);
  }
  return fmt::format("{}", fmt::join(parts, "; "));
}

std::string EngineChanges::opponent_change_note() const {
  const auto changed = [this](BinaryChange change) {
    return std::ranges::any_of(opponent_binaries,
                               [change](const EngineBinary& b) { return b.change == change; });
  };
  std::vector<std::string_view> what;
  if (!opponent_fields.empty()) what.emplace_back("configuration");
  const bool during = changed(BinaryChange::ChangedDuringRun);
  if (changed(BinaryChange::Changed) || during) what.emplace_back("binary");
  if (changed(BinaryChange::Renamed)) what.emplace_back("name");
  const bool unknown = changed(BinaryChange::Unrecorded);
  if (what.empty()) return unknown ? "the opponent's binary is unknown" : "";
  std::string tail = unknown ? " and its binary is unknown" : "";
  if (during) {
    tail += what.size() == 1 && !changed(BinaryChange::Changed) ? " during a run"
                                                                : ", a binary during a run";
  }
  const std::string last(what.back());
  what.pop_back();
  if (what.empty()) return fmt::format("the opponent's {} changed{}", last, tail);
  return fmt::format("the opponent's {} and {} changed{}", fmt::join(what, ", "), last, tail);
}

bool EngineChanges::anchor_changed_during_run() const {
  return anchor_binary && anchor_binary->change == BinaryChange::ChangedDuringRun;
}

bool EngineChanges::anchor_changed() const {
  return !anchor_fields.empty() || (anchor_binary && engine_differs(*anchor_binary));
}

std::string EngineChanges::anchor_change_text() const {
  std::vector<std::string> parts;
  if (anchor_binary && engine_differs(*anchor_binary)) {
    parts.push_back(anchor_binary->text);
  }
  if (!anchor_fields.empty()) {
    parts.push_back(
        fmt::format("fields bearing on the anchor changed ({})", fields_text(anchor_fields)));
  }
  return fmt::format("{}", fmt::join(parts, "; "));
}

std::string EngineChanges::draw_change_text() const {
  if (draw_fields.empty()) return "";
  return fmt::format(
      "the games were drawn otherwise, by another seed or other openings ({}), which changes no "
      "engine",
      fields_text(draw_fields));
}

bool EngineChanges::binaries_known_same() const {
  const auto same = [](const EngineBinary& b) { return b.change == BinaryChange::Same; };
  return anchor_binary && same(*anchor_binary) && std::ranges::all_of(opponent_binaries, same);
}

EngineChanges engine_changes(const std::vector<ConfigDifference>& differences,
                             std::optional<size_t> anchor_entry, const RunAnalysis& baseline,
                             const RunAnalysis& current) {
  EngineChanges changes;
  for (const ConfigDifference& d : differences) {
    if (bears_on_anchor(d, anchor_entry)) changes.anchor_fields.push_back(d.path);
    if (d.performance_relevant && draws_the_games(d)) changes.draw_fields.push_back(d.path);
  }
  changes.opponent_fields = opponent_changes(differences, anchor_entry);
  changes.anchor_binary = compare_engine_binary(baseline, current, baseline.anchor);
  // Without a start that names the participants, the engines the logs recorded stand for them.
  std::vector<std::string> names = baseline.participants;
  if (names.empty()) {
    for (const RunAnalysis* run : {&baseline, &current}) {
      for (const RecordedEngine& engine : run->engines) {
        if (std::ranges::find(names, engine.name) == names.end()) names.push_back(engine.name);
      }
    }
  }
  for (const std::string& name : names) {
    if (name == baseline.anchor) continue;
    changes.opponent_binaries.push_back(compare_engine_binary(baseline, current, name));
  }
  return changes;
}

}  // namespace vantorelle
