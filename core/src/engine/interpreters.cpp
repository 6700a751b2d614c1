/*
 * Finds, from an interpreter's file name and its arguments, which argument is the script it runs,
 * and which source extensions its language loads. One table, kRules, drives every lookup.
 * family_of strips a trailing version from the name and rules_of finds that family's row. The
 * public functions answer from the row, and interpreter_program walks the arguments with it. A
 * name with no row in the table is no interpreter, and each function then answers with nothing or
 * an empty result.
 */
#include "engine/interpreters.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <span>

namespace vantorelle {
namespace {

// Options of one interpreter family: those whose value is the next word, and those after which
// no script follows (code on the command line, a module by name).
struct OptionRules {
  std::string_view family;
  // Each span views one of the namespace-scope constexpr arrays below, so the table's views stay
  // valid for the whole program.
  std::span<const std::string_view> with_value;
  std::span<const std::string_view> no_script;
  std::span<const std::string_view> sources;  // the extensions of its language's files
};

constexpr std::array<std::string_view, 3> kPythonValues = {"-W", "-X", "-Q"};
constexpr std::array<std::string_view, 2> kPythonNoScript = {"-c", "-m"};
constexpr std::array<std::string_view, 0> kNoOptions = {};
constexpr std::array<std::string_view, 2> kPerlNoScript = {"-e", "-E"};
constexpr std::array<std::string_view, 3> kRubyValues = {"-I", "-r", "-C"};
constexpr std::array<std::string_view, 1> kRubyNoScript = {"-e"};
constexpr std::array<std::string_view, 5> kNodeValues = {"-r", "--require", "--import", "--loader",
                                                         "--input-type"};
constexpr std::array<std::string_view, 4> kNodeNoScript = {"-e", "--eval", "-p", "--print"};
constexpr std::array<std::string_view, 4> kJavaValues = {"-cp", "-classpath", "--class-path",
                                                         "--module-path"};
constexpr std::array<std::string_view, 2> kJavaNoScript = {"-m", "--module"};
constexpr std::array<std::string_view, 1> kShellNoScript = {"-c"};
constexpr std::array<std::string_view, 1> kLuaNoScript = {"-e"};
constexpr std::array<std::string_view, 2> kPhpValues = {"-c", "-d"};
constexpr std::array<std::string_view, 1> kPhpNoScript = {"-r"};
constexpr std::array<std::string_view, 1> kJuliaNoScript = {"-e"};
constexpr std::array<std::string_view, 1> kRscriptNoScript = {"-e"};

constexpr std::array<std::string_view, 1> kPythonSources = {".py"};
constexpr std::array<std::string_view, 2> kPerlSources = {".pm", ".pl"};
constexpr std::array<std::string_view, 1> kRubySources = {".rb"};
constexpr std::array<std::string_view, 3> kNodeSources = {".js", ".mjs", ".cjs"};
constexpr std::array<std::string_view, 1> kLuaSources = {".lua"};
constexpr std::array<std::string_view, 1> kPhpSources = {".php"};
constexpr std::array<std::string_view, 1> kJuliaSources = {".jl"};
constexpr std::array<std::string_view, 2> kRSources = {".R", ".r"};

// A Java archive holds its classes, and a shell in front of an engine is a wrapper: neither
// reads source files beside its own.
constexpr std::array<OptionRules, 15> kRules = {{
    {"python", kPythonValues, kPythonNoScript, kPythonSources},
    {"pypy", kPythonValues, kPythonNoScript, kPythonSources},
    {"perl", kNoOptions, kPerlNoScript, kPerlSources},
    {"ruby", kRubyValues, kRubyNoScript, kRubySources},
    {"node", kNodeValues, kNodeNoScript, kNodeSources},
    {"nodejs", kNodeValues, kNodeNoScript, kNodeSources},
    {"java", kJavaValues, kJavaNoScript, kNoOptions},
    {"lua", kNoOptions, kLuaNoScript, kLuaSources},
    {"php", kPhpValues, kPhpNoScript, kPhpSources},
    {"bash", kNoOptions, kShellNoScript, kNoOptions},
    {"sh", kNoOptions, kShellNoScript, kNoOptions},
    {"dash", kNoOptions, kShellNoScript, kNoOptions},
    {"zsh", kNoOptions, kShellNoScript, kNoOptions},
    {"julia", kNoOptions, kJuliaNoScript, kJuliaSources},
    {"Rscript", kNoOptions, kRscriptNoScript, kRSources},
}};

// The name without its version: "python3.11" and "lua5.4" are python's and lua's.
std::string_view family_of(std::string_view name) {
  // Only trailing digits and dots are stripped, so "python3.11" and "pypy3" become "python" and
  // "pypy". A name made only of digits and dots ends up empty and matches no family.
  while (!name.empty() &&
         (std::isdigit(static_cast<unsigned char>(name.back())) != 0 || name.back() == '.')) {
    name.remove_suffix(1);
  }
  return name;
}

const OptionRules* rules_of(std::string_view name) {
  // Family names are compared exactly, case included: "Python3" has no row, and "Rscript" needs
  // its capital letter.
  const auto found = std::ranges::find(kRules, family_of(name), &OptionRules::family);
  return found == kRules.end() ? nullptr : &*found;
}

bool listed(std::span<const std::string_view> words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

}  // namespace

std::optional<std::string> interpreter_name(const std::optional<std::string>& program) {
  if (!program) return std::nullopt;
  // Only the last path component counts, so "/usr/bin/python3" is looked up as "python3". The name
  // is returned with its version, and the later lookups strip it again.
  std::string name = std::filesystem::path(*program).filename().string();
  if (rules_of(name) == nullptr) return std::nullopt;
  return name;
}

bool is_shell_name(std::string_view name) {
  constexpr std::array<std::string_view, 4> kShells = {"sh", "bash", "dash", "zsh"};
  return listed(kShells, family_of(name));
}

std::span<const std::string_view> source_extensions(std::string_view name) {
  const OptionRules* rules = rules_of(name);
  if (rules == nullptr) return {};
  return rules->sources;
}

InterpreterProgram interpreter_program(std::string_view name,
                                       const std::vector<std::string>& arguments) {
  const OptionRules* rules = rules_of(name);
  if (rules == nullptr) return {};
  // Java differs twice: "-jar" names the file it runs, and its first plain word is a class name
  // rather than a file.
  const bool java = rules->family == "java";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    // After "--" the next word is the script whatever it looks like. A "--" with nothing after it
    // ends the walk with no script.
    if (word == "--") {
      if (i + 1 < arguments.size()) return {i + 1, false};
      break;
    }
    // An option such as python's "-c" or perl's "-e" means the code comes on the command line, so
    // no later word can be a script.
    if (listed(rules->no_script, word)) return {std::nullopt, true};
    if (java && word == "-jar") {
      if (i + 1 < arguments.size()) return {i + 1, false};
      break;
    }
    // The option's value is passed over with it. For python3 -W ignore x.py, "ignore" at index 1
    // is skipped and x.py at index 2 is returned.
    if (listed(rules->with_value, word)) {
      ++i;
      continue;
    }
    if (word.size() > 1 && word.starts_with('-')) continue;
    // "-" is the standard input; a Java class is found by name, in no file of its own.
    if (word == "-" || java) break;
    return {i, false};
  }
  // Reached when the arguments run out, at "-", or at a Java class name. For example, a bare
  // "python3" with no arguments counts as code in no file.
  return {std::nullopt, true};
}

}  // namespace vantorelle
