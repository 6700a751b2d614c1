#include "config/fide_dutch_check.hpp"

#include <cmath>
#include <limits>

namespace vantorelle {

Result<void> validate_fide_dutch_settings(const TournamentConfig& spec) {
  if (spec.games != 1 || spec.repeat) {
    return std::unexpected(CoreError::config(
        "FIDE Dutch uses one game per pairing: set `games = 1` and `repeat = false`"));
  }
  if (spec.reverse) {
    return std::unexpected(CoreError::config("FIDE Dutch assigns colours: set `reverse = false`"));
  }
  // Written so that NaN, for which every comparison is false, fails as well.
  if (!(std::fabs(spec.swiss_bye - 1.0) <= std::numeric_limits<double>::epsilon())) {
    return std::unexpected(CoreError::config(
        "FIDE Dutch pairing-allocated byes are worth one point: set `swiss-bye = 1`"));
  }
  return {};
}

}  // namespace vantorelle
