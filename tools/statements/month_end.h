#pragma once
// The statement date of a month-end run. The run is meant for the month's last
// day; when it could not run then (the machine was off) and catches up later,
// its statements are still those of the month it missed.
#include "norvane/rtl/date.h"

namespace norvane::statements {

// The option value that asks for it: --print-date month-end.
inline constexpr const char* kMonthEndDate = "month-end";

// `today` when it is the last day of its month, else the last day of the month
// before.
TDate LatestMonthEnd(TDate today);

}  // namespace norvane::statements
