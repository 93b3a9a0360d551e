/*
 * Lists, client by client, what a statement run would do and why. The whole report is first
 * generated against a sink that only counts pages, which leaves a map from client code to page
 * count and total due. The client table is then walked over the same range, and each client gets
 * one Row of ready text from the selection test, that map and, for e-mail, the delivery plan. Rows
 * are collected before anything is written, because the text layout needs the widest cell of each
 * column.
 */
#include "email_dry_run.h"

#include <QString>

#include <algorithm>
#include <map>
#include <ostream>

#include "email_run_log.h"
#include "norvane/report/page_sink.h"
#include "norvane/report/qt_font_metrics.h"
#include "sttm/statement_csv.h"

namespace norvane::statements {

namespace {

// Zero pages doubles as "no statement was made", which is also what a client missing from the map
// gets.
struct Statement {
    int pages = 0;
    Currency totalDue;
};

// Counts the pages of each client as the report makes them; nothing is kept.
class PageCounter final : public report::PageSink {
public:
    void AddPage(const report::Page&) override { ++pages; }
    int pages = 0;
};

// The statements of the range, made once as one report, measured per client.
std::map<std::string, Statement> MeasureStatements(CompanySession& company, bool emailLayout) {
    std::map<std::string, Statement> out;
    auto form = company.MakeForm();
    if (emailLayout) form->UseEmailLayout();
    PageCounter counter;
    // Page total at the end of the previous client; the counter itself is never reset. If it
    // stands at 3 after the first client and 5 after the second, they get 3 and 2 pages.
    int before = 0;
    // Relies on being called once a client's pages have reached the counter and while Table2 still
    // stands on that client.
    form->Progress = [&](int, int) {
        Statement& s = out[form->Table2.FieldByName("Cli_code").AsString()];
        s.pages = counter.pages - before;
        before = counter.pages;
        if (const auto* f = form->figures()) s.totalDue = f->totals().totalDue();
    };
    report::QtFontMetrics metrics;
    try {
        form->QuickRep1.Generate(metrics, counter);
    } catch (...) {
        // AfterPrint is fired on the failing path too, before the exception goes on to the caller.
        form->QuickRep1.FireAfterPrint();
        throw;
    }
    form->QuickRep1.FireAfterPrint();
    return out;
}

// Cells are finished text. An empty one prints as blank, which is how pages and total due stay for
// a client who is not selected.
struct Row {
    std::string client, name, selected, reason, delivery, address, pages, balance, totalDue;
};

std::string Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// Measures all cells and the headings first, then writes, so each column is as wide as its longest
// entry.
void WriteText(const std::vector<Row>& rows, std::ostream& out) {
    const Row head{"Client", "Name", "Selected", "Why", "Delivery", "Address", "Pages", "Balance", "Total due"};
    std::vector<std::size_t> width(9, 0);
    // The order here must match the headings, the nine widths and the index from which columns are
    // right-aligned.
    auto cells = [](const Row& r) {
        return std::vector<std::string>{r.client,  r.name,  r.selected, r.reason,  r.delivery,
                                        r.address, r.pages, r.balance,  r.totalDue};
    };
    // Counts UTF-16 units instead of bytes, so "é" takes one column and not two.
    auto length = [](const std::string& s) { return static_cast<std::size_t>(QString::fromStdString(s).size()); };
    for (const Row& r : rows) {
        const auto c = cells(r);
        for (std::size_t i = 0; i < c.size(); ++i) width[i] = std::max(width[i], length(c[i]));
    }
    const auto h = cells(head);
    for (std::size_t i = 0; i < h.size(); ++i) width[i] = std::max(width[i], length(h[i]));
    auto line = [&](const std::vector<std::string>& c) {
        std::string text;
        for (std::size_t i = 0; i < c.size(); ++i) {
            // Cannot go below zero, since the headings and every row were measured above.
            const std::string pad(width[i] - length(c[i]), ' ');
            const bool number = i >= 6;  // pages and amounts line up on the right
            text += (i ? "  " : "") + (number ? pad + c[i] : c[i] + pad);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << "\n";
    };
    line(h);
    for (const Row& r : rows) line(cells(r));
}

// A text cell: never read as a formula by a spreadsheet.
std::string Text(const std::string& cell) { return sttm::CsvField(sttm::SpreadsheetSafe(cell)); }

// Free text goes through Text; selected and delivery are fixed words set in WriteDryRun and pages
// is a plain integer, so they are written as they are. The column order must follow the heading
// line.
void WriteCsv(const std::vector<Row>& rows, std::ostream& out) {
    out << "client,name,selected,reason,delivery,address,pages,balance,total_due\n";
    for (const Row& r : rows) {
        out << Text(r.client) << ',' << Text(r.name) << ',' << r.selected << ',' << Text(r.reason) << ',' << r.delivery
            << ',' << Text(r.address) << ',' << r.pages << ',' << r.balance << ',' << r.totalDue << "\n";
    }
}

}  // namespace

int WriteDryRun(CompanySession& company, sttm::EmailClientTable& clients, const sttm::ClientSelection& selection,
                const DryRunOptions& o, std::ostream& out) {
    const std::string low = company.options.from_client, high = company.options.to_client;
    const std::map<std::string, Statement> statements = MeasureStatements(company, o.email);

    std::vector<Row> rows;
    sttm::EmailClientTable& table = clients;
    table.Open();
    // Closes the table on every way out from here, including an exception in the loop.
    struct Close {
        sttm::EmailClientTable& t;
        ~Close() { t.Close(); }
    } close{table};
    for (table.First(); !table.Eof(); table.Next()) {
        const sttm::EmailClient c = table.Current();
        // An empty bound means no limit. Codes compare as text with both ends included, so "1000"
        // lies between "100" and "200".
        if ((!low.empty() && c.Cli_code < low) || (!high.empty() && c.Cli_code > high)) continue;
        Row r;
        r.client = c.Cli_code;
        r.name = c.Cli_name;
        r.balance = sttm::StatementCsvWriter::formatAmount(c.Cli_current_bal);
        const auto found = statements.find(c.Cli_code);
        const Statement s = found != statements.end() ? found->second : Statement{};
        // The selection's refusal is tested first, so its reason is shown even when the client has
        // no pages either. The balance is filled in for every listed client.
        if (const auto why = sttm::SelectionRefusal(c, selection)) {
            r.selected = "no";
            r.reason = *why;
        } else if (s.pages == 0) {
            r.selected = "no";
            r.reason = "nothing to state";
        } else {
            r.selected = "yes";
            r.pages = std::to_string(s.pages);
            r.totalDue = sttm::StatementCsvWriter::formatAmount(s.totalDue);
        }
        if (o.email) {
            // The run's own decision, so the dry run never says otherwise.
            const sttm::DeliveryPlan plan = sttm::PlanDelivery(c, o.paperForOthers);
            switch (plan.way) {
                case sttm::DeliveryPlan::Way::Email:
                    r.delivery = "e-mail";
                    r.address = plan.address;
                    break;
                case sttm::DeliveryPlan::Way::Paper:
                    r.delivery = "paper";
                    break;
                case sttm::DeliveryPlan::Way::None:
                    r.delivery = "none";
                    break;
            }
            // Notes in parentheses take the place of a usable address. A client whose plan is not
            // e-mail although an address is on file gets the plan's own reason here.
            if (plan.outcome == sttm::EmailOutcome::Failed)
                r.address = "(not a valid address: " + plan.address + ")";
            else if (plan.outcome == sttm::EmailOutcome::NoAddress)
                r.address = "(no address)";
            else if (plan.way != sttm::DeliveryPlan::Way::Email && !Trimmed(c.Cli_email).empty())
                r.address = "(" + plan.why + ")";
            // Done after the address cell is filled, so a client left out shows no delivery but
            // keeps the address or note.
            if (r.selected == "no") r.delivery = "none";
        } else {
            r.delivery = r.selected == "yes" ? "document" : "none";
        }
        rows.push_back(std::move(r));
    }
    if (o.csv)
        WriteCsv(rows, out);
    else
        WriteText(rows, out);
    // Clients left out or without a valid address do not change the result; failures leave as
    // exceptions.
    return 0;
}

}  // namespace norvane::statements
