// The preflight's look at where a run would write: the run directory, each planned artifact and
// the nearest existing ancestor of each, all without creating anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "config/engine_profile.hpp"
#include "config/output_config.hpp"
#include "preflight/preflight_report.hpp"

namespace vantorelle {

// The planned outputs in their fixed order: run directory, config, event log, transcripts (with
// `debug`), then pgn, epd, jsonl and live_pgn as configured (paths as written).
std::vector<ArtifactPath> planned_artifacts(const OutputConfig& output);

// The parent walk: from `path` up to the first ancestor that exists ("." for an empty parent),
// which must be a directory that allows creating entries. Adds the finding or an `output_parent`
// check; an empty path means ".".
void check_output_parent(PreflightReport& report, const std::filesystem::path& path);

// The run directory and every artifact of `report.artifact_paths`: an empty run directory path,
// existing paths of the wrong kind (a jsonl mirror must be a regular file, since it is emptied and
// rewritten from the log) or without write access, then the parent walk of each. The
// path "-" is not examined but refused, and so is a pgn, epd, jsonl or live_pgn path that names
// the same file as another of them or as the run's config.toml, events.jsonl, lock file or the
// staging files of config.toml and the live PGN, or one that cannot be a file (written with a
// trailing separator, the run directory or a directory above it) or lies in the transcripts
// directory (itself included). Paths are compared where they really lead, through links, also
// links to a directory that does not exist yet.
// Paths the file system would refuse as too long (a name of more than 255 bytes, a path of more
// than 4095) are refused too, each under the key that makes it: `output.dir` for the run's own
// files, the output's key for a configured output and its staging file.
void check_output_paths(PreflightReport& report);

// With `debug`, the transcript file of each engine in the last of `workers` game workers, the
// longest of its names, checked for its length as check_output_paths checks outputs, under the
// key `engine[{i}].name`.
void check_transcript_paths(PreflightReport& report, const OutputConfig& output,
                            std::span<const EngineProfile> engines, std::uint64_t workers);

// The same for the transcript file of each kibitzer, when kibitzers run (with a live PGN), under
// the key `kibitzer[{i}].name`.
void check_kibitzer_transcript_paths(PreflightReport& report, const OutputConfig& output,
                                     std::span<const EngineProfile> kibitzers);

}  // namespace vantorelle
