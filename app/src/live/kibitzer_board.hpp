// The kibitzers' latest analysis of the games in progress: written by the kibitzer thread, read
// by the live PGN thread. Its lock is held only to copy, replace or remove, never during a search
// or a file write.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantorelle {

struct KibitzerComment {
  std::string kibitzer;  // the kibitzer's display name
  std::string score;     // "#-3" or "+0.35", from White's side
  std::string pv;        // as the engine reported it; may be empty
  std::optional<uint32_t> depth;
  friend bool operator==(const KibitzerComment&, const KibitzerComment&) = default;
};

using KibitzerComments = std::map<uint64_t, std::vector<KibitzerComment>>;  // by game number

class KibitzerBoard {
 public:
  KibitzerComments snapshot() const {
    std::lock_guard lock(mutex_);
    return comments_;
  }
  void set(uint64_t game, std::vector<KibitzerComment> comments) {
    std::lock_guard lock(mutex_);
    comments_.insert_or_assign(game, std::move(comments));
  }
  void remove(uint64_t game) {
    std::lock_guard lock(mutex_);
    comments_.erase(game);
  }

 private:
  mutable std::mutex mutex_;
  KibitzerComments comments_;
};

}  // namespace vantorelle
