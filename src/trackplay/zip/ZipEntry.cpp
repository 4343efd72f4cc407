#include "trackplay/zip/ZipEntry.h"

namespace trackplay {

std::tm ZipEntry::date() const {
  std::tm date{};
  date.tm_year = static_cast<int>(time >> 25) + 1980 - 1900;
  date.tm_mon = static_cast<int>(time >> 21 & 0xF) - 1;
  date.tm_mday = static_cast<int>(time >> 16 & 0x1F);
  date.tm_hour = static_cast<int>(time >> 11 & 0x1F);
  date.tm_min = static_cast<int>(time >> 5 & 0x3F);
  date.tm_sec = static_cast<int>(time & 0x1F) * 2;
  date.tm_isdst = -1;
  // Normalises out-of-range fields (month 0, day 0) the way a calendar would and fills in the weekday.
  std::mktime(&date);
  return date;
}

}  // namespace trackplay
