#pragma once
// Fixed formats and a plain converter, so the figures can be checked on exact
// values without the process settings.
#include <cmath>
#include <cstdio>
#include <string>

#include "sttm/run_options.h"

namespace norvane::sttm::testing {

inline TDate D(int y, int m, int d) { return *EncodeDate(y, m, d); }

// Dates as dd/mm/yyyy; "today" is fixed.
class DayMonthYearFormats final : public ValueFormats {
public:
    TDate fixedToday = D(2026, 12, 15);

    std::optional<TDate> parseDate(std::string_view text) const override {
        int d = 0, m = 0, y = 0, used = 0;
        const std::string s(text);
        if (std::sscanf(s.c_str(), "%2d/%2d/%4d%n", &d, &m, &y, &used) != 3 || used != static_cast<int>(s.size()))
            return std::nullopt;
        return EncodeDate(y, m, d);
    }
    std::string formatDate(TDate date) const override {
        const CivilDate c = DecodeDate(date);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", c.day, c.month, c.year);
        return buf;
    }
    std::optional<Currency> parseMoney(std::string_view text) const override {
        const auto v = parseFloat(text);
        if (!v) return std::nullopt;
        return Currency::FromRaw(std::llround(*v * 10000.0));
    }
    std::optional<double> parseFloat(std::string_view text) const override {
        const std::string s(text);
        if (s.empty()) return std::nullopt;
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        if (end != s.c_str() + s.size()) return std::nullopt;
        return v;
    }
    TDate today() const override { return fixedToday; }
};

// rates[c]: home-currency value of one unit of currency c; target position p
// stands for currency p - 1. Rounds to cents; a zero target rate gives 0.
class RateConverter final : public AmountConverter {
public:
    double rates[5] = {1.0, 1.25, 0.8, 2.0, 0.0};
    Currency convert_amount(int target, int source, Currency amount) const override {
        if (source < 0 || source > 4 || target < 1 || target > 5 || rates[target - 1] == 0) return Currency{};
        const double units = amount.toDouble() * rates[source] / rates[target - 1];
        return Currency::FromCents(std::llround(units * 100.0));
    }
};

}  // namespace norvane::sttm::testing
