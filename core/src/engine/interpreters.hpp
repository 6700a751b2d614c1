// The interpreters an engine may be written for (python3, perl, node...) and the script one of
// them runs: an interpreter's own program is not the engine, the script it is given is.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorelle {

// The file name of `program` when it names a known interpreter, its version ("python3.11")
// included; nothing otherwise or without a program.
std::optional<std::string> interpreter_name(const std::optional<std::string>& program);

// Whether `name` (an interpreter_name) is a shell: in front of an engine a shell is a wrapper
// that starts it, most often replacing itself with it, and takes no part in its work.
bool is_shell_name(std::string_view name);

// The extensions of the files of the language the interpreter `name` (an interpreter_name) runs,
// which a script of it may load from beside it (".py" for python's modules); none for a shell and
// for Java, whose archive holds its classes.
std::span<const std::string_view> source_extensions(std::string_view name);

// Where an interpreter's arguments name its program, `arguments` being those after its own name.
struct InterpreterProgram {
  // The index in `arguments` of the script file it runs; nothing when it runs none.
  std::optional<std::size_t> script;
  // It runs code that is in no file: given on its command line (`python3 -c`, `perl -e`, a
  // shell's `-c`), a module found by name (`python3 -m`, a Java class), or its standard input.
  bool code_in_no_file = false;
};

// What the interpreter `name` (an interpreter_name) runs, given `arguments`: the first word
// that is no option, the options that take a value in the next word passed over with it.
InterpreterProgram interpreter_program(std::string_view name,
                                       const std::vector<std::string>& arguments);

}  // namespace vantorelle
