#include "engine/cecp.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "engine/cecp_text.hpp"
#include "engine/option_check.hpp"
#include "engine/protocol_signs.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kAwaitedFeatures = "features";
constexpr std::string_view kFeaturePrefix = "feature ";

// Whether `text` refuses a command that begins with `word`: "Error (unknown command): ping 1"
// from an engine that knows no ping, say.
bool refuses(std::string_view text, std::string_view word) {
  const std::optional<CecpRefusal> refusal = read_refusal(text);
  return refusal && refusal->refuses(word);
}

// Whether `text` is the pong of one of the pings numbered `first` to `last`.
bool pong_between(std::string_view text, std::uint32_t first, std::uint32_t last) {
  if (!text.starts_with("pong ")) return false;
  const auto number = parse_uci_number<std::uint32_t>(trim_white_space(text.substr(5)));
  return number && *number >= first && *number <= last;
}

// What did not come in a start whose features stopped at "done=0": their end, or the answer to
// `ping` that would show the engine reads its input.
std::string done_zero_missing(std::string_view ping) {
  return fmt::format(
      "it declared \"done=0\" (more features to come), and then neither \"done=1\" nor the "
      "answer to \"{}\" came",
      ping);
}

constexpr std::string_view kChess960Variant = "fischerandom";

// Whether the comma-separated list of a "variants" feature names `variant`.
bool lists_variant(std::string_view list, std::string_view variant) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (trim_white_space(list.substr(0, comma)) == variant) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

CecpEngine::CecpEngine(EngineProfile profile, std::optional<std::filesystem::path> transcript_path,
                       std::shared_ptr<EngineWaitSet> waits, std::shared_ptr<EngineNotices> notices)
    : channel_(std::move(profile), std::move(transcript_path), std::move(waits),
               std::move(notices)) {}

CoreError CecpEngine::error(std::string_view detail) const {
  return channel_.error(detail);
}

Result<void> CecpEngine::start() {
  auto spawned = channel_.spawn();
  if (!spawned) return std::unexpected(spawned.error());
  options_.clear();
  myname_.reset();
  features_ = {};
  feature_state_ = FeatureState::Unheard;
  options_checked_ = false;
  move_owed_ = false;
  chatter_ = StartChatter(SpokenProtocol::Cecp);
  uci_answer_.reset();
  // On failure the new process is dropped here, which kills it.
  if (auto negotiated = negotiate_features(*spawned); !negotiated) {
    return std::unexpected(start_failure(std::move(negotiated.error()), *spawned));
  }
  channel_.hold(std::move(*spawned));
  if (auto set_up = set_up_started(); !set_up) {
    return std::unexpected(start_failure(std::move(set_up.error()), *channel_.process()));
  }
  channel_.process()->end_start();
  return {};
}

Result<void> CecpEngine::set_up_started() {
  forget_game();
  if (feature_state_ == FeatureState::Unheard || feature_state_ == FeatureState::Heard) {
    if (auto settled = settle_features(); !settled) return settled;
  }
  if (features_complete()) {
    options_checked_ = true;
    if (auto checked = channel_.check_options(options_); !checked) return checked;
  } else {
    // Its features may still come: they are checked then (take_aside), and nothing is
    // said of what it declares before.
    const std::string_view unfinished =
        feature_state_ == FeatureState::Unheard
            ? "had declared no features"
            : "had not finished declaring its features (no \"done=1\")";
    const auto warning = unchecked_options_warning(name(), unfinished, profile().options);
    if (!warning.empty()) channel_.say_once(warning);
  }
  if (auto sent = send_options(); !sent) return sent;
  if (auto pinged = ping(profile().start_timeout_ms); !pinged) return pinged;
  return channel_.apply_priority();
}

Result<void> CecpEngine::negotiate_features(EngineProcess& process) {
  const auto written_by = deadline_after(Clock::now(), profile().start_timeout_ms);
  if (auto sent = send_start_lines(process, profile().init, {"xboard", "protover 2"}, written_by);
      !sent) {
    return sent;
  }
  auto now = Clock::now();
  const auto soft = deadline_after(now, feature_wait_ms_);
  const auto hard = deadline_after(now, std::max(profile().start_timeout_ms, feature_wait_ms_));
  // The ping sent on "done=0", and whether it was answered.
  std::string ping_line;
  std::string pong_line;
  bool answered = false;
  // An engine that asked for longer and has not used up the ordinary feature wait is not worth a
  // word: many say "done=0" and close their features at once.
  bool told_waiting = false;
  for (;;) {
    const bool pending = feature_state_ == FeatureState::Pending;
    auto line = read_answer(channel_, process, pending && told_waiting ? hard : soft,
                            "engine exited during handshake", &chatter_);
    if (!line) return std::unexpected(line.error());
    if (!*line && pending && !told_waiting && Clock::now() < hard) {
      say_waiting_for_done();
      told_waiting = true;
      continue;
    }
    if (!*line) {
      // "done=0" asked for the start timeout, and no more: an engine that has neither finished
      // its features nor shown it reads its input by then has not started.
      if (feature_state_ == FeatureState::Pending && !answered) {
        return std::unexpected(error(chatter_.timeout_text(
            kAwaitedFeatures, std::max(profile().start_timeout_ms, feature_wait_ms_),
            profile().start_timeout_ms, done_zero_missing(ping_line))));
      }
      return {};
    }
    auto text = trim_white_space((*line)->text);
    chatter_.note(text);
    if (shows_protocol(text, SpokenProtocol::Uci)) {
      return std::unexpected(error(other_protocol_detail(SpokenProtocol::Cecp, text)));
    }
    if (!text.starts_with(kFeaturePrefix)) {
      answered = answered || (!ping_line.empty() && (text == pong_line || refuses(text, "ping")));
      continue;
    }
    read_features(process, text.substr(kFeaturePrefix.size()));
    if (feature_state_ == FeatureState::Done) return {};
    if (feature_state_ == FeatureState::Pending && ping_line.empty()) {
      // Asked now, so that the answer is in by the start timeout: an engine that answers reads
      // its input, and is only slow to declare what it has.
      ++ping_counter_;
      ping_line = fmt::format("ping {}", ping_counter_);
      pong_line = fmt::format("pong {}", ping_counter_);
      if (auto sent = process.send_line(ping_line); !sent) return std::unexpected(sent.error());
    }
  }
}

void CecpEngine::say_waiting_for_done() {
  channel_.say_once(fmt::format(
      "note: engine '{}' declared \"done=0\", asking for time to declare the rest of its "
      "features: its start waits up to {} ms for its \"done=1\"\n",
      name(), std::max(profile().start_timeout_ms, feature_wait_ms_)));
}

void CecpEngine::read_features(EngineProcess& process, std::string_view text) {
  if (feature_state_ == FeatureState::Unheard) feature_state_ = FeatureState::Heard;
  for (auto& [key, value] : parse_feature_line(text)) {
    if (key == "ping") {
      features_.ping = value == "1";
    } else if (key == "setboard") {
      features_.setboard = value == "1";
    } else if (key == "usermove") {
      features_.usermove = value == "1";
    } else if (key == "variants") {
      features_.variants = true;
      features_.fischerandom = lists_variant(value, kChess960Variant);
    } else if (key == "myname") {
      // The quotes around a name with spaces are gone already.
      myname_ = value;
    } else if (key == "option") {
      if (auto option = parse_option_feature(value)) options_.push_back(std::move(*option));
    } else if (key == "done") {
      feature_state_ = value == "1" ? FeatureState::Done : FeatureState::Pending;
    }
    (void)process.send_line(fmt::format("accepted {}", key));
  }
}

Result<void> CecpEngine::settle_features() {
  EngineProcess& process = *channel_.process();
  const std::uint32_t first_ping = ping_counter_ + 1;
  auto ping_line = [this] { return fmt::format("ping {}", ++ping_counter_); };
  // Not one feature in the feature wait from an engine whose protocol is to be found: this may be
  // a UCI engine, which keeps silent about commands it does not know but answers "uci" with its
  // identity. An engine declared CECP is never sent it: some of them (HoiChess) quit at a command
  // they do not know, and one slow to start under load would be lost.
  const auto deadline = deadline_after(Clock::now(), profile().start_timeout_ms);
  // An engine that died meanwhile is told by the end of its output, read below.
  const bool asked_uci = feature_state_ == FeatureState::Unheard && profile().proto == Proto::Auto;
  auto sent = asked_uci ? send_start_lines(process, {}, {"uci", ping_line()}, deadline)
                        : send_start_lines(process, {}, {ping_line()}, deadline);
  if (!sent) return sent;
  // Whether the engine answered a ping: it reads its input, and the features it declared before
  // the answer are in.
  bool answered = false;
  auto next_ping = deadline_after(Clock::now(), kStartPingInterval);
  for (;;) {
    // GNU Chess acts on nothing, not even "protover 2", until further lines follow, and may let
    // several go by while it answers pings all the same: an engine that has declared no features
    // is pinged again until they come.
    const bool unheard = feature_state_ == FeatureState::Unheard;
    auto line = read_answer(channel_, process, unheard ? std::min(next_ping, deadline) : deadline,
                            "engine exited during ping", &chatter_);
    if (!line) return std::unexpected(line.error());
    if (!*line && unheard && Clock::now() < deadline) {
      if (auto again = send(ping_line(), deadline); !again) return std::unexpected(again.error());
      next_ping = deadline_after(Clock::now(), kStartPingInterval);
      continue;
    }
    if (!*line) {
      // Features closed or cut short by a pong are all the engine declares by now; any that
      // follow are taken as they come (take_aside). An engine that answered nothing at
      // all, or only ever "done=0", has not started.
      if (answered || feature_state_ == FeatureState::Heard ||
          feature_state_ == FeatureState::Done) {
        return {};
      }
      // The feature wait came first.
      return std::unexpected(error(
          chatter_.timeout_text(kAwaitedFeatures, feature_wait_ms_ + profile().start_timeout_ms,
                                profile().start_timeout_ms,
                                feature_state_ == FeatureState::Pending
                                    ? done_zero_missing(fmt::format("ping {}", ping_counter_))
                                    : std::string())));
    }
    auto text = trim_white_space((*line)->text);
    chatter_.note(text);
    if (shows_protocol(text, SpokenProtocol::Uci)) {
      if (asked_uci) uci_answer_ = std::string(text);
      return std::unexpected(error(other_protocol_detail(SpokenProtocol::Cecp, text)));
    }
    if (pong_between(text, first_ping, ping_counter_)) {
      // An engine that answers before declaring anything, or after "done=0", is still to declare
      // its features: they are waited for until the start timeout.
      answered = true;
      if (feature_state_ == FeatureState::Heard || feature_state_ == FeatureState::Done) return {};
    } else if (text.starts_with(kFeaturePrefix)) {
      read_features(process, text.substr(kFeaturePrefix.size()));
      if (feature_state_ == FeatureState::Pending) say_waiting_for_done();
      // Without ping no pong follows the features.
      if (feature_state_ == FeatureState::Done && (answered || !features_.ping)) return {};
    } else if (refuses(text, "ping")) {
      answered = true;
      if (feature_state_ != FeatureState::Pending) return {};
    }
  }
}

bool CecpEngine::take_aside(std::string_view text) {
  if (text.starts_with(kFeaturePrefix)) {
    take_late_features(text.substr(kFeaturePrefix.size()));
    return true;
  }
  const std::optional<CecpRefusal> refusal = read_refusal(text);
  if (refusal) note_refusal(text, *refusal);
  return refusal.has_value();
}

void CecpEngine::take_late_features(std::string_view pairs) {
  EngineProcess* process = channel_.process();
  if (!process) return;
  read_features(*process, pairs);
  if (!options_checked_ && feature_state_ == FeatureState::Done) {
    // The options went out unchecked at the start; what the engine declares is known now.
    options_checked_ = true;
    if (auto checked = channel_.check_options(options_); !checked) {
      channel_.say_once(fmt::format("warning: {}\n", checked.error().display()));
    }
  }
}

std::optional<CecpEngine::UciAnswer> CecpEngine::take_uci_answer() {
  if (!uci_answer_) return std::nullopt;
  auto process = channel_.release();
  if (!process) return std::nullopt;
  UciAnswer answer{std::move(*process), std::move(*uci_answer_)};
  uci_answer_.reset();
  return answer;
}

std::optional<std::string> CecpEngine::unplayable_reason(GameStart start,
                                                         VariantKind variant) const {
  if (chess960_rules(variant) && !features_.variants) {
    return std::string(
        "does not play Chess960: its features declare no variants, which means standard chess "
        "only");
  }
  if (chess960_rules(variant) && !features_.fischerandom) {
    return fmt::format("does not play Chess960: \"{}\" is not among the variants its features list",
                       kChess960Variant);
  }
  if (start == GameStart::SetUp && !features_.setboard) {
    return std::string(
        "cannot start a game from a set-up position: its features do not offer setboard");
  }
  return std::nullopt;
}

Result<void> CecpEngine::send_options() {
  // One deadline for them all: an engine that answers each line is read while we write.
  const auto deadline = deadline_after(Clock::now(), profile().start_timeout_ms);
  for (const auto& [option, value] : profile().options) {
    auto line = fmt::format("option {}={}", option,
                            option_value_text(options_, option, value, SpokenProtocol::Cecp));
    if (auto sent = send(line, deadline); !sent) {
      return std::unexpected(sent.error());
    }
  }
  return {};
}

Result<void> CecpEngine::send_time_control(std::size_t period) {
  if (!channel_.process()) return std::unexpected(error(kProcessNotStarted));
  auto command = cecp_time_command(profile().tc, period);
  if (!command) return {};
  // A move time of part seconds goes out rounded up; the preflight says so before the run.
  if (auto sent = send(command->line); !sent) return std::unexpected(sent.error());
  return {};
}

Result<void> CecpEngine::ping(std::uint64_t timeout_ms) {
  if (!features_.ping) return {};
  ++ping_counter_;
  if (!channel_.process()) return std::unexpected(error(kProcessNotStarted));
  auto expected = fmt::format("pong {}", ping_counter_);
  if (auto sent = send(fmt::format("ping {}", ping_counter_)); !sent) {
    return std::unexpected(sent.error());
  }
  auto deadline = deadline_after(Clock::now(), timeout_ms);
  for (;;) {
    auto line = read_answer(channel_, *channel_.process(), deadline, "engine exited during ping");
    if (!line) return std::unexpected(line.error());
    if (!*line) return std::unexpected(error(check_timeout_text(kPongTimeout, timeout_ms)));
    const std::string_view text = trim_white_space((*line)->text);
    if (text == expected) return {};
    (void)take_aside(text);
  }
}

void CecpEngine::note_refusal(std::string_view line, const CecpRefusal& refusal) {
  const bool setting = refusal.refuses_setting();
  // cutechess-cli takes any answer that starts with "Illegal" for a claim that what it sent was
  // illegal, which forfeits the game; it goes on past "Invalid move" and "Error" answers.
  // The answer to the "result" that ended the last game comes once it is over, often as the next
  // is set up: it claims nothing of the game in play.
  const bool forfeits = claims_ && in_game_ && refusal.claims_illegal && !refusal.refuses("result");
  if (!setting && !forfeits) return;
  const std::string answer =
      setting ? fmt::format("refused \"{}\" (\"{}\")", escape_control_characters(refusal.command),
                            escape_control_characters(line))
              : fmt::format("answered \"{}\"", escape_control_characters(line));
  channel_.say_once(fmt::format(
      "warning: engine '{}' {}: {}\n", name(), answer,
      forfeits ? "cutechess-cli's claim rule takes that for a claim that what it was sent is "
                 "illegal, which forfeits the game"
               : "that setting does not reach it"));
  if (forfeits && !refused_in_game_) refused_in_game_ = std::string(line);
}

std::optional<ResultClaim> CecpEngine::take_refusal() {
  if (!claims_ || !refused_in_game_) return std::nullopt;
  ResultClaim claim;
  claim.refused = std::move(*refused_in_game_);
  refused_in_game_.reset();
  return claim;
}

Result<void> CecpEngine::send_game_setup(VariantKind variant) {
  for (std::string_view line : {"new", "force", "post", "easy"}) {
    if (auto sent = send(line); !sent) return std::unexpected(sent.error());
  }
  if (chess960_rules(variant)) {
    if (auto sent = send(fmt::format("variant {}", kChess960Variant)); !sent) {
      return std::unexpected(sent.error());
    }
  }
  return {};
}

void CecpEngine::forget_game() {
  board_set_ = false;
  moves_sent_ = 0;
  chess960_board_.reset();
}

Result<void> CecpEngine::new_game(const SearchPosition& start) {
  forget_game();
  in_game_ = true;
  refused_in_game_.reset();
  if (!channel_.process()) return std::unexpected(error(kProcessNotStarted));
  if (auto sent = send_game_setup(start.variant); !sent) return sent;
  if (auto sent = send_time_control(0); !sent) return sent;
  // An engine that cannot take the start position fails the game's first search instead.
  if (claims_ && (!start.start_fen || features_.setboard)) {
    if (auto placed = send_position(start); !placed) return placed;
    send_entry_limits(profile().search_limits);
  }
  return ping(profile().start_timeout_ms);
}

void CecpEngine::stop() {
  in_game_ = false;
  refused_in_game_.reset();
  if (!channel_.process()) return;
  (void)send("result *");
  forget_game();
  if (std::exchange(move_owed_, false)) await_owed_move();
}

void CecpEngine::await_owed_move() {
  const auto deadline = deadline_after(Clock::now(), kOwedMoveWait);
  for (;;) {
    auto line = channel_.process()->next_line(deadline);
    if (!line) break;
    const std::string_view text = trim_white_space(line->text);
    if (take_aside(text)) continue;
    if (text.starts_with("move ") || text == "resign" || old_form_move(text)) return;
  }
  // Nothing would tell that move, come later, from the next game's own: not even a pong, which
  // some engines (GNU Chess) write at once while they think. The engine is ended and started
  // afresh for its next game, as a crashed one is.
  channel_.drop();
}

}  // namespace vantorelle
