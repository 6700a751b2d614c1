// SHA-256 digests (FIPS 180-4) written as 64 lower-case hexadecimal digits.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_result.hpp"

namespace vantorelle {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const char> data);
  // The digest of everything fed so far; the object is spent afterwards.
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256_hex(std::string_view data);

// The digest of the open file's data from its current position, read in 64 KiB pieces.
platform::IoResult<std::string> sha256_fd(int fd);

// The digest of the file at `path`.
platform::IoResult<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace vantorelle
