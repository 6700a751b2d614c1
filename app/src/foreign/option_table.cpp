#include "foreign/option_table.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <string>

#include "foreign/engine_params.hpp"
#include "foreign/option_grammars.hpp"

namespace vantorelle {
namespace {

using State = TranslationState;
using Config = TournamentConfig;

// Both programs refuse a line that asks for no games at all.
AppResult<uint32_t> positive_count(const CompatOption& option) {
  auto count = parse_compat_u32_value(option);
  if (count && *count == 0) {
    return std::unexpected(option.error(fmt::format("'{}' must be at least 1", option.name)));
  }
  return count;
}

// Stores in the field what `read` makes of the option.
template <auto Field, auto read>
AppResult<void> set(const CompatOption& option, State& state) {
  return assign(state.config.*Field, read(option));
}

template <auto Field>
AppResult<void> set_flag(const CompatOption&, State& state) {
  state.config.*Field = true;
  return {};
}

// Read when it stands, so that a fault is reported where it is in the line, under the engine's
// number; the entries are built once the line is done, with -each after every -engine.
AppResult<void> add_engine(const CompatOption& option, State& state) {
  const std::string name = engine_option_name(state.engines.size());
  if (auto entry = parse_compat_engine_params({option.dialect, name, option.values}); !entry) {
    return std::unexpected(std::move(entry.error()));
  }
  state.engines.push_back(option.values);
  return {};
}

AppResult<void> add_each(const CompatOption& option, State& state) {
  if (auto entry = parse_compat_engine_params(option); !entry) {
    return std::unexpected(std::move(entry.error()));
  }
  if (state.each_given && option.dialect == CompatDialect::Cutechess) {
    return std::unexpected(option.error("'-each' may be given only once"));
  }
  state.each_given = true;
  state.each.insert(state.each.end(), option.values.begin(), option.values.end());
  return {};
}

// cutechess-cli counts every ply since the start position, opening and book plies too, and looks
// at the count only after a move its engine searched; fastchess counts the engines' moves.
AppResult<void> set_maxmoves(const CompatOption& option, State& state) {
  state.config.maxmoves_count = option.dialect == CompatDialect::Cutechess
                                    ? MaxMovesCount::Cutechess
                                    : MaxMovesCount::EnginePlies;
  return assign(state.config.maxmoves, positive_count(option));
}

// Each program counts the quiet moves its own way.
AppResult<void> set_draw(const CompatOption& option, State& state) {
  state.config.draw_rule =
      option.dialect == CompatDialect::Cutechess ? DrawRule::Cutechess : DrawRule::Fastchess;
  return assign(state.config.draw, parse_draw(option));
}

// Each program counts mate scores toward resignation, and fastchess counts a two-sided rule its
// own way.
AppResult<void> set_resign(const CompatOption& option, State& state) {
  state.config.resign_rule =
      option.dialect == CompatDialect::Cutechess ? ResignRule::Cutechess : ResignRule::Fastchess;
  return assign(state.config.resign, parse_resign(option));
}

template <auto Field>
AppResult<void> set_interval(const CompatOption& option, State& state) {
  return assign(state.config.output.*Field, parse_compat_u32_value(option));
}

AppResult<void> set_debug(const CompatOption&, State& state) {
  state.config.output.debug = true;
  return {};
}

// cutechess-cli refuses -debug without its value.
AppResult<void> set_cutechess_debug(const CompatOption& option, State& state) {
  if (option.values.empty()) {
    return std::unexpected(
        option.error("'-debug' needs a value; cutechess-cli refuses a bare -debug"));
  }
  return set_debug(option, state);
}

// Both waits are our start timeout; with both given the longer one holds, so that neither wait
// ends sooner than the line allows.
AppResult<void> set_engine_wait(const CompatOption& option, State& state) {
  auto ms = parse_compat_u64_value(option);
  if (!ms) return std::unexpected(std::move(ms.error()));
  state.engine_wait = std::max(state.engine_wait.value_or(0), *ms);
  return {};
}

AppResult<void> set_force_concurrency(const CompatOption&, State& state) {
  state.force_concurrency = true;
  return {};
}

// fastchess reads a negative count as the machine's hardware threads less that many; whether
// the count fits the machine is settled once -force-concurrency may have come.
AppResult<void> set_fastchess_concurrency(const CompatOption& option, State& state) {
  if (option.values.size() == 1 && option.values[0].starts_with('-')) {
    const std::string magnitude = option.values[0].substr(1);
    auto left = parse_compat_u64_value({option.dialect, option.name, std::span(&magnitude, 1)});
    if (!left) return std::unexpected(parse_compat_u64_value(option).error());
    state.threads_left = *left;
    return {};
  }
  auto count = parse_compat_u64_value(option);
  if (!count) return std::unexpected(std::move(count.error()));
  // 0 is every hardware thread, as if none were left free.
  state.threads_left.reset();
  if (*count == 0) state.threads_left = 0;
  state.config.concurrency = *count;
  return {};
}

AppResult<void> set_rounds(const CompatOption& option, State& state) {
  state.rounds_given = true;
  return assign(state.config.rounds, positive_count(option));
}

AppResult<void> set_seeds(const CompatOption& option, State& state) {
  state.seeds_given = true;
  return assign(state.config.seeds, parse_compat_u32_value(option));
}

AppResult<void> ignore_output_option(const CompatOption& option, State& state) {
  state.ignored.emplace_back(option.name);
  return {};
}

// The last `key=` item of the option as written when its value is `word`; empty when the last
// one says otherwise, `kept` when none says anything.
std::string item_set_to(const CompatOption& option, std::string_view key, std::string_view word,
                        std::string kept) {
  for (const std::string& value : option.values) {
    auto item = split_key_value(value);
    if (item && item->first == key) kept = item->second == word ? value : std::string();
  }
  return kept;
}

// fastchess's report prints the SPRT's counts and, with penta=false, also stops the test on the
// ratio of single games; so does its cutechess-style output, which has no report on game pairs.
// Whether that changes the run is settled once -sprt may have come.
AppResult<void> set_report(const CompatOption& option, State& state) {
  state.report_trinomial = item_set_to(option, "penta", "false", std::move(state.report_trinomial));
  return ignore_output_option(option, state);
}

AppResult<void> set_output(const CompatOption& option, State& state) {
  state.output_trinomial =
      item_set_to(option, "format", "cutechess", std::move(state.output_trinomial));
  return ignore_output_option(option, state);
}

AppError refusal(const CompatOption& option, std::string_view reason) {
  return option.error(fmt::format(
      "'{}' is not supported — {}. Refusing rather than ignoring it, because a silently dropped "
      "option changes what the run measures.",
      option.name, reason));
}

constexpr std::string_view kResumeFile =
    "file= resumes a fastchess run from the file fastchess saved, which Vantorelle cannot read; a "
    "translated run is continued with `vantorelle resume DIR`";
constexpr std::array<std::string_view, 4> kConfigKeys = {"file", "outname", "stats", "discard"};

// outname= only names the file fastchess saves its own state to, which it writes whatever stats=
// says: stats= decides only whether results taken up by file= are kept, and file= is refused, so
// it changes nothing here. discard=true has dropped the options before it already (see
// discards_earlier_options); fastchess knows no other discard= value.
AppResult<void> set_config(const CompatOption& option, State& state) {
  auto items = option_items(option);
  if (!items) return std::unexpected(std::move(items.error()));
  std::vector<std::string> left_out;
  for (const KeyValue& item : *items) {
    const auto [key, value] = item;
    if (key == "file") return std::unexpected(refusal(option, kResumeFile));
    if (key == "stats" && value != "true" && value != "false") {
      return std::unexpected(option.item_error(key, value, "expected true or false"));
    }
    if (key == "discard" && value != "true") {
      return std::unexpected(option.item_error(
          key, value,
          "Unrecognized config option (fastchess takes only discard=true, which drops the "
          "options written before it; leave it out to keep them)"));
    }
    if (key == "outname") {
      left_out.push_back(item_text(item));
    } else if (key != "stats" && key != "discard") {
      return std::unexpected(unknown_key(option, item, kConfigKeys));
    }
  }
  if (!left_out.empty()) {
    state.ignored.push_back(fmt::format("-config {}", fmt::join(left_out, " ")));
  }
  return {};
}

AppResult<void> set_affinity(const CompatOption& option, State& state) {
  if (!option.values.empty()) {
    return std::unexpected(option.error(
        fmt::format("'-use-affinity' with a CPU list ({}) is not supported; without a list, "
                    "Vantorelle places the engines on the CPUs it may use in order",
                    fmt::join(option.values, " "))));
  }
  state.config.resources.affinity = AffinityMode::Compact;
  return {};
}

// The records a -pgnout or -epdout file holds, as messages name them.
std::string_view record_kind(const CompatOption& option) {
  return option.name == "-pgnout" ? "games" : "positions";
}

// cutechess-cli takes the value of -pgnout and -epdout as the file name whole, a leading "file="
// included; the records go where they go under cutechess-cli, and the line's author is told.
void notice_record_file_name(const CompatOption& option, const std::filesystem::path& file,
                             State& state) {
  const std::string name = file.string();
  if (option.dialect != CompatDialect::Cutechess || !name.starts_with("file=")) return;
  state.notices.push_back(
      fmt::format("{0}: {1} {2}: {0} takes the whole value as the file name, so the {3} go to a "
                  "file called '{2}'; write {1} {4} for '{4}'",
                  option.tool(), option.name, name, record_kind(option), name.substr(5)));
}

bool folder_missing(const std::filesystem::path& folder) {
  std::error_code error;
  return !folder.empty() && !std::filesystem::is_directory(folder, error);
}

// Both programs open a record file in a folder that must be there, and play on writing nothing
// when it is not; a run here would make the folder, one named "file=sub" too. Either way the
// line's records would not be where its author looks, so it is refused before a game.
AppResult<void> check_record_folder(const CompatOption& option, const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  if (!folder_missing(folder)) return {};
  const bool cutechess = option.dialect == CompatDialect::Cutechess;
  const std::string name = file.string();
  const std::string item = cutechess ? name : "file=" + name;
  if (cutechess && name.starts_with("file=")) {
    const std::filesystem::path meant = std::filesystem::path(name.substr(5)).parent_path();
    return std::unexpected(option.item_error(
        item, fmt::format("cutechess-cli takes the whole value as the file name, and cannot "
                          "open it in the folder '{}', which does not exist; write {} {}{}",
                          folder.string(), option.name, name.substr(5),
                          folder_missing(meant)
                              ? fmt::format(" once the folder '{}' exists", meant.string())
                              : std::string())));
  }
  return std::unexpected(option.item_error(
      item, fmt::format("the folder '{}' does not exist, so {} could not open the file and would "
                        "play on writing none of the {}; make the folder first (mkdir -p '{}'), "
                        "or name a file in a folder that exists",
                        folder.string(), option.tool(), record_kind(option), folder.string())));
}

AppResult<void> set_pgnout(const CompatOption& option, State& state) {
  auto file = parse_pgnout(option, state.notices);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto opened = check_record_folder(option, *file); !opened) return opened;
  notice_record_file_name(option, *file, state);
  state.config.output.pgn = std::move(*file);
  return {};
}

AppResult<void> set_openings(const CompatOption& option, State& state) {
  auto openings = parse_openings(option);
  if (!openings) return std::unexpected(std::move(openings.error()));
  state.openings_format_given = openings->format.has_value();
  state.config.openings = std::move(*openings);
  return {};
}

AppResult<void> set_epdout(const CompatOption& option, State& state) {
  auto file = parse_epdout(option);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto opened = check_record_folder(option, *file); !opened) return opened;
  notice_record_file_name(option, *file, state);
  state.config.output.epd = std::move(*file);
  return {};
}

AppResult<void> set_tb(const CompatOption& option, State& state) {
  return apply_tb(option, state.config);
}

AppResult<void> set_tbpieces(const CompatOption& option, State& state) {
  if (!state.config.tb) state.config.tb.emplace();
  return assign(state.config.tb->pieces, parse_compat_u32_value(option));
}

AppResult<void> set_repeat(const CompatOption& option, State& state) {
  state.repeat_given = true;
  return apply_repeat(option, state.config);
}

AppResult<void> set_tournament(const CompatOption& option, State& state) {
  state.format_given = true;
  return assign(state.config.format, parse_tournament(option));
}

constexpr std::string_view kNoEquivalent = "no equivalent in Vantorelle";
constexpr std::string_view kEngineFiles =
    "engine configuration files are not supported; use -engine";

constexpr ForeignOption refused(std::string_view name, Dialects dialects, std::string_view reason) {
  return {name, dialects, Arity::Any, nullptr, reason};
}

constexpr auto B = Dialects::Both;
constexpr auto C = Dialects::Cutechess;
constexpr auto F = Dialects::Fastchess;

constexpr auto kOptions = std::to_array<ForeignOption>({
    {"-engine", B, Arity::Any, add_engine},
    {"-each", B, Arity::Any, add_each},
    {"-variant", B, Arity::One, set<&Config::variant, parse_variant>},
    {"-concurrency", C, Arity::One, set<&Config::concurrency, parse_compat_u64_value>},
    {"-concurrency", F, Arity::One, set_fastchess_concurrency},
    {"-games", B, Arity::One, set<&Config::games, positive_count>},
    {"-rounds", B, Arity::One, set_rounds},
    {"-seeds", B, Arity::One, set_seeds},
    {"-maxmoves", B, Arity::One, set_maxmoves},
    {"-srand", B, Arity::One, set<&Config::seed, parse_compat_u64_value>},
    {"-wait", B, Arity::One, set<&Config::wait, parse_compat_u64_value>},
    {"-event", B, Arity::One, set<&Config::event, parse_compat_text_value>},
    {"-site", B, Arity::One, set<&Config::site, parse_compat_text_value>},
    {"-ratinginterval", B, Arity::One, set_interval<&OutputConfig::rating_interval>},
    {"-debug", C, Arity::Any, set_cutechess_debug},
    {"-debug", F, Arity::Switch, set_debug},
    {"-noswap", B, Arity::Switch, set_flag<&Config::noswap>},
    {"-reverse", B, Arity::Switch, set_flag<&Config::reverse>},
    {"-recover", B, Arity::Switch, set_flag<&Config::recover>},
    {"-use-affinity", F, Arity::Any, set_affinity},
    {"-pgnout", C, Arity::Any, set_pgnout},
    {"-pgnout", F, Arity::Items, set_pgnout},
    {"-epdout", C, Arity::One, set_epdout},
    {"-epdout", F, Arity::Items, set_epdout},
    {"-outcomeinterval", C, Arity::One, set_interval<&OutputConfig::outcome_interval>},
    {"-scoreinterval", F, Arity::One, set_interval<&OutputConfig::outcome_interval>},
    {"-startup-ms", F, Arity::One, set_engine_wait},
    {"-ucinewgame-ms", F, Arity::One, set_engine_wait},
    {"-force-concurrency", F, Arity::Switch, set_force_concurrency},
    {"-resultformat", C, Arity::Any, ignore_output_option},
    {"-log", F, Arity::Any, ignore_output_option},
    {"-output", F, Arity::Any, set_output},
    {"-report", F, Arity::Any, set_report},
    {"-config", F, Arity::Items, set_config},
    {"-autosaveinterval", F, Arity::Any, ignore_output_option},
    {"-show-latency", F, Arity::Any, ignore_output_option},
    {"-tb", B, Arity::Any, set_tb},
    {"-tbpieces", B, Arity::One, set_tbpieces},
    {"-repeat", B, Arity::AtMostOne, set_repeat},
    {"-tournament", B, Arity::One, set_tournament},
    {"-draw", B, Arity::Items, set_draw},
    {"-resign", B, Arity::Items, set_resign},
    {"-sprt", B, Arity::Items, set<&Config::sprt, parse_sprt>},
    {"-openings", B, Arity::Items, set_openings},
    refused("-bookmode", C, "Vantorelle always loads Polyglot books into memory"),
    refused("-engines", C, kEngineFiles),
    refused("-conf", C, kEngineFiles),
    refused("-tbignore50", B, "Vantorelle always applies the fifty-move rule to tablebase results"),
    refused("-tbadjudicate", F, "tablebase adjudication is controlled by -tb and -tbpieces"),
    refused("-crc32", F, kNoEquivalent),
    refused("-quick", F, kNoEquivalent),
    refused("-strict", F, kNoEquivalent),
    refused("-testEnv", F, kNoEquivalent),
    refused("-check-mate-pvs", F, kNoEquivalent),
});

bool in_dialect(Dialects dialects, CompatDialect dialect) {
  const auto bit = dialect == CompatDialect::Cutechess ? Dialects::Cutechess : Dialects::Fastchess;
  return (static_cast<uint8_t>(dialects) & static_cast<uint8_t>(bit)) != 0;
}

AppResult<void> check_arity(Arity arity, const CompatOption& option) {
  const size_t count = option.values.size();
  if ((arity == Arity::One && count != 1) || (arity == Arity::AtMostOne && count > 1)) {
    return std::unexpected(
        option.error(fmt::format("'{}' takes exactly one value, got {}", option.name, count)));
  }
  if (arity == Arity::Items) {
    if (auto items = option_items(option); !items) return std::unexpected(std::move(items.error()));
  }
  return {};
}

}  // namespace

const ForeignOption* find_foreign_option(CompatDialect dialect, std::string_view name) {
  auto row = std::ranges::find_if(kOptions, [&](const ForeignOption& option) {
    return option.name == name && in_dialect(option.dialects, dialect);
  });
  return row == kOptions.end() ? nullptr : &*row;
}

bool discards_earlier_options(const CompatOption& option) {
  return option.dialect == CompatDialect::Fastchess && option.name == "-config" &&
         std::ranges::any_of(option.values, [](const std::string& value) {
           return split_key_value(value) == KeyValue{"discard", "true"};
         });
}

AppResult<void> apply_foreign_option(const ForeignOption& row, const CompatOption& option,
                                     TranslationState& state) {
  if (!row.handler) return std::unexpected(refusal(option, row.refusal));
  if (auto counted = check_arity(row.arity, option); !counted) return counted;
  if (row.arity == Arity::Switch) return row.handler({option.dialect, option.name, {}}, state);
  return row.handler(option, state);
}

}  // namespace vantorelle
