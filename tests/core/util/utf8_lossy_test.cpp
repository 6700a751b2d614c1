/*
 * Checks utf8_lossy in two ways: against a fixed table of well-formed and ill-formed byte strings,
 * and against Python's own decoder on 2000 random byte strings. For the random check, each sample
 * is sent to a python3 child as one hex line on stdin. The child sends back one hex line per
 * sample, and these are compared in order. If python3 cannot be started, the comparison is
 * skipped.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// The table below spells expected output with this constant, so the number of kR copies shows how
// many replacements each input must produce.
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// Each ill-formed run that cannot begin or continue a valid sequence gets its own replacement. In
// C0 80, C0 starts nothing, so 80 is then a lone continuation byte, giving two. A valid prefix cut
// short gives only one: F0 9F 98 becomes a single replacement, and the following F0 starts afresh.
TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubsequence) {
  struct Case {
    std::string in;
    std::string out;
  };
  std::vector<Case> cases = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"x\xFFy", "x" + kR + "y"},
      {"\x80\x80", kR + kR},                    // lone continuation bytes
      {"\xC0\x80", kR + kR},                    // overlong: C0 never starts a character
      {"\xE0\x80\x80", kR + kR + kR},           // overlong three-byte form
      {"\xED\xA0\x80", kR + kR + kR},           // surrogate
      {"\xF4\x90\x80\x80", kR + kR + kR + kR},  // above U+10FFFF
      {"\xE2\x82", kR},                         // truncated at the end
      {"\xE2\x82"
       "A",
       kR + "A"},  // truncated in the middle: one U+FFFD
      {"\xF0\x9F\x98"
       "\xF0\x9F\x98\x80",
       kR + "\xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // Streaming c.in prints the raw input bytes beside a failed comparison.
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

// Produces two lowercase hex digits per byte, high nibble first, the same form as Python's
// bytes.hex(), so replies compare as plain strings. For example, 0xE2 gives 0xE2>>4 = 14 → 'e' and
// 0xE2&15 = 2 → '2', so "e2". An empty input gives an empty string.
std::string to_hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string hex;
  // Reading each byte as unsigned char keeps bytes at or above 0x80 from becoming negative indexes
  // into kDigits.
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

// Python's "replace" error handler follows the same Unicode practice: it decides every case.
TEST(Utf8Lossy, AgreesWithPythonOnRandomBytes) {
  platform::SpawnOptions options;
  options.program = "python3";
  // The script answers every input line with exactly one output line, even an empty one, so the
  // n-th reply belongs to the n-th sample.
  options.args = {"-c",
                  "import sys\n"
                  "for line in sys.stdin:\n"
                  "    b = bytes.fromhex(line.strip())\n"
                  "    print(b.decode('utf-8', 'replace').encode('utf-8').hex())\n"};
  auto python = platform::ChildProcess::spawn(options);
  if (!python) GTEST_SKIP() << "python3 is not available: " << python.error().display();
  // A fixed seed makes every run draw the same samples, so a failure can be reproduced.
  std::mt19937 rng(20260101);
  // Bytes drawn mostly from the interesting ranges: lead bytes, continuation bytes, ASCII.
  std::vector<unsigned char> alphabet = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                         0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF,
                                         0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> samples;
  std::string request;
  // Each sample has rng() % 12 bytes, so from 0 to 11. Empty samples still send an empty line and
  // expect an empty reply.
  for (int i = 0; i < 2000; ++i) {
    std::string sample;
    for (int n = static_cast<int>(rng() % 12); n > 0; --n)
      sample.push_back(alphabet[rng() % alphabet.size()]);
    request += to_hex(sample) + "\n";
    samples.push_back(std::move(sample));
  }
  auto in = python->take_stdin();
  auto out = python->take_stdout();
  // Writing runs on its own thread while this thread reads. If one thread did both, python3 could
  // block on a full stdout pipe while this side was still blocked writing stdin. Resetting `in`
  // closes the pipe, so the script's loop sees end of input and exits, which ends the read loop
  // below.
  std::jthread writer([&] {
    (void)platform::write_all(in.get(), request);
    in.reset();
  });
  std::string reply;
  std::array<char, 4096> buffer;
  // Reading stops on a read error (an empty result) or on zero bytes, which means end of file.
  while (auto read = platform::read_some(out.get(), buffer)) {
    if (read->bytes == 0) break;
    reply.append(buffer.data(), read->bytes);
  }
  std::size_t pos = 0;
  for (const auto& sample : samples) {
    auto end = reply.find('\n', pos);
    // If the reply has fewer lines than there are samples, the test stops here instead of reading
    // past the end.
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(to_hex(utf8_lossy(sample)), reply.substr(pos, end - pos)) << to_hex(sample);
    pos = end + 1;
  }
}

}  // namespace
}  // namespace vantorelle
