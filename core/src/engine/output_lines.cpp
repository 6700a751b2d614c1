#include "engine/output_lines.hpp"

#include <fmt/format.h>

#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// What a line holds of the unread budget: its text and a fixed charge for its bookkeeping, so
// that a flood of empty lines is bounded too.
std::size_t line_cost(std::size_t text_bytes) {
  return text_bytes + 64;
}

}  // namespace

OutputLines::OutputLines(platform::UniqueFd pipe, std::shared_ptr<Transcript> transcript,
                         TranscriptDirection direction)
    : pipe_(std::move(pipe)),
      transcript_(std::move(transcript)),
      direction_(direction),
      keeps_lines_(direction == TranscriptDirection::Stdout),
      tail_(direction == TranscriptDirection::Stderr ? std::make_unique<ErrorTail>() : nullptr) {}

void OutputLines::read_available(std::span<char> buffer) {
  if (ended_) return;
  recycle();
  read_once(buffer);
}

void OutputLines::drain(std::span<char> buffer, std::size_t limit) {
  read_up_to(buffer, limit);
  if (!ended_ && !pending_.empty() && !cutting_) deliver(pending_, Clock::now());
  pending_.clear();
}

void OutputLines::read_up_to(std::span<char> buffer, std::size_t limit) {
  while (!ended_ && limit > 0) {
    std::size_t bytes = read_once(buffer.first(std::min(limit, buffer.size())));
    if (bytes == 0) break;
    limit -= bytes;
  }
}

std::size_t OutputLines::read_once(std::span<char> buffer) {
  auto read = platform::read_available(pipe_.get(), buffer);
  // Stamped first: this instant is what the engine's clock is charged by.
  auto arrived = Clock::now();
  if (read && read->would_block) return 0;
  if (!read || read->bytes == 0) {
    finish(arrived);
    return 0;
  }
  const std::string_view chunk(buffer.data(), read->bytes);
  // Whole, not as the lines below are cut: the end of a long line is where a reason stands.
  if (tail_) tail_->write(chunk);
  // Nothing looks at these lines.
  if (!transcript_ && !keeps_lines_) return read->bytes;
  feed(chunk, arrived);
  return read->bytes;
}

EngineLineView OutputLines::take() {
  const Line& line = lines_[next_++];
  unread_ -= line_cost(line.size);
  return {std::string_view(text_).substr(line.begin, line.size), line.arrived};
}

void OutputLines::recycle() {
  if (next_ < lines_.size()) return;
  lines_.clear();
  text_.clear();
  next_ = 0;
}

void OutputLines::feed(std::string_view chunk, Clock::time_point arrived) {
  for (auto newline = chunk.find('\n'); newline != std::string_view::npos;
       newline = chunk.find('\n')) {
    if (cutting_) {
      cutting_ = false;
    } else if (pending_.empty() && newline <= kMaxEngineLineBytes) {
      deliver(chunk.substr(0, newline), arrived);
    } else {
      if (append(chunk.substr(0, newline), arrived)) deliver(pending_, arrived);
      pending_.clear();
      cutting_ = false;
    }
    chunk.remove_prefix(newline + 1);
  }
  if (!cutting_) append(chunk, arrived);
}

// The last line of the stream counts even without its "\n".
void OutputLines::finish(Clock::time_point arrived) {
  if (!pending_.empty() && !cutting_) deliver(pending_, arrived);
  pending_.clear();
  ended_ = true;
}

// Adds a piece of the current line. False when the line has reached its longest: it is then
// handed on cut, and the rest of it up to its "\n" is dropped.
bool OutputLines::append(std::string_view piece, Clock::time_point arrived) {
  if (pending_.size() + piece.size() <= kMaxEngineLineBytes) {
    pending_.append(piece);
    return true;
  }
  pending_.append(piece.substr(0, kMaxEngineLineBytes - pending_.size()));
  deliver(pending_, arrived);
  if (transcript_) {
    transcript_->write_note(
        fmt::format("a line longer than {} bytes was cut there", kMaxEngineLineBytes));
  }
  pending_.clear();
  cutting_ = true;
  return false;
}

ErrorTail OutputLines::error_tail(std::span<char> buffer, std::size_t limit) {
  if (!tail_) return {};
  read_up_to(buffer, limit);
  return *tail_;
}

void OutputLines::deliver(std::string_view raw, Clock::time_point arrived) {
  if (raw.ends_with('\r')) raw.remove_suffix(1);
  if (flooded_ || (!transcript_ && !keeps_lines_)) return;
  const std::size_t begin = text_.size();
  append_utf8_lossy(text_, raw);
  const std::size_t size = text_.size() - begin;
  if (keeps_lines_ && !admit(size)) {
    text_.resize(begin);
    return;
  }
  if (transcript_) transcript_->write_line(direction_, std::string_view(text_).substr(begin));
  if (keeps_lines_) {
    lines_.push_back(Line{begin, size, arrived});
  } else {
    text_.resize(begin);
  }
}

// Whether a line of `bytes` fits the unread budget. Once one does not, the engine has flooded:
// nothing more is kept or written to the transcript.
bool OutputLines::admit(std::size_t bytes) {
  auto cost = line_cost(bytes);
  if (unread_ + cost <= kMaxQueuedEngineBytes) {
    unread_ += cost;
    return true;
  }
  flooded_ = true;
  if (transcript_) {
    transcript_->write_note(fmt::format("more than {} bytes of output unread: the rest is dropped",
                                        kMaxQueuedEngineBytes));
  }
  return false;
}

}  // namespace vantorelle
