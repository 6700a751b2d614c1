// The options configured for an engine against the options it declared in its handshake.
//
// A value the declared option's type cannot take (a word for a spin, anything but true, false, 1
// or 0 for a check) fails the start with the option's name: sent anyway, it would only make the
// engine fail later with nothing to say why. An option the engine does not declare, a spin value
// outside the declared range and a combo value that is none of the declared choices are sent
// all the same (engines may know more than they declare) with a warning.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_config.hpp"
#include "engine/protocol_signs.hpp"
#include "engine/uci_option.hpp"
#include "error.hpp"

namespace vantorelle {

// The warnings, each a whole line beginning with "warning: ", or the Engine error of the first
// value its option's type cannot take. Names are compared without regard to ASCII case, as
// engines compare them.
Result<std::vector<std::string>> check_configured_options(
    std::string_view engine, const std::vector<UciOption>& declared,
    const std::map<std::string, OptionValue>& configured);

// The warning, a whole line, for the options configured for an engine whose declaration was not
// over when they were sent (a CECP engine whose features had not come, or not all of them, by the
// end of its start, as `unfinished` says: "had declared no features"): they go to it unchecked,
// and nothing is said of what it declares. Empty when no option is configured.
std::string unchecked_options_warning(std::string_view engine, std::string_view unfinished,
                                      const std::map<std::string, OptionValue>& configured);

// The text that sets option `name` to `value` over `protocol`. A check (an option the engine
// declares a check, or a flag for one it does not declare) is written as the protocol writes a
// boolean: "true" or "false" over UCI, "1" or "0" over CECP, whether it was configured as a flag,
// as 1 or 0, or as the text "true" or "false". Any other value as fmt_option_value writes it.
std::string option_value_text(const std::vector<UciOption>& declared, std::string_view name,
                              const OptionValue& value, SpokenProtocol protocol);

}  // namespace vantorelle
