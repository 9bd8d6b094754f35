// LocalTime: Unix times as the local calendar shows them, in the system's time zone at that
// moment (so a date across a daylight-saving change is still the date the user saw). The one
// place that calls the platform's conversion; every stored or shown local date and time comes
// from here.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace qm::LocalTime {

// The local calendar fields of a Unix time; false when the system cannot convert it.
bool calendar(std::int64_t unix_seconds, std::tm& out);
// "YYYY-MM-DD"; "" when the time cannot be converted or its year is not 0 to 9999.
std::string date(std::int64_t unix_seconds);
// "YYYY-MM-DD HH:MM:SS", with `separator` between date and time; "" as for date().
std::string date_time(std::int64_t unix_seconds, char separator = ' ');
// The current Unix time.
std::int64_t now();

}  // namespace qm::LocalTime
