// What a stopped run says under its closing block, on standard error: why it stopped, for the
// scripts that look for it ("stop cause: CAUSE", unless it played its schedule out), and, when the
// operator paused it, the command that continues it. `run`, `resume` and `spsa` say it alike.
#pragma once

#include <string_view>

namespace vantorelle {

// "stop cause: {cause}", unless the cause is "completed".
void print_stop_cause(std::string_view cause);

// The stop cause and, when it is the operator's, "the {paused} is paused; continue it with:
// {continuation}".
void print_stop_lines(std::string_view cause, std::string_view paused,
                      std::string_view continuation);

}  // namespace vantorelle
