// A forward-only JSON reader for the plain form the program itself writes, for texts read by the
// million (event-log lines) where building a value tree per text costs more than the rest.
//
// The scanner takes a value only where the full reader (json_reader.hpp) would certainly take
// it with the same meaning: strings without escapes or control characters (valid UTF-8),
// integers without fraction or exponent inside the range asked for, any number for a double,
// the literals, and objects whose keys the caller knows, each once. On anything else -- a
// malformed text as much as a valid one in another form -- it declines: ok() becomes false and
// stays so, every later read returns a neutral value, and the caller reads the text again with
// the full reader, which has the answer (failure texts included). So the scanner needs no
// failure texts of its own, and a text it accepts reads exactly as through the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantorelle::json {

class PlainScanner {
 public:
  explicit PlainScanner(std::string_view text) : text_(text) {}

  // Whether everything read so far was in the plain form.
  bool ok() const { return ok_; }
  void decline() { ok_ = false; }

  // Enters an object: "{" must come next.
  void begin_object();
  // The key of the next member of the object entered last, its ":" read; nothing once its "}"
  // is read, or when declining.
  std::optional<std::string_view> next_key();
  // The members left in the object entered last, each key looked up in `fields` (at most 32)
  // and its value read by `take(index)`. Declines on a key not in `fields`, a key given twice,
  // or when a field of the `required` set (bit i for fields[i]) is missing. Whether it read them.
  template <typename Take>
  bool members(std::span<const std::string_view> fields, uint32_t required, Take take) {
    uint32_t seen = 0;
    size_t expected = 0;  // members mostly come in the order the program writes them
    while (auto key = next_key()) {
      size_t i =
          expected < fields.size() && fields[expected] == *key ? expected : index_of(fields, *key);
      expected = i + 1;
      if (i == fields.size() || ((seen >> i) & 1U) != 0) {
        decline();
        return false;
      }
      seen |= 1U << i;
      take(i);
    }
    if ((seen & required) != required) decline();
    return ok_;
  }

  // Reads a null if one comes next; otherwise reads nothing.
  bool null_next();
  bool boolean();
  uint64_t u64();
  uint32_t u32();
  int64_t i64();
  int32_t i32();
  double f64();
  // A string's text; it stays valid as long as the scanned text.
  std::string_view string();
  // The string, which must be one of `names`: its index.
  size_t name_of(std::span<const std::string_view> names);

  // Declines unless only blanks are left.
  void end();

  // The index of `key` in `names`, or names.size().
  static size_t index_of(std::span<const std::string_view> names, std::string_view key);

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }
  static bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
  // Reads `c` after blanks, or declines.
  bool expect(char c);
  // An integer literal's magnitude and sign; declines unless it is one the reader keeps as an
  // integer (no fraction or exponent, no leading zero, within 64 bits).
  std::optional<uint64_t> magnitude(bool& negative);

  std::string_view text_;
  size_t pos_ = 0;
  bool ok_ = true;
  bool first_member_ = false;
};

}  // namespace vantorelle::json
