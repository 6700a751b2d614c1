#include "engine/uci.hpp"

#include <fmt/format.h>

#include <array>

#include "engine/option_check.hpp"
#include "engine/protocol_signs.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// How long stop() and new_game() wait for an abandoned ponder search's reply.
constexpr std::uint64_t kPonderDrainMs = 1000;

std::string setoption_line(std::string_view name, std::string_view value) {
  return fmt::format("setoption name {} value {}", name, value);
}

}  // namespace

UciEngine::UciEngine(EngineProfile profile, std::optional<std::filesystem::path> transcript_path,
                     std::shared_ptr<EngineWaitSet> waits, std::shared_ptr<EngineNotices> notices)
    : channel_(std::move(profile), std::move(transcript_path), std::move(waits),
               std::move(notices)) {}

Result<UciEngine::Clock::time_point> UciEngine::send_position_and_go() {
  EngineProcess* process = channel_.process();
  if (!process) return std::unexpected(channel_.error(kProcessNotStarted));
  const std::array<std::string_view, 2> lines = {line_buffer_, go_buffer_};
  // A ponder search's measurement runs on through its ponderhit, as the engine's node count does.
  channel_.start_search_cpu();
  return process->send_lines(lines);
}

Result<void> UciEngine::start() {
  auto spawned = channel_.spawn();
  if (!spawned) return std::unexpected(spawned.error());
  const auto written_by = deadline_after(Clock::now(), profile().start_timeout_ms);
  if (auto sent = channel_.send_start(*spawned, profile().init, {"uci"}, written_by); !sent) {
    return std::unexpected(start_failure(std::move(sent.error()), *spawned));
  }
  return finish_start(std::move(*spawned), std::nullopt);
}

Result<void> UciEngine::take_over_start(EngineProcess process, std::string_view answer) {
  return finish_start(std::move(process), answer);
}

Result<void> UciEngine::finish_start(EngineProcess process,
                                     std::optional<std::string_view> answer) {
  options_.clear();
  advertised_.clear();
  id_name_.reset();
  // On failure the new process is dropped here, which kills it.
  if (auto greeted = handshake(process, answer); !greeted) {
    return std::unexpected(start_failure(std::move(greeted.error()), process));
  }
  channel_.hold(std::move(process));
  ponder_pending_.reset();
  owed_replies_ = 0;
  chess960_set_ = false;
  if (auto set_up = set_up_started(); !set_up) {
    return std::unexpected(start_failure(std::move(set_up.error()), *channel_.process()));
  }
  channel_.process()->end_start();
  return {};
}

Result<void> UciEngine::set_up_started() {
  if (auto checked = channel_.check_options(options_); !checked) return checked;
  if (auto sent = send_options(); !sent) return sent;
  if (auto ready = wait_for_ready(profile().start_timeout_ms); !ready) return ready;
  return channel_.apply_priority();
}

Result<void> UciEngine::handshake(EngineProcess& process, std::optional<std::string_view> answer) {
  auto deadline = deadline_after(Clock::now(), profile().start_timeout_ms);
  StartChatter chatter(SpokenProtocol::Uci);
  // Whether `text` ends the handshake: with success on "uciok", with the failure in `ended`
  // when the engine shows CECP.
  Result<void> ended;
  auto take = [&](std::string_view text) {
    chatter.note(text);
    if (text == "uciok") return true;
    // A CECP engine never says "uciok": waiting for it would only delay the failure. An error the
    // program reports is no such sign: it goes on to exit, and its own words say why.
    if (shows_protocol(text, SpokenProtocol::Cecp) && !tells_error(text)) {
      ended = std::unexpected(channel_.error(other_protocol_detail(SpokenProtocol::Uci, text)));
      (void)process.kill_process_tree();
      return true;
    }
    read_handshake_line(text);
    return false;
  };
  if (answer && take(trim_white_space(*answer))) return ended;
  for (;;) {
    auto line =
        read_answer(channel_, process, deadline, "engine exited during handshake", &chatter);
    if (!line) return std::unexpected(line.error());
    if (!*line) {
      (void)process.kill_process_tree();
      const std::uint64_t waited = profile().start_timeout_ms;
      return std::unexpected(channel_.error(chatter.timeout_text("uciok", waited, waited)));
    }
    if (take(trim_white_space((*line)->text))) return ended;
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
  const auto deadline = deadline_after(Clock::now(), profile().start_timeout_ms);
  if (advertised_.contains("Ponder")) {
    auto sent = send(setoption_line("Ponder", profile().ponder ? "true" : "false"), deadline);
    if (!sent) return std::unexpected(sent.error());
  }
  for (const auto& [option, value] : profile().options) {
    const auto text = option_value_text(options_, option, value, SpokenProtocol::Uci);
    if (auto sent = send(setoption_line(option, text), deadline); !sent) {
      return std::unexpected(sent.error());
    }
  }
  return {};
}

Result<void> UciEngine::wait_for_ready(std::uint64_t timeout_ms) {
  if (auto sent = send("isready"); !sent) return std::unexpected(sent.error());
  auto deadline = deadline_after(Clock::now(), timeout_ms);
  for (;;) {
    auto line =
        read_answer(channel_, *channel_.process(), deadline, "engine exited before readyok");
    if (!line) return std::unexpected(line.error());
    if (!*line)
      return std::unexpected(channel_.error(check_timeout_text(kReadyokTimeout, timeout_ms)));
    auto text = trim_white_space((*line)->text);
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
    auto line = channel_.process()->next_line(deadline);
    if (!line) return false;
    skips_earlier_output(trim_white_space(line->text));
  }
  return true;
}

Result<void> UciEngine::new_game(const SearchPosition& start) {
  stop_pondering(kPonderDrainMs);
  const bool chess960 = chess960_rules(start.variant);
  // An engine left in Chess960 mode would read the next game's castling moves as king moves.
  if (chess960 ? advertised_.contains("UCI_Chess960") : chess960_set_) {
    auto sent = send(setoption_line("UCI_Chess960", chess960 ? "true" : "false"));
    if (!sent) return std::unexpected(sent.error());
    chess960_set_ = chess960;
  }
  if (auto sent = send("ucinewgame"); !sent) return std::unexpected(sent.error());
  return wait_for_ready(profile().start_timeout_ms);
}

void UciEngine::stop() {
  stop_pondering(kPonderDrainMs);
  if (!channel_.process() || owed_replies_ == 0 || await_owed_replies(kPonderDrainMs)) return;
  // A search that still runs after "stop" (one that lost on time, above all) would have the next
  // game's "readyok" taken for its output. Such an engine is ended here and started afresh for
  // its next game, as a crashed one is.
  channel_.drop();
  owed_replies_ = 0;
}

void UciEngine::quit() {
  channel_.quit();
  ponder_pending_.reset();
  owed_replies_ = 0;
}

}  // namespace vantorelle
