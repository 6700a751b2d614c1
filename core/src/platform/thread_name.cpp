#include "platform/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace vantorelle::platform {

void set_current_thread_name(std::string_view name) {
  constexpr std::size_t kMaxBytes = 15;
  if (name.size() > kMaxBytes) {
    std::size_t cut = kMaxBytes;
    // Back up over continuation bytes (10xxxxxx) to the start of the character that was cut.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  std::string text(name);
  // Failure leaves the inherited name, which is harmless.
  ::pthread_setname_np(::pthread_self(), text.c_str());
}

}  // namespace vantorelle::platform
