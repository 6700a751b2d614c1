/*
 * The program's name, version and description, which build_cli_command puts on the root command.
 */
#pragma once

#include <string_view>

namespace vantorelle {

inline constexpr std::string_view kProgramName = "vantorelle";
inline constexpr std::string_view kProgramVersion = "0.2.0-rc.1";
inline constexpr std::string_view kProgramAbout = "Chess engine tournament manager";

}  // namespace vantorelle
