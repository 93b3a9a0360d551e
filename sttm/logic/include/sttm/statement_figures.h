#pragma once
// The figures of a statement run, one operation per report event, in the order
// the report calls them:
//
//   beginRun(session store)                      run start
//   for each client that selectsClient accepts (ascending Cli_code):
//     prepareClient(client, all its rows)        once, before its first line
//     startPage()                                each page start
//     startClient(client)                        start of the client
//     for each row that selectsLine accepts, in listing order:
//       figures = lineFigures(client, row)
//       lineBecameCurrent(row)
//       ... the line prints ...
//       linePrinted(client, row, figures)
//     printsFooter(email layout?)                each page end
//   endRun()
//
// Money is held in exact ten-thousandths throughout; runningBalance is the
// one double, as the balance column has always been computed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sttm/invoice_sums.h"
#include "sttm/run_options.h"
#include "sttm/statement_rows.h"

namespace norvane::sttm {

// The scratch table virmem.DB, as the report form opens it over the engine.
// The run keeps its totals record in memory and never posts it; it only makes
// sure no stale row of this session is left behind.
class TotalsSessionStore {
public:
    virtual ~TotalsSessionStore() = default;
    virtual void open() = 0;
    // Deletes the stored row whose Session_id equals sessionId, when there is one.
    virtual void deleteSessionRow(std::int32_t sessionId) = 0;
    virtual void close() = 0;
};

class StatementFigures {
public:
    // The references must outlive this object. The options are read each time a
    // figure needs them; nothing is copied.
    StatementFigures(RunOptions& options, const ValueFormats& formats, const AmountConverter& converter,
                     ControlValues control);

    // Run start: resets the run state, discards a totals record pending from an
    // earlier pass, deletes this session's stored row and begins an empty one.
    // The store may be null (CSV export, tests).
    void beginRun(TotalsSessionStore* store = nullptr, std::int32_t sessionId = 0);
    // Run end: discards the pending totals record and closes the store.
    void endRun();
    bool runInProgress() const { return pending_; }

    // Client selection. Throws EConvertError when Min_bal holds more than
    // blanks and is not an amount (MinimumBalance).
    bool selectsClient(const ClientRow& client) const;
    // Transaction selection. Repairs an unparsable print date to today.
    bool selectsLine(const TransactionRow& row);
    // The statement date text printed for a client (cli_date).
    std::string statementDateText(const ClientRow& client) const;

    // Gathers, once per client, what its lines need from all of its rows
    // (unfiltered, any order): the interest basis per invoice and the dates for
    // counting the listed lines. Call it when the client becomes current; the
    // rows need not outlive the call.
    void prepareClient(const ClientRow& client, std::span<const TransactionRow> allRows);
    // The same, one row at a time, for a walk over the client's rows.
    void beginClientRows(const ClientRow& client, std::size_t expectedRows = 0);
    void addClientRow(const ClientRow& client, const TransactionRow& row);

    // The figures of a listed line. The balance builds on the lines printed so
    // far, so computing a line again (a record read twice) gives the same figures.
    LineFigures lineFigures(const ClientRow& client, const TransactionRow& row);
    // Interest of one line on the prepared per-invoice sums; 0 when none.
    Currency lineInterest(const TransactionRow& row);
    // Invoice group tracking, after a row became the current line.
    void lineBecameCurrent(const TransactionRow& row);
    // Start of a client: resets totals and state, counts its listed lines.
    void startClient(const ClientRow& client);
    // Accumulation after a line has printed.
    void linePrinted(const ClientRow& client, const TransactionRow& row, const LineFigures& figures);
    // Page counter, at each page start.
    void startPage();
    // Whether the page footer prints. With the e-mail layout it prints on every
    // page; otherwise only on the client's last page, where the page counter
    // then restarts.
    bool printsFooter(bool emailLayout);

    // The statement-currency amount of a row (converted when the run converts).
    Currency statementAmount(const ClientRow& client, Currency storedAmount) const;
    // The print date, repaired to today when its text does not parse.
    TDate printDate();
    bool converting() const;
    int sortOrder() const { return options_.sortOrder(); }

    const ClientTotals& totals() const { return totals_; }
    double runningBalance() const { return running_balance_; }
    const std::string& lastInvoice() const { return last_invoice_; }
    std::optional<TDate> groupDate() const { return group_date_; }
    std::int64_t linesPrinted() const { return lines_printed_; }
    std::int64_t linesExpected() const { return lines_expected_; }

private:
    std::optional<double> interestRate();
    int bucketFor(std::int32_t days) const;

    RunOptions& options_;
    const ValueFormats& formats_;
    const AmountConverter& converter_;
    ControlValues control_;

    TotalsSessionStore* store_ = nullptr;
    bool pending_ = false;
    ClientTotals totals_;

    double running_balance_ = 0.0;  // after the line computed last
    double printed_balance_ = 0.0;  // after the line printed last
    std::string last_invoice_;
    std::optional<TDate> group_date_;
    std::int64_t lines_printed_ = 0;
    std::int64_t lines_expected_ = 0;

    // Prepared for the current client.
    std::string prepared_client_;
    InvoiceSums invoice_sums_;
    std::vector<std::optional<TDate>> row_dates_;

    // Parses of the last option texts seen.
    std::optional<std::pair<std::string, TDate>> date_cache_;
    std::optional<std::pair<std::string, std::optional<double>>> rate_cache_;
};

// Rounds an amount in ten-thousandths to whole cents, halves away from zero,
// exactly (no detour through a double).
Currency RoundToCents(Currency amount);

}  // namespace norvane::sttm
