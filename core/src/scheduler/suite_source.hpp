// The opening services a tournament normally uses: suites of the openings subsystem.
#pragma once

#include <filesystem>
#include <string_view>

#include "scheduler/opening_plan.hpp"

namespace vantorelle {

// File suites by load_opening_suite and listed ones by new_opening_suite, each seen by the
// scheduler as an OpeningSource.
// Engine-generated openings stay in the run directory (in a file of their own) from the moment
// they are made until remove_kept_engine_openings, so that a resumed run plays the same ones.
OpeningServices standard_opening_services();

// Whether `name` is that of such a file.
bool is_kept_engine_openings_name(std::string_view name);

// Whether `dir` keeps openings generated for its tournament.
bool holds_kept_engine_openings(const std::filesystem::path& dir);

// Removes the openings generated for `dir`'s tournament: its game is over, or a new tournament
// takes its place. Failures are ignored.
void remove_kept_engine_openings(const std::filesystem::path& dir);

}  // namespace vantorelle
