/*
 * Pins down the text forms of dates, money and floating-point numbers, written and read, mostly as
 * tables of cases. Each test has its own FormatSettings, so a changed separator or currency
 * pattern does not reach the next one. The Try functions answer bad text with an empty optional,
 * while StrToDate, StrToCurr and StrToFloat throw EConvertError. Parsed money is compared as a raw
 * integer of ten-thousandths, so no rounded double takes part.
 */
#include <gtest/gtest.h>

#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"

using namespace norvane;

namespace {
// Dereferences the optional unchecked, so pass only dates that exist.
TDate D(int y, int m, int d) { return *EncodeDate(y, m, d); }
// The cast cuts towards zero, so half a unit is added first with the sign of the amount. A product
// a hair under 23450 then still becomes 23450.
Currency C(double units) {
    return Currency::FromRaw(static_cast<std::int64_t>(units * 10000 + (units < 0 ? -0.5 : 0.5)));
}
}  // namespace

TEST(Formats, DatesFollowTheFormat) {
    FormatSettings f;
    struct Case {
        const char* fmt;
        TDate d;
        const char* text;
    } cases[] = {
        {"DD/MM/YYYY", D(2026, 3, 5), "05/03/2026"},   {"dd/mm/yyyy", D(2026, 3, 5), "05/03/2026"},
        {"yyyy-mm-dd", D(2026, 3, 5), "2026-03-05"},   {"MM/DD/YY", D(1999, 12, 31), "12/31/99"},
        {"MMM d, yyyy", D(2026, 3, 5), "Mar 5, 2026"}, {"d mmmm yyyy", D(2026, 11, 20), "20 November 2026"},
        {"ddd dd/mm", D(2026, 12, 15), "Tue 15/12"},   {"'Due' d/m/yyyy", D(2026, 1, 9), "Due 9/1/2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, FormatDateTime(c.fmt, c.d, f)) << c.fmt;
        EXPECT_EQ(c.d, TryStrToDate(c.text, c.fmt, f)) << c.fmt;
    }
    // A "/" in the format stands for DateSeparator, so the same format now writes dots.
    f.DateSeparator = '.';
    EXPECT_EQ("05.03.2026", FormatDateTime("dd/mm/yyyy", D(2026, 3, 5), f));
    // The time is a fraction of a day: 14/24 plus 7/1440 is 14:07. The "mm" after "hh" means
    // minutes, the earlier one the month.
    EXPECT_EQ("05/03/2026 14:07",
              FormatDateTime("dd/mm/yyyy hh:mm", D(2026, 3, 5) + 14.0 / 24 + 7.0 / 1440, FormatSettings{}));
}

TEST(Formats, DateReadingIsLenientAboutBlanksAndStrictAboutExistence) {
    FormatSettings f;
    const int year = DecodeDate(Today()).year;
    // An empty want means the text must be refused. Another separator than the format's is
    // accepted, a missing year becomes the current one, and "févr." is read as February although
    // the other names are English.
    struct Case {
        const char* text;
        const char* fmt;
        std::optional<TDate> want;
    } cases[] = {
        {" 5/ 3/2026", "DD/MM/YYYY", D(2026, 3, 5)},  // as a "!" mask shows it
        {"5-3-2026", "DD/MM/YYYY", D(2026, 3, 5)},
        {"5/3", "DD/MM/YYYY", D(year, 3, 5)},
        {"29/02/2024", "DD/MM/YYYY", D(2024, 2, 29)},
        {"29/02/2026", "DD/MM/YYYY", std::nullopt},
        {"31/13/2026", "DD/MM/YYYY", std::nullopt},
        {"  /  /    ", "DD/MM/YYYY", std::nullopt},
        {"", "DD/MM/YYYY", std::nullopt},
        {"05/03/2026x", "DD/MM/YYYY", std::nullopt},
        {"ab/cd/efgh", "DD/MM/YYYY", std::nullopt},
        {"march 5, 2026", "MMM d, yyyy", D(2026, 3, 5)},
        {"févr. 5, 2026", "MMM d, yyyy", D(2026, 2, 5)},
        {"Foo 5, 2026", "MMM d, yyyy", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, TryStrToDate(c.text, c.fmt, f)) << c.text;
    EXPECT_THROW(StrToDate("31/02/2026", f), EConvertError);
    EXPECT_TRUE(IsBlankDateText("  /  /    "));
    EXPECT_FALSE(IsBlankDateText(" 1/  /    "));
}

TEST(Formats, TwoDigitYearsFallInTheWindowAroundNow) {
    FormatSettings f;
    const int year = DecodeDate(Today()).year;
    // With 2026 as the current year, 26 reads as 2026, 76 as 1976 (fifty years back) and 75 as
    // 2075, since 1975 lies just outside the window.
    const int yy = year % 100;
    EXPECT_EQ(year, DecodeDate(*TryStrToDate("01/01/" + std::to_string(yy), "dd/mm/yy", f)).year);
    // Fifty years back is still in the window; fifty-one is in the next century.
    int past = (year - 50) % 100;
    EXPECT_EQ(year - 50, DecodeDate(*TryStrToDate("01/01/" + std::to_string(past), "dd/mm/yy", f)).year);
    int wrap = (year - 51) % 100;
    EXPECT_EQ(year - 51 + 100, DecodeDate(*TryStrToDate("01/01/" + std::to_string(wrap), "dd/mm/yy", f)).year);
}

TEST(Formats, MoneyParsingRejectsAnythingButANumber) {
    FormatSettings f;
    // raw counts ten-thousandths, so "12.5" is 125000. On a tie the even neighbour wins: 1.00005
    // is 10000.5 units and gives 10000, 1.00015 is 10001.5 and gives 10002. An amount beyond the
    // 64-bit range is refused, not clamped.
    struct Case {
        const char* text;
        std::optional<std::int64_t> raw;
    } cases[] = {
        {"12.5", 125000},
        {" -0.01 ", -100},
        {"+3", 30000},
        {"7.", 70000},
        {".25", 2500},
        {"1.00005", 10000},
        {"1.00015", 10002},
        {"1.000051", 10001},  // fifth decimal: half to even
        {"922337203685477.5807", INT64_MAX},
        {"922337203685478", std::nullopt},
        {"12a", std::nullopt},
        {"1,234.00", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"1e3", std::nullopt},
        {"$5", std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = TryStrToCurr(c.text, f);
        ASSERT_EQ(c.raw.has_value(), v.has_value()) << c.text;
        if (v) {
            EXPECT_EQ(*c.raw, v->raw()) << c.text;
        }
    }
    EXPECT_THROW(StrToCurr("abc", f), EConvertError);
    EXPECT_DOUBLE_EQ(1500.0, StrToFloat("1.5E3", f));
    EXPECT_THROW(StrToFloat("1.5x", f), EConvertError);
}

TEST(Formats, PictureMasks) {
    FormatSettings f;
    // Sections parted by ";" serve positive, negative and zero values. The choice follows the
    // rounded value: 0.001 at two decimals is zero and prints "nil", and -0.004 loses its sign.
    struct Case {
        const char* mask;
        double v;
        const char* want;
    } cases[] = {
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", 0, "0.00"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 2.345, "2.35"},
        {"#,##0.00", -2.345, "-2.35"},
        {"#,##0.00", -0.004, "0.00"},
        {"$#,##0.00", -5, "-$5.00"},
        {"#,##0.00FF", 1000, "1,000.00FF"},
        {"0.00;(0.00)", -3.1, "(3.10)"},
        {"0.00;(0.00);'nil'", 0, "nil"},
        {"0.00;(0.00);'nil'", 0.001, "nil"},
        {"#.##", 0.5, ".5"},
        {"#.##", 3, "3"},
        {"000", 7, "007"},
        {"00-00", 1234, "12-34"},
        {"0", 123456, "123456"},
        {"#,##0", 999.5, "1,000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.want, FormatFloat(c.mask, c.v, f)) << c.mask << " " << c.v;
        // The same mask must give the same text for Currency as for a double.
        EXPECT_EQ(c.want, FormatCurr(c.mask, C(c.v), f)) << c.mask << " " << c.v;
    }
    EXPECT_EQ("12.5", FormatCurr("", C(12.5), f));
    // The smallest 64-bit value has no positive counterpart, so formatting it by plain negation
    // would overflow.
    EXPECT_EQ("-922,337,203,685,477.5808", FormatCurr("#,##0.0000", Currency::FromRaw(INT64_MIN), f));
}

TEST(Formats, CurrencyStringPlacementAndNegativePatterns) {
    FormatSettings f;
    f.CurrencyString = "$";
    // fmt places the currency string for positive amounts and neg picks the pattern for negative
    // ones. An amount of -0.001 rounds to zero and so takes the positive form "$0.00", not the
    // brackets.
    struct Case {
        int fmt, neg;
        double v;
        const char* want;
    } cases[] = {
        {0, 0, 1234.5, "$1,234.50"}, {0, 0, -1, "($1.00)"}, {1, 4, 1, "1.00$"},      {1, 4, -1, "(1.00$)"},
        {2, 1, 1, "$ 1.00"},         {3, 8, -1, "-1.00 $"}, {0, 0, -0.001, "$0.00"}, {0, 15, -2, "(2.00 $)"},
    };
    for (const auto& c : cases) {
        f.CurrencyFormat = c.fmt;
        f.NegCurrFormat = c.neg;
        EXPECT_EQ(c.want, CurrToStrF(C(c.v), -1, f)) << c.fmt << "/" << c.neg << " " << c.v;
    }
    // A currency string of one blank is printed as it is, not trimmed away.
    f.CurrencyString = " ";
    f.CurrencyFormat = 0;
    EXPECT_EQ(" 5.00", CurrToStrF(C(5), -1, f));
    // Formatting rounds this tie away from zero; half to even, as in parsing, would give 1,234.56.
    EXPECT_EQ("1,234.57", FormatNumber(C(1234.565), 2, f));
    EXPECT_EQ("0.1", FloatToStr(0.1, f));
    EXPECT_EQ("1E20", FloatToStr(1e20, f));
}
