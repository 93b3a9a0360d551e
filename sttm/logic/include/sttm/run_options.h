#pragma once
// What a statement run reads from outside: the run options, the process date
// and number formats, and currency conversion. Each is a small interface so that
// the options screen, the batch command and tests each supply their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "norvane/rtl/currency.h"
#include "norvane/rtl/date.h"

namespace norvane::sttm {

// The run options. The options screen implements this by reading its controls
// at the moment a figure asks, so a print date repaired during the run shows on
// the screen; a batch run implements it from its arguments (FixedRunOptions).
class RunOptions {
public:
    virtual ~RunOptions() = default;
    virtual std::string From_client() const = 0;              // text as typed; empty = no lower bound
    virtual std::string To_Client() const = 0;                // text as typed; empty = no upper bound
    virtual std::string Territory() const = 0;                // empty = every territory
    virtual std::string Print_date() const = 0;               // text in the short date format
    virtual void setPrint_date(const std::string& text) = 0;  // the repair writes back here
    virtual std::string Min_bal() const = 0;                  // empty = no minimum
    virtual std::string InterestRate() const = 0;             // percent per year
    virtual bool includeLater() const = 0;
    virtual int printCurrency() const = 0;  // print which currency: 0 All, p = currency p-1
    virtual int convertTo() const = 0;      // convert to: 0 none, p = currency p-1
    virtual int sortOrder() const = 0;      // 0 invoice number, 1 invoice date
};

// Options held as plain values (batch runs, tests).
struct FixedRunOptions final : RunOptions {
    std::string from_client, to_client, territory, print_date, min_bal, interest_rate = "0";
    bool include_sub = false;
    int print_currency = 0, convert_currency = 0, sort_order = 0;

    std::string From_client() const override { return from_client; }
    std::string To_Client() const override { return to_client; }
    std::string Territory() const override { return territory; }
    std::string Print_date() const override { return print_date; }
    void setPrint_date(const std::string& text) override { print_date = text; }
    std::string Min_bal() const override { return min_bal; }
    std::string InterestRate() const override { return interest_rate; }
    bool includeLater() const override { return include_sub; }
    int printCurrency() const override { return print_currency; }
    int convertTo() const override { return convert_currency; }
    int sortOrder() const override { return sort_order; }
};

// The process formats the figures parse and write with (short date format,
// decimal separator, currency amounts).
class ValueFormats {
public:
    virtual ~ValueFormats() = default;
    virtual std::optional<TDate> parseDate(std::string_view text) const = 0;
    virtual std::string formatDate(TDate date) const = 0;
    virtual std::optional<Currency> parseMoney(std::string_view text) const = 0;
    virtual std::optional<double> parseFloat(std::string_view text) const = 0;
    virtual TDate today() const = 0;
};

// Conversion of an amount from a client's currency to a list position of the
// "Convert to which currency" list; a failed conversion gives 0.
class AmountConverter {
public:
    virtual ~AmountConverter() = default;
    virtual Currency convert_amount(int targetPosition, int sourceCurrency, Currency amount) const = 0;
};

}  // namespace norvane::sttm
