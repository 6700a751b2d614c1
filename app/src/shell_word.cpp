/*
 * Returns a word unchanged when each character is in a plain set, else single-quoted, each quote
 * written as '\''.
 */
#include "shell_word.hpp"

namespace vantorelle {

std::string shell_word(std::string_view word) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:=@%+,";
  // An empty word fails this test and becomes '', so it stays one argument.
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos) {
    return std::string(word);
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace vantorelle
