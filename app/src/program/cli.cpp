#include "program/cli.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <variant>

#include "clock/game_clock.hpp"
#include "command_reading.hpp"
#include "commands/backup.hpp"
#include "commands/compare.hpp"
#include "commands/compliance.hpp"
#include "commands/cutechess.hpp"
#include "commands/datagen.hpp"
#include "commands/dispatch.hpp"
#include "commands/fastchess.hpp"
#include "commands/git_test.hpp"
#include "commands/plan.hpp"
#include "commands/probe.hpp"
#include "commands/prune.hpp"
#include "commands/resume.hpp"
#include "commands/run.hpp"
#include "commands/spsa.hpp"
#include "commands/validate.hpp"
#include "commands/verify_backup.hpp"
#include "commands/worker.hpp"
#include "console.hpp"
#include "error_chain.hpp"
#include "platform/interrupts.hpp"
#include "program/environment_warnings.hpp"
#include "version.hpp"

namespace vantorelle {
namespace {

// Whether a subcommand hears Ctrl-C itself: it sets its own interrupt handler, which takes a press
// that came while the program was starting. The others leave an interrupt its default action.
enum class Interrupts { Default, Heard };

// One subcommand: its arguments, what runs it and how it takes Ctrl-C. Help lists the subcommands
// in this order.
struct Subcommand {
  cli::CommandSpec (*spec)();
  AppResult<void> (*run)(const cli::ArgMatches&);
  Interrupts interrupts = Interrupts::Default;
};

constexpr Subcommand kSubcommands[] = {
    {run_command_spec, run_run, Interrupts::Heard},
    {validate_command_spec, run_validate},
    {plan_command_spec, run_plan},
    {resume_command_spec, run_resume, Interrupts::Heard},
    {backup_command_spec, run_backup},
    {verify_backup_command_spec, run_verify_backup},
    {prune_command_spec, run_prune},
    {cutechess_command_spec, run_cutechess, Interrupts::Heard},
    {fastchess_command_spec, run_fastchess, Interrupts::Heard},
    {probe_command_spec, run_probe},
    {compliance_command_spec, run_compliance_command},
    {compare_command_spec, run_compare},
    {worker_command_spec, run_worker_command},
    {dispatch_command_spec, run_dispatch_command, Interrupts::Heard},
    {git_test_command_spec, run_git_test_command},
    {datagen_command_spec, run_datagen},
    {spsa_command_spec, run_spsa_command, Interrupts::Heard},
};

// Holds the fine timer resolution for as long as main runs, by any way out.
class TimerResolutionScope {
 public:
  TimerResolutionScope() : raised_(raise_timer_resolution()) {
    if (!raised_) {
      print_err(
          "warning: could not raise timer resolution to 1 ms; short time controls may be "
          "measured coarsely\n");
    }
  }
  ~TimerResolutionScope() {
    if (raised_) restore_timer_resolution();
  }
  TimerResolutionScope(const TimerResolutionScope&) = delete;
  TimerResolutionScope& operator=(const TimerResolutionScope&) = delete;

 private:
  bool raised_;
};

}  // namespace

cli::RootSpec build_cli_command() {
  cli::RootSpec root{kProgramName, kProgramVersion, kProgramAbout, {}};
  for (const Subcommand& subcommand : kSubcommands) root.commands.push_back(subcommand.spec());
  return root;
}

namespace {

int dispatch(std::span<const std::string> args) {
  const cli::RootSpec root = build_cli_command();
  auto parsed = cli::parse_command_line(root, args);
  if (const auto* exit = std::get_if<cli::ParseExit>(&parsed)) {
    platform::release_interrupts();
    (exit->to_stderr ? print_err : print_out)(exit->text);
    return exit->status;
  }
  auto matches = cli_from_arg_matches(root, std::get<cli::ArgMatches>(std::move(parsed)));
  if (!matches) {
    platform::release_interrupts();
    // Rendered with the usage of a tree built afresh, as the parser renders its own errors.
    print_err(cli::render_usage_error(build_cli_command(), nullptr, matches.error()));
    return 2;
  }
  auto index = std::ranges::find(root.commands, matches->subcommand(), &cli::CommandSpec::name) -
               root.commands.begin();
  const Subcommand& subcommand = kSubcommands[index];
  if (subcommand.interrupts == Interrupts::Default) platform::release_interrupts();
  warn_of_environment();
  auto result = subcommand.run(*matches);
  if (result) return 0;
  print_err("Error: " + format_error_report(result.error()) + "\n");
  return 1;
}

// Text the user asked for and did not get is a failure, whatever the command did; text a reader
// stopped reading (`run | head`) was not wanted, and a finished command stays a success.
int status_after_output(int status) {
  flush_console();
  auto lost = lost_console_output();
  if (!lost || status != 0 || lost->error.kind() == IoError::Kind::BrokenPipe) return status;
  AppError error =
      AppError::io(lost->error).with_context(fmt::format("writing to {}", lost->stream));
  print_err("Error: " + format_error_report(error) + "\n");
  return 1;
}

}  // namespace

int cli_main(std::span<const std::string> args) {
  TimerResolutionScope timer;
  return status_after_output(dispatch(args));
}

int exit_status_of(const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    print_err("Error: out of memory\n");
  } catch (const std::exception& e) {
    print_err(std::string("Error: ") + e.what() + "\n");
  } catch (...) {
    print_err("Error: unexpected internal failure\n");
  }
  return 1;
}

}  // namespace vantorelle
