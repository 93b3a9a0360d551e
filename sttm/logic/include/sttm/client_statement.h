#pragma once
// A whole statement run over plain values: the clients in code order, each with
// its transaction rows, turned into listed lines with their figures and the
// client totals. The CSV export and the benchmarks drive it; the report form
// calls StatementFigures event by event instead.
#include <functional>
#include <span>
#include <vector>

#include "sttm/statement_figures.h"

namespace norvane::sttm {

struct StatementLine {
    TransactionRow row;
    LineFigures figures;
};

struct ClientStatement {
    ClientRow client;
    std::string statement_date;  // cli_date
    std::vector<StatementLine> lines;
    ClientTotals totals;
};

// Puts a client's rows into listing order: by invoice number then entry order
// (sort order 0), or by date, invoice number, entry order (1). Stable.
void SortForListing(std::vector<TransactionRow>& rows, int sortOrder);
bool IsInListingOrder(std::span<const TransactionRow> rows, int sortOrder);

// Supplies clients in ascending Cli_code order with all of each client's rows
// (any order). Returns false when there are no more clients.
class ClientSource {
public:
    virtual ~ClientSource() = default;
    virtual bool next(ClientRow& client, std::vector<TransactionRow>& rows) = 0;
};

// Receives the statement as it is computed.
class StatementSink {
public:
    virtual ~StatementSink() = default;
    virtual void clientStarted(const ClientRow& client, const std::string& statementDate) = 0;
    virtual void line(const ClientRow& client, const TransactionRow& row, const LineFigures& figures) = 0;
    virtual void clientFinished(const ClientRow& client, const ClientTotals& totals) = 0;
};

// One client's statement through the figures' events, as a report with one
// page per client would call them, inside the current run (one is begun when
// none is in progress). Returns the listed lines and totals.
// `rows` is all of the client's rows, in any order.
ClientStatement ComputeClientStatement(StatementFigures& figures, const ClientRow& client,
                                       std::vector<TransactionRow> rows);

// The totals the client's statement ends with (buckets, interest, total due),
// worked out ahead from all of its rows, in any order, with the run's options:
// the same walk over the listed lines, on a copy, so the run's own state is
// left as it was. A footer that prints on every page shows these, so that no
// page before the last shows a sub-total as the amount due.
ClientTotals FinalTotals(const StatementFigures& figures, const ClientRow& client, std::vector<TransactionRow> rows);

// Runs every client the selection accepts: beginRun, then per client the same
// calls as ComputeClientStatement, feeding the sink; endRun (also on failure).
// Returns the number of clients printed.
std::int64_t RunStatements(StatementFigures& figures, ClientSource& source, StatementSink& sink);

}  // namespace norvane::sttm
