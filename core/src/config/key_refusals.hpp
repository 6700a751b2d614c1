// The values a key of the specification refuses on their own, whatever the rest of the
// specification says. Each function below belongs to one key (its declaration's `refuse_when`)
// and judges a written value: nothing when it may stand, or the refusal and what to write instead.
// Checks that weigh one key against another stay with the validation of the tournament.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "config/key_declaration.hpp"

namespace vantorelle {

// Nothing when the value may stand.
using KeyRefusal = std::optional<Refusal>;

namespace key_refusals {

// Keys of the tournament.
KeyRefusal rounds(const uint32_t& rounds, const KeyHolder& holder);            // 0
KeyRefusal games(const uint32_t& games, const KeyHolder& holder);              // 0
KeyRefusal concurrency(const size_t& games_at_once, const KeyHolder& holder);  // 0
KeyRefusal maxmoves(const uint32_t& moves, const KeyHolder& holder);           // 0

// Keys of `[resign]`.
KeyRefusal resign_movecount(const uint32_t& moves, const KeyHolder& holder);  // 0

// Keys of an `[[engine]]` or `[[kibitzer]]` entry, or of `[each]`: each is 0.
KeyRefusal depth(const uint32_t& plies, const KeyHolder& holder);
KeyRefusal nodes(const uint64_t& nodes, const KeyHolder& holder);
KeyRefusal start_timeout(const uint64_t& ms, const KeyHolder& holder);
KeyRefusal stall_timeout(const uint64_t& ms, const KeyHolder& holder);

}  // namespace key_refusals

}  // namespace vantorelle
