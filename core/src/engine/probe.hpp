// The engine probe: starts an engine with the UCI or the CECP handshake and tells what answered,
// the engine's own name and the options it declared, then shuts the engine down.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_config.hpp"
#include "config/enums.hpp"
#include "engine/uci_option.hpp"
#include "error.hpp"

namespace vantorelle {

struct ProbeReport {
  std::string name;      // the engine's own name, else the display name taken from the command
  std::string protocol;  // "uci" or "cecp"
  std::vector<UciOption> options;
  // Whether the engine's declaration was over by the end of its start, so that `options` holds
  // all it declares; not so for a CECP engine whose features had not all come.
  bool declaration_complete = true;
  friend bool operator==(const ProbeReport&, const ProbeReport&) = default;
};

// What the probe is about to wait for, told before each handshake of the automatic mode.
using ProbeNotice = std::function<void(std::string_view)>;

// Starts `command` with `args` in `dir` (else the command's own directory when it has one) with
// `start_timeout_ms` for the handshake, by default an engine entry's. With Proto::Auto, UCI is
// tried first and CECP after a UCI failure, in a second process, unless the command could not be
// started at all; `notice` (when set) hears what each of the two waits for, and why CECP is tried.
// A UCI handshake ends early when the engine writes what only CECP engines write. A UCI engine too
// slow to start for the UCI attempt answers the "uci" that the CECP start sends an engine silent
// about its features: it is then reported as UCI, its handshake going on in that second process.
// Fails with the error of the last start tried. No process is left running.
Result<ProbeReport> probe_engine(std::string_view command,
                                 const std::optional<std::filesystem::path>& dir, Proto protocol,
                                 const std::vector<std::string>& args,
                                 const ProbeNotice& notice = {},
                                 std::uint64_t start_timeout_ms = EntryDefaults::kStartTimeoutMs);

}  // namespace vantorelle
