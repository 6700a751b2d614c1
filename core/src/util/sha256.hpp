// SHA-256 digests (FIPS 180-4) written as 64 lower-case hexadecimal digits.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace vantorelle
