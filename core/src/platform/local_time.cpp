/*
 * Reads the real-time clock, breaks its seconds into local calendar fields and takes milliseconds
 * from the nanoseconds.
 */
#include "platform/local_time.hpp"

#include <time.h>

namespace vantorelle::platform {

LocalDateTime local_date_time_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm fields{};
  ::localtime_r(&now.tv_sec, &fields);
  // `tm` counts years from 1900 and months from 0: `tm_mon` 0 becomes month 1.
  return LocalDateTime{fields.tm_year + 1900,
                       fields.tm_mon + 1,
                       fields.tm_mday,
                       fields.tm_hour,
                       fields.tm_min,
                       fields.tm_sec,
                       static_cast<int>(now.tv_nsec / 1'000'000)};
}

}  // namespace vantorelle::platform
