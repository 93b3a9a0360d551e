/*
 * Checks the CSV export of client statements as a whole, then the text forms of amounts and dates.
 * An in-memory source feeds clients and their transactions to ExportStatementsCsv together with a
 * StatementFigures built from the run options, and the full output is compared as one string.
 * Amounts go in as raw integers, 10000 to the unit, so values with four decimals are exact.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "sttm/statement_csv.h"
#include "test_support.h"

namespace norvane::sttm {
namespace {

using testing::D;

// Serves the clients once, in order. next_ is not set back, so a second export needs a new source.
class VectorSource : public ClientSource {
public:
    std::vector<std::pair<ClientRow, std::vector<TransactionRow>>> clients;
    std::size_t next_ = 0;
    bool next(ClientRow& client, std::vector<TransactionRow>& rows) override {
        if (next_ >= clients.size()) return false;
        client = clients[next_].first;
        rows = clients[next_].second;
        ++next_;
        return true;
    }
};

TransactionRow Tx(std::string client, std::string invoice, TDate date, std::int64_t raw, std::string type = "1",
                  std::optional<TDate> due = std::nullopt, int seq = 0) {
    return TransactionRow{
        std::move(client), std::move(invoice), date, std::move(type), due, Currency::FromRaw(raw), seq};
}

TEST(StatementCsv, RunWritesLinesInListingOrderThenTotalsPerPrintedClient) {
    FixedRunOptions options;
    options.print_date = "30/11/2026";
    options.interest_rate = "18";
    options.min_bal = "0.01";
    testing::DayMonthYearFormats formats;
    testing::RateConverter converter;
    StatementFigures figures(options, formats, converter, ControlValues{{30, 60, 90, 120}});
    const TDate p = D(2026, 11, 30);

    VectorSource source;
    source.clients.push_back({ClientRow{"A1", "", Currency::FromUnits(300), 0},
                              {Tx("A1", "INV2", p - 5, 10050), Tx("A1", "INV1", p - 10, -2000000, "3", std::nullopt, 2),
                               Tx("A1", "INV1", p - 60, 5000000, "1", p - 45, 1)}});
    source.clients.push_back({ClientRow{"B2", "", Currency{}, 0}, {Tx("B2", "X", p, 100)}});  // zero balance: left out
    source.clients.push_back({ClientRow{"C,3", "", Currency::FromUnits(1), 0}, {}});          // no lines, still a total

    std::ostringstream out;
    EXPECT_EQ(ExportStatementsCsv(figures, source, out), 2);
    // INV1 is 500.00, due 45 days before the print date, less a payment of 200.00: 300 * 18 % * 45
    // / 365 is 6.657, printed as 6.66. Interest stays out of the balance column and enters only
    // total_due: 301.0050 + 6.66 = 307.6650.
    EXPECT_EQ(out.str(),
              "client,kind,date,invoice,type,debit,credit,balance,days,interest,"
              "bucket1,bucket2,bucket3,bucket4,bucket5,total_interest,total_due\n"
              "A1,line,2026-10-01,INV1,1,500.00,0.00,500.00,60,6.66,,,,,,,\n"
              "A1,line,2026-11-20,INV1,3,0.00,200.00,300.00,60,0.00,,,,,,,\n"
              "A1,line,2026-11-25,INV2,1,1.0050,0.00,301.0050,5,0.00,,,,,,,\n"
              "A1,total,,,,,,,,,1.0050,300.00,0.00,0.00,0.00,6.66,307.6650\n"
              "\"C,3\",total,,,,,,,,,0.00,0.00,0.00,0.00,0.00,0.00,0.00\n");
    EXPECT_FALSE(figures.runInProgress());
}

TEST(StatementCsv, AmountAndDateFormats) {
    // Two decimals are written when the raw value is a multiple of 100, otherwise all four.
    // INT64_MIN has no positive counterpart in 64 bits, so dropping its sign by negation would
    // overflow.
    const std::pair<std::int64_t, const char*> amounts[] = {
        {0, "0.00"},       {125000, "12.50"}, {-700, "-0.07"},
        {10050, "1.0050"}, {-1, "-0.0001"},   {INT64_MIN, "-922337203685477.5808"},
    };
    for (const auto& [raw, text] : amounts) EXPECT_EQ(StatementCsvWriter::formatAmount(Currency::FromRaw(raw)), text);
    EXPECT_EQ(StatementCsvWriter::formatDate(D(2026, 1, 5)), "2026-01-05");
    EXPECT_EQ(StatementCsvWriter::formatDate(std::nullopt), "");
}

}  // namespace
}  // namespace norvane::sttm
