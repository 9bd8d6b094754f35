#include "poker/local_time.h"

#include <cstdio>

namespace qm::LocalTime {

bool calendar(std::int64_t unix_seconds, std::tm& out) {
  const std::time_t moment = static_cast<std::time_t>(unix_seconds);
  if (static_cast<std::int64_t>(moment) != unix_seconds) return false;
#ifdef _WIN32
  return localtime_s(&out, &moment) == 0;
#else
  return localtime_r(&moment, &out) != nullptr;
#endif
}

namespace {

// The calendar fields of a time whose year has four digits (the texts' fixed width).
bool four_digit_year(std::int64_t unix_seconds, std::tm& out) {
  return calendar(unix_seconds, out) && out.tm_year >= -1900 && out.tm_year <= 9999 - 1900;
}

}  // namespace

std::string date(std::int64_t unix_seconds) {
  std::tm local{};
  if (!four_digit_year(unix_seconds, local)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(local.tm_year) + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

std::string date_time(std::int64_t unix_seconds, char separator) {
  std::tm local{};
  if (!four_digit_year(unix_seconds, local)) return "";
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d%c%02d:%02d:%02d", static_cast<long long>(local.tm_year) + 1900,
                local.tm_mon + 1, local.tm_mday, separator, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace qm::LocalTime
