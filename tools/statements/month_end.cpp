#include "month_end.h"

namespace norvane::statements {

TDate LatestMonthEnd(TDate today) {
    const CivilDate d = DecodeDate(today);
    if (d.day == DaysInMonth(d.year, d.month)) return today;
    return today - d.day;  // the day before the 1st
}

}  // namespace norvane::statements
