/*
 * Converts amounts between currencies by a table of five rates, rounds them to the cent, and
 * chooses the currency symbol and its side. Rates, signs and Formats() are global:
 * set_currency_rates must run before convert_amount, and read_currency_settings before the
 * functions that switch the symbol. Tests that change Formats() put a default one back at the end,
 * so that the next test does not inherit a symbol.
 */
#include <gtest/gtest.h>

#include <cfenv>

#include "norvane/frame/CurrencyUnit.h"
#include "norvane/rtl/formats.h"
#include "settings_env.h"

using namespace norvane;
using namespace norvane::frame;

namespace {
// FromCents counts hundredths and FromRaw ten-thousandths, so 10.005 can only be written as
// FromRaw(100050).
Currency Cents(std::int64_t c) { return Currency::FromCents(c); }
}  // namespace

TEST(CurrencyUnit, ConversionExamples) {
    // A source code counts the rates from 0, a target code from 1, and the result is amount *
    // source rate / target rate. Target 2 with source 2 thus uses 0.8 and 1.25: 100.00 * 1.25 /
    // 0.8 = 156.25. Target 0 behaves like a rate of 1.
    set_currency_rates(1.0f, 0.8f, 1.25f, 1.1f, 0.0f);
    struct Case {
        int target, source;
        Currency amount, want;
    } cases[] = {
        {2, 2, Cents(10000), Cents(15625)},                // 1.25 -> 0.8f: 156.2499977... -> 156.25
        {1, 3, Cents(10000), Cents(11000)},                // 1.1f = 1.10000002384...
        {1, 0, Currency::FromRaw(100050), Cents(1001)},    // 10.005 -> 10.01
        {1, 0, Currency::FromRaw(-100050), Cents(-1001)},  // -10.005 -> -10.01
        {0, 0, Currency::FromRaw(100049), Cents(1000)},
        {1, 4, Cents(10000), Cents(0)},   // from a rate of 0
        {5, 0, Cents(10000), Cents(0)},   // to a rate of 0: no error
        {1, -1, Cents(10000), Cents(0)},  // a client stored with -1
        {1, 5, Cents(10000), Cents(0)},
        {6, 0, Cents(10000), Cents(0)},
        {1, 0, Currency::FromRaw(INT64_MAX), Cents(0)},  // out of range
        {1, 0, Cents(0), Cents(0)},
    };
    // A zero rate, a code outside the table or an amount out of range gives 0 and no error.
    for (const auto& c : cases)
        EXPECT_EQ(c.want.raw(), convert_amount(c.target, c.source, c.amount).raw())
            << "t=" << c.target << " c=" << c.source << " raw=" << c.amount.raw();
}

TEST(CurrencyUnit, ExtendedPrecisionKeepsLargeAmountsToTheCent) {
    // Each of these comes out a cent off when the steps are done in plain doubles.
    set_currency_rates(1.0f, 0.7f, 1.3f, 0.9f, 1.1f);
    // In the first row source 1 and target 2 both mean 0.7, so 1,631,584.2550 should come back
    // unchanged, exactly on half a cent, and round up to .26. The least loss in multiplying and
    // dividing would push it down to .25.
    struct Case {
        int target, source;
        std::int64_t raw, cents;
    } cases[] = {
        {2, 1, 16315842550, 163158426},
        {1, 2, 55224303756, 717915922},
        {4, 0, 193877502429, 2154194529},
        {2, 4, 174719445169, 2745591388},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cents(c.cents).raw(), convert_amount(c.target, c.source, Currency::FromRaw(c.raw)).raw()) << c.raw;
    // The rounding mode left by someone else does not change the result.
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(Cents(163158426).raw(), convert_amount(2, 1, Currency::FromRaw(16315842550)).raw());
    // The conversion may set a rounding mode for its own use but must hand back the caller's.
    EXPECT_EQ(FE_UPWARD, std::fegetround());
    // The mode belongs to the thread, so later tests would otherwise calculate with it.
    std::fesetround(FE_TONEAREST);
}

TEST(CurrencyUnit, RoundCentsHalvesAwayFromZero) {
    // Halves move away from zero on both sides, so -0.005 becomes -1 cent. 123456789.125 is exact
    // in binary and thus a true half. Values too large for a Currency give 0.
    struct Case {
        double v;
        std::int64_t cents;
    } cases[] = {
        {2.345, 235}, {-2.345, -235}, {2.3449, 234},
        {0.0, 0},     {-0.0, 0},      {0.004999, 0},
        {0.005, 1},   {-0.005, -1},   {123456789.125, 12345678913},
        {1e300, 0},   {-1e300, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Cents(c.cents).raw(), round_cents(c.v).raw()) << c.v;
}

TEST(CurrencyUnit, SettingsSymbolsAndAlignment) {
    // The symbol goes in front only when CurrAlign is missing or is the single letter L in either
    // case. An empty value or the word "Left" puts it behind. Negative amounts follow: format 0 in
    // front, 4 behind, both in brackets.
    struct Case {
        const char* ini;
        const char* symbol;
        int fmt, neg;
        const char *pos, *negText;
    } cases[] = {
        {"[Settings]\n", "$", 0, 0, "$1.00", "($1.00)"},
        {"[Settings]\nCurrAlign=l\n", "$", 0, 0, "$1.00", "($1.00)"},
        {"[Settings]\nCurrSmbl=FF\nCurrAlign=R\n", "FF", 1, 4, "1.00FF", "(1.00FF)"},
        {"[Settings]\nCurrAlign=r\n", "$", 1, 4, "1.00$", "(1.00$)"},
        {"[Settings]\nCurrAlign=\n", "$", 1, 4, "1.00$", "(1.00$)"},
        {"[Settings]\nCurrAlign=Left\n", "$", 1, 4, "1.00$", "(1.00$)"},
    };
    for (const auto& c : cases) {
        ScopedSettings env(c.ini);
        read_currency_settings("US", "E", "", "FS");
        EXPECT_EQ(c.symbol, Formats().CurrencyString);
        EXPECT_EQ(c.fmt, Formats().CurrencyFormat) << c.ini;
        EXPECT_EQ(c.neg, Formats().NegCurrFormat) << c.ini;
        EXPECT_EQ(c.pos, CurrToStrF(Cents(100)));
        EXPECT_EQ(c.negText, CurrToStrF(Cents(-100)));
        // Sign 0 is the symbol from the settings; the arguments of read_currency_settings fill the
        // places after it, with "FS" at 4.
        EXPECT_EQ(c.symbol, currency_signs()[0]);
        EXPECT_EQ("FS", currency_signs()[4]);
    }
    {
        // Settings that cannot be opened: the defaults apply, nothing is raised.
        ScopedSettings env("");
        ::setenv(kSettingsEnv, env.dir().c_str(), 1);
        // The last case above left the symbol on the right, so "$" and "L" here show that the
        // defaults are really set and not just left over.
        read_currency_settings("US", "E", "", "FS");
        EXPECT_EQ("$", Formats().CurrencyString);
        EXPECT_EQ("L", currency_align());
    }
    Formats() = FormatSettings{};
}

TEST(CurrencyUnit, SymbolSwitchesForReportsAndClients) {
    {
        ScopedSettings env("[Settings]\nCurrSmbl=CAD\nCurrAlign=R\n");
        // The settings are gone after this block; the switches below work from the signs read
        // here: "CAD", "US", "E", "" and "FS".
        read_currency_settings("US", "E", "", "FS");
    }
    // Report currencies count from 1, with 0 for none: 1 gives sign 0, "CAD", and 3 gives sign 2,
    // "E". The side chosen in the settings stays.
    apply_report_currency(0);
    EXPECT_EQ(" ", Formats().CurrencyString);
    EXPECT_EQ("1.00 ", CurrToStrF(Cents(100)));  // a blank where the symbol goes
    apply_report_currency(1);
    EXPECT_EQ("CAD", Formats().CurrencyString);
    apply_report_currency(3);
    EXPECT_EQ("E", Formats().CurrencyString);
    EXPECT_EQ(1, Formats().CurrencyFormat);

    // Here the signs count from 0, unlike in apply_report_currency, and -1 gives no symbol. So 3
    // is the empty sign here but "E" there.
    set_currency_symbol(-1);
    EXPECT_EQ("", Formats().CurrencyString);
    EXPECT_EQ(1, Formats().CurrencyFormat);
    EXPECT_EQ(4, Formats().NegCurrFormat);
    set_currency_symbol(3);
    EXPECT_EQ("", Formats().CurrencyString);  // an empty sign
    set_currency_symbol(4);
    EXPECT_EQ("FS", Formats().CurrencyString);
    EXPECT_EQ("(1.00FS)", CurrToStrF(Cents(-100)));
    Formats() = FormatSettings{};
}
