#include "scheduler/dutch_records.hpp"

#include <fmt/format.h>

#include <utility>

namespace vantorelle {

DutchPlayer engine_dutch_player(uint32_t tpn, std::string name) {
  return DutchPlayer{.id = fmt::format("engine-{}", tpn), .name = std::move(name), .tpn = tpn};
}

}  // namespace vantorelle
