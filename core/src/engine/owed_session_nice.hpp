// Session nice values the system kept turning away while an engine started, asked for again in
// the background until they take, so that no game waits for them.
//
// One thread of the program asks for every owed change in turn, the oldest first, one ask every
// kSessionNiceRetry (platform/autogroup.hpp): the system takes one such change a tenth of a second
// across the machine, so asking for two at once gains nothing. A change the system takes, or can
// no longer take (its session has ended), is owed no more. The thread starts with the first change
// ever owed and ends with the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/autogroup.hpp"

namespace vantorelle {

class OwedSessionNice {
 public:
  // Nothing owed.
  OwedSessionNice() = default;
  // Hands `changes` to the background asking.
  explicit OwedSessionNice(std::vector<platform::SessionNiceChange> changes);
  // Withdraws what is still owed: once it returns, nothing of it is asked for again.
  ~OwedSessionNice();
  OwedSessionNice(OwedSessionNice&& other) noexcept;
  OwedSessionNice& operator=(OwedSessionNice&& other) noexcept;
  OwedSessionNice(const OwedSessionNice&) = delete;
  OwedSessionNice& operator=(const OwedSessionNice&) = delete;

  // How many of the changes are still owed.
  std::size_t pending() const;

 private:
  void withdraw();

  std::uint64_t id_ = 0;  // of the changes handed over; 0: none
};

}  // namespace vantorelle
