#include "config/key_effects.hpp"

#include <fmt/format.h>

#include "config/tournament_config.hpp"

namespace vantorelle {

std::optional<NoEffect> pairings_file_without_schedule(const KeyPlace& place) {
  const FormatKind format = place.config.format;
  if (format == FormatKind::Scheduled) return std::nullopt;
  return NoEffect{fmt::format("with `format = \"{}\"`: only a scheduled tournament reads its "
                              "games from a file",
                              spelling(format)),
                  "Set `format = \"scheduled\"`, or leave `pairings-file` out."};
}

}  // namespace vantorelle
