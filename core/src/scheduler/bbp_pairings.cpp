/*
 * Pairs a FIDE Dutch round by writing the tournament to a TRF file, running bbpPairings on it and
 * reading its standard output back. ask_bbp picks the executable, writes the file under a
 * per-process counter name, calls run_bbp, and removes the file afterwards whatever run_bbp
 * returned. run_bbp turns launch failure, timeout and a nonzero exit into errors, except the
 * no-valid-pairing exit, which becomes a refusal answer. read_bbp_pairing splits the output with
 * PairingFileLines, checks the count line and turns each row into a board or the bye through
 * read_row. pair_round_with_bbp turns a refusal into an error.
 */
#include "scheduler/bbp_pairings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/private_file.hpp"
#include "platform/process.hpp"
#include "platform/process_id.hpp"
#include "platform/run_captured.hpp"
#include "scheduler/trf_file.hpp"
#include "util/number_reading.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Shared by every caller in the process, so that no two calls share a file.
std::atomic<uint64_t> trf_counter{0};

// fetch_add returns the old value, so the first call uses 0. For example, the third call in
// process 4120 gives vantorelle-bbp-4120-2.trf.
Result<std::filesystem::path> next_trf_path() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(CoreError::from_error_code(ec));
  uint64_t n = trf_counter.fetch_add(1);
  return dir / fmt::format("vantorelle-bbp-{}-{}.trf", platform::current_process_id(), n);
}

// Splits decoded output at LF, dropping a CR before it; a last line without LF counts.
class PairingFileLines {
 public:
  explicit PairingFileLines(std::string_view text) : rest_(text) {}

  // For "1 2\r\n3 0\n", this yields "1 2" and then "3 0", then nothing, because the final LF
  // empties rest_. An empty line between two LFs is yielded as empty.
  std::optional<std::string_view> next() {
    if (rest_.empty()) return std::nullopt;
    auto end = rest_.find('\n');
    auto line = rest_.substr(0, end);
    // With no LF left, the whole remainder is the last line.
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view rest_;
};

// A linear search by pairing number; nullptr when no player has it.
const DutchPlayer* player_with_tpn(std::span<const DutchPlayer> players, uint32_t tpn) {
  auto it = std::ranges::find(players, tpn, &DutchPlayer::tpn);
  return it == players.end() ? nullptr : &*it;
}

Result<const DutchPlayer*> known_player(std::span<const DutchPlayer> players, uint32_t tpn) {
  if (const DutchPlayer* p = player_with_tpn(players, tpn)) return p;
  return std::unexpected(
      CoreError::config(fmt::format("bbpPairings returned unknown TPN {}", tpn)));
}

// A row "White Black": appends the pair, or sets the bye for a Black of 0.
Result<void> read_row(std::string_view row, std::span<const DutchPlayer> players,
                      DutchRoundOutput& output) {
  auto white_tpn = parse_u32_text(take_word(row));
  if (!white_tpn) return std::unexpected(CoreError::config("bbpPairings returned a bad White TPN"));
  auto white = known_player(players, *white_tpn);
  if (!white) return std::unexpected(white.error());
  auto black_word = take_word(row);
  if (black_word.empty()) {
    return std::unexpected(CoreError::config("bbpPairings returned an incomplete pair"));
  }
  auto black_tpn = parse_u32_text(black_word);
  if (!black_tpn) return std::unexpected(CoreError::config("bbpPairings returned a bad Black TPN"));
  // Black 0 is the bye: White becomes output.bye and no board is added.
  if (*black_tpn == 0) {
    output.bye = (*white)->id;
    return {};
  }
  auto black = known_player(players, *black_tpn);
  if (!black) return std::unexpected(black.error());
  // Boards are numbered from 1 in the order of the program's rows.
  auto board = static_cast<uint32_t>(output.boards.size() + 1);
  output.boards.push_back({.white = (*white)->id, .black = (*black)->id, .board = board});
  return {};
}

// On Linux a program killed by a signal has no exit code; the shell's 128 + signal stands in.
int exit_code_of(const platform::ExitStatus& status) {
  // For example, a run killed by signal 9 gives 137. With neither a code nor a signal, the result
  // is 128.
  return status.code() ? *status.code() : 128 + status.signal().value_or(0);
}

// What the program wrote, trimmed, the TRF file named as the round's: its path holds the process
// id, and a message that quotes it would read otherwise in a resumed run than in the run before.
std::string without_trf_name(std::string text, const std::filesystem::path& trf, uint32_t round) {
  const std::string stable = fmt::format("the TRF file of round {}", round);
  // The full path is replaced before the bare file name. Otherwise the name inside the path would
  // be replaced first, leaving the directory in the text.
  for (const std::string& name : {trf.string(), trf.filename().string()}) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), stable);
      // Searching resumes past the inserted text, so it is never searched again.
      at += stable.size();
    }
  }
  return std::string(trim_white_space(text));
}

Result<BbpAnswer> run_bbp(const std::string& executable, const std::filesystem::path& trf,
                          uint32_t round, std::span<const DutchPlayer> players,
                          std::chrono::milliseconds time_limit) {
  platform::SpawnOptions options;
  options.program = executable;
  // The arguments go to the program directly, with no shell to interpret the path.
  options.args = {"--dutch", trf.string(), "-p"};
  auto run = platform::run_captured(options, platform::ChildProcess::Clock::now() + time_limit);
  if (!run) {
    return std::unexpected(CoreError::config(
        fmt::format("cannot run FIDE Dutch pairing engine {}: {}; install bbpPairings or select "
                    "its executable",
                    executable, run.error().display())));
  }
  // An absent status means the run was stopped at the deadline.
  if (!run->status) {
    return std::unexpected(CoreError::config(
        fmt::format("FIDE Dutch pairing engine {} did not finish round {} within {} s and was "
                    "stopped; check the program or select another `pairing-engine`",
                    executable, round, static_cast<double>(time_limit.count()) / 1000)));
  }
  if (!run->status->success()) {
    const int code = exit_code_of(*run->status);
    std::string refusal = fmt::format("bbpPairings rejected round {} (exit {}): {}", round, code,
                                      without_trf_name(utf8_lossy(run->err), trf, round));
    // Only this exit code is an answer; ask_bbp returns it as a refusal, and every other failure
    // is an error.
    if (code == kBbpNoValidPairingExit) return BbpAnswer{.refusal = std::move(refusal)};
    return std::unexpected(CoreError::config(std::move(refusal)));
  }
  auto pairing = read_bbp_pairing(run->out, players);
  if (!pairing) return std::unexpected(std::move(pairing).error());
  return BbpAnswer{.pairing = std::move(*pairing)};
}

}  // namespace

Result<DutchRoundOutput> read_bbp_pairing(std::string_view output,
                                          std::span<const DutchPlayer> players) {
  std::string text = utf8_lossy(output);
  PairingFileLines lines(text);
  auto count_line = lines.next();
  if (!count_line)
    return std::unexpected(CoreError::config("bbpPairings returned no pairing count"));
  // The count line is trimmed before parsing, so surrounding spaces or tabs do not make it bad.
  auto count = parse_u64_text(trim_white_space(*count_line));
  if (!count) return std::unexpected(CoreError::config("bbpPairings returned a bad pairing count"));
  DutchRoundOutput result{.rules = "FIDE Dutch 2026 via bbpPairings"};
  while (auto line = lines.next()) {
    auto row = trim_white_space(*line);
    // Blank lines are skipped and take no board number.
    if (row.empty()) continue;
    if (auto read = read_row(row, players, result); !read) return std::unexpected(read.error());
  }
  // The count covers boards plus the bye: 3 boards and a bye must be announced as 4.
  if (*count != result.boards.size() + (result.bye ? 1 : 0)) {
    return std::unexpected(
        CoreError::config("bbpPairings output count does not match its pairing rows"));
  }
  return result;
}

std::string default_bbp_executable() {
  for (std::string_view name : {kDefaultBbpExecutable, kAlternateBbpExecutable}) {
    // The default name is preferred when both are on PATH. When neither is found, the default is
    // returned, and running it then fails with the "cannot run" error.
    if (platform::find_executable(name)) return std::string(name);
  }
  return std::string(kDefaultBbpExecutable);
}

Result<DutchRoundOutput> pair_round_with_bbp(const TournamentConfig& config, uint32_t round,
                                             std::span<const DutchPlayer> players,
                                             std::chrono::milliseconds time_limit) {
  auto answer = ask_bbp(config, round, players, time_limit);
  if (!answer) return std::unexpected(std::move(answer).error());
  // A round with no valid pairing is a Config error here, carrying the refusal text run_bbp built.
  if (!answer->pairing) return std::unexpected(CoreError::config(std::move(answer->refusal)));
  return std::move(*answer->pairing);
}

Result<BbpAnswer> ask_bbp(const TournamentConfig& config, uint32_t round,
                          std::span<const DutchPlayer> players,
                          std::chrono::milliseconds time_limit) {
  std::string executable =
      config.pairing_engine ? config.pairing_engine->string() : default_bbp_executable();
  auto text = trf_text(config, players);
  if (!text) return std::unexpected(std::move(text.error()));
  auto trf = next_trf_path();
  if (!trf) return std::unexpected(trf.error());
  if (auto written = platform::write_private_file(*trf, *text); !written) {
    return std::unexpected(
        CoreError(written.error()).with_context(fmt::format("writing {}", path_display(*trf))));
  }
  auto output = run_bbp(executable, *trf, round, players, time_limit);
  // The file is removed on every outcome of run_bbp. A failed removal does not change the answer.
  std::error_code ignored;
  std::filesystem::remove(*trf, ignored);
  return output;
}

}  // namespace vantorelle
