/*
 * write takes the mutex, or with Patience::None gives up when another writer holds it, counting
 * its lines in the atomic skipped_aside_. It then sends the owed rest, a skipped-lines note and
 * the text through put, which retries short writes while wait_allowance's time credit lasts.
 * take_owed empties the same rest and count for a caller that writes them itself.
 */
#include "skipping_writer.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vantorelle {
namespace {

// The writer waits at most one part in this many of the time that passes.
constexpr int kWaitShare = 4;

// Counts line breaks, with at least one: "a\nb\n" counts 2, and "abc" counts 1.
uint64_t lines_in(std::string_view text) {
  return std::max<uint64_t>(1, static_cast<uint64_t>(std::ranges::count(text, '\n')));
}

}  // namespace

std::string skipped_lines_note(uint64_t lines) {
  return fmt::format("(skipped {} line{}: the output could not keep up)\n", lines,
                     lines == 1 ? "" : "s");
}

SkippingWriter::SkippingWriter(platform::UnwaitingStream stream, std::chrono::milliseconds moment)
    : stream_(std::move(stream)),
      moment_(moment),
      wait_credit_(moment),
      credited_at_(Clock::now()) {}

platform::IoResult<bool> SkippingWriter::write(std::string_view text, Patience patience) {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (patience == Patience::None) {
    if (!lock.try_lock()) {
      if (!text.empty()) skipped_aside_ += lines_in(text);
      return false;
    }
  } else {
    lock.lock();
  }
  skipped_lines_ += skipped_aside_.exchange(0);
  if (!rest_.empty()) {
    auto written = put(rest_, patience);
    if (!written) {
      rest_.clear();
      return std::unexpected(std::move(written.error()));
    }
    rest_.erase(0, *written);
    // The rest must reach the reader before any later text, so while some of it is still unwritten
    // the new text is skipped.
    if (!rest_.empty()) return skip(text);
  }
  std::string noted;
  std::string_view whole = text;
  if (skipped_lines_ != 0) {
    noted = skipped_lines_note(skipped_lines_);
    noted += text;
    whole = noted;
  }
  if (whole.empty()) return true;
  auto written = put(whole, patience);
  if (!written) return std::unexpected(std::move(written.error()));
  // Nothing taken leaves skipped_lines_ set, so the note is still owed next time, now counting
  // this text's lines too.
  if (*written == 0) return skip(text);
  skipped_lines_ = 0;
  // The note is part of whole, so once any byte went out, the unwritten tail of note or text
  // becomes the rest.
  rest_.assign(whole.substr(*written));
  return true;
}

std::string SkippingWriter::take_owed() {
  std::lock_guard lock(mutex_);
  skipped_lines_ += skipped_aside_.exchange(0);
  std::string owed = std::move(rest_);
  rest_.clear();
  if (skipped_lines_ != 0) owed += skipped_lines_note(skipped_lines_);
  skipped_lines_ = 0;
  return owed;
}

platform::IoResult<size_t> SkippingWriter::put(std::string_view data, Patience patience) {
  size_t done = 0;
  for (;;) {
    auto written = stream_.write_available(data.substr(done));
    if (!written) return std::unexpected(std::move(written.error()));
    done += *written;
    if (*written != 0) stalled_ = false;
    if (done == data.size() || stalled_ || patience == Patience::None) return done;
    const Clock::duration allowed = wait_allowance();
    if (allowed <= Clock::duration::zero()) return done;
    const Clock::time_point start = Clock::now();
    const bool ready =
        stream_.wait_writable(std::chrono::ceil<std::chrono::milliseconds>(allowed));
    wait_credit_ -= Clock::now() - start;
    if (!ready) {
      stalled_ = true;
      return done;
    }
  }
}

SkippingWriter::Clock::duration SkippingWriter::wait_allowance() {
  const Clock::time_point now = Clock::now();
  // Credit grows by a quarter of the time since the last call, capped at the moment: with a 250 ms
  // moment and empty credit, 400 ms later it is 100 ms.
  wait_credit_ =
      std::min<Clock::duration>(moment_, wait_credit_ + (now - credited_at_) / kWaitShare);
  credited_at_ = now;
  return wait_credit_;
}

bool SkippingWriter::skip(std::string_view text) {
  if (!text.empty()) skipped_lines_ += lines_in(text);
  return false;
}

}  // namespace vantorelle
