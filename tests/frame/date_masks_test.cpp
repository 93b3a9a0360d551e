/*
 * Derives edit masks from the date format, reads date and currency settings into the global
 * Formats(), and rewrites dollar masks in reports for the symbol in force. Masks are reached
 * through MaskHolder, which FakeMask stands in for, so no form or report is needed. Tests that
 * change Formats() reset it at the end.
 */
#include <gtest/gtest.h>

#include "norvane/frame/InitDateFieldsUnit.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"
#include "settings_env.h"

using namespace norvane;
using namespace norvane::frame;

namespace {
// With failing set, reading the mask throws, as for an element that can no longer be read.
struct FakeMask : MaskHolder {
    std::string mask;
    bool failing = false;
    explicit FakeMask(std::string m, bool fail = false) : mask(std::move(m)), failing(fail) {}
    std::string GetMask() const override {
        if (failing) throw std::runtime_error("element gone");
        return mask;
    }
    void SetMask(const std::string& m) override { mask = m; }
};
}  // namespace

TEST(DateEditMask, EveryDateLetterBecomesADigitPosition) {
    struct Case {
        const char *fmt, *mask;
    } cases[] = {
        {"DD/MM/YYYY", "!99/99/9999;1; "},
        {"yyyy-mm-dd", "!9999-99-99;1; "},
        {"MMM d, yyyy", "!999 9, 9999;1; "},
        {"mm/dd/yy", "!99/99/99;1; "},
    };
    // The number of letters and the separators are kept: "MMM d, yyyy" gives three digits, one
    // digit and four digits with the same space and comma between them.
    for (const auto& c : cases) EXPECT_EQ(c.mask, DateEditMask(c.fmt)) << c.fmt;
}

TEST(DateEditMask, OnlyDesignedDateBoxesTakeTheMask) {
    // d holds the mask that DateEditMask makes for "DD/MM/YYYY", so boxes already set once must
    // follow a later change of format. other has the same digits as a, but its ending marks it as
    // a different design, and it stays.
    FakeMask a("99/99/9999"), b("9999/99/99"), c("!99/99/9999"), d("!99/99/9999;1; "), time("!90:00;1;_"),
        other("99/99/9999;0;_");
    SetDateEditMasks({&a, &b, &c, &d, &time, &other, nullptr}, "yyyy-mm-dd");
    for (FakeMask* m : {&a, &b, &c, &d}) EXPECT_EQ("!9999-99-99;1; ", m->mask);
    EXPECT_EQ("!90:00;1;_", time.mask);
    EXPECT_EQ("99/99/9999;0;_", other.mask);
}

TEST(ReadDateSettings, DefaultsAndAlignment) {
    // A missing CurrAlign counts as "L", while an empty one or the word "left" puts the symbol
    // behind with negative format 4. Text that is not an ini file gives the defaults without an
    // error.
    struct Case {
        const char* ini;
        const char* dateFmt;
        const char* symbol;
        int fmt, neg;
    } cases[] = {
        {"[Settings]\n", "DD/MM/YYYY", "$", 0, 7},
        {"[Settings]\nDateFmt=MMM d, yyyy\nCurrSmbl=FF\nCurrAlign=R\n", "MMM d, yyyy", "FF", 1, 4},
        {"[Settings]\nCurrAlign=l\n", "DD/MM/YYYY", "$", 0, 7},
        {"[Settings]\nCurrAlign=left\n", "DD/MM/YYYY", "$", 1, 4},
        {"[Settings]\nCurrAlign=\n", "DD/MM/YYYY", "$", 1, 4},
        {"not an ini file at all\n\x01\x02", "DD/MM/YYYY", "$", 0, 7},
    };
    for (const auto& c : cases) {
        ScopedSettings env(c.ini);
        Formats().NegCurrFormat = 7;  // "L" leaves the negative format as it was
        ReadDateSettings();
        EXPECT_EQ(c.dateFmt, Formats().ShortDateFormat) << c.ini;
        EXPECT_EQ(c.symbol, Formats().CurrencyString) << c.ini;
        EXPECT_EQ(c.fmt, Formats().CurrencyFormat) << c.ini;
        EXPECT_EQ(c.neg, Formats().NegCurrFormat) << c.ini;
    }
    Formats() = FormatSettings{};
}

TEST(ReadDateSettings, AStoreThatCannotBeOpenedRaises) {
    ScopedSettings env("");
    ::setenv(kSettingsEnv, env.dir().c_str(), 1);  // a folder, not a file
    // Unlike read_currency_settings, which falls back to its defaults here, ReadDateSettings
    // passes the failure on.
    EXPECT_THROW(ReadDateSettings(), ESettingsError);
}

TEST(AdjustReportMasks, DollarMasksTakeTheSymbolInForce) {
    struct Case {
        // Only a mask with a "$" is changed: "#,##0.00" stays as it is even with "FF" in force.
        // The "$" is taken out and the symbol put on the side CurrencyFormat names, so "$0.00"
        // with "$" behind becomes "0.00$".
        const char* symbol;
        int fmt;
        const char *before, *after;
    } cases[] = {
        {"$", 0, "$#,##0.00", "$#,##0.00"},
        {"FF", 1, "$#,##0.00", "#,##0.00FF"},
        {"€", 0, "$#,##0.00", "€#,##0.00"},
        {"FF", 1, "#,##0.00", "#,##0.00"},
        {"FF", 1, "", ""},
        {"Fr.", 0, "$#,##0.00", "\"Fr.\"#,##0.00"},  // a symbol with a point stays text
        {"$", 1, "$0.00", "0.00$"},
    };
    for (const auto& c : cases) {
        Formats().CurrencyString = c.symbol;
        Formats().CurrencyFormat = c.fmt;
        FakeMask broken("$0", true), m(c.before);
        // The failing element comes first, so m shows that its error is swallowed and the rest of
        // the list still handled.
        AdjustReportMasks({&broken, &m});
        EXPECT_EQ(c.after, m.mask) << c.symbol << " " << c.before;
    }
    Formats().CurrencyString = "Fr.";
    Formats().CurrencyFormat = 0;
    // Inside quotes the point of "Fr." is plain text; unquoted, the formatter could take it for
    // the decimal point.
    EXPECT_EQ("Fr.1,234.50", FormatFloat("\"Fr.\"#,##0.00", 1234.5));
    Formats() = FormatSettings{};
}
