#include "diagnostics/compliance.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "chess/chess_game.hpp"
#include "config/engine_profile.hpp"
#include "diagnostics/benchmark.hpp"
#include "engine/engine_channel.hpp"
#include "engine/engine_command.hpp"
#include "engine/error_tail.hpp"
#include "engine/protocol_signs.hpp"
#include "engine/search.hpp"
#include "host/hardware_probe.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kReadySummary = "engine answered the readiness barrier";
constexpr std::string_view kReadyFailedSummary = "engine failed the readiness barrier";

// The failure of a receive whose deadline was `timeout` away. A deadline that passed names the
// key (kSlowStartKey, which the command names as its own option) that gives the engine longer.
std::string receive_failure_text(NoLine error, std::chrono::milliseconds timeout) {
  switch (error) {
    case NoLine::Timeout:
      return check_timeout_text("timeout waiting for engine response",
                                static_cast<std::uint64_t>(timeout.count()));
    case NoLine::Ended:
      return "engine process disconnected";
    case NoLine::Flooded:
      return engine_flood_detail();
  }
  return "";
}

// Tested after the white space at its start only, so that a reply holding only "bestmove " and
// blanks still counts as a (malformed) reply.
bool is_bestmove_line(std::string_view line) {
  return trim_leading_white_space(line).starts_with("bestmove ");
}

// A wait longer than a century is a century: as the clock counts it, it would overflow.
std::chrono::milliseconds within_clock(std::chrono::milliseconds wait) {
  return std::min(wait, std::chrono::milliseconds(std::chrono::hours(24 * 366 * 100)));
}

// Receives lines until one is `wanted`, discarding the others.
template <typename Wanted>
std::expected<std::string, NoLine> receive_until(EngineProcess& engine, Clock::time_point deadline,
                                                 Wanted wanted) {
  for (;;) {
    auto line = engine.read_line(deadline);
    if (!line) return std::unexpected(line.error());
    if (wanted(line->text)) return std::move(line->text);
  }
}

// Waits up to `timeout` for the reply to a search and judges it: nothing when it is legal.
std::optional<std::string> await_legal_bestmove(EngineProcess& engine,
                                                std::chrono::milliseconds timeout) {
  auto line = receive_until(engine, deadline_after(Clock::now(), timeout), is_bestmove_line);
  if (!line) return receive_failure_text(line.error(), timeout);
  return check_bestmove_legal(*line);
}

// Sends "position startpos" and a "go" line; the failure text of the write.
std::optional<std::string> start_search(EngineProcess& engine, std::string_view go) {
  const std::string_view lines[] = {"position startpos", go};
  if (auto sent = engine.send_lines(lines); !sent) return sent.error().display();
  return std::nullopt;
}

// One run of the test over one engine process.
class ComplianceRun {
 public:
  explicit ComplianceRun(const ComplianceOptions& options) : options_(options) {
    profile_.name = command_file_stem(options.cmd).value_or(options.cmd);
    place_engine_command(profile_, options.cmd, options.dir);
    profile_.args = options.args;
  }

  ComplianceReport run() && {
    report_.hardware = capture_hardware_profile();
    if (launch() && handshake()) {
      inspect_identity();
      inspect_options();
      report_noise();
      check_readiness_barrier(report_, *engine_, "uci.ready", std::nullopt, options_.timeout);
      check_readiness_barrier(report_, *engine_, "uci.new_game_ready", "ucinewgame",
                              options_.timeout);
      search();
      stop();
      quit();
    }
    // The benchmark never runs beside the engine of the protocol checks.
    engine_.reset();
    run_command_benchmark(report_, options_, profile_.cmd, profile_.dir);
    report_.compliant = std::ranges::none_of(
        report_.checks, [](const ComplianceCheck& c) { return c.status == CheckStatus::Fail; });
    return std::move(report_);
  }

 private:
  // Records a check that passes without a detail unless `failure` holds one.
  void record(std::string_view id, Clock::time_point started, std::optional<std::string> failure,
              std::string_view pass_summary, std::string_view fail_summary) {
    auto status = failure ? CheckStatus::Fail : CheckStatus::Pass;
    record_compliance_check(report_, id, status, failure ? fail_summary : pass_summary,
                            std::move(failure), Clock::now() - started);
  }

  // An inspection only looks at what the handshake collected: it takes no time of its own.
  void record_inspection(std::string_view id, std::optional<std::string> failure,
                         std::string_view summary) {
    auto status = failure ? CheckStatus::Fail : CheckStatus::Pass;
    record_compliance_check(report_, id, status, summary, std::move(failure), {});
  }

  bool launch() {
    auto started = Clock::now();
    auto spawned = spawn_engine_process(engine_command(profile_), std::nullopt);
    if (!spawned) {
      record("process.launch", started, spawned.error().display(), "",
             "engine process could not be launched");
      return false;
    }
    engine_.emplace(std::move(*spawned));
    record("process.launch", started, std::nullopt, "engine process launched", "");
    return true;
  }

  bool handshake() {
    constexpr std::string_view kId = "uci.handshake";
    auto started = Clock::now();
    auto deadline = deadline_after(Clock::now(), options_.timeout);
    // An engine that exited at once is told by its exit and what it wrote, read next, not by the
    // broken pipe the write may or may not have met first.
    if (auto sent = send_start_lines(*engine_, {}, {"uci"}, deadline); !sent) {
      record(kId, started, sent.error().display(), "", "could not send the uci command");
      (void)engine_->kill_process_tree();
      return false;
    }
    // A program that is no UCI engine is shown by what it wrote.
    StartChatter chatter(SpokenProtocol::Uci);
    for (;;) {
      auto line = engine_->read_line(deadline);
      if (!line) {
        std::string detail =
            line.error() == NoLine::Timeout ? slow_handshake_detail(chatter)
            : line.error() == NoLine::Ended
                ? engine_->exit_detail("engine exited before uciok", true) + chatter.detail()
                : engine_flood_detail();
        record(kId, started, with_error_output(std::move(detail), engine_->error_tail()), "",
               "engine did not complete the UCI handshake");
        (void)engine_->kill_process_tree();
        return false;
      }
      std::string_view text = trim_white_space(line->text);
      chatter.note(text);
      if (text == "uciok") break;
      take_handshake_line(text);
    }
    engine_->end_start();
    record_compliance_check(report_, kId, CheckStatus::Pass, "engine completed the UCI handshake",
                            fmt::format("{} option(s) advertised", report_.options.size()),
                            Clock::now() - started);
    return true;
  }

  // An engine still running at the deadline may only be slow, as a loaded machine makes one: what
  // it wrote is told, with the limit and the key (kSlowStartKey, which the command names as its
  // own option) that gives it longer, unless what it wrote shows it is no UCI engine.
  std::string slow_handshake_detail(const StartChatter& chatter) const {
    const auto waited = static_cast<std::uint64_t>(options_.timeout.count());
    return fmt::format("timeout waiting for uciok: {}",
                       chatter.timeout_text("uciok", waited, waited));
  }

  void take_handshake_line(std::string_view text) {
    if (text.empty()) return;
    if (text.starts_with("id name ")) {
      report_.engine_name = std::string(trim_white_space(text.substr(8)));
    } else if (text.starts_with("id author ")) {
      report_.author = std::string(trim_white_space(text.substr(10)));
    } else if (text.starts_with("option name ")) {
      auto option = parse_uci_option(text.substr(12));
      if (!option) {
        malformed_.emplace_back(text);
        return;
      }
      if (!seen_.insert(to_lower_full(option->name)).second) duplicates_.push_back(option->name);
      report_.options.push_back(std::move(*option));
    } else {
      noise_.emplace_back(text);
    }
  }

  void inspect_identity() {
    std::vector<std::string_view> missing;
    auto absent = [](const std::optional<std::string>& v) { return !v || v->empty(); };
    if (absent(report_.engine_name)) missing.push_back("id name");
    if (absent(report_.author)) missing.push_back("id author");
    std::optional<std::string> failure;
    if (!missing.empty()) failure = fmt::format("missing {}", fmt::join(missing, " and "));
    record_inspection("uci.identity", std::move(failure), "engine identity fields inspected");
  }

  void inspect_options() {
    std::optional<std::string> failure;
    if (!malformed_.empty() || !duplicates_.empty()) {
      failure = fmt::format("malformed: {}; duplicate: {}", fmt::join(malformed_, " | "),
                            fmt::join(duplicates_, ", "));
    }
    record_inspection("uci.options", std::move(failure), "option declarations inspected");
  }

  void report_noise() {
    if (noise_.empty()) return;
    record_compliance_check(report_, "uci.handshake_noise", CheckStatus::Warning,
                            "engine printed non-UCI handshake lines",
                            fmt::format("{}", fmt::join(noise_, " | ")), {});
  }

  void search() {
    auto started = Clock::now();
    auto failure = start_search(*engine_, "go depth 1");
    if (!failure) failure = await_legal_bestmove(*engine_, options_.timeout);
    record("uci.search", started, std::move(failure), "depth-limited search returned a legal move",
           "depth-limited search did not return a legal move");
  }

  void stop() {
    auto started = Clock::now();
    auto failure = start_search(*engine_, "go infinite");
    if (!failure) failure = watch_infinite_search();
    record("uci.stop", started, std::move(failure),
           "infinite search stopped and returned a legal move",
           "engine did not obey go infinite / stop");
  }

  // The infinite search must still run when the watch ends; then it must obey "stop".
  std::optional<std::string> watch_infinite_search() {
    auto early = receive_until(*engine_, deadline_after(Clock::now(), options_.stop_after),
                               is_bestmove_line);
    if (early) return "engine returned bestmove before stop during go infinite";
    if (early.error() != NoLine::Timeout) {
      return receive_failure_text(early.error(), options_.stop_after);
    }
    if (auto sent = engine_->send_line("stop"); !sent) return sent.error().display();
    return await_legal_bestmove(*engine_, options_.timeout);
  }

  void quit() {
    auto started = Clock::now();
    // A process that died during an earlier check cannot show that it obeys "quit".
    if (!engine_->is_running() || engine_->output_ended()) {
      record_compliance_check(
          report_, "uci.quit", CheckStatus::Fail, "engine was no longer running when quit was due",
          engine_->exit_detail("engine exited during an earlier check"), Clock::now() - started);
      return;
    }
    const bool sent = engine_->send_line("quit").has_value();
    const bool exited = sent && engine_->wait_for_exit(within_clock(options_.timeout));
    if (!exited) (void)engine_->kill_process_tree();
    std::optional<std::string> detail;
    if (sent && !exited) {
      detail = check_timeout_text("no exit after quit",
                                  static_cast<std::uint64_t>(options_.timeout.count()));
    }
    record_compliance_check(report_, "uci.quit", exited ? CheckStatus::Pass : CheckStatus::Fail,
                            exited ? "engine exited cleanly after quit"
                                   : "engine required forced termination after quit",
                            std::move(detail), Clock::now() - started);
  }

  const ComplianceOptions& options_;
  ComplianceReport report_;
  EngineProfile profile_;
  std::optional<EngineProcess> engine_;
  // What the handshake met besides identity and options.
  std::vector<std::string> noise_;
  std::vector<std::string> malformed_;
  std::vector<std::string> duplicates_;
  std::unordered_set<std::string> seen_;  // option names, lower-cased
};

}  // namespace

ComplianceReport run_compliance(const ComplianceOptions& options) {
  return ComplianceRun(options).run();
}

void check_readiness_barrier(ComplianceReport& report, EngineProcess& engine, std::string_view id,
                             std::optional<std::string_view> preceding,
                             std::chrono::milliseconds timeout) {
  auto started = Clock::now();
  std::optional<std::string> failure;
  std::vector<std::string_view> lines;
  if (preceding) lines.push_back(*preceding);
  lines.push_back("isready");
  if (auto sent = engine.send_lines(lines); !sent) {
    failure = sent.error().display();
  } else {
    auto ready = receive_until(engine, deadline_after(Clock::now(), timeout),
                               [](std::string_view l) { return trim_white_space(l) == "readyok"; });
    if (!ready) failure = receive_failure_text(ready.error(), timeout);
  }
  auto status = failure ? CheckStatus::Fail : CheckStatus::Pass;
  record_compliance_check(report, id, status, failure ? kReadyFailedSummary : kReadySummary,
                          std::move(failure), Clock::now() - started);
}

std::optional<std::string> check_bestmove_legal(std::string_view line) {
  std::string_view rest = line;
  take_word(rest);
  std::string_view move = take_word(rest);
  if (move.empty()) return fmt::format("malformed bestmove line: {}", line);
  if (!parse_uci_move(game_from_startpos(), move)) {
    return fmt::format("bestmove is illegal in the supplied start position: {}", move);
  }
  return std::nullopt;
}

}  // namespace vantorelle
