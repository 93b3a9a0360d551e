/*
 * Checks the day number of a date, counted from 30 December 1899, in both directions.
 */
#include <gtest/gtest.h>

#include "norvane/rtl/date.h"

using namespace norvane;

TEST(Date, EpochRoundTripAndInvalidDates) {
    EXPECT_EQ(0, *EncodeDate(1899, 12, 30));
    EXPECT_EQ(25569, *EncodeDate(1970, 1, 1));
    EXPECT_EQ(46081, *EncodeDate(2026, 2, 28));
    EXPECT_FALSE(EncodeDate(2026, 2, 31));
    EXPECT_FALSE(EncodeDate(2026, 13, 1));
    EXPECT_TRUE(EncodeDate(2024, 2, 29));
    // Samples run into January 2119, past 1900 and 2100, which are not leap years.
    for (TDate d = 0; d < 80000; d += 37) {
        CivilDate c = DecodeDate(d);
        EXPECT_EQ(d, *EncodeDate(c.year, c.month, c.day));
    }
}
