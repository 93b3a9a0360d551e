/*
 * Keeps five currency signs and rates in one shared table, converts amounts between them and sets
 * the global currency format. Signs come from read_currency_settings and rates from
 * set_currency_rates; until the latter runs, only the first rate is nonzero. Conversion goes
 * through a base amount and ends in round_cents, and what cannot be computed gives a default
 * Currency.
 */
#include "norvane/frame/CurrencyUnit.h"

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"
#include "norvane/rtl/settings.h"

namespace norvane::frame {
namespace {

struct CurrencyTables {
    std::array<std::string, 5> signs;
    std::array<float, 5> rates{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::string align;
};

CurrencyTables& tables() {
    static CurrencyTables t;
    return t;
}

bool IsLeftAligned(const std::string& align) { return align == "L" || align == "l"; }

void SetPlacement(const std::string& align) {
    FormatSettings& f = Formats();
    // Anything but "L" or "l", an empty text included, counts as right-aligned.
    if (IsLeftAligned(align)) {
        f.CurrencyFormat = 0;
        f.NegCurrFormat = 0;
    } else {
        f.CurrencyFormat = 1;
        f.NegCurrFormat = 4;
    }
}

// 2^63 in ten-thousandths or cents: past it the result cannot be held.
constexpr long double kInt64Limit = 9223372036854775807.0L;

}  // namespace

void read_currency_settings(const std::string& s1, const std::string& s2, const std::string& s3,
                            const std::string& s4) {
    // Set ahead of the try, so a failure at any point still leaves a usable symbol and alignment.
    std::string symbol = "$", align = "L";
    try {
        SettingsStore s = SettingsStore::Open();
        symbol = s.ReadString(setting::kCurrSmbl, "$");
        align = s.ReadString(setting::kCurrAlign, "L");
    } catch (const ESettingsError&) {
        // The defaults stand.
    }
    CurrencyTables& t = tables();
    Formats().CurrencyString = symbol;
    t.signs[0] = symbol;
    t.align = align;
    SetPlacement(align);
    t.signs[1] = s1;
    t.signs[2] = s2;
    t.signs[3] = s3;
    t.signs[4] = s4;
}

void set_currency_rates(float r0, float r1, float r2, float r3, float r4) { tables().rates = {r0, r1, r2, r3, r4}; }

Currency round_cents(double value) {
    if (!std::isfinite(value)) return Currency();
    long double v = value;
    // Rounds halves away from zero: 0.125 becomes 12.5 + 0.5 and gives 13 cents, -0.125 gives -13.
    long double w = value > 0 ? v * 100.0L + 0.5L : v * 100.0L - 0.5L;
    // Narrowing before the truncation lets a sum that falls short of a whole cent by less than a
    // double can tell count as that cent.
    double wd = static_cast<double>(w);
    double n = std::trunc(wd);
    // n cents must fit as n * 100 ten-thousandths.
    if (std::fabs(static_cast<long double>(n)) * 100.0L >= kInt64Limit) return Currency();
    return Currency::FromCents(static_cast<std::int64_t>(n));
}

Currency convert_amount(int target, int source, Currency amount) {
    const CurrencyTables& t = tables();
    if (source < 0 || source > 4 || target < 0 || target > 5) return Currency();
    // Ties to even, whatever rounding mode someone left behind.
    const int savedMode = std::fegetround();
    if (savedMode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    // The source index starts at 0, but target 0 means the base amount and 1 to 5 mean rates 0 to
    // 4. With 10.00 at source rate 1.5, x is 150000 ten-thousandths; target 0 gives 15.00, and a
    // target rate of 2 gives 7.50.
    long double x = std::nearbyint(static_cast<long double>(amount.raw()) * static_cast<long double>(t.rates[source]));
    long double y;
    bool ok = std::isfinite(x) && std::fabs(x) < kInt64Limit;
    if (ok && target != 0) {
        long double rate = t.rates[target - 1];
        // A rate never set is zero and must not be divided by.
        ok = rate != 0.0L && std::isfinite(rate);
        y = ok ? (1.0L / rate) * x / 10000.0L : 0.0L;
    } else {
        y = x / 10000.0L;
    }
    // Comes before the returns below, so the caller's rounding mode is back on every path.
    if (savedMode != FE_TONEAREST) std::fesetround(savedMode);
    if (!ok || !std::isfinite(y) || std::fabs(y) > 1.0e300L) return Currency();
    return round_cents(static_cast<double>(y));
}

void apply_report_currency(int position) {
    const CurrencyTables& t = tables();
    // Positions count like the targets of convert_amount; one outside 0 to 5 leaves the symbol
    // alone.
    if (position == 0)
        Formats().CurrencyString.assign(1, ' ');
    else if (position >= 1 && position <= 5)
        Formats().CurrencyString = t.signs[position - 1];
}

void set_currency_symbol(int c) {
    const CurrencyTables& t = tables();
    FormatSettings& f = Formats();
    if (c < 0 || c > 4) {
        f.CurrencyString.clear();
        f.CurrencyFormat = 1;
        f.NegCurrFormat = 4;
        return;
    }
    // Here the index starts at 0, one lower than in apply_report_currency.
    f.CurrencyString = t.signs[c];
    SetPlacement(t.align);
}

// These references show the live tables, so later settings or rates appear through them.
const std::array<std::string, 5>& currency_signs() { return tables().signs; }
const std::array<float, 5>& currency_rates() { return tables().rates; }
const std::string& currency_align() { return tables().align; }

}  // namespace norvane::frame
