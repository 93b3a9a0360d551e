#pragma once
// Dates are day numbers counted from 30 December 1899 (day 0), the epoch of the
// suite's stored dates, so that "date b - date a" is a count of days. A timestamp
// is a day number plus the fraction of the day.
#include <cstdint>
#include <optional>

#include "norvane/rtl/api.h"

namespace norvane {

using TDate = std::int32_t;
using TDateTime = double;

struct CivilDate {
    int year = 0, month = 0, day = 0;
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

NORVANE_RTL_API bool IsLeapYear(int year);
NORVANE_RTL_API int DaysInMonth(int year, int month);
// Empty for a date that does not exist (31/02, month 13, year 0 or past 9999).
NORVANE_RTL_API std::optional<TDate> EncodeDate(int year, int month, int day);
NORVANE_RTL_API CivilDate DecodeDate(TDate d);
// Today's date in the local time zone.
NORVANE_RTL_API TDate Today();

}  // namespace norvane
