// Holds the lock of the output directory named by its argument until its standard input ends.
// Prints "locked" once it holds the lock, or the error and exits with 1.
#include <cstdio>

#include "log/output_lock.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto lock = vantorelle::lock_output_dir(argv[1]);
  if (!lock) {
    std::printf("%s\n", lock.error().display().c_str());
    return 1;
  }
  std::puts("locked");
  std::fflush(stdout);
  int c;
  while ((c = std::getchar()) != EOF) {
  }
  return 0;
}
