// EngineProfile: one engine as the rest of the system starts and drives it, resolved from an
// entry of the tournament specification. Also the pieces that engine and kibitzer resolution share:
// the engine's directory inferred from its command, the name taken from the command, the fixed time
// per move and the check that every text reaches the engine intact.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock/search_limits.hpp"
#include "clock/time_control.hpp"
#include "config/config_fault.hpp"
#include "config/engine_config.hpp"
#include "config/enums.hpp"
#include "error.hpp"

namespace vantorelle {

// Built once by validation, then only read (and copied into each engine instance). Times are
// milliseconds.
struct EngineProfile {
  std::string name;  // unique among the engines of a tournament
  std::string cmd;   // absolute when the working directory was inferred
  std::optional<std::filesystem::path> dir{};
  std::vector<std::string> args{};
  std::map<std::string, std::string> env{};
  std::map<std::string, OptionValue> options{};  // sent in ascending byte order of the names
  std::vector<std::string> init{};               // written before the protocol greeting
  Proto proto = EntryDefaults::kProto;
  TimeControl tc = TimeControl::unlimited();
  // What every search of the engine is told from its entry (its depth and node limits); the
  // clocks' fields stay empty, for each search to fill.
  SearchLimits search_limits{};
  uint64_t timemargin_ms =
      EntryDefaults::kTimemarginMs;  // added to the search budget while a move is awaited
  uint64_t overhead_ms = EntryDefaults::kOverheadMs;
  std::optional<std::filesystem::path> book{};
  // The book is consulted while the game holds fewer than this many full moves (pairs of plies,
  // opening moves included).
  uint32_t book_depth = EntryDefaults::kBookDepth;
  bool ponder = EntryDefaults::kPonder;
  bool whitepov = EntryDefaults::kWhitepov;
  ScoreLine score_line = ScoreLine::Last;  // the tournament's `score-line`
  bool trust = EntryDefaults::kTrust;
  uint64_t start_timeout_ms = EntryDefaults::kStartTimeoutMs;  // bounds the protocol handshake
  uint64_t stall_timeout_ms =
      EntryDefaults::kStallTimeoutMs;  // grace after a search budget is spent
  RestartMode restart = EntryDefaults::kRestart;
  ProcessPriority priority = ProcessPriority::Normal;
  uint32_t threads = 1;
  std::optional<uint64_t> memory_mb{};

  friend bool operator==(const EngineProfile&, const EngineProfile&) = default;
};

struct InferredEngineDir {
  std::string cmd;            // the command made absolute
  std::filesystem::path dir;  // its directory
};

// For a command with a directory part ("engines/sf"): the command made absolute against the
// current directory and its parent directory, when that directory exists. Nothing for a bare
// program name, an unreadable current directory, a missing directory or a path that is not
// UTF-8. The executable itself is not looked for.
std::optional<InferredEngineDir> infer_engine_dir(std::string_view cmd);

// The final component of `cmd` read as a path, without the part from its last "." on (a name
// whose only "." leads is kept whole); nothing when there is no final component (empty, a root, or
// ending in "..").
std::optional<std::string> command_file_stem(std::string_view cmd);

// `dir` and `cmd` as written when `dir` is given, else the inferred pair, else the command alone.
void place_engine_command(EngineProfile& profile, const std::string& cmd,
                          const std::optional<std::filesystem::path>& dir);

// Whether an engine entry's engine plays games or watches them (a kibitzer).
enum class EntryRole : uint8_t { Player, Kibitzer };

// What an engine takes from its entry, in the one place that fills it for games' engines and
// kibitzers alike. Each key whose declaration names where its value goes (config/engine_keys.hpp)
// fills that member of the profile or of its search limits; a key given to players only leaves a
// kibitzer's profile as it is. Then, by hand, the values that need judgement: the command and its
// working directory (place_engine_command; `entry.cmd` must be set), the priority
// (`default_priority` when the entry sets none) and the resource demand, whose failure is
// returned, under the entry's key ("resource-threads", as the checks below name theirs). The name
// and the time control (`name`, `tc`, `st`, `delay`, `bronstein`, `hourglass`) are judged by each
// role's resolver, as they differ.
Keyed<void> fill_from_entry(EngineProfile& profile, const EngineConfig& entry, EntryRole role,
                            ProcessPriority default_priority);

// The fixed time per move of `st` seconds. `role` and `name` ("engine", "sf") name the entry in the
// error for a time that is not finite or rounds to less than 1 ms.
Keyed<TimeControl> fixed_move_time(std::string_view role, std::string_view name, double st);

// Engines read one command per line and processes take NUL-terminated strings: a line break or
// NUL in the display name, an option or init line, or a NUL in the command, directory,
// arguments or environment, is refused naming the entry and the key; so is an environment entry
// for the child guard's mark (platform/child_guard.hpp), which no configuration may change.
Keyed<void> check_engine_texts(std::string_view role, std::string_view name,
                               const EngineProfile& profile);

}  // namespace vantorelle
