// UciEngine: the Engine interface for engines that speak UCI.
//
// Every read from the engine has a deadline: the handshake and "isready" the profile's start
// timeout, a search the silence-and-budget rule of search.hpp, the end of a ponder search 1 s
// (new game, stop) or the stall timeout but at least 1 s (a ponder miss).
//
// UCI answers every "go" with exactly one "bestmove", in order. A reply that comes after we gave
// up waiting for it (a ponder search that ignored "stop" for a while, a stalled search) is
// counted as owed, and the next search skips owed replies and the lines before them, so it only
// ever takes its own reply. An engine that still owes a reply 1 s after the end of a game never
// ended that search: its process is ended, and is_alive() is false until the next start.
//
// A search whose wait set is interrupted (see EngineWaitSet::interrupt) asks the engine to stop
// and waits 2 s at most for the reply; without one it fails as stalled.
//
// A handshake line that only a CECP engine writes fails the start at once, naming CECP.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_profile.hpp"
#include "engine/engine.hpp"
#include "engine/engine_channel.hpp"
#include "engine/process.hpp"
#include "engine/uci_option.hpp"

namespace vantorelle {

class UciEngine final : public Engine {
 public:
  // Nothing is started until launch() or start(). With a transcript path the whole dialogue is
  // appended to that file.
  // The engine joins `waits` (a wait set of its own when null): the thread that drives several
  // engines gives them one set, so that waiting for one reads the output of all. Its warnings go
  // through `notices` (shared by the engines of a run, so that each is said once; notices of its
  // own when null).
  UciEngine(EngineProfile profile, std::optional<std::filesystem::path> transcript_path,
            std::shared_ptr<EngineWaitSet> waits = nullptr,
            std::shared_ptr<EngineNotices> notices = nullptr);

  std::string_view name() const override { return profile().name; }
  Result<void> start() override;
  void launch() override { channel_.launch(profile().init, {"uci"}); }
  using Engine::new_game;
  // The position goes out with each search.
  Result<void> new_game(const SearchPosition& start) override;
  SearchOutcome search(const SearchPosition& position, const SearchLimits& limits,
                       const SearchBudget& budget) override;
  void stop() override;
  void quit() override;
  void send_quit() override { channel_.send_quit(); }
  bool is_alive() override { return channel_.is_alive(); }
  Result<void> set_affinity(std::span<const std::uint32_t> cpus) override {
    return channel_.set_affinity(cpus);
  }

  // Completes the start of a process that was sent "uci" by another adapter and answered it
  // with `answer`, a line only UCI engines write: an engine started as CECP that proves to be a
  // UCI engine slow to start goes on from there, with the start timeout from now on.
  Result<void> take_over_start(EngineProcess process, std::string_view answer);

  // What the engine declared in its last handshake.
  const std::vector<UciOption>& options() const { return options_; }
  const std::optional<std::string>& id_name() const { return id_name_; }
  std::optional<std::string> own_name() const override { return id_name_; }
  // The running process, for the game worker's placement and kill; null before start and after
  // quit.
  EngineProcess* process() override { return channel_.process(); }

 private:
  using Clock = std::chrono::steady_clock;
  class Search;

  const EngineProfile& profile() const { return channel_.profile(); }
  Result<Clock::time_point> send(std::string_view line,
                                 std::optional<Clock::time_point> deadline = std::nullopt) {
    return channel_.send(line, deadline);
  }
  // "position" in line_buffer_ and "go" in go_buffer_, written together.
  Result<Clock::time_point> send_position_and_go();
  // The handshake after "uci" and the rest of the start; `answer` is a line the engine has
  // already written in answer to "uci".
  Result<void> finish_start(EngineProcess process, std::optional<std::string_view> answer);
  Result<void> handshake(EngineProcess& process, std::optional<std::string_view> answer);
  // The start after the handshake, with the process held: options, "isready", priority.
  Result<void> set_up_started();
  void read_handshake_line(std::string_view line);
  Result<void> send_options();
  Result<void> wait_for_ready(std::uint64_t timeout_ms);
  // Ends a pending ponder search and discards its output up to its reply, waiting at most
  // `limit_ms`.
  void stop_pondering(std::uint64_t limit_ms);
  // Reads and discards output until every owed reply has come, for at most `limit_ms`; false
  // when one is still owed then.
  bool await_owed_replies(std::uint64_t limit_ms);
  // Whether `line` is output of an earlier search whose reply is still owed; an owed reply is
  // settled by it.
  bool skips_earlier_output(std::string_view line);
  // Sets the engine thinking: "ponderhit" on a ponder hit, else "position" and "go". Returns
  // the instant the thinking started.
  std::expected<Clock::time_point, SearchFailure> begin_search(const SearchPosition& position,
                                                               const SearchLimits& limits);
  void start_pondering(const SearchPosition& position, const SearchLimits& limits,
                       const SearchReply& reply);

  EngineChannel channel_;
  std::vector<UciOption> options_;
  std::optional<std::string> id_name_;
  std::set<std::string, std::less<>> advertised_;
  std::optional<std::string> ponder_pending_;
  std::size_t ponder_expected_moves_ = 0;
  // Replies of earlier searches that have not arrived yet.
  std::size_t owed_replies_ = 0;
  // The engine was switched to Chess960 for an earlier game and must be switched back.
  bool chess960_set_ = false;
  std::string line_buffer_;
  std::string go_buffer_;
};

}  // namespace vantorelle
