#include <ctime>

#include "quietframe/foundation/file.h"

int32_t getUTCSecondsSinceJan11970() { return static_cast<int32_t>(std::time(nullptr)); }

RavStatus getUTCDateTime(DateTime* out, int32_t seconds) {
  if (!out) return RAV_INVALID_ARGUMENT;
  const std::time_t moment = seconds;
  std::tm fields{};
  gmtime_r(&moment, &fields);  // Fails only for years that 32 bits of seconds do not reach.
  *out = {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
          fields.tm_hour,        fields.tm_min,     fields.tm_sec};
  return RAV_OK;
}
