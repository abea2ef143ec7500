// The time a report line can carry: ISO 8601, in UTC to the millisecond,
// so that lines from boards in different places, or from before and after
// a change of the clocks, sort and compare as they happened.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace qxfax::emulator {

// What each report line starts with: nothing, or the time it was said.
enum class ReportTime { NONE, ISO };

// --report-time's names for them.
inline const std::map<std::string, ReportTime> ReportTimes = {
    {"none", ReportTime::NONE}, {"iso", ReportTime::ISO}};

// Returns when as ISO 8601 in UTC, such as "2026-12-25T09:05:03.042Z".
inline std::string IsoTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto since = when.time_since_epoch();
  auto seconds = floor<std::chrono::seconds>(since);
  auto millis = duration_cast<milliseconds>(since - seconds).count();
  std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char text[96];  // room for any int, so the compiler sees no truncation
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}

}  // namespace qxfax::emulator
