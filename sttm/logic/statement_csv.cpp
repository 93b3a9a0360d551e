/*
 * Writes a statement run as CSV rows straight to the caller's stream. RunStatements drives the
 * writer through its sink methods: the constructor has already put out the header, each listed
 * line becomes a row, and a finished client adds its totals row. Both row kinds fill the same
 * columns and leave empty those that belong to the other kind, so a column change has to be made
 * in the header and in both row methods.
 */
#include "sttm/statement_csv.h"

#include <cstdio>
#include <cstdlib>

namespace norvane::sttm {
namespace {

// A text field, quoted when it holds a separator, a quote or a line break.
std::string CsvText(std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

const char* StatementCsvWriter::header() {
    return "client,kind,date,invoice,type,debit,credit,balance,days,interest,"
           "bucket1,bucket2,bucket3,bucket4,bucket5,total_interest,total_due";
}

std::string StatementCsvWriter::formatAmount(Currency amount) {
    const std::int64_t raw = amount.raw();
    // Magnitude as unsigned so the most negative value formats too.
    const std::uint64_t mag = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    const std::uint64_t units = mag / 10000;
    const std::uint64_t frac = mag % 10000;
    char buf[48];
    // Raw 125000 leaves 5000, a whole number of cents, and prints 12.50; raw 10050 leaves 50 and
    // prints 1.0050. The sign is printed separately because the units of -0.07 are 0 and could not
    // carry it.
    if (frac % 100 == 0) {
        std::snprintf(buf, sizeof buf, "%s%llu.%02llu", raw < 0 ? "-" : "", static_cast<unsigned long long>(units),
                      static_cast<unsigned long long>(frac / 100));
    } else {
        std::snprintf(buf, sizeof buf, "%s%llu.%04llu", raw < 0 ? "-" : "", static_cast<unsigned long long>(units),
                      static_cast<unsigned long long>(frac));
    }
    return buf;
}

std::string StatementCsvWriter::formatDate(std::optional<TDate> date) {
    if (!date) return {};
    const CivilDate c = DecodeDate(*date);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buf;
}

StatementCsvWriter::StatementCsvWriter(std::ostream& out) : out_(out) { out_ << header() << '\n'; }

// Writes nothing, as the client code is repeated on every row.
void StatementCsvWriter::clientStarted(const ClientRow&, const std::string&) {}

void StatementCsvWriter::line(const ClientRow& client, const TransactionRow& row, const LineFigures& f) {
    out_ << CsvText(client.Cli_code) << ",line," << formatDate(row.Car_date) << ',' << CsvText(row.Car_invoice) << ','
         << CsvText(row.Car_type) << ',' << formatAmount(f.car_debit) << ',' << formatAmount(f.car_credit) << ','
         << formatAmount(f.car_balance) << ',' << f.car_days << ',' << formatAmount(f.car_interest) << ",,,,,,,\n";
}

void StatementCsvWriter::clientFinished(const ClientRow& client, const ClientTotals& t) {
    out_ << CsvText(client.Cli_code) << ",total,,,,,,,,";
    for (int n = 1; n <= 5; ++n) out_ << ',' << formatAmount(t.bucket(n));
    // Interest goes before the total due to match the header, the reverse of their order in the
    // totals record.
    out_ << ',' << formatAmount(t.totalInterest()) << ',' << formatAmount(t.totalDue()) << '\n';
}

// The header is written even when the source yields no client.
std::int64_t ExportStatementsCsv(StatementFigures& figures, ClientSource& source, std::ostream& out) {
    StatementCsvWriter writer(out);
    return RunStatements(figures, source, writer);
}

}  // namespace norvane::sttm
