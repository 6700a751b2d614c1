#include "commands/verify_backup.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>

#include "backup/file_walk.hpp"
#include "backup/manifest.hpp"
#include "backup/verify.hpp"
#include "backup_failure.hpp"
#include "console.hpp"
#include "log/event_log_reader.hpp"
#include "log/output_lock.hpp"
#include "platform/dir_handle.hpp"
#include "platform/file_ops.hpp"
#include "platform/path_text.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// The manifest's bytes. It is opened without following a link and only as a regular file: a
// crafted backup could otherwise have us read a device or wait on a FIFO forever.
platform::IoResult<std::string> read_manifest_bytes(const fs::path& dir) {
  auto top = platform::DirHandle::open(dir);
  if (!top) return std::unexpected(top.error());
  auto file = top->open_regular(kBackupManifestName);
  if (!file && platform::is_not_regular_error(file.error())) {
    return std::unexpected(IoError::custom(IoError::Kind::InvalidInput, "not a regular file"));
  }
  if (!file) return std::unexpected(file.error());
  std::string text;
  std::array<char, 65536> buffer;
  auto read = platform::read_pieces(file->fd.get(), buffer, [&](std::span<const char> piece) {
    text.append(piece.data(), piece.size());
    return platform::IoResult<void>{};
  });
  if (!read) return std::unexpected(read.error());
  return text;
}

// The failure with control characters escaped in every message: the names it quotes come from
// the backup (its files and its manifest), and a crafted name must not drive the terminal.
AppError shown_safely(const AppError& error) {
  const std::vector<std::string>& chain = error.chain();
  AppError out(escape_control_characters(chain.back()));
  for (auto it = std::next(chain.rbegin()); it != chain.rend(); ++it) {
    out = std::move(out).with_context(escape_control_characters(*it));
  }
  return out;
}

}  // namespace

cli::CommandSpec verify_backup_command_spec() {
  return {"verify-backup",
          "Verify a tournament backup's manifest and replayable event log",
          {{.id = "dir",
            .value_name = "DIR",
            .help = "Backup directory created by `vantorelle backup`",
            .type = cli::ValueType::Path,
            .required = true}}};
}

AppResult<void> verify_backup(const fs::path& dir) {
  const std::string dir_text = path_display(dir);
  if (auto checked = check_tournament_dir(dir); !checked) {
    return std::unexpected(backup_failure(checked.error()));
  }
  auto lock = lock_output_dir(dir);
  if (!lock) {
    return std::unexpected(under_phrase(
        fmt::format("cannot verify a backup while it is in use: {}", dir_text), lock.error()));
  }
  const std::string manifest_path = path_display(dir / kBackupManifestName);
  auto bytes = read_manifest_bytes(dir);
  if (!bytes) {
    return std::unexpected(
        AppError::io(bytes.error()).with_context(fmt::format("opening {}", manifest_path)));
  }
  auto manifest = read_backup_manifest(*bytes);
  if (!manifest) {
    return std::unexpected(AppError(manifest.error().to_string())
                               .with_context(fmt::format("reading {}", manifest_path)));
  }
  if (auto verified = verify_backup_contents(dir, *manifest); !verified) {
    return std::unexpected(backup_failure(verified.error()));
  }
  // Counted, not kept: a long run's log need not fit in memory.
  std::uint64_t events = 0;
  auto read = for_each_logged_event(dir, warn_on_stderr, [&](LoggedEvent&) {
    ++events;
    return true;
  });
  if (!read) {
    return std::unexpected(
        under_phrase("the backup event log is not safely replayable", read.error()));
  }
  print_out(fmt::format("Backup verified: {} file(s), {} event(s), Vantorelle {}\n",
                        manifest->files.size(), events,
                        escape_control_characters(manifest->product_version)));
  return {};
}

AppResult<void> run_verify_backup(const cli::ArgMatches& matches) {
  auto verified = verify_backup(*matches.value("dir"));
  if (!verified) return std::unexpected(shown_safely(verified.error()));
  return {};
}

}  // namespace vantorelle
