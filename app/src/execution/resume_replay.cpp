#include "execution/resume_replay.hpp"

#include <fmt/format.h>

#include <map>
#include <type_traits>
#include <utility>

#include "config/game_terms.hpp"
#include "config/output_config.hpp"
#include "config/validation.hpp"
#include "live/score_text.hpp"
#include "log/archives.hpp"
#include "log/event_log_reader.hpp"
#include "log/event_sink.hpp"
#include "log/operator_withdrawal.hpp"
#include "log/output_dir.hpp"
#include "platform/dir_handle.hpp"
#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {
namespace {

// The engines of the configuration, when their display names are the logged participants.
AppResult<std::vector<EngineProfile>> check_engine_list(const TournamentConfig& config,
                                                        const std::vector<std::string>& logged,
                                                        const std::filesystem::path& dir,
                                                        const std::filesystem::path& config_path) {
  auto profiles = validate_engine_tournament(config);
  if (!profiles) {
    return std::unexpected(
        AppError::from_core(profiles.error())
            .with_context(fmt::format("resolving the engines in {}", path_display(config_path))));
  }
  std::vector<std::string> names;
  for (const EngineProfile& profile : *profiles) names.push_back(profile.name);
  if (names == logged) return std::move(*profiles);
  return std::unexpected(AppError(fmt::format(
      "{} was written by a different engine list:\n  log:    {}\n  config: {}\n"
      "Resume needs the configuration that produced the log — restore it, or start a new run in "
      "another output directory.",
      path_display(dir), fmt::join(logged, ", "), fmt::join(names, ", "))));
}

// A log that recorded what its games measure is continued only under the same terms: a changed
// time control or number of games would mix two tournaments in one result.
AppResult<void> check_terms(const TournamentConfig& config,
                            const std::optional<std::string>& logged,
                            const std::filesystem::path& config_path) {
  if (!logged) return {};
  auto current = game_terms_text(config);
  if (!current) return {};  // a configuration that cannot be written was not written either
  auto changed = first_changed_term(*logged, *current);
  if (!changed) return {};
  return std::unexpected(AppError(fmt::format(
      "{} changes `{}` since the tournament started (log: {}, now: {}); resume refuses a change "
      "to what the games measure — restore it, or start a new run in another output directory.",
      path_display(config_path), changed->key.text(), changed->before, changed->after)));
}

// A run that replaces a tournament stages its specification before it sets the old log aside and
// names it config.toml after (record_config_toml): a staged file with no log means config.toml
// still describes the tournament that was set aside, which must not be played again.
AppResult<void> replacement_cut_short(const std::filesystem::path& dir) {
  if (!platform::anything_at(config_staging_path(dir))) return {};
  return std::unexpected(AppError(fmt::format(
      "{} holds no tournament to resume: a run that was replacing its tournament stopped before it "
      "recorded the new specification, and config.toml still describes the tournament it set "
      "aside. Start the new tournament again with `vantorelle run` and its specification file.",
      path_display(dir))));
}

// A log that was deleted leaves no trace of which games were played, nor of whether any was:
// starting afresh would play them all again, and append them to record files that may hold them.
// The user decides, knowing what each way does.
AppResult<void> lost_log(const TournamentConfig& config, const std::filesystem::path& dir) {
  const auto log = platform::entry_kind(dir / kEventLogFileName);
  if (log || log.error().kind() != IoError::Kind::NotFound) return {};
  std::vector<std::string> holding;
  for (const auto* output : {&config.output.pgn, &config.output.epd, &config.output.jsonl}) {
    if (!*output) continue;
    std::error_code size_ec;
    const std::uintmax_t size = std::filesystem::file_size(**output, size_ec);
    if (!size_ec && size > 0) holding.push_back(path_display(**output));
  }
  for (const ArchivedLog& archive : list_archived_logs(dir)) {
    holding.push_back(path_display(archive.path));
  }
  const std::string missing = fmt::format("{} has no event log ({})", path_display(dir),
                                          path_display(dir / kEventLogFileName));
  const std::string why = fmt::format(
      "resume cannot tell which games are done and would play every one again. Restore {} to "
      "continue the tournament, or play it again from its first game with `vantorelle run "
      "<specification> --fresh`",
      kEventLogFileName);
  if (holding.empty()) return std::unexpected(AppError(fmt::format("{}: {}.", missing, why)));
  return std::unexpected(AppError(fmt::format(
      "{}, yet games already played stand in {}: {}, which appends the new games to the same "
      "record files and keeps the archived logs.",
      missing, fmt::join(holding, ", "), why)));
}

// Records of the tournament that its log does not know were written for games the log lost: a
// run continued from it would play them again and write them twice.
AppResult<void> refuse_unknown_records(const TournamentConfig& config,
                                       const std::filesystem::path& dir,
                                       const RecordCatchUp& records) {
  std::vector<std::string> parts;
  if (records.pgn_unknown > 0) {
    parts.push_back(
        fmt::format("{} game(s) in {}", records.pgn_unknown, path_display(*config.output.pgn)));
  }
  if (records.epd_unknown > 0) {
    parts.push_back(
        fmt::format("{} line(s) of {}", records.epd_unknown, path_display(*config.output.epd)));
  }
  if (records.jsonl_unknown > 0) {
    parts.push_back(
        fmt::format("{} game(s) in {}", records.jsonl_unknown, path_display(*config.output.jsonl)));
  }
  if (parts.empty()) return {};
  std::string listed;
  for (const std::string& part : parts) listed += (listed.empty() ? "" : " and ") + part;
  return std::unexpected(AppError(fmt::format(
      "the event log {} does not know {} that this tournament wrote: resume would play those "
      "games again and write them twice. Restore the event log as the run left it to continue the "
      "tournament, or play the tournament again from its first game with `vantorelle run "
      "<specification> --fresh`, which appends the new games to the same record files.",
      path_display(dir / kEventLogFileName), listed)));
}

// A log that holds no record, yet whose record files hold games between the tournament's engines,
// or positions, which name no engines, or whose mirror holds finished games: it was emptied after
// games were played. A configuration whose engines do not validate is left to the preflight to
// refuse.
AppResult<void> emptied_log(const TournamentConfig& config, const std::filesystem::path& dir) {
  if (!config.output.pgn && !config.output.epd && !config.output.jsonl) return {};
  auto profiles = validate_engine_tournament(config);
  if (!profiles) return {};
  auto found = catch_up_game_records(config, *profiles, dir, {}, std::nullopt);
  if (!found) {
    return std::unexpected(
        AppError::from_core(found.error()).with_context("reading the game records"));
  }
  return refuse_unknown_records(config, dir, *found);
}

// The log is read and continued where the run keeps it; a link there was planted by someone
// else, and following it would append the tournament to whatever it points to. Its reading
// refuses the link; this names the way out.
AppError linked_log(const std::filesystem::path& dir) {
  return AppError(fmt::format(
      "'{}' is a symbolic link: the run keeps its event log only in its own directory and file; "
      "put the log it points to in its place",
      path_display(dir / kEventLogFileName)));
}

bool is_linked_log(const CoreError& error) {
  const IoError* io = error.io_error();
  return io != nullptr && platform::is_symlink_error(*io);
}

constexpr std::string_view kFinishedText = "this tournament already finished; nothing to resume";

AppError finished_error() {
  return AppError(std::string(kFinishedText));
}

// Rows of a result shown at the most; a larger field is counted.
constexpr size_t kResultRowsShown = 10;

// The same with the result the log ended with, and the way to play the tournament again.
AppError finished_error(const TournamentFinished& end) {
  std::string text = fmt::format("{}\n  its result ({}):\n", kFinishedText, end.stop_cause);
  for (size_t i = 0; i < end.standings.size() && i < kResultRowsShown; ++i) {
    text += "    " + standings_row_line(end.standings[i]);
  }
  if (end.standings.size() > kResultRowsShown) {
    text += fmt::format("    and {} more\n", end.standings.size() - kResultRowsShown);
  }
  text +=
      "  to play it again: vantorelle run <specification> --fresh (the old log is archived, not "
      "deleted)";
  return AppError(std::move(text));
}

}  // namespace

void LogReplay::take(const LoggedEvent& record) {
  ++records_;
  // Whatever follows the end, the tournament is over.
  if (finished_) return;
  const Event& event = record.event;
  std::optional<TimeLoss> time_loss = time_losses_.follow(event);
  if (const auto* start = std::get_if<TournamentStarted>(&event)) {
    started_ = true;
    replayed_.participants = start->participants;
    replayed_.state.seed = start->seed;
    replayed_.state.record_starts =
        RecordStarts{start->pgn_start.value_or(0), start->epd_start.value_or(0), start->pgn_head,
                     start->epd_head};
    replayed_.terms = start->terms;
    replayed_.state.armageddon_clock.reset();
    if (start->armageddon_white_factor && start->armageddon_black_factor) {
      replayed_.state.armageddon_clock =
          ArmageddonClock{*start->armageddon_white_factor, *start->armageddon_black_factor};
    }
  } else if (const auto* started = std::get_if<GameStarted>(&event)) {
    started_plies_.insert_or_assign(started->game, opening_ply_count(started->opening));
  } else if (const auto* ended = std::get_if<GameEnded>(&event)) {
    std::optional<uint32_t> opening_plies;
    if (auto plies = started_plies_.find(ended->game); plies != started_plies_.end()) {
      opening_plies = plies->second;
      started_plies_.erase(plies);
    }
    if (ended->result.reason == Termination::Voided) return;
    LoggedGame game{ended->white, ended->black, ended->result, ended->pair, ended->round,
                    ended->plies, ended->armageddon, record.seq, opening_plies};
    if (time_loss) game.time_loss = std::move(time_loss->thinking);
    replayed_.state.finished.insert_or_assign(ended->game, std::move(game));
  } else if (const auto* bye = std::get_if<ByeAwarded>(&event)) {
    byes_.insert_or_assign({bye->round, bye->participant}, bye->points);
  } else if (const auto* finish = std::get_if<TournamentFinished>(&event)) {
    // An operator's stop only paused the tournament; the records of its continuation follow.
    finished_ = ends_tournament(*finish);
  } else if (const auto* action = std::get_if<OperatorAction>(&event);
             action != nullptr && action->action == "pairing-warning") {
    replayed_.state.pairing_warnings.insert(action->reason);
  } else if (auto withdrawal = operator_withdrawal(event)) {
    withdrawals_.insert_or_assign(std::move(withdrawal->engine), std::move(withdrawal->reason));
  }
}

AppResult<ReplayedLog> LogReplay::finish() && {
  if (finished_) return std::unexpected(finished_error());
  if (!started_) return std::unexpected(AppError("event log has no TournamentStarted record"));
  for (auto& [key, points] : byes_) {
    replayed_.state.byes.push_back(LoggedBye{key.first, key.second, points});
  }
  for (auto& [engine, reason] : withdrawals_) {
    replayed_.state.withdrawals.push_back(LoggedWithdrawal{engine, reason});
  }
  replayed_.state.first_seq = records_;
  return std::move(replayed_);
}

AppResult<ReplayedLog> replay_event_log(std::span<const LoggedEvent> records) {
  LogReplay replay;
  for (const LoggedEvent& record : records) replay.take(record);
  return std::move(replay).finish();
}

AppResult<LogReplay> replay_logged_events(const std::filesystem::path& dir) {
  // A finished tournament shows at the end of its log: a long log is not read through to say so.
  auto end = logged_tournament_end(dir);
  if (end && *end) return std::unexpected(finished_error(**end));
  if (!end && is_linked_log(end.error())) return std::unexpected(linked_log(dir));
  LogReplay replay;
  // Once the tournament has ended nothing after it is read, so damage behind the end cannot hide
  // that the tournament is over.
  auto read = for_each_logged_event(dir, warn_on_stderr, [&](LoggedEvent& record) {
    replay.take(record);
    return !replay.ended();
  });
  if (read) return replay;
  if (is_linked_log(read.error())) return std::unexpected(linked_log(dir));
  const IoError* io = read.error().io_error();
  if (io && io->kind() == IoError::Kind::NotFound) return LogReplay{};
  return std::unexpected(AppError::from_core(read.error()).with_context("replaying event log"));
}

AppResult<void> empty_event_log(const std::filesystem::path& dir) {
  auto file = platform::open_own_file_for_append(dir / kEventLogFileName);
  platform::IoResult<void> emptied =
      file ? platform::truncate_file(file->get(), 0) : std::unexpected(file.error());
  if (!emptied) {
    return std::unexpected(AppError::from_core(CoreError(emptied.error()))
                               .with_context("resetting the empty pre-start event log"));
  }
  return {};
}

AppResult<Resumption> resume_from_log(const TournamentConfig& config,
                                      const std::filesystem::path& dir,
                                      const std::filesystem::path& config_path,
                                      const FreshStartGate& gate) {
  auto records = replay_logged_events(dir);
  if (!records) return std::unexpected(std::move(records.error()));
  if (records->records() == 0) {
    if (auto cut_short = replacement_cut_short(dir); !cut_short) {
      return std::unexpected(std::move(cut_short.error()));
    }
    if (auto lost = lost_log(config, dir); !lost) return std::unexpected(std::move(lost.error()));
    if (auto emptied = emptied_log(config, dir); !emptied) {
      return std::unexpected(std::move(emptied.error()));
    }
    if (gate) {
      if (auto passed = gate(); !passed) return std::unexpected(std::move(passed.error()));
    }
    if (auto emptied = empty_event_log(dir); !emptied) return std::unexpected(emptied.error());
    return Resumption{};
  }
  auto replayed = std::move(*records).finish();
  if (!replayed) return std::unexpected(std::move(replayed.error()));
  auto profiles = check_engine_list(config, replayed->participants, dir, config_path);
  if (!profiles) return std::unexpected(std::move(profiles.error()));
  if (auto same = check_terms(config, replayed->terms, config_path); !same) {
    return std::unexpected(std::move(same.error()));
  }
  Resumption resumption{true, std::move(replayed->state), {}};
  const CarriedOver& carried = resumption.carried;
  // Games that reached the log but not the records before the interruption get their records
  // now, so that the records hold every game once.
  auto caught_up = catch_up_game_records(config, *profiles, dir, carried.finished,
                                         carried.record_starts.value_or(RecordStarts{}));
  if (!caught_up) {
    return std::unexpected(
        AppError::from_core(caught_up.error()).with_context("restoring the game records"));
  }
  if (auto known = refuse_unknown_records(config, dir, *caught_up); !known) {
    return std::unexpected(std::move(known.error()));
  }
  resumption.records = *caught_up;
  return resumption;
}

}  // namespace vantorelle
