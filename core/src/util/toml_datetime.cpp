/*
 * Recognises and reads TOML dates and times, and writes them back as RFC 3339 text. at_datetime
 * decides from a few bytes of lookahead whether a value is one. scan_datetime then picks the kind
 * from its shape: a time alone, or a date that a separator may extend with a time and then an
 * offset, and it stores the text as written. Each reader fails through the Cursor with a span
 * starting where it began.
 */
#include "util/toml_datetime.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vantorelle::toml {
namespace detail {
namespace {

constexpr int kMaxFractionDigits = 9;

bool leap_year(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month is already 1 to 12 here, because read_date checks that range earlier in the same &&
  // chain. 2024 gives February 29 days, and 1900 gives 28.
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// Exactly `count` decimal digits.
bool read_digits(Cursor& c, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (!is_ascii_digit(c.peek())) return false;
    value = value * 10 + (c.peek() - '0');
    c.advance();
  }
  return true;
}

bool read_date(Cursor& c, Datetime& dt) {
  const size_t begin = c.pos();
  bool ok = read_digits(c, 4, dt.year) && c.consume('-') && read_digits(c, 2, dt.month) &&
            c.consume('-') && read_digits(c, 2, dt.day);
  ok = ok && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 &&
       dt.day <= days_in_month(dt.year, dt.month);
  // The span covers what was read and at least one byte, so a failure on the first digit still
  // points at something.
  return ok || c.fail(begin, std::max(c.pos(), begin + 1), "invalid date");
}

// HH:MM with optional :SS and fraction; digits past nanoseconds are dropped, not rounded.
bool read_time(Cursor& c, Datetime& dt) {
  const size_t begin = c.pos();
  bool ok = read_digits(c, 2, dt.hour) && c.consume(':') && read_digits(c, 2, dt.minute);
  if (ok && c.consume(':')) {
    ok = read_digits(c, 2, dt.second);
    if (ok && c.consume('.')) {
      ok = is_ascii_digit(c.peek());
      for (; is_ascii_digit(c.peek()); c.advance()) {
        // Further digits are still consumed but not stored, so ".1234567891" keeps 123456789.
        if (dt.fraction_digits == kMaxFractionDigits) continue;
        dt.nanosecond = dt.nanosecond * 10 + static_cast<uint32_t>(c.peek() - '0');
        ++dt.fraction_digits;
      }
      // Scales the kept digits up to nanoseconds: ".5" reads 5 with one digit and becomes
      // 500000000.
      for (int i = dt.fraction_digits; i < kMaxFractionDigits; ++i) dt.nanosecond *= 10;
    }
  }
  ok = ok && dt.hour <= 23 && dt.minute <= 59 && dt.second <= 60;
  return ok || c.fail(begin, std::max(c.pos(), begin + 1), "invalid time");
}

bool read_offset(Cursor& c, Datetime& dt) {
  if (c.consume('Z') || c.consume('z')) {
    dt.offset_z = true;
    return true;
  }
  const size_t begin = c.pos();
  // This is only reached when the next byte is Z, z, + or -, so anything but '-' here is '+'. The
  // advance skips the sign.
  const int sign = c.peek() == '-' ? -1 : 1;
  c.advance();
  int hours = 0, minutes = 0;
  bool ok = read_digits(c, 2, hours) && c.consume(':') && read_digits(c, 2, minutes) &&
            hours <= 23 && minutes <= 59;
  // Both parts take the sign, so "-05:30" gives -330.
  dt.offset_minutes = sign * (hours * 60 + minutes);
  return ok || c.fail(begin, std::max(c.pos(), begin + 1), "invalid time offset");
}

// "T", "t" or a blank followed by a time joins a date to a time.
bool at_time_separator(const Cursor& c) {
  if (c.peek() == 'T' || c.peek() == 't') return true;
  // A blank joins only when two digits and a colon follow, so "1979-05-27 # note" ends at the
  // date.
  return c.peek() == ' ' && is_ascii_digit(c.peek(1)) && is_ascii_digit(c.peek(2)) &&
         c.peek(3) == ':';
}

}  // namespace

bool at_datetime(const Cursor& c) {
  if (is_ascii_digit(c.peek()) && is_ascii_digit(c.peek(1)) && c.peek(2) == ':') return true;
  return is_ascii_digit(c.peek()) && is_ascii_digit(c.peek(1)) && is_ascii_digit(c.peek(2)) &&
         is_ascii_digit(c.peek(3)) && c.peek(4) == '-';
}

bool scan_datetime(Cursor& c, Datetime& out) {
  const size_t begin = c.pos();
  out = Datetime{};
  // Two digits and then ':' mean a local time; at_datetime ensures that any other value here
  // starts with four digits and '-'.
  if (c.peek(2) == ':') {
    out.kind = Datetime::Kind::LocalTime;
    if (!read_time(c, out)) return false;
  } else {
    out.kind = Datetime::Kind::LocalDate;
    if (!read_date(c, out)) return false;
    if (at_time_separator(c)) {
      c.advance();
      out.kind = Datetime::Kind::LocalDateTime;
      if (!read_time(c, out)) return false;
      const int next = c.peek();
      if (next == 'Z' || next == 'z' || next == '+' || next == '-') {
        out.kind = Datetime::Kind::OffsetDateTime;
        if (!read_offset(c, out)) return false;
      }
    }
  }
  out.text = std::string(c.text().substr(begin, c.pos() - begin));
  return true;
}

}  // namespace detail

std::string Datetime::to_string() const {
  std::string out;
  if (kind != Kind::LocalTime) out = fmt::format("{:04}-{:02}-{:02}", year, month, day);
  if (kind == Kind::LocalDate) return out;
  if (kind != Kind::LocalTime) out.push_back('T');
  out += fmt::format("{:02}:{:02}:{:02}", hour, minute, second);
  if (fraction_digits > 0) {
    out += '.';
    // The zero-padded nine digits are cut to the kept count, so 5000000 with 3 digits writes
    // ".005".
    out += fmt::format("{:09}", nanosecond).substr(0, static_cast<size_t>(fraction_digits));
  }
  if (kind != Kind::OffsetDateTime) return out;
  if (offset_z) return out + "Z";
  const int abs_minutes = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  // The magnitude is split into hours and minutes after the sign is taken, so -330 writes
  // "-05:30".
  return out + fmt::format("{}{:02}:{:02}", offset_minutes < 0 ? '-' : '+', abs_minutes / 60,
                           abs_minutes % 60);
}

}  // namespace vantorelle::toml
