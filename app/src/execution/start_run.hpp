// Starting a tournament from its specification: the preflight gate, the claim and preparation of
// its output directory, the recorded config.toml, then play with console progress. An unfinished
// log that records play stays in the way unless the start is fresh, since that tournament can
// still be resumed; one without play (its engines failed to start) holds nothing to resume, so it
// is archived and the tournament starts again, fresh or not.
#pragma once

#include <string>
#include <string_view>

#include "config/tournament_config.hpp"
#include "engine/protocol_signs.hpp"
#include "error_chain.hpp"
#include "execution/run_directory.hpp"
#include "log/output_dir.hpp"
#include "preflight_text.hpp"
#include "run_control/control.hpp"
#include "runner/tournament_finish.hpp"

namespace vantorelle {

// Gates `config` through the preflight and prints its warnings, claims and prepares its output
// directory (an unfinished log that records play refused or archived as `unfinished` says, one
// without play archived), records config.toml and plays the tournament with console progress,
// under `listened`, which the caller made with listen_for_operator as soon as it knew it would
// run a tournament: a Ctrl-C at any point of the start pauses it, as one during its games does.
AppResult<void> run_command(TournamentConfig config, RunControl listened, UnfinishedLog unfinished);

// The same without --fresh, for a line that cannot take it: `start_over` tells how to start over
// when an unfinished log that records play is in the way, `refuse` and `word` tell the
// preflight's blocking findings and its warnings in the line's terms, and `slow_start_option`
// names what gives an engine longer to start where the console would name `start-timeout`, with
// `slow_start_advice`, where given, in place of the advice to raise it.
// Gives the run's outcome.
AppResult<TournamentOutcome> run_command_to_outcome(TournamentConfig config, RunControl listened,
                                                    std::string_view start_over,
                                                    const PreflightRefusal& refuse,
                                                    const PreflightWarningWording& word,
                                                    std::string_view slow_start_option,
                                                    std::string_view slow_start_advice = {});

}  // namespace vantorelle
