/*
 * Records each text under the lock before writing it, so concurrent callers with one text write it
 * once.
 */
#include "engine/engine_notices.hpp"

#include "platform/standard_error.hpp"

namespace vantorelle {

void EngineNotices::say_once(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    if (said_.contains(text)) return;
    said_.emplace(text);
  }
  platform::write_standard_error(text);
}

}  // namespace vantorelle
