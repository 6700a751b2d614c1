#include "engine/uci.hpp"

#include <fmt/format.h>

#include <array>

#include "engine/engine_command.hpp"
#include "engine/option_check.hpp"
#include "engine/placement.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// How long stop() and new_game() wait for an abandoned ponder search's reply.
constexpr std::uint64_t kPonderDrainMs = 1000;

std::string setoption_line(std::string_view name, std::string_view value) {
  return fmt::format("setoption name {} value {}", name, value);
}

}  // namespace

UciEngine::UciEngine(EngineProfile profile, std::optional<std::filesystem::path> transcript_path,
                     std::shared_ptr<EngineWaitSet> waits)
    : profile_(std::move(profile)),
      transcript_path_(std::move(transcript_path)),
      waits_(std::move(waits)) {}

CoreError UciEngine::error(std::string_view detail) const {
  return new_engine_error(profile_.name, detail);
}

Result<UciEngine::Clock::time_point> UciEngine::send(std::string_view line,
                                                     std::optional<Clock::time_point> deadline) {
  if (!process_) return std::unexpected(error(kProcessNotStarted));
  return process_->send_line(line, deadline);
}

Result<UciEngine::Clock::time_point> UciEngine::send_position_and_go() {
  if (!process_) return std::unexpected(error(kProcessNotStarted));
  const std::array<std::string_view, 2> lines = {line_buffer_, go_buffer_};
  return process_->send_lines(lines);
}

Result<void> UciEngine::start() {
  auto spawned = spawn_engine_process(engine_command(profile_), transcript_path_, waits_);
  if (!spawned) return std::unexpected(spawned.error());
  options_.clear();
  advertised_.clear();
  id_name_.reset();
  // On failure the new process is dropped here, which kills it.
  if (auto greeted = handshake(*spawned); !greeted) return greeted;
  process_.emplace(std::move(*spawned));
  ponder_pending_.reset();
  owed_replies_ = 0;
  chess960_set_ = false;
  // A restart after a crash says nothing new: its warnings were given at the first start.
  auto checked =
      warn_about_configured_options(profile_.name, options_, profile_.options, !options_warned_);
  options_warned_ = true;
  if (!checked) return checked;
  if (auto sent = send_options(); !sent) return sent;
  if (auto ready = wait_for_ready(profile_.start_timeout_ms); !ready) return ready;
  return apply_process_priority(*process_, profile_.priority);
}

Result<void> UciEngine::handshake(EngineProcess& process) {
  const auto written_by = deadline_after(Clock::now(), profile_.start_timeout_ms);
  for (const auto& line : profile_.init) {
    if (auto sent = process.send_line(line, written_by); !sent) {
      return std::unexpected(sent.error());
    }
  }
  if (auto sent = process.send_line("uci", written_by); !sent) {
    return std::unexpected(sent.error());
  }
  auto deadline = deadline_after(Clock::now(), profile_.start_timeout_ms);
  for (;;) {
    auto line = process.read_line(deadline);
    if (!line && line.error() == NoLine::Timeout) {
      (void)process.kill_process_tree();
      return std::unexpected(error("timeout waiting for uciok"));
    }
    if (!line && line.error() == NoLine::Flooded) {
      return std::unexpected(error(engine_flood_detail()));
    }
    if (!line) return std::unexpected(error(process.exit_detail("engine exited during handshake")));
    auto text = trim_white_space(line->text);
    if (text == "uciok") return {};
    read_handshake_line(text);
  }
}

void UciEngine::read_handshake_line(std::string_view line) {
  if (line.starts_with("id name ")) {
    id_name_ = std::string(trim_white_space(line.substr(8)));
  } else if (line.starts_with("option name ")) {
    if (auto option = parse_uci_option(line.substr(12))) {
      advertised_.insert(option->name);
      options_.push_back(std::move(*option));
    }
  }
}

Result<void> UciEngine::send_options() {
  // One deadline for them all: an engine that answers each line is read while we write.
  const auto deadline = deadline_after(Clock::now(), profile_.start_timeout_ms);
  if (advertised_.contains("Ponder")) {
    auto sent = send(setoption_line("Ponder", profile_.ponder ? "true" : "false"), deadline);
    if (!sent) return std::unexpected(sent.error());
  }
  for (const auto& [option, value] : profile_.options) {
    if (auto sent = send(setoption_line(option, fmt_option_value(value)), deadline); !sent) {
      return std::unexpected(sent.error());
    }
  }
  return {};
}

Result<void> UciEngine::wait_for_ready(std::uint64_t timeout_ms) {
  if (auto sent = send("isready"); !sent) return std::unexpected(sent.error());
  auto deadline = deadline_after(Clock::now(), timeout_ms);
  for (;;) {
    auto line = process_->next_line(deadline);
    if (!line && line.error() == NoLine::Timeout) {
      return std::unexpected(error("timeout waiting for readyok"));
    }
    if (!line && line.error() == NoLine::Flooded) {
      return std::unexpected(error(engine_flood_detail()));
    }
    if (!line) return std::unexpected(error(process_->exit_detail("engine exited before readyok")));
    auto text = trim_white_space(line->text);
    if (!skips_earlier_output(text) && text == "readyok") return {};
  }
}

bool UciEngine::skips_earlier_output(std::string_view line) {
  if (owed_replies_ == 0) return false;
  if (line.starts_with("bestmove")) --owed_replies_;
  return true;
}

void UciEngine::stop_pondering(std::uint64_t limit_ms) {
  if (!ponder_pending_) return;
  ponder_pending_.reset();
  if (!send("stop")) return;
  ++owed_replies_;
  (void)await_owed_replies(limit_ms);
}

bool UciEngine::await_owed_replies(std::uint64_t limit_ms) {
  auto deadline = deadline_after(Clock::now(), limit_ms);
  while (owed_replies_ > 0) {
    auto line = process_->next_line(deadline);
    if (!line) return false;
    skips_earlier_output(trim_white_space(line->text));
  }
  return true;
}

Result<void> UciEngine::new_game(bool chess960) {
  stop_pondering(kPonderDrainMs);
  // An engine left in Chess960 mode would read the next game's castling moves as king moves.
  if (chess960 ? advertised_.contains("UCI_Chess960") : chess960_set_) {
    auto sent = send(setoption_line("UCI_Chess960", chess960 ? "true" : "false"));
    if (!sent) return std::unexpected(sent.error());
    chess960_set_ = chess960;
  }
  if (auto sent = send("ucinewgame"); !sent) return std::unexpected(sent.error());
  return wait_for_ready(profile_.start_timeout_ms);
}

void UciEngine::stop() {
  stop_pondering(kPonderDrainMs);
  if (!process_ || owed_replies_ == 0 || await_owed_replies(kPonderDrainMs)) return;
  // A search that still runs after "stop" (one that lost on time, above all) would have the next
  // game's "readyok" taken for its output. Such an engine is ended here and started afresh for
  // its next game, as a crashed one is.
  process_.reset();
  owed_replies_ = 0;
}

void UciEngine::quit() {
  if (!process_) return;
  (void)process_->send_line("quit");
  if (!process_->wait_for_exit(2s)) (void)process_->kill_process_tree();
  process_.reset();
  ponder_pending_.reset();
  owed_replies_ = 0;
}

bool UciEngine::is_alive() {
  return process_ && process_->is_running();
}

Result<void> UciEngine::set_affinity(std::span<const std::uint32_t> cpus) {
  if (!process_) return std::unexpected(error(kProcessNotStarted));
  return apply_cpu_affinity(*process_, cpus);
}

}  // namespace vantorelle
