#pragma once
// Money: a signed 64-bit count of ten-thousandths. Never a double in storage or
// in totals; a double appears only where a rule computes through one.
#include <compare>
#include <cstdint>

namespace norvane {

class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(std::int64_t tenThousandths) {
        Currency c;
        c.raw_ = tenThousandths;
        return c;
    }
    static constexpr Currency FromCents(std::int64_t cents) { return FromRaw(cents * 100); }
    static constexpr Currency FromUnits(std::int64_t units) { return FromRaw(units * kScale); }

    constexpr std::int64_t raw() const { return raw_; }
    constexpr double toDouble() const { return static_cast<double>(raw_) / kScale; }
    constexpr bool isZero() const { return raw_ == 0; }

    constexpr Currency operator-() const { return FromRaw(-raw_); }
    constexpr Currency& operator+=(Currency o) {
        raw_ += o.raw_;
        return *this;
    }
    constexpr Currency& operator-=(Currency o) {
        raw_ -= o.raw_;
        return *this;
    }
    friend constexpr Currency operator+(Currency a, Currency b) { return a += b; }
    friend constexpr Currency operator-(Currency a, Currency b) { return a -= b; }
    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    std::int64_t raw_ = 0;
};

}  // namespace norvane
