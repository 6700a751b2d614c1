/*
 * Holds, for each foreign dialect, the option names that program accepts and a table of those
 * options refused here with the reason. `is_compat_option` answers whether a name belongs to a
 * dialect's list, and `refusal_reason` scans the refusal table for a row that matches both name
 * and dialect. The two lookups are independent: every refused name also appears in its dialect's
 * list, so a name can be known and refused at once, and a caller needs both answers to tell
 * "unknown", "refused" and "translated" apart.
 */
#include "foreign/option_tables.hpp"

#include <algorithm>
#include <array>

namespace vantorelle {
namespace {

// The declared size must equal the number of entries; here it is seven rows of names, 33 in all.
constexpr std::array<std::string_view, 33> kCutechessOptions = {
    "-engine",          "-each",         "-variant", "-concurrency", "-draw",
    "-resign",          "-maxmoves",     "-tb",      "-tbpieces",    "-tbignore50",
    "-event",           "-games",        "-rounds",  "-sprt",        "-ratinginterval",
    "-outcomeinterval", "-resultformat", "-debug",   "-openings",    "-bookmode",
    "-pgnout",          "-epdout",       "-repeat",  "-noswap",      "-reverse",
    "-recover",         "-site",         "-srand",   "-wait",        "-seeds",
    "-tournament",      "-engines",      "-conf"};

// One name per line, 43 in all; several of these are also rows of `kRefusals` below.
constexpr std::array<std::string_view, 43> kFastchessOptions = {"-engine",
                                                                "-each",
                                                                "-pgnout",
                                                                "-epdout",
                                                                "-openings",
                                                                "-sprt",
                                                                "-draw",
                                                                "-resign",
                                                                "-maxmoves",
                                                                "-tb",
                                                                "-tbpieces",
                                                                "-tbignore50",
                                                                "-tbadjudicate",
                                                                "-autosaveinterval",
                                                                "-log",
                                                                "-config",
                                                                "-report",
                                                                "-output",
                                                                "-concurrency",
                                                                "-crc32",
                                                                "-force-concurrency",
                                                                "-event",
                                                                "-site",
                                                                "-games",
                                                                "-rounds",
                                                                "-wait",
                                                                "-noswap",
                                                                "-reverse",
                                                                "-ratinginterval",
                                                                "-scoreinterval",
                                                                "-srand",
                                                                "-seeds",
                                                                "-recover",
                                                                "-repeat",
                                                                "-variant",
                                                                "-tournament",
                                                                "-quick",
                                                                "-use-affinity",
                                                                "-check-mate-pvs",
                                                                "-show-latency",
                                                                "-debug",
                                                                "-testEnv",
                                                                "-strict"};

// One row per refused name, with a flag per dialect saying where the refusal applies; a row with
// both flags set, such as -tbignore50, is refused in either program.
struct Refusal {
  std::string_view name;
  bool cutechess;
  bool fastchess;
  std::string_view reason;
};

// Shared reasons keep the wording identical across rows refused for the same cause.
constexpr std::string_view kNoEquivalent = "no equivalent in Vantorelle";
constexpr std::string_view kOwnOutput = "use Vantorelle's own output settings, or a TOML config";

constexpr std::string_view kOwnIntervals =
    "Vantorelle prints each game's result as it ends and the score every -ratinginterval games";

// Each name occurs in one row only, so row order does not change any answer; the first row
// matching both name and dialect is the one returned.
constexpr std::array<Refusal, 20> kRefusals = {{
    {"-outcomeinterval", true, false, kOwnIntervals},
    {"-scoreinterval", false, true, kOwnIntervals},
    {"-bookmode", true, false, "Vantorelle always loads Polyglot books into memory"},
    {"-resultformat", true, false, "Vantorelle's result output is fixed"},
    {"-engines", true, false, "engine configuration files are not supported; use -engine"},
    {"-conf", true, false, "engine configuration files are not supported; use -engine"},
    {"-tbignore50", true, true,
     "Vantorelle always applies the fifty-move rule to tablebase results"},
    {"-tbadjudicate", false, true, "tablebase adjudication is controlled by -tb and -tbpieces"},
    {"-log", false, true, kOwnOutput},
    {"-config", false, true, kOwnOutput},
    {"-report", false, true, kOwnOutput},
    {"-output", false, true, kOwnOutput},
    {"-crc32", false, true, kNoEquivalent},
    {"-quick", false, true, kNoEquivalent},
    {"-strict", false, true, kNoEquivalent},
    {"-testEnv", false, true, kNoEquivalent},
    {"-show-latency", false, true, kNoEquivalent},
    {"-check-mate-pvs", false, true, kNoEquivalent},
    {"-autosaveinterval", false, true, kNoEquivalent},
    {"-force-concurrency", false, true, kNoEquivalent},
}};

}  // namespace

// Any dialect other than Cutechess is checked against the fastchess list. Matching is exact and
// case-sensitive, so "-testenv" is not found although "-testEnv" is.
bool is_compat_option(CompatDialect dialect, std::string_view name) {
  // Generic so the one lambda can search both arrays, whose types differ by their sizes.
  auto contains = [name](const auto& names) {
    return std::ranges::find(names, name) != names.end();
  };
  return dialect == CompatDialect::Cutechess ? contains(kCutechessOptions)
                                             : contains(kFastchessOptions);
}

// Linear scan of all 20 rows. Example: (Fastchess, "-tbignore50") matches a row whose fastchess
// flag is set and returns its reason, while (Cutechess, "-scoreinterval") finds the name but its
// cutechess flag is false, so the scan goes on and ends with nothing.
std::optional<std::string_view> refusal_reason(CompatDialect dialect, std::string_view name) {
  for (const Refusal& refusal : kRefusals) {
    bool in_dialect = dialect == CompatDialect::Cutechess ? refusal.cutechess : refusal.fastchess;
    if (refusal.name == name && in_dialect) return refusal.reason;
  }
  // Also reached for a name absent from both lists, so nothing here does not by itself mean the
  // option is known.
  return std::nullopt;
}

}  // namespace vantorelle
