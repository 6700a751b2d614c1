/*
 * Launches the profile's engine as a bare process, sends one genfens request followed by quit, and
 * reads lines until enough FENs arrive, reading stops or the deadline passes. stream_engine_fens
 * holds that loop and hands each opening to a sink. The generate functions collect the openings
 * into a vector, and spool_engine_fens writes each FEN as a line of a new file.
 * spooled_engine_openings renames that file to its kept name and indexes it as an EPD opening
 * list, which kept_engine_openings opens again later.
 */
#include "engine/genfens.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "chess/chess_game.hpp"
#include "engine/engine_command.hpp"
#include "engine/placement.hpp"
#include "engine/process.hpp"
#include "engine/search.hpp"
#include "openings/epd_suite.hpp"
#include "openings/source_file.hpp"
#include "platform/dir_handle.hpp"
#include "platform/durable_file.hpp"
#include "platform/line_writer.hpp"
#include "platform/path_text.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Floor for the request's deadline: a profile whose start timeout is 5000 ms still gets 30000 ms.
constexpr std::uint64_t kMinWaitMs = 30000;
constexpr std::chrono::milliseconds kCancelPoll{50};
// Only lines starting with this, after trimming, carry a FEN; any other output is passed over.
constexpr std::string_view kFenPrefix = "info string genfens ";
// The book word of a request without a book.
constexpr std::string_view kNoBook = "None";

// Both the request and "quit" are written before any output is read, so the engine is sent nothing
// after it starts answering.
Result<EngineProcess> start_request(const EngineProfile& profile, std::uint32_t count,
                                    std::uint64_t seed, const std::optional<std::string>& book) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it. A book
  // with any of these bytes would split the request line, so it fails before anything is spawned.
  if (book && book->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return std::unexpected(CoreError::opening(
        fmt::format("genfens book {} contains a line break", debug_quote(*book))));
  }
  auto process = spawn_engine_process(engine_command(profile), std::nullopt);
  if (!process) return process;
  // A session still owed its nice value is not asked again: the engine answers one request.
  if (auto placed = apply_process_priority(*process, profile.priority); !placed) {
    return std::unexpected(placed.error());
  }
  auto request =
      fmt::format("genfens {} seed {} book {}", count, seed, book.value_or(std::string(kNoBook)));
  for (std::string_view line : {std::string_view(request), std::string_view("quit")}) {
    if (auto sent = process->send_line(line); !sent) return std::unexpected(sent.error());
  }
  return process;
}

// One label for every FEN of a profile, shared by read_genfens_line and the lists indexed from a
// spool.
std::string genfens_label(const EngineProfile& profile) {
  return fmt::format("genfens:{}", profile.name);
}

}  // namespace

std::optional<std::string> genfens_book_problem(std::string_view book) {
  // Checked in order, so an empty book reports emptiness rather than anything else. The length 7
  // keeps NUL among the white space bytes.
  const std::string_view why =
      book.empty()      ? "it is empty"
      : book == kNoBook ? "it is the word for no book"
      : book.find_first_of(std::string_view(" \t\n\v\f\r\0", 7)) != book.npos
          ? "it holds white space"
          : "";
  if (why.empty()) return std::nullopt;
  return fmt::format(
      "genfens book {} cannot be sent: {}, and the engine reads the genfens request as words "
      "split at white space, with \"{}\" for no book",
      debug_quote(book), why, kNoBook);
}

// The FEN is checked as a standard-chess position whatever variant later reads the list. setup_fen
// starts equal to fen.
std::optional<Result<Opening>> read_genfens_line(std::string_view line,
                                                 const EngineProfile& profile, std::size_t index) {
  if (!line.starts_with(kFenPrefix)) return std::nullopt;
  auto fen = trim_white_space(line.substr(kFenPrefix.size()));
  if (auto game = game_from_fen(fen, VariantKind::Standard); !game) {
    return std::unexpected(
        CoreError::opening(fmt::format("genfens produced bad FEN: {}", game.error().display())));
  }
  Opening opening;
  opening.label = genfens_label(profile);
  opening.fen = std::string(fen);
  opening.setup_fen = opening.fen;
  opening.index = index;
  return opening;
}

Result<std::vector<Opening>> generate_engine_fens(const EngineProfile& profile, std::uint32_t count,
                                                  std::uint64_t seed,
                                                  const std::optional<std::string>& book) {
  return generate_engine_fens_stoppable(profile, count, seed, book, nullptr);
}

Result<std::vector<Opening>> generate_engine_fens_stoppable(const EngineProfile& profile,
                                                            std::uint32_t count, std::uint64_t seed,
                                                            const std::optional<std::string>& book,
                                                            const std::atomic<bool>* cancel) {
  std::vector<Opening> openings;
  // This sink never fails, so every opening read is kept.
  auto taken = stream_engine_fens(profile, count, seed, book, cancel, [&](Opening&& opening) {
    openings.push_back(std::move(opening));
    return Result<void>{};
  });
  if (!taken) return std::unexpected(taken.error());
  return openings;
}

Result<std::uint64_t> stream_engine_fens(const EngineProfile& profile, std::uint32_t count,
                                         std::uint64_t seed, const std::optional<std::string>& book,
                                         const std::atomic<bool>* cancel, const GenfensSink& take) {
  auto process = start_request(profile, count, seed, book);
  if (!process) return std::unexpected(process.error());
  // Set once before the loop, so it bounds the whole request, not the gap between two lines.
  auto deadline = deadline_after(std::chrono::steady_clock::now(),
                                 std::max(profile.start_timeout_ms, kMinWaitMs));
  std::uint64_t taken = 0;
  for (;;) {
    // Waited in short slices when the wait can be called off.
    auto slice = cancel == nullptr
                     ? deadline
                     : std::min(deadline, std::chrono::steady_clock::now() + kCancelPoll);
    auto line = process->read_line(slice);
    // The slice ended but the deadline did not: a clear flag reads on, and a set one kills the
    // engine.
    if (!line && line.error() == NoLine::Timeout && slice < deadline) {
      if (!cancel->load()) continue;
      (void)process->kill_process_tree();
      return std::unexpected(CoreError::opening(fmt::format(
          "genfens: engine '{}' was stopped after {}/{} FENs", profile.name, taken, count)));
    }
    if (!line && line.error() == NoLine::Flooded) {
      return std::unexpected(CoreError::opening(
          fmt::format("genfens: engine '{}' {}", profile.name, engine_flood_detail())));
    }
    // The real deadline passed; the engine is killed and the count reached is reported.
    if (!line && line.error() == NoLine::Timeout) {
      (void)process->kill_process_tree();
      return std::unexpected(CoreError::opening(
          fmt::format("genfens: engine '{}' produced {}/{} FENs before timing out", profile.name,
                      taken, count)));
    }
    // Any other failure to read a line ends the loop and keeps the FENs already taken.
    if (!line) break;
    // `taken` numbers the openings 0, 1, 2… in the order printed, counting only FEN lines.
    if (auto opening = read_genfens_line(trim_white_space(line->text), profile, taken)) {
      if (!*opening) return std::unexpected(opening->error());
      // A sink failure kills the engine and becomes the request's error.
      if (auto kept = take(std::move(**opening)); !kept) {
        (void)process->kill_process_tree();
        return std::unexpected(kept.error());
      }
      ++taken;
    }
    // Checked only after a line is read, so a request for 0 still reads one line and may take one
    // FEN.
    if (taken >= count) break;
  }
  // An engine that ends without a single FEN fails even if it exited normally.
  if (taken == 0) {
    return std::unexpected(
        CoreError::opening(fmt::format("genfens: engine '{}' produced no FENs", profile.name)));
  }
  return taken;
}

Result<std::uint64_t> spool_engine_fens(const EngineProfile& profile, std::uint32_t count,
                                        std::uint64_t seed, const std::optional<std::string>& book,
                                        const std::atomic<bool>* cancel,
                                        const std::filesystem::path& spool) {
  // A full disk or a missing directory says which file of which directory it concerns: the spool
  // is the program's own, and its name is nowhere in the user's specification.
  const auto spool_failed = [&](const IoError& error) {
    // A spool given as a bare file name is reported in the directory ".".
    const std::filesystem::path dir = spool.has_parent_path() ? spool.parent_path() : ".";
    return std::unexpected(CoreError(error).with_context(
        fmt::format("writing the generated positions to the spool {} in the directory {}",
                    path_display(spool), path_display(dir))));
  };
  auto writer = platform::LineWriter::create(spool);
  if (!writer) return spool_failed(writer.error());
  auto taken = stream_engine_fens(profile, count, seed, book, cancel, [&](Opening&& opening) {
    // An opening without a FEN writes no line.
    if (!opening.fen) return Result<void>{};
    if (auto written = writer->write_line(*opening.fen); !written) {
      return Result<void>(spool_failed(written.error()));
    }
    return Result<void>{};
  });
  if (!taken) return taken;
  // The count is returned only after finish succeeds; a failure there is reported like a failed
  // write, with the spool's path.
  if (auto finished = writer->finish(); !finished) return spool_failed(finished.error());
  return taken;
}

Result<std::shared_ptr<const OpeningList>> spooled_engine_openings(
    const EngineProfile& profile, std::uint32_t count, std::uint64_t seed,
    const std::optional<std::string>& book, VariantKind variant, const std::filesystem::path& spool,
    const std::filesystem::path& kept) {
  // No cancel flag: this request runs until it ends by itself or times out.
  auto written = spool_engine_fens(profile, count, seed, book, nullptr, spool);
  if (written) {
    // The kept name is given only to a complete spool, so a partial file never stands at `kept`.
    if (auto renamed = platform::rename_durably(spool, kept); !renamed) {
      written =
          std::unexpected(CoreError(renamed.error())
                              .with_context(fmt::format("keeping the generated positions as {}",
                                                        path_display(kept))));
    }
  }
  // The removal's own error is ignored, so the first failure is the one returned.
  if (!written) {
    std::error_code ec;
    std::filesystem::remove(spool, ec);
    return std::unexpected(std::move(written).error());
  }
  // Gathers the open and index failures in one result so the cleanup below covers both.
  auto list = [&]() -> Result<std::shared_ptr<const OpeningList>> {
    auto source = open_own_opening_source(kept);
    if (!source) return std::unexpected(opening_read_error(kept, source.error()));
    return index_epd_source(std::move(*source), variant, {}, genfens_label(profile));
  }();
  // A kept file that cannot be indexed is removed, so kept_engine_openings does not find it later.
  if (!list) {
    std::error_code ec;
    std::filesystem::remove(kept, ec);
  }
  return list;
}

Result<std::optional<std::shared_ptr<const OpeningList>>> kept_engine_openings(
    const EngineProfile& profile, VariantKind variant, const std::filesystem::path& kept) {
  auto source = open_own_opening_source(kept);
  if (!source) {
    const IoError& error = source.error();
    // A missing entry, a link or a non-regular file means no list was kept; any other open failure
    // is an error.
    if (error.kind() == IoError::Kind::NotFound || platform::is_symlink_error(error) ||
        platform::is_not_regular_error(error)) {
      return std::nullopt;
    }
    return std::unexpected(opening_read_error(kept, error));
  }
  // Indexed with the same variant rules and label as spooled_engine_openings used when it made the
  // list.
  auto list = index_epd_source(std::move(*source), variant, {}, genfens_label(profile));
  if (!list) return std::unexpected(std::move(list).error());
  return std::optional(std::move(*list));
}

}  // namespace vantorelle
