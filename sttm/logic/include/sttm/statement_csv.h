#pragma once
// Statement data as CSV, for spreadsheets and for checking a run:
//   client,kind,date,invoice,type,debit,credit,balance,days,interest,
//   bucket1,bucket2,bucket3,bucket4,bucket5,total_interest,total_due
// One "line" row per listed transaction, one "total" row per printed client
// after its lines. Amounts with a dot and two decimals (four when a value has
// more), dates as YYYY-MM-DD.
#include <ostream>
#include <string>

#include "sttm/client_statement.h"

namespace norvane::sttm {

class StatementCsvWriter final : public StatementSink {
public:
    explicit StatementCsvWriter(std::ostream& out);  // writes the header row

    void clientStarted(const ClientRow& client, const std::string& statementDate) override;
    void line(const ClientRow& client, const TransactionRow& row, const LineFigures& figures) override;
    void clientFinished(const ClientRow& client, const ClientTotals& totals) override;

    static const char* header();
    // "12.50", "-0.07", "1.0050"
    static std::string formatAmount(Currency amount);
    // "2026-11-30"; empty for no date
    static std::string formatDate(std::optional<TDate> date);

private:
    std::ostream& out_;
};

// Runs the statements of `source` and writes them as CSV. Returns the number
// of clients written.
std::int64_t ExportStatementsCsv(StatementFigures& figures, ClientSource& source, std::ostream& out);

}  // namespace norvane::sttm
