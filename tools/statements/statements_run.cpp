/*
 * Turns command line arguments into checked options and writes the statements of a client range to
 * files. ParseArguments refuses malformed or contradictory options, and CheckedRunOptions resolves
 * the rest with the company's formats. RunStatements then settles the target, makes the report
 * form and goes one of three ways: data as CSV, a document per client through PerClientSink, or
 * one merged document. In each way the output grows under a temporary name and is put in place
 * when complete. The caller's progress callback can cancel the run, which the document ways report
 * as EAbort.
 */
#include "statements_run.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "company_session.h"
#include "month_end.h"
#include "norvane/report/document_writers.h"
#include "norvane/report/report_error.h"
#include "norvane/report/report_output.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"
#include "norvane/tools/output_file.h"
#include "sttm/document_names.h"
#include "sttm/interest_rate.h"
#include "sttm/minimum_balance.h"
#include "sttm/process_formats.h"
#include "sttm_qrfrm1_u.h"

namespace norvane::statements {

namespace fs = std::filesystem;
using report::ExportFormat;

namespace {

// The whole text has to be the number: for "12x" stoi stops after 2 of 3 characters, so the result
// is empty. Empty text and values beyond an int throw inside and give the same empty result.
std::optional<int> ToInt(const std::string& s) {
    try {
        size_t used = 0;
        int v = std::stoi(s, &used);
        if (used == s.size()) return v;
    } catch (const std::exception&) {}
    return std::nullopt;
}

// Any other name gives PDF, "csv" included. RunStatements calls this for CSV too, but its CSV
// branch does not use the result.
ExportFormat PageFormat(const std::string& f) {
    if (f == "rtf") return ExportFormat::Rtf;
    if (f == "html") return ExportFormat::Html;
    if (f == "txt") return ExportFormat::Text;
    return ExportFormat::Pdf;
}

// Writes each client's pages to a document of its own. The report ends a
// client's last page before it reports the client done, so the document is
// complete when FinishClient is called. Each document is written under a name
// of this run's own and renamed to the client's name only when complete, so a
// run beside it in the same folder never mixes its pages in.
class PerClientSink final : public report::PageSink {
public:
    // The report is held by reference for its title and must outlive the sink.
    PerClientSink(fs::path folder, ExportFormat format, const report::Report& report)
        : folder_(std::move(folder)), format_(format), report_(report) {}

    // The report begins one document while the sink writes many, so the setup is kept and given to
    // each client's writer when that writer is made.
    void BeginDocument(const report::PageSetup& s) override { setup_ = s; }
    void AddPage(const report::Page& page) override {
        // The first page after a finished client starts the next document. A client without pages
        // therefore gets no file.
        if (!writer_) {
            pending_ = std::make_unique<tools::PendingOutput>(folder_ / "stmt");
            // Titled as the merged document is: the report names it before its first page.
            writer_ = report::MakeDocumentWriter(format_, pending_->path().string(),
                                                 report_.title.empty() ? report_.definitionName : report_.title);
            writer_->BeginDocument(setup_);
        }
        writer_->AddPage(page);
        ++pages;
    }
    void EndDocument(bool) override {
        // A writer still open here belongs to a client that never reached FinishClient. It is
        // closed before the pending output is let go, since it writes to that output's path.
        if (writer_) writer_->EndDocument(false);  // a client left unfinished is not kept
        writer_.reset();
        pending_.reset();
    }
    // The pages since the last call belong to this client.
    void FinishClient(const std::string& code) {
        // No page has come since the last client, so there is nothing to put in place and no name
        // to add to files.
        if (!writer_) return;
        writer_->EndDocument(true);
        // The writer goes before the rename, so that nothing still holds the document when it
        // takes its final name.
        writer_.reset();
        fs::path target = folder_ / (sttm::StatementDocumentName(code) + "." + report::FormatExtension(format_));
        pending_->PutInPlace(target);
        pending_.reset();
        // Added after the rename has succeeded, so the list names documents that were really put
        // in place.
        files.push_back(target.string());
    }

    int pages = 0;
    std::vector<std::string> files;

private:
    fs::path folder_;
    ExportFormat format_;
    const report::Report& report_;
    report::PageSetup setup_;
    // Declared before writer_, so that if the sink is destroyed in mid-document the writer goes
    // first and the file it writes to after it.
    std::unique_ptr<tools::PendingOutput> pending_;
    std::unique_ptr<report::FileDocumentWriter> writer_;
};

}  // namespace

// The defaults and number ranges are plain text here, not taken from ParseArguments, so a change
// there needs the same change in this text.
std::string UsageText() {
    return "Usage: norvane-statements [options]\n"
           "Makes the statements of account of a company, as the statements screen prints them.\n\n"
           "Where:\n"
           "  --installation DIR     installation folder (its norvane.ini gives DataRoot and formats)\n"
           "  --settings FILE        settings file to read instead\n"
           "  --data-root DIR        shared data folder (company folder = DIR followed by the code)\n"
           "  --company CODE         company code (default 1)\n"
           "Which clients:\n"
           "  --from CODE, --to CODE client code range, both inclusive (default: all)\n"
           "  --territory CODE       only clients of this territory\n"
           "  --min-balance AMOUNT   minimum stored balance of a client\n"
           "  --print-currency N     0 all (default), 1 home currency, k+1 currency k\n"
           "How:\n"
           "  --print-date DATE      statement date in the installation's date format (default today);\n"
           "                         month-end: the last day of this month when it is today, else the\n"
           "                         last day of the month before (a month-end run caught up later)\n"
           "  --interest-rate RATE   annual interest in percent on overdue invoices, 0 to 1000 (default 0)\n"
           "  --include-subsequent   include transactions dated after the print date\n"
           "  --convert-to N         0 no conversion (default), 1 home currency, k+1 currency k\n"
           "  --order number|date    order of the lines (default number)\n"
           "  --email-layout         use the e-mail layout tables\n"
           "Output:\n"
           "  --format pdf|rtf|html|txt|csv   (default pdf; csv writes the statement data)\n"
           "  --output PATH          file, or folder (default: the current folder); a plain file is\n"
           "                         replaced, a database, device, FIFO or symbolic link never\n"
           "  --month-folder         the output folder's sub-folder YYYY-MM of the print date takes\n"
           "                         the documents (made when missing)\n"
           "  --per-client           one document per client, stmt<code>.<ext>, in the output folder\n"
           "                         (a code with characters no file name holds gets a \"~\" suffix)\n"
           "  --session-id N         session row of virmem.DB to use (default: the process id)\n"
           "  --quiet                no progress and no summary: only failures are told\n"
           "E-mail (sender and server from the settings file, as the statements screen):\n"
           "  --email                e-mail each selected client its statement; a run log\n"
           "                         stmtmail-YYYYMMDD-HHMMSS.csv is written in the company folder\n"
           "                         (in the current folder for a company on a database server)\n"
           "  --paper-for-others     with --email: print the statements of clients without e-mail\n"
           "  --resend LOG           send again to the clients that failed in that run log of this\n"
           "                         company, with its options unless the command line gives them\n"
           "  --dry-run              list every client of the range and what would be done;\n"
           "                         nothing is sent, printed or written (--format csv for CSV)\n"
           "Exit status: 0 done, 1 the run could not start, 2 bad arguments, 3 some clients failed.\n";
}

// Returns the first problem found, or nothing. On a problem o may be partly filled in and should
// not be used. When an option is repeated, its last value counts.
std::optional<std::string> ParseArguments(const std::vector<std::string>& args, BatchOptions& o, bool& help) {
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Bound to the option's own element and not to the index, so messages still name the
        // option after value() has moved i on.
        const std::string& a = args[i];
        auto value = [&](std::string& into) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return "The option " + a + " needs a value.";
            // The next argument is taken whatever it looks like, which lets --min-balance -50
            // work. Moving i here keeps the loop from reading the value as an option.
            into = args[++i];
            return std::nullopt;
        };
        // Both limits are allowed: with 0 to 5, "5" passes and "6" is refused. The target is
        // written after the check, so a refused number leaves it unchanged.
        auto number = [&](int& into, int lo, int hi) -> std::optional<std::string> {
            std::string v;
            if (auto e = value(v)) return e;
            auto n = ToInt(v);
            if (!n || *n < lo || *n > hi)
                return "The option " + a + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                       ", not \"" + v + "\".";
            into = *n;
            return std::nullopt;
        };
        std::optional<std::string> err;
        // Recorded exactly as typed, without the value. A re-send looks up the long names here to
        // decide which options of its log must not replace those given.
        o.given.insert(a);
        if (a == "--help" || a == "-h")
            help = true;
        else if (a == "--installation")
            err = value(o.installation);
        else if (a == "--settings")
            err = value(o.settingsFile);
        else if (a == "--data-root")
            err = value(o.dataRoot);
        else if (a == "--company")
            err = value(o.company);
        else if (a == "--from")
            err = value(o.fromClient);
        else if (a == "--to")
            err = value(o.toClient);
        else if (a == "--territory")
            err = value(o.territory);
        else if (a == "--min-balance")
            err = value(o.minBalance);
        else if (a == "--print-date")
            err = value(o.printDate);
        else if (a == "--interest-rate")
            err = value(o.interestRate);
        else if (a == "--include-subsequent")
            o.includeSubsequent = true;
        else if (a == "--print-currency")
            err = number(o.printCurrency, 0, 5);
        else if (a == "--convert-to")
            err = number(o.convertCurrency, 0, 5);
        else if (a == "--order") {
            std::string v;
            err = value(v);
            if (!err) {
                if (v == "number")
                    o.order = 0;
                else if (v == "date")
                    o.order = 1;
                else
                    err = "The option --order takes \"number\" or \"date\", not \"" + v + "\".";
            }
        } else if (a == "--format") {
            err = value(o.format);
            if (!err && o.format != "pdf" && o.format != "rtf" && o.format != "html" && o.format != "txt" &&
                o.format != "csv")
                err = "The option --format takes pdf, rtf, html, txt or csv, not \"" + o.format + "\".";
        } else if (a == "--output")
            err = value(o.output);
        else if (a == "--per-client")
            o.perClient = true;
        else if (a == "--month-folder")
            o.monthFolder = true;
        else if (a == "--email-layout")
            o.emailLayout = true;
        else if (a == "--session-id")
            err = number(o.sessionId, 0, 2147483647);
        else if (a == "--quiet" || a == "-q")
            o.quiet = true;
        else if (a == "--email")
            o.email = true;
        else if (a == "--paper-for-others")
            o.paperForOthers = true;
        else if (a == "--dry-run")
            o.dryRun = true;
        else if (a == "--resend") {
            // A re-send is an e-mail run, so --email need not be given with it. Setting it here
            // also makes the checks after the loop treat the two alike.
            err = value(o.resendLog);
            o.email = true;
        } else
            err = "Unknown option \"" + a + "\".";
        if (err) return err;
    }
    // Combinations are checked after the loop because options may come in any order. This one goes
    // by the text alone: "reports/" is accepted and "reports" is not, even if a folder of that
    // name exists.
    if (o.monthFolder && !o.perClient && (o.output.empty() || o.output.back() != '/'))
        return "--month-folder puts documents in a sub-folder: give --per-client or an --output folder ending in /.";
    if (o.perClient && o.format == "csv") return "--per-client makes documents; the csv data comes as one file.";
    if (o.paperForOthers && !o.email) return "--paper-for-others goes with --email.";
    // A CSV dry run still passes, because its table goes to the output stream and needs no
    // --output.
    if ((o.email || o.dryRun) && (o.perClient || !o.output.empty()))
        return "--email and --dry-run write no documents: --per-client and --output do not apply.";
    return std::nullopt;
}

// Copies the options into the form the report takes and throws an Exception on the first value
// that cannot be used. The formats must be those of the company, as dates and amounts are read by
// them.
sttm::FixedRunOptions CheckedRunOptions(const BatchOptions& o, const sttm::ProcessValueFormats& formats) {
    sttm::FixedRunOptions options;
    options.from_client = o.fromClient;
    options.to_client = o.toClient;
    options.territory = o.territory;
    options.min_bal = o.minBalance;
    options.interest_rate = o.interestRate;
    options.include_sub = o.includeSubsequent;
    options.print_currency = o.printCurrency;
    options.convert_currency = o.convertCurrency;
    options.sort_order = o.order;
    // No date means today, and any text other than month-end is taken as given. With month-end on
    // 3 May, three days are taken off and the date is 30 April; on 30 April it is that day itself.
    options.print_date = o.printDate.empty()            ? formats.formatDate(formats.today())
                         : o.printDate == kMonthEndDate ? formats.formatDate(LatestMonthEnd(formats.today()))
                                                        : o.printDate;
    if (auto problem = sttm::InterestRateProblem(o.interestRate, formats.parseFloat(options.interest_rate)))
        throw Exception(*problem);
    // Once this has passed, the print date is known to parse, and RunStatements builds the month
    // folder on that.
    if (!formats.parseDate(options.print_date))
        throw Exception("The print date \"" + options.print_date + "\" is not a date written as " +
                        Formats().ShortDateFormat + ".");
    // Blanks only are no minimum, as on the screen; anything else must be an amount.
    sttm::MinimumBalance(o.minBalance, formats);
    return options;
}

// Returns the counts and the files put in place; files stays empty when no client matches.
// Problems with the options or the target come as exceptions.
BatchResult RunStatements(const BatchOptions& o, const std::function<bool(int, int)>& progress) {
    CompanySession company(o);

    // Where the output goes is settled before the run, so a refused target
    // costs nothing.
    fs::path out = o.output.empty() ? fs::current_path() : fs::path(o.output);
    // The folder follows the print date and not the day of the run: a statement date of 30 April
    // 2024 gives 2024-04 even when the run is made in May. The date is used without a check,
    // relying on CheckedRunOptions.
    if (o.monthFolder) {
        const CivilDate d = DecodeDate(*company.formats.parseDate(company.options.print_date));
        char month[16];
        std::snprintf(month, sizeof month, "%04d-%02d", d.year, d.month);
        out /= month;
    }
    // A target is a folder when documents go out per client, when it exists as one, or when it was
    // typed with a final slash. The slash is looked for in the option's text because `out` may
    // have had the month added.
    const bool intoFolder = o.perClient || fs::is_directory(out) || (!o.output.empty() && o.output.back() == '/');
    if (intoFolder) fs::create_directories(out);
    const ExportFormat format = PageFormat(o.format);
    // Per client there is no single file, so the path stays empty and PerClientSink makes the
    // names. A plain target is used as typed; a folder gets "statements." with the extension of
    // the format.
    const fs::path file = o.perClient         ? fs::path()
                          : !intoFolder       ? out
                          : o.format == "csv" ? out / "statements.csv"
                                              : out / (std::string("statements.") + report::FormatExtension(format));
    if (!file.empty()) tools::CheckOutputTarget(file);

    const std::unique_ptr<sttm::Tsttm_qrfrm1> made = company.MakeForm();
    sttm::Tsttm_qrfrm1& form = *made;
    // The layout has to be chosen before the report runs, in whichever of the three ways below.
    if (o.emailLayout) form.UseEmailLayout();

    BatchResult result;
    // Keeps the number of clients done in the result and passes it on. A callback that returns
    // false asks the form to cancel; an empty callback never does.
    form.Progress = [&](int done, int total) {
        result.clients = done;
        if (progress && !progress(done, total)) form.Cancel();
    };

    if (o.format == "csv") {
        tools::PendingOutput pending(file);
        result.clients = static_cast<int>(form.ExportDataCsv(pending.path().string()));
        // With no client the pending file is not put in place, so an earlier statements.csv is
        // left alone and the empty file list tells the caller that nothing matched.
        if (result.clients > 0) {
            pending.PutInPlace();
            result.files.push_back(file.string());
        }
        return result;
    }

    if (o.perClient) {
        PerClientSink sink(out, format, form.QuickRep1);
        // Copied before Progress is replaced below. The new function calls this copy; calling
        // form.Progress from inside it would call itself without end.
        auto inner = form.Progress;
        form.Progress = [&](int done, int total) {
            // At this moment Table2 still stands on the client just done, which gives the document
            // its code. The document is finished before the caller hears of it, so a stop asked
            // for in that call does not lose this client.
            sink.FinishClient(form.Table2.FieldByName("Cli_code").AsString());
            inner(done, total);
        };
        report::RunForPrint(form.QuickRep1, sink);
        result.pages = sink.pages;
        result.files = sink.files;
        // Thrown after the sink has put the finished clients' documents in place, so those stay in
        // the folder although no result is returned.
        if (form.QuickRep1.Cancelled()) throw EAbort();
        return result;
    }
    tools::PendingOutput pending(file);
    // The export the screen makes: the document is titled as the report names it
    // (the statements and the company's name), not with a fixed text.
    result.pages = report::ExportReport(form.QuickRep1, format, pending.path().string());
    // Leaves before PutInPlace, so a cancelled run does not replace an existing document with part
    // of a new one.
    if (form.QuickRep1.Cancelled()) throw EAbort();
    // A report without pages puts nothing in place and adds no file, the same sign of no matching
    // client as in the CSV case.
    if (result.pages > 0) {
        pending.PutInPlace();
        result.files.push_back(file.string());
    }
    return result;
}

}  // namespace norvane::statements
