#include "console.hpp"

#include <cstdio>

namespace vantorelle {
namespace {

void write_all(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void print_out(std::string_view text) {
  write_all(stdout, text);
}

void print_err(std::string_view text) {
  write_all(stderr, text);
}

}  // namespace vantorelle
