// Opening positions invented by an engine through the genfens extension: the engine is asked
// once, in a short-lived process of its own, for a number of FENs from a seed and an optional
// book, and prints each as "info string genfens FEN".
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_profile.hpp"
#include "error.hpp"
#include "openings/opening.hpp"
#include "openings/opening_list.hpp"

namespace vantorelle {

// The opening of one line of the engine's answer: nothing for a line that is not
// "info string genfens FEN", else the FEN (numbered `index`) or the failure of a bad one.
std::optional<Result<Opening>> read_genfens_line(std::string_view line,
                                                 const EngineProfile& profile, std::size_t index);

// Why `book` cannot be sent as the book of "genfens {} seed {} book {}", or nothing when it can:
// the engine reads the request as words split at white space, so a book whose name is empty,
// holds white space or is "None" (the word for no book) would reach the engine as another book.
std::optional<std::string> genfens_book_problem(std::string_view book);

// Runs the profile's engine (no handshake, init lines, options or transcript) and collects up to
// `count` FENs, each checked as a standard-chess position, in the order printed. The engine gets
// its start timeout, at least 30 s. Fewer than `count` FENs are accepted when the engine exits by
// itself, none are not. Failures are Opening errors: a bad FEN, a timeout, no FENs; a book text
// with a line break, which would reach the engine as a command of its own.
Result<std::vector<Opening>> generate_engine_fens(const EngineProfile& profile, std::uint32_t count,
                                                  std::uint64_t seed,
                                                  const std::optional<std::string>& book);

// The same, given up as soon as `*cancel` turns true (checked every 50 ms while the engine is
// silent): the engine is killed and the request fails as stopped.
Result<std::vector<Opening>> generate_engine_fens_stoppable(const EngineProfile& profile,
                                                            std::uint32_t count, std::uint64_t seed,
                                                            const std::optional<std::string>& book,
                                                            const std::atomic<bool>* cancel);

// Receives each opening as it is read; a failure ends the request (the engine is killed) with it.
using GenfensSink = std::function<Result<void>(Opening&&)>;

// The same again, handing each opening to `take` as it arrives instead of holding them all, so
// that an engine asked for billions holds no more than one in memory; returns how many it took.
Result<std::uint64_t> stream_engine_fens(const EngineProfile& profile, std::uint32_t count,
                                         std::uint64_t seed, const std::optional<std::string>& book,
                                         const std::atomic<bool>* cancel, const GenfensSink& take);

// The same again, writing each position's FEN, as it arrives, as one line of the new file
// `spool` (nothing may exist there), whose data is synced at the end: a request of any size holds
// none of its positions in memory. Returns how many were written; failing to create or write the
// file is an Io error.
Result<std::uint64_t> spool_engine_fens(const EngineProfile& profile, std::uint32_t count,
                                        std::uint64_t seed, const std::optional<std::string>& book,
                                        const std::atomic<bool>* cancel,
                                        const std::filesystem::path& spool);

// The positions of spool_engine_fens as a list of openings under the rules of `variant`, labelled
// as read_genfens_line labels them, read back when games take them. Once whole, `spool` is
// renamed `kept`, where the positions stay for a resumed run to take the same openings; a failure
// removes the spool.
Result<std::shared_ptr<const OpeningList>> spooled_engine_openings(
    const EngineProfile& profile, std::uint32_t count, std::uint64_t seed,
    const std::optional<std::string>& book, VariantKind variant, const std::filesystem::path& spool,
    const std::filesystem::path& kept);

// The list spooled_engine_openings kept at `kept`, read again as it made it; nothing when no list
// stands there: no entry of that name, or one that is no regular file. A link there is never
// followed (its open refuses it), so whatever else it points to is not taken for the list.
Result<std::optional<std::shared_ptr<const OpeningList>>> kept_engine_openings(
    const EngineProfile& profile, VariantKind variant, const std::filesystem::path& kept);

}  // namespace vantorelle
