// The engines a pass of a run played with, as its log records them: when a participant's engine
// starts for the first time in the pass, the programs it runs (read from its processes, see
// engine/started_programs.hpp), their digest and the name it gave in its handshake are added to
// the pass's run environment, which is published again whole. So each engine is recorded once a
// pass, and again for each other program a later start of it runs (a restart, or another game
// worker's engine): every start's files are compared, by their stamps (device, inode, size,
// times), with those last recorded for the engine, and where they differ they are digested and,
// when the digest differs from the one last recorded, recorded with the game the engine started
// for. A program that never ran is never recorded. The last environment of a pass names every
// program that played in it.
//
// The digests are taken off the path of the games: the worker that starts an engine only hands
// over the files it found open, and a few threads of the pass, at the process's own priority,
// read them and publish each identity once its digest is known. No game waits for a digest. A
// large program takes a good part of a second of CPU to read, which a loaded machine stretches,
// so the participants' command files are read as soon as the pass has a game to play, ahead of
// their engines' starts; the digests are kept by file stamp (engine/program_digest.hpp), so a
// start that runs the file read ahead is not read again, and one that runs another file (a build
// renamed over the command's path meanwhile) is read from the file it runs. A pass with nothing
// left to play (a resumed log played out) reads nothing. When the pass ends, `settle` gives the
// digests still being taken a moment to finish, then gives them up: such an identity is recorded
// without a digest and marked as given up (`sha256_given_up`). Every identity is thus on record
// before the pass's last event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "config/engine_profile.hpp"
#include "engine/started_programs.hpp"
#include "events/event_bus.hpp"
#include "platform/file_stamp.hpp"

namespace vantorelle {

class EngineIdentities {
 public:
  // Reads the program `profile`'s command starts ahead, to have its digest kept.
  using ReadAhead = std::function<void(const EngineProfile& profile, std::stop_token)>;
  // The digest of a file an engine ran; nothing when it cannot be read, or when a stop is
  // requested before it is known.
  using ProgramDigest =
      std::function<std::optional<std::string>(const ProgramFile& file, std::stop_token)>;

  // How long the end of a pass waits for the digests still being taken after its last game: long
  // enough for a few hundred megabytes on a machine not starved, short enough that no run's end
  // is held up noticeably.
  static constexpr std::chrono::seconds kSettleGrace{1};

  // At most this many programs are read at once: both engines of a match, without taking a core
  // from each game a many-engine run plays.
  static constexpr std::size_t kMaxDigesters = 2;

  // `environment` is the one the pass published at its start; `participants` are the run's, by
  // index. Starts the threads that will read their programs (std::system_error when one cannot
  // start).
  EngineIdentities(RunEnvironmentCaptured environment, std::vector<EngineProfile> participants,
                   std::shared_ptr<EventBus> bus, ReadAhead read_ahead, ProgramDigest digest);
  EngineIdentities(const EngineIdentities&) = delete;
  EngineIdentities& operator=(const EngineIdentities&) = delete;
  // Gives up the digests not yet taken, as settle does at once.
  ~EngineIdentities();

  // Records participant `p`'s engine, which has just started for game `game` with `profile`,
  // runs `programs` and gave itself `own_name`, unless it was recorded before in this pass from
  // files whose stamps are still the same. Called from any worker; does not wait for the digest.
  void started(std::size_t p, const EngineProfile& profile, std::optional<std::string> own_name,
               std::uint64_t game, StartedPrograms programs);

  // The pass has games to play: the participants' programs are read from now on, ahead of their
  // engines' starts. Called from the pass's own thread, any number of times.
  void read_ahead();

  // Waits at most `grace` for every digest handed over to be taken and its identity published,
  // then records the rest as given up and ends the digesting threads; programs read ahead for
  // engines that did not start are dropped. Called once, when no worker starts engines any more.
  void settle(std::chrono::steady_clock::duration grace);

 private:
  enum class Reading { Ahead, Busy, Done };

  // A program file, shared by the participants whose commands start it.
  struct Program {
    EngineProfile profile;  // the first such participant's
    Reading reading = Reading::Ahead;
  };

  struct Pending {
    std::size_t participant = 0;
    EngineProfile profile;
    std::optional<std::string> own_name;
    StartedPrograms programs;
    std::optional<std::uint64_t> restart_game;  // a later start whose files changed
  };

  void digest_loop();
  // Under the lock: the next engine whose program no other thread reads, or pending_.end().
  std::deque<Pending>::iterator next_pending();
  // Under the lock: the next program to read ahead, or nullptr.
  Program* next_ahead();
  void record(Pending next);
  // The digest of every file of `programs`; nothing when one cannot be read or is untold.
  std::optional<std::string> programs_sha256(const StartedPrograms& programs,
                                             std::stop_token give_up);

  // Under publish_mutex_: whether the digest last recorded for participant `p` is `sha256`, and
  // that it is from now on.
  bool recorded_again(std::size_t p, const std::optional<std::string>& sha256);

  ReadAhead read_ahead_;
  ProgramDigest digest_;
  std::shared_ptr<EventBus> bus_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Program> programs_;
  std::vector<std::size_t> program_of_;  // by participant
  std::vector<bool> claimed_;            // by participant: its engine is being recorded or was
  // By participant: the stamps of its files at the start that last had it recorded.
  std::vector<std::vector<platform::FileStamp>> stamps_;
  std::deque<Pending> pending_;  // handed over, not yet taken up
  std::size_t recording_ = 0;    // identities being digested or published
  bool reading_ahead_ = false;   // the pass has games to play
  bool settling_ = false;        // no more reading ahead; digests end at once
  std::stop_source give_up_;
  std::mutex publish_mutex_;
  RunEnvironmentCaptured environment_;                // under publish_mutex_
  std::vector<std::optional<std::string>> recorded_;  // by participant, under publish_mutex_
  std::vector<std::jthread> digesters_;               // last: end before the members they use
};

}  // namespace vantorelle
