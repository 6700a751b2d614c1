#include "config/output_config.hpp"

#include <array>

namespace vantorelle {
namespace {

constexpr auto kOutputFields = std::to_array<FieldSpec<OutputConfig>>({
    field<&OutputConfig::dir, read_path>(
        "dir", {.meaning = "the run's directory: lock, `config.toml`, `events.jsonl`, archived "
                           "logs and transcripts",
                .when_absent = "\"vantorelle-out\""}),
    field<&OutputConfig::pgn, read_path>(
        "pgn", {.meaning = "file every finished game is appended to, in PGN",
                .when_absent = "no PGN file",
                .peers = "cutechess-cli `-pgnout FILE min` modifiers have no equivalent: the PGN "
                         "is always full"}),
    field<&OutputConfig::epd, read_path>(
        "epd",
        {.meaning = "file every finished game's final position is appended to, one EPD line each",
         .when_absent = "no EPD file"}),
    field<&OutputConfig::jsonl, read_path>(
        "jsonl", {.meaning = "file that mirrors the event log line by line during the run",
                  .when_absent = "no mirror"}),
    field<&OutputConfig::live_pgn, read_path>(
        "live-pgn",
        {.meaning = "file that shows the games in progress; kibitzers run only when it is set",
         .when_absent = "no live file"}),
    field<&OutputConfig::rating_interval, read_u32>(
        "rating-interval",
        {.meaning = "games between two score blocks or standings on the console, at least 1",
         .when_absent = "10"}),
    field<&OutputConfig::outcome_interval, read_u32>(
        "outcome-interval",
        {.meaning = "read, kept and written back; nothing in a run acts on it"}),
    field<&OutputConfig::quiet, read_bool>(
        "quiet", {.meaning = "leave out the console line that announces each started game"}),
    field<&OutputConfig::debug, read_bool>(
        "debug",
        {.meaning = "write engine transcripts under \"transcripts\" in the run's directory"}),
    field<&OutputConfig::pgn_pv, read_bool>(
        "pgn-pv", {.meaning = "add each engine move's principal variation to its PGN comment"}),
    field<&OutputConfig::keep_logs, read_usize>(
        "keep-logs", {.meaning = "archived event logs the directory keeps; older ones are deleted "
                                 "when a new run starts",
                      .when_absent = "all are kept"}),
});

constexpr RecordDescriptor<OutputConfig> kOutputDescriptor{"OutputConfig", kOutputFields};

}  // namespace

template <>
const RecordDescriptor<OutputConfig>& descriptor_of<OutputConfig>() {
  return kOutputDescriptor;
}

std::filesystem::path run_directory_of(const OutputConfig& output) {
  return output.dir.value_or(std::filesystem::path("vantorelle-out"));
}

std::filesystem::path config_staging_path(const std::filesystem::path& run_dir) {
  return run_dir / "config.toml.tmp";
}

std::filesystem::path live_pgn_staging_path(const std::filesystem::path& live_pgn) {
  std::filesystem::path staging = live_pgn;
  staging.replace_extension("pgn.tmp");
  return staging;
}

}  // namespace vantorelle
