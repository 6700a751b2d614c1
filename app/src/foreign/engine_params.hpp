// The key=value items that follow -engine and -each on a foreign command line (-engine
// cmd=./eng name=Eng option.Hash=64), and the engine entry they describe.
#pragma once

#include "config/engine_config.hpp"
#include "error_chain.hpp"
#include "foreign/compat_values.hpp"

namespace vantorelle {

// Every field no item sets stays absent, so the tournament specification's defaults apply later.
// cutechess-cli's bare flags (ponder, whitepov, trust) switch their field on. A refused or
// unknown item, or a value that does not read, ends with its message.
AppResult<EngineConfig> parse_compat_engine_params(const CompatOption& option);

// A foreign time control as our `tc` text: the foreign programs write minutes as M:SS, where a
// colon of ours separates periods, so 40/1:30+0.5 becomes 40/90+0.5. Other texts stay as they are.
AppResult<std::string> foreign_time_control(const CompatOption& option, std::string_view text);

}  // namespace vantorelle
