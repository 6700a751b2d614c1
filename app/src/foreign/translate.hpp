// Translating a cutechess-cli or fastchess command line into a tournament specification.
//
// Only what maps exactly is taken: an option of the foreign program without a faithful
// equivalent is refused with its reason, and one the foreign program does not have is unknown.
// run_compat_command checks the items it copied as text before it prints the result, and the
// whole result before it runs it; a line that cannot run is refused in the terms of the line.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "foreign/dialect.hpp"

namespace vantorelle {

// `ignored`, when given, receives the options left out because they change only what the foreign
// program prints or saves; `notices`, the lines that tell what the line does that its author may
// not expect, as the foreign program would tell it.
AppResult<TournamentConfig> translate_compat_args(CompatDialect dialect,
                                                  std::span<const std::string> args,
                                                  std::vector<std::string>* ignored = nullptr,
                                                  std::vector<std::string>* notices = nullptr);

// With `print_config` the tournament specification is printed as TOML and nothing runs; otherwise
// it runs as `run` would run it, without --fresh. A fastchess line whose run an engine failure
// stopped fails, as fastchess does without -recover.
AppResult<void> run_compat_command(CompatDialect dialect, std::span<const std::string> args,
                                   bool print_config);

}  // namespace vantorelle
