// EngineNotices: the warnings engines write on standard error while they start and play, each
// said once. The engines of one run share one (the engine objects of all its workers): an engine
// entry played by four processes at once, or restarted after a crash, says each warning once.
// An engine object given none keeps one of its own.
//
// Safe to use from several threads at once.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace vantorelle {

class EngineNotices {
 public:
  // Writes `text` (whole lines) to standard error, unless it was written through these notices
  // before.
  void say_once(std::string_view text);

 private:
  std::mutex mutex_;
  std::set<std::string, std::less<>> said_;
};

}  // namespace vantorelle
