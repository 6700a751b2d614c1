// The conditions under which a key that is set takes effect, one function per key, attached to the
// key's declaration with `no_effect_when`. Each answers nothing when the key counts where it
// stands, or why it does not and what would make it count.
#pragma once

#include <optional>

#include "config/key_declaration.hpp"

namespace vantorelle {

// `pairings-file` outside `format = "scheduled"`.
std::optional<NoEffect> pairings_file_without_schedule(const KeyPlace& place);

}  // namespace vantorelle
