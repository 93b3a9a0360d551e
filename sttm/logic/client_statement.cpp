/*
 * Takes clients and their rows through StatementFigures as plain values. Rows are sorted into
 * listing order, then WalkClient makes the per-client calls in one fixed sequence and hands each
 * selected line to a callback, which stores it, feeds a sink or drops it. The figures object
 * carries state between these calls, so their order matters.
 */
#include "sttm/client_statement.h"

#include <algorithm>
#include <tuple>

namespace norvane::sttm {
namespace {

// Missing dates sort first, as an index puts empty keys first.
auto DateKey(const TransactionRow& r) { return r.Car_date.value_or(INT32_MIN); }

bool ListsBefore(const TransactionRow& a, const TransactionRow& b, int sortOrder) {
    if (sortOrder == 1) {
        // Rows of the same date fall back to invoice, then entry order.
        return std::forward_as_tuple(DateKey(a), a.Car_invoice, a.Car_seq) <
               std::forward_as_tuple(DateKey(b), b.Car_invoice, b.Car_seq);
    }
    return std::forward_as_tuple(a.Car_invoice, a.Car_seq) < std::forward_as_tuple(b.Car_invoice, b.Car_seq);
}

// Walks one accepted client through the events, handing each line to `onLine`.
template <typename OnLine>
void WalkClient(StatementFigures& figures, const ClientRow& client, std::vector<TransactionRow>& rows,
                OnLine&& onLine) {
    figures.prepareClient(client, rows);
    figures.startPage();
    figures.startClient(client);
    for (const TransactionRow& row : rows) {
        // A row skipped here has still reached prepareClient, which receives all of the client's
        // rows.
        if (!figures.selectsLine(row)) continue;
        const LineFigures f = figures.lineFigures(client, row);
        figures.lineBecameCurrent(row);
        onLine(row, f);
        figures.linePrinted(client, row, f);
    }
}

}  // namespace

void SortForListing(std::vector<TransactionRow>& rows, int sortOrder) {
    if (IsInListingOrder(rows, sortOrder)) return;
    std::stable_sort(rows.begin(), rows.end(), [sortOrder](const TransactionRow& a, const TransactionRow& b) {
        return ListsBefore(a, b, sortOrder);
    });
}

bool IsInListingOrder(std::span<const TransactionRow> rows, int sortOrder) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Only a strictly misplaced neighbour counts, so equal keys pass, just as the stable sort
        // would leave them. Empty and one-row lists are in order.
        if (ListsBefore(rows[i], rows[i - 1], sortOrder)) return false;
    }
    return true;
}

ClientStatement ComputeClientStatement(StatementFigures& figures, const ClientRow& client,
                                       std::vector<TransactionRow> rows) {
    // A run begun here stays open on return; ending it is left to the caller.
    if (!figures.runInProgress()) figures.beginRun();
    ClientStatement st;
    st.client = client;
    st.statement_date = figures.statementDateText(client);
    SortForListing(rows, figures.sortOrder());
    WalkClient(figures, client, rows, [&](const TransactionRow& row, const LineFigures& f) {
        st.lines.push_back(StatementLine{row, f});
    });
    // One page: its footer carries the totals.
    st.totals = figures.totals();
    figures.printsFooter(false);
    return st;
}

ClientTotals FinalTotals(const StatementFigures& figures, const ClientRow& client, std::vector<TransactionRow> rows) {
    // Walking a copy keeps the caller's figures untouched in mid-run.
    StatementFigures walk(figures);
    SortForListing(rows, walk.sortOrder());
    WalkClient(walk, client, rows, [](const TransactionRow&, const LineFigures&) {});
    return walk.totals();
}

std::int64_t RunStatements(StatementFigures& figures, ClientSource& source, StatementSink& sink) {
    struct EndRun {
        // The destructor ends the run on every way out, including an exception thrown by the
        // source or the sink.
        StatementFigures& f;
        ~EndRun() { f.endRun(); }
    } endRun{figures};
    figures.beginRun();
    std::int64_t printed = 0;
    ClientRow client;
    std::vector<TransactionRow> rows;
    while (true) {
        // The vector is reused from client to client, so it must be emptied before the source
        // fills it.
        rows.clear();
        if (!source.next(client, rows)) break;
        // Refused clients are neither counted nor announced to the sink.
        if (!figures.selectsClient(client)) continue;
        ++printed;
        sink.clientStarted(client, figures.statementDateText(client));
        SortForListing(rows, figures.sortOrder());
        WalkClient(figures, client, rows,
                   [&](const TransactionRow& row, const LineFigures& f) { sink.line(client, row, f); });
        sink.clientFinished(client, figures.totals());
        figures.printsFooter(false);
    }
    return printed;
}

}  // namespace norvane::sttm
