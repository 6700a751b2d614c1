// The wall clock in the local time zone, broken into fields for formatting.
#pragma once

namespace vantorelle::platform {

struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

LocalDateTime local_date_time_now();

}  // namespace vantorelle::platform
