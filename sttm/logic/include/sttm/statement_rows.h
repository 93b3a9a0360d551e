#pragma once
// The plain values the statement figures work on: the control record's aging
// limits, a client row, a transaction row, one line's figures and the client
// totals record. The report form, the batch run and the tests fill these from
// whatever they read; nothing here knows a table or a widget.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "norvane/data/records.h"
#include "norvane/rtl/currency.h"
#include "norvane/rtl/date.h"

namespace norvane::sttm {

// ctrl.DB: the inclusive upper limits, in days, of aging buckets 1 to 4
// (Ctrl_ar_days1 .. Ctrl_ar_days4). Bucket 5 takes everything older.
struct ControlValues {
    std::array<std::int32_t, 4> ar_days{30, 60, 90, 120};
};

// A client and a transaction line as the figures read them; the records
// and their one mapping to cli.DB and car.DB are the company data's.
using ClientRow = data::StatementClient;
using TransactionRow = data::TransactionRecord;

// The figures of one listed line, computed when it becomes the current line.
struct LineFigures {
    Currency car_debit;
    Currency car_credit;
    Currency car_balance;
    std::int32_t car_days = 0;
    Currency car_interest;
    // The line's amount in the statement currency (converted or as stored).
    Currency amount;

    // car_debit, car_credit, car_balance, car_interest by name (any letter
    // case); empty for other names (car_days is a plain number).
    std::optional<Currency> moneyField(std::string_view fieldName) const;
};

// The client totals record, laid out like a virmem.DB row: Curr_1..Curr_5 the
// aging buckets, Curr_6 the total due, Curr_7 the total interest, Curr_8 the
// page number within the client's statement (empty until the first page).
struct ClientTotals {
    std::array<Currency, 7> curr{};
    std::optional<std::int64_t> Curr_8;

    Currency bucket(int n) const { return curr.at(static_cast<std::size_t>(n - 1)); }  // 1..5
    Currency totalDue() const { return curr[5]; }
    Currency totalInterest() const { return curr[6]; }
    std::int64_t pageNumber() const { return Curr_8.value_or(0); }

    // "Curr_1" .. "Curr_8" (any letter case) -> 1..8; 0 for any other name.
    static int fieldNumber(std::string_view fieldName);
    // The money value of Curr_1 .. Curr_7; empty for other names (Curr_8 is a
    // plain number: use pageNumber()).
    std::optional<Currency> moneyField(std::string_view fieldName) const;
};

}  // namespace norvane::sttm
