/*
 * Hands each owner's owed session nice changes to one process-wide asker, under an id the owner
 * can withdraw or count. The asker keeps a queue of (id, change) pairs under one mutex. Its
 * thread, started by the first add, asks for the front change and drops it unless the ask fails
 * with WouldBlock; otherwise it waits kSessionNiceRetry and retries the same change.
 * OwedSessionNice holds one id, with 0 meaning none, and a move transfers it.
 */
#include "engine/owed_session_nice.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "platform/thread_name.hpp"

namespace vantorelle {
namespace {

class SessionNiceAsker {
 public:
  std::uint64_t add(std::vector<platform::SessionNiceChange> changes) {
    std::lock_guard lock(mutex_);
    // Ids start at 1, which leaves 0 free to mean that nothing is owed.
    const std::uint64_t id = next_id_++;
    for (auto& change : changes) owed_.push_back({id, std::move(change)});
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    wake_.notify_one();
    return id;
  }

  // Asks are made under the lock: once this returns, none of `id` is under way.
  void withdraw(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(owed_, [id](const Owed& owed) { return owed.id == id; });
  }

  std::size_t pending(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    return std::ranges::count(owed_, id, &Owed::id);
  }

 private:
  struct Owed {
    std::uint64_t id;
    platform::SessionNiceChange change;
  };

  void run(std::stop_token stop) {
    platform::set_current_thread_name("session-nice");
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      if (owed_.empty()) {
        wake_.wait(lock, stop, [this] { return !owed_.empty(); });
        continue;
      }
      // One ask, which fails at once while the system is busy: the lock is not held for a wait.
      auto asked = owed_.front().change.ask(std::chrono::steady_clock::now());
      if (asked || asked.error().kind() != IoError::Kind::WouldBlock) {
        owed_.pop_front();
        continue;
      }
      // The predicate is never true, so a notify from add does not end this wait early. It is a
      // plain timed wait that still ends at once on stop.
      wake_.wait_for(lock, stop, platform::kSessionNiceRetry, [] { return false; });
    }
  }

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Owed> owed_;
  std::uint64_t next_id_ = 1;
  std::jthread thread_;  // last: it ends before the members it uses
};

SessionNiceAsker& asker() {
  static SessionNiceAsker asker;
  return asker;
}

}  // namespace

OwedSessionNice::OwedSessionNice(std::vector<platform::SessionNiceChange> changes) {
  if (!changes.empty()) id_ = asker().add(std::move(changes));
}

OwedSessionNice::~OwedSessionNice() {
  withdraw();
}

OwedSessionNice::OwedSessionNice(OwedSessionNice&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

OwedSessionNice& OwedSessionNice::operator=(OwedSessionNice&& other) noexcept {
  // Without this guard a self-move would withdraw the very id it keeps.
  if (this != &other) {
    withdraw();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

std::size_t OwedSessionNice::pending() const {
  return id_ == 0 ? 0 : asker().pending(id_);
}

void OwedSessionNice::withdraw() {
  if (id_ != 0) asker().withdraw(std::exchange(id_, 0));
}

}  // namespace vantorelle
