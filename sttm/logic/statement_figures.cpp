/*
 * Computes what a statement run prints: which clients and lines are listed, each line's balance,
 * age and interest, and the client's totals. A client's rows are first gathered into per-invoice
 * sums and a list of dates; the sums are the basis for interest, the dates tell how many lines to
 * expect. lineFigures then works from the balance printed so far, and linePrinted alone moves that
 * balance and the totals forward. Options are read again at each use, and only the parses of the
 * print date and the rate are cached.
 */
#include "sttm/statement_figures.h"

#include <cmath>
#include <string_view>

#include "norvane/rtl/exceptions.h"
#include "sttm/minimum_balance.h"

namespace norvane::sttm {
namespace {

// Surrounding blanks and control characters, as a typed field may carry them.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

Currency RoundToCents(Currency amount) {
    const std::int64_t raw = amount.raw();
    std::int64_t cents = raw / 100;  // truncates toward zero
    // The remainder has the sign of the amount, so both directions need a test: 12350 gives 124
    // cents, -12350 gives -124, and 12345 gives 123.
    const std::int64_t rest = raw % 100;
    if (rest >= 50)
        ++cents;
    else if (rest <= -50)
        --cents;
    return Currency::FromCents(cents);
}

StatementFigures::StatementFigures(RunOptions& options, const ValueFormats& formats, const AmountConverter& converter,
                                   ControlValues control)
    : options_(options), formats_(formats), converter_(converter), control_(control) {}

void StatementFigures::beginRun(TotalsSessionStore* store, std::int32_t sessionId) {
    running_balance_ = 0.0;
    printed_balance_ = 0.0;
    group_date_.reset();
    last_invoice_.clear();
    lines_printed_ = 0;
    lines_expected_ = 0;
    prepared_client_.clear();
    invoice_sums_.reset(0);
    row_dates_.clear();

    // A record still pending from an earlier pass is dropped, never carried over.
    pending_ = false;
    totals_ = ClientTotals{};
    if (store_ != nullptr) {
        TotalsSessionStore* previous = store_;
        // Cleared before the call, so that a close that throws is not repeated by a later endRun.
        store_ = nullptr;
        previous->close();
    }
    if (store != nullptr) {
        // If open throws, store_ is still null and endRun will not close a store that never
        // opened.
        store->open();
        store_ = store;  // from here on endRun closes it
        store->deleteSessionRow(sessionId);
    }
    // Set last, so a run whose store failed does not count as in progress.
    pending_ = true;
}

void StatementFigures::endRun() {
    pending_ = false;
    totals_ = ClientTotals{};
    if (store_ != nullptr) {
        TotalsSessionStore* store = store_;
        store_ = nullptr;
        store->close();
    }
}

bool StatementFigures::converting() const { return options_.convertTo() != 0; }

Currency StatementFigures::statementAmount(const ClientRow& client, Currency storedAmount) const {
    const int target = options_.convertTo();
    if (target == 0) return storedAmount;
    return converter_.convert_amount(target, client.Cli_currency, storedAmount);
}

TDate StatementFigures::printDate() {
    const std::string text = options_.Print_date();
    // The text is read every time, so a change on the screen counts at once;
    // only the parse of an unchanged text is reused.
    if (date_cache_ && text == date_cache_->first) return date_cache_->second;
    if (auto parsed = formats_.parseDate(Trimmed(text))) {
        date_cache_.emplace(text, *parsed);
        return *parsed;
    }
    // An unreadable print date becomes today's, written back so that the screen
    // shows the date the statements were made for.
    const TDate today = formats_.today();
    options_.setPrint_date(formats_.formatDate(today));
    // The written text is parsed again so that the date used is the one the text shows. It is not
    // cached here; the next call does that.
    if (auto reparsed = formats_.parseDate(Trimmed(options_.Print_date()))) return *reparsed;
    return today;
}

std::optional<double> StatementFigures::interestRate() {
    std::string text = options_.InterestRate();
    if (!rate_cache_ || text != rate_cache_->first) {
        // A failed parse is cached too: the outer optional says whether a text was seen, the inner
        // one whether it was a number.
        rate_cache_.emplace(text, formats_.parseFloat(Trimmed(text)));
    }
    return rate_cache_->second;
}

// The tests do not stop at the first refusal, so a bad Min_bal throws even for a client already
// ruled out. An empty From_client sets no lower limit, since no code sorts before it.
bool StatementFigures::selectsClient(const ClientRow& client) const {
    bool accept = true;
    const std::string from = options_.From_client();
    if (client.Cli_code < from) accept = false;
    const std::string to = options_.To_Client();
    if (!to.empty() && client.Cli_code > to) accept = false;
    const std::string territory = options_.Territory();
    if (!territory.empty() && client.Cli_terr != territory) accept = false;
    if (const auto m = MinimumBalance(options_.Min_bal(), formats_)) {
        // Once a minimum is given, zero balances are left out even if they reach it: with -50.00,
        // a balance of 20.00 passes and 0.00 does not.
        if (client.Cli_current_bal < *m || client.Cli_current_bal.isZero()) accept = false;
    }
    const int currencyPos = options_.printCurrency();
    // Position 0 means every currency; position n selects currency n - 1, so 1 selects currency 0.
    if (currencyPos != 0 && client.Cli_currency != currencyPos - 1) accept = false;
    return accept;
}

bool StatementFigures::selectsLine(const TransactionRow& row) {
    // Called before the includeLater test so that an unreadable print date is repaired in either
    // case.
    const TDate p = printDate();
    if (options_.includeLater()) return true;
    // A row without a date is listed.
    return !(row.Car_date && *row.Car_date > p);
}

std::string StatementFigures::statementDateText(const ClientRow&) const { return options_.Print_date(); }

void StatementFigures::beginClientRows(const ClientRow& client, std::size_t expectedRows) {
    prepared_client_ = client.Cli_code;
    // Assumes about two rows per invoice. This is only a size hint, as the table grows when there
    // are more.
    invoice_sums_.reset(expectedRows / 2);
    row_dates_.clear();
    row_dates_.reserve(expectedRows);
}

void StatementFigures::addClientRow(const ClientRow& client, const TransactionRow& row) {
    // Rows that selectsLine refuses count here too, so a payment dated after the print date still
    // lowers the interest basis.
    invoice_sums_.add(row.Car_invoice, statementAmount(client, row.Car_amount).raw());
    row_dates_.push_back(row.Car_date);
}

void StatementFigures::prepareClient(const ClientRow& client, std::span<const TransactionRow> allRows) {
    beginClientRows(client, allRows.size());
    for (const TransactionRow& r : allRows) addClientRow(client, r);
}

void StatementFigures::startClient(const ClientRow& client) {
    // Only the amounts are cleared. Curr_8 stays, because startPage has already counted the page
    // on which this client starts.
    for (int i = 0; i < 7; ++i) totals_.curr[static_cast<std::size_t>(i)] = Currency{};
    running_balance_ = 0.0;
    printed_balance_ = 0.0;
    last_invoice_.clear();
    group_date_.reset();
    lines_printed_ = 0;
    lines_expected_ = 0;
    if (prepared_client_ != client.Cli_code) return;  // nothing prepared: no lines
    const TDate p = printDate();
    if (options_.includeLater()) {
        lines_expected_ = static_cast<std::int64_t>(row_dates_.size());
        return;
    }
    for (const auto& d : row_dates_) {
        // Must stay the same test as in selectsLine; otherwise the printed count would not match
        // the expected one and the footer would be missed.
        if (!(d && *d > p)) ++lines_expected_;
    }
}

LineFigures StatementFigures::lineFigures(const ClientRow& client, const TransactionRow& row) {
    LineFigures f;
    const Currency a = statementAmount(client, row.Car_amount);
    f.amount = a;
    // The stored amount's sign picks the column, with zero as a debit. A credit is shown as a
    // positive figure.
    if (row.Car_amount.raw() >= 0)
        f.car_debit = a;
    else
        f.car_credit = -a;

    // The balance after this line builds on the lines already printed, so a
    // line computed again (a record read twice) shows the same balance.
    running_balance_ = (printed_balance_ * 10000.0 + static_cast<double>(a.raw())) / 10000.0;
    f.car_balance = Currency::FromRaw(static_cast<std::int64_t>(std::nearbyint(running_balance_ * 10000.0)));

    const TDate p = printDate();
    // A line ages from its own date, or from the first line of the run of lines
    // with its invoice number; a missing date gives no age rather than decades.
    const std::optional<TDate> from = row.Car_invoice != last_invoice_ ? row.Car_date : group_date_;
    // With a print date of January 31, an invoice's lines of January 1 and January 20, listed in
    // that order, both get 30 days. A line dated after the print date gets a negative age.
    f.car_days = from ? p - *from : 0;

    // A failure while working out interest costs the line its interest, not its place on the
    // statement.
    try {
        const auto rate = interestRate();
        if (rate && *rate > 0 && row.Car_type == "1" && row.Car_du_date && p > *row.Car_du_date) {
            f.car_interest = lineInterest(row);
        }
        // An invoice whose rows sum to a credit would earn negative interest; it is charged none.
        if (f.car_interest.raw() < 0) f.car_interest = Currency{};
    } catch (const std::exception&) {
        f.car_interest = Currency{};
    }
    return f;
}

Currency StatementFigures::lineInterest(const TransactionRow& row) {
    const auto rate = interestRate();
    if (!rate || !row.Car_du_date) return Currency{};
    const TDate p = printDate();
    const double d = static_cast<double>(p - *row.Car_du_date);
    const std::int64_t basis = invoice_sums_.sumOf(row.Car_invoice);
    // For 1000.00 at 12 percent and 30 days, basis 10000000 times 0.12 / 365 * 30 is about 98630,
    // which rounds to 9.86.
    const double f = (*rate * 0.01 / 365.0) * d;
    const long double exact = static_cast<long double>(basis) * static_cast<long double>(f);
    // Checked before the cast, because converting a value outside the 64-bit range is undefined.
    if (!std::isfinite(exact) || std::fabs(exact) > 9.0e18L) return Currency{};
    const auto tenThousandths = static_cast<std::int64_t>(std::nearbyintl(exact));
    return RoundToCents(Currency::FromRaw(tenThousandths));
}

void StatementFigures::lineBecameCurrent(const TransactionRow& row) {
    // Has to compare before last_invoice_ is overwritten. Later lines of the same invoice keep the
    // first line's date.
    if (row.Car_invoice != last_invoice_) group_date_ = row.Car_date;
    last_invoice_ = row.Car_invoice;
}

int StatementFigures::bucketFor(std::int32_t days) const {
    for (int i = 0; i < 4; ++i) {
        // Limits are inclusive: with 30, 60, 90 and 120, day 30 gives index 0, day 31 index 1 and
        // day 121 index 4. Negative ages fall into index 0.
        if (days <= control_.ar_days[static_cast<std::size_t>(i)]) return i;
    }
    return 4;
}

void StatementFigures::linePrinted(const ClientRow& client, const TransactionRow& row, const LineFigures& figures) {
    totals_.curr[6] += figures.car_interest;
    totals_.curr[5] += figures.car_interest;
    ++lines_printed_;
    // Does nothing when lineBecameCurrent has already run for this row.
    if (row.Car_invoice != last_invoice_) {
        last_invoice_ = row.Car_invoice;
        group_date_ = row.Car_date;
    }
    const Currency a = statementAmount(client, row.Car_amount);
    // The same arithmetic as in lineFigures, so the balance carried forward equals the one just
    // shown.
    printed_balance_ = (printed_balance_ * 10000.0 + static_cast<double>(a.raw())) / 10000.0;
    totals_.curr[5] += a;
    // Buckets take the amount without interest, so the total due is the five buckets plus the
    // total interest.
    totals_.curr[static_cast<std::size_t>(bucketFor(figures.car_days))] += a;
}

void StatementFigures::startPage() { totals_.Curr_8 = totals_.Curr_8.value_or(0) + 1; }

bool StatementFigures::printsFooter(bool emailLayout) {
    if (emailLayout) return true;
    if (lines_printed_ != lines_expected_) return false;
    // The next startPage then makes it 1 for the following client.
    totals_.Curr_8 = 0;
    return true;
}

}  // namespace norvane::sttm
