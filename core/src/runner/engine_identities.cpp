#include "runner/engine_identities.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "engine/engine_command.hpp"
#include "engine/program_digest.hpp"
#include "platform/thread_name.hpp"

namespace vantorelle {
namespace {

// The stamps of the files, in an order of their own: the same files found in another order are
// the same programs.
std::vector<platform::FileStamp> sorted_stamps(const StartedPrograms& programs) {
  std::vector<platform::FileStamp> stamps;
  for (const ProgramFile& file : programs.files) stamps.push_back(file.stamp);
  for (const ProgramFile& file : programs.sources) stamps.push_back(file.stamp);
  std::ranges::sort(stamps, {}, [](const platform::FileStamp& s) {
    return std::tuple(s.device, s.inode, s.size, s.modified_ns, s.changed_ns);
  });
  return stamps;
}

}  // namespace

EngineIdentities::EngineIdentities(RunEnvironmentCaptured environment,
                                   std::vector<EngineProfile> participants,
                                   std::shared_ptr<EventBus> bus, ReadAhead read_ahead,
                                   ProgramDigest digest)
    : read_ahead_(std::move(read_ahead)),
      digest_(std::move(digest)),
      bus_(std::move(bus)),
      claimed_(participants.size(), false),
      stamps_(participants.size()),
      environment_(std::move(environment)),
      recorded_(participants.size()) {
  environment_.engines.emplace();
  // Participants that differ only in options or limits start the same file: it is read once.
  std::vector<std::string> files;
  for (EngineProfile& profile : participants) {
    std::string file = engine_program(profile.cmd, profile.dir);
    const auto known = std::ranges::find(files, file);
    program_of_.push_back(static_cast<std::size_t>(known - files.begin()));
    if (known != files.end()) continue;
    files.push_back(std::move(file));
    programs_.push_back(Program{std::move(profile)});
  }
  const std::size_t threads = std::min(programs_.size(), kMaxDigesters);
  try {
    for (std::size_t i = 0; i < threads; ++i) digesters_.emplace_back([this] { digest_loop(); });
  } catch (...) {
    // The threads already running wait for work that would never come.
    settle(std::chrono::steady_clock::duration::zero());
    throw;
  }
}

EngineIdentities::~EngineIdentities() {
  settle(std::chrono::steady_clock::duration::zero());
}

void EngineIdentities::started(std::size_t p, const EngineProfile& profile,
                               std::optional<std::string> own_name, std::uint64_t game,
                               StartedPrograms programs) {
  if (p >= claimed_.size()) return;
  std::vector<platform::FileStamp> stamps = sorted_stamps(programs);
  std::lock_guard lock(mutex_);
  std::optional<std::uint64_t> restart_game;
  if (claimed_[p]) {
    // Files that cannot be found now are another engine's failure to start, not other programs.
    if (stamps.empty() || stamps == stamps_[p]) return;
    restart_game = game;
  }
  claimed_[p] = true;
  stamps_[p] = std::move(stamps);
  pending_.push_back(Pending{p, profile, std::move(own_name), std::move(programs), restart_game});
  changed_.notify_all();
}

void EngineIdentities::read_ahead() {
  std::lock_guard lock(mutex_);
  if (reading_ahead_) return;
  reading_ahead_ = true;
  changed_.notify_all();
}

void EngineIdentities::settle(std::chrono::steady_clock::duration grace) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, grace, [&] { return pending_.empty() && recording_ == 0; });
    settling_ = true;
  }
  // The digest being taken ends at its next piece; those still pending end at once, unless kept
  // from before.
  give_up_.request_stop();
  changed_.notify_all();
  for (std::jthread& digester : digesters_) digester.join();
  digesters_.clear();
}

std::deque<EngineIdentities::Pending>::iterator EngineIdentities::next_pending() {
  // An engine whose program another thread reads waits for it: the file is read once.
  return std::ranges::find_if(pending_, [&](const Pending& p) {
    return programs_[program_of_[p.participant]].reading != Reading::Busy;
  });
}

EngineIdentities::Program* EngineIdentities::next_ahead() {
  if (!reading_ahead_) return nullptr;
  const auto ahead = std::ranges::find(programs_, Reading::Ahead, &Program::reading);
  return ahead == programs_.end() ? nullptr : &*ahead;
}

void EngineIdentities::digest_loop() {
  platform::set_current_thread_name("engine-digest");
  std::unique_lock lock(mutex_);
  for (;;) {
    auto next = pending_.end();
    Program* ahead = nullptr;
    // Engines that started come first; once the pass settles, whatever was handed over is still
    // published, and nothing more is read ahead.
    changed_.wait(lock, [&] {
      next = next_pending();
      if (next != pending_.end()) return true;
      if (settling_) return pending_.empty();
      ahead = next_ahead();
      return ahead != nullptr;
    });
    Program* program = ahead;
    std::optional<Pending> taken;
    if (next != pending_.end()) {
      taken = std::move(*next);
      pending_.erase(next);
      program = &programs_[program_of_[taken->participant]];
      ++recording_;
    } else if (ahead == nullptr) {
      return;
    }
    program->reading = Reading::Busy;
    lock.unlock();
    if (taken) {
      record(std::move(*taken));
    } else {
      // Only to have the digest kept: the engine's start asks again.
      read_ahead_(program->profile, give_up_.get_token());
    }
    lock.lock();
    program->reading = Reading::Done;
    if (taken) --recording_;
    changed_.notify_all();
  }
}

bool EngineIdentities::recorded_again(std::size_t p, const std::optional<std::string>& sha256) {
  const bool same = sha256 && recorded_[p] == sha256;
  recorded_[p] = sha256;
  return same;
}

std::optional<std::string> EngineIdentities::programs_sha256(const StartedPrograms& programs,
                                                             std::stop_token give_up) {
  if (programs.untold) return std::nullopt;
  std::vector<std::string> digests;
  for (const auto* files : {&programs.files, &programs.sources}) {
    for (const ProgramFile& file : *files) {
      auto digest = digest_(file, give_up);
      if (!digest) return std::nullopt;
      digests.push_back(std::move(*digest));
    }
  }
  return combined_sha256(std::move(digests));
}

void EngineIdentities::record(Pending next) {
  const std::stop_token give_up = give_up_.get_token();
  auto sha256 = programs_sha256(next.programs, give_up);
  // The command's file is one of those just digested: its digest is kept.
  auto command_sha256 =
      next.programs.command ? digest_(*next.programs.command, give_up) : std::nullopt;
  const bool given_up = !sha256 && !next.programs.untold && give_up.stop_requested();
  // Published under one lock, so each environment in the log holds all of the one before.
  std::lock_guard lock(publish_mutex_);
  // A file touched or copied over with the same bytes is the same program; one that cannot be
  // read at a later start leaves the engine as it was recorded.
  if (next.restart_game && (!(sha256 || given_up) || recorded_again(next.participant, sha256))) {
    return;
  }
  if (!next.restart_game) recorded_[next.participant] = sha256;
  EngineIdentity identity{next.profile.name, std::move(sha256), std::move(next.own_name), given_up,
                          next.restart_game};
  if (!next.programs.files.empty()) {
    identity.programs.emplace();
    for (ProgramFile& file : next.programs.files) {
      identity.programs->push_back(std::move(file.path));
    }
  }
  identity.interpreter = std::move(next.programs.interpreter);
  identity.processes_read = next.programs.observed;
  identity.program_unknown = next.programs.untold;
  identity.command_sha256 = std::move(command_sha256);
  if (!next.programs.sources.empty()) identity.source_files = next.programs.sources.size();
  identity.script_alone = next.programs.script_alone;
  environment_.engines->push_back(std::move(identity));
  bus_->emit_event(environment_);
}

}  // namespace vantorelle
