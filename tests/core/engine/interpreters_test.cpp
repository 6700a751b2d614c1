// The script an interpreter runs, read from its arguments as each interpreter reads them: options
// passed over, with the value some take in the next word, and code given in no file told apart.
#include "engine/interpreters.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantorelle {
namespace {

TEST(InterpreterProgram, TheScriptIsTheFirstWordNoOptionTakes) {
  const struct {
    std::string interpreter;
    std::vector<std::string> arguments;
    std::optional<std::size_t> script;
    bool code_in_no_file;
  } cases[] = {
      {"python3.11", {"engine.py"}, 0, false},
      {"python3.11", {"-u", "-X", "dev", "-W", "ignore", "engine.py", "-x"}, 5, false},
      {"python3", {"-uB", "--", "-engine.py"}, 2, false},
      {"python3", {"-c", "import engine"}, std::nullopt, true},
      {"python3", {"-m", "engine"}, std::nullopt, true},
      {"python3", {"-"}, std::nullopt, true},
      {"python3", {"-u"}, std::nullopt, true},
      {"perl", {"-w", "engine.pl"}, 1, false},
      {"perl", {"-e", "print 1"}, std::nullopt, true},
      {"node", {"--require", "hook.js", "engine.js"}, 2, false},
      {"java", {"-Xmx1g", "-jar", "engine.jar"}, 2, false},
      {"java", {"-cp", "lib", "Engine"}, std::nullopt, true},
      {"dash", {"-e", "wrapper.sh"}, 1, false},
      {"sh", {"-c", "exec stockfish"}, std::nullopt, true},
      {"stockfish", {"bench"}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interpreter + " " + (c.arguments.empty() ? "" : c.arguments.front()));
    const InterpreterProgram program = interpreter_program(c.interpreter, c.arguments);
    EXPECT_EQ(program.script, c.script);
    EXPECT_EQ(program.code_in_no_file, c.code_in_no_file);
  }
}

TEST(InterpreterProgram, ShellsAreToldFromOtherInterpreters) {
  for (const char* shell : {"sh", "bash", "dash", "zsh5.9"}) EXPECT_TRUE(is_shell_name(shell));
  for (const char* other : {"python3", "perl", "stockfish"}) EXPECT_FALSE(is_shell_name(other));
}

}  // namespace
}  // namespace vantorelle
