#include "statements_run.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "norvane/data/company_folder.h"
#include "norvane/data/connections.h"
#include "norvane/data/date_index.h"
#include "norvane/db/session.h"
#include "norvane/db/table.h"
#include "norvane/frame/CurrencyUnit.h"
#include "norvane/frame/InitDateFieldsUnit.h"
#include "norvane/report/document_writers.h"
#include "norvane/report/qt_font_metrics.h"
#include "norvane/report/report_error.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"
#include "norvane/rtl/settings.h"
#include "sttm/currency_unit_converter.h"
#include "sttm/process_formats.h"
#include "sttm_qrfrm1_u.h"

namespace norvane::statements {

namespace fs = std::filesystem;
using report::ExportFormat;

namespace {

std::optional<int> ToInt(const std::string& s) {
    try {
        size_t used = 0;
        int v = std::stoi(s, &used);
        if (used == s.size()) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Client codes come from another world; a file name keeps letters, digits and
// ".-_" and never leaves the output folder.
std::string SafeFilePart(const std::string& code) {
    std::string out;
    for (unsigned char c : code) out += (std::isalnum(c) || c == '-' || c == '_' || c == '.') ? char(c) : '_';
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

ExportFormat PageFormat(const std::string& f) {
    if (f == "rtf") return ExportFormat::Rtf;
    if (f == "html") return ExportFormat::Html;
    if (f == "txt") return ExportFormat::Text;
    return ExportFormat::Pdf;
}

// Writes each client's pages to a document of its own. The report ends a
// client's last page before it reports the client done, so the document is
// complete when FinishClient is called.
class PerClientSink final : public report::PageSink {
public:
    PerClientSink(fs::path folder, ExportFormat format) : folder_(std::move(folder)), format_(format) {}

    void BeginDocument(const report::PageSetup& s) override { setup_ = s; }
    void AddPage(const report::Page& page) override {
        if (!writer_) {
            pending_ = folder_ / (".stmt-pending." + std::string(report::FormatExtension(format_)));
            writer_ = report::MakeDocumentWriter(format_, pending_.string());
            writer_->BeginDocument(setup_);
        }
        writer_->AddPage(page);
        ++pages;
    }
    void EndDocument(bool) override {
        if (writer_) writer_->EndDocument(false);  // a client left unfinished is not kept
        writer_.reset();
    }
    // The pages since the last call belong to this client.
    void FinishClient(const std::string& code) {
        if (!writer_) return;
        writer_->EndDocument(true);
        writer_.reset();
        fs::path target = folder_ / ("stmt" + SafeFilePart(code) + "." + report::FormatExtension(format_));
        fs::rename(pending_, target);
        files.push_back(target.string());
    }

    int pages = 0;
    std::vector<std::string> files;

private:
    fs::path folder_;
    ExportFormat format_;
    report::PageSetup setup_;
    fs::path pending_;
    std::unique_ptr<report::FileDocumentWriter> writer_;
};

void ReadCurrencies(const std::string& companyAlias) {
    db::Table ctrl("ctrl");
    ctrl.SetDatabaseName(companyAlias);
    ctrl.SetTableName("ctrl.DB");
    ctrl.ReadOnly = true;
    ctrl.Open();
    ctrl.First();
    float rates[4] = {0, 0, 0, 0};
    std::string signs[4];
    if (!ctrl.Eof()) {
        for (int k = 1; k <= 4; ++k) {
            const std::string n = std::to_string(k);
            rates[k - 1] = static_cast<float>(ctrl.FieldByName("Ctrl_curr" + n + "_rate").AsFloat());
            signs[k - 1] = ctrl.FieldByName("Ctrl_curr" + n + "_sign").AsString();
        }
    }
    ctrl.Close();
    frame::set_currency_rates(1.0f, rates[0], rates[1], rates[2], rates[3]);
    frame::read_currency_settings(signs[0], signs[1], signs[2], signs[3]);
}

}  // namespace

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
           "  --print-date DATE      statement date in the installation's date format (default today)\n"
           "  --interest-rate RATE   annual interest in percent on overdue invoices (default 0)\n"
           "  --include-subsequent   include transactions dated after the print date\n"
           "  --convert-to N         0 no conversion (default), 1 home currency, k+1 currency k\n"
           "  --order number|date    order of the lines (default number)\n"
           "  --email-layout         use the e-mail layout tables\n"
           "Output:\n"
           "  --format pdf|rtf|html|txt|csv   (default pdf; csv writes the statement data)\n"
           "  --output PATH          file, or folder (default: the current folder)\n"
           "  --per-client           one document per client, stmt<code>.<ext>, in the output folder\n"
           "  --session-id N         session row of virmem.DB to use (default: the process id)\n"
           "  --quiet                no progress on the terminal\n";
}

std::optional<std::string> ParseArguments(const std::vector<std::string>& args, BatchOptions& o, bool& help) {
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return "The option " + a + " needs a value.";
            into = args[++i];
            return std::nullopt;
        };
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
        if (a == "--help" || a == "-h") help = true;
        else if (a == "--installation") err = value(o.installation);
        else if (a == "--settings") err = value(o.settingsFile);
        else if (a == "--data-root") err = value(o.dataRoot);
        else if (a == "--company") err = value(o.company);
        else if (a == "--from") err = value(o.fromClient);
        else if (a == "--to") err = value(o.toClient);
        else if (a == "--territory") err = value(o.territory);
        else if (a == "--min-balance") err = value(o.minBalance);
        else if (a == "--print-date") err = value(o.printDate);
        else if (a == "--interest-rate") err = value(o.interestRate);
        else if (a == "--include-subsequent") o.includeSubsequent = true;
        else if (a == "--print-currency") err = number(o.printCurrency, 0, 5);
        else if (a == "--convert-to") err = number(o.convertCurrency, 0, 5);
        else if (a == "--order") {
            std::string v;
            err = value(v);
            if (!err) {
                if (v == "number") o.order = 0;
                else if (v == "date") o.order = 1;
                else err = "The option --order takes \"number\" or \"date\", not \"" + v + "\".";
            }
        } else if (a == "--format") {
            err = value(o.format);
            if (!err && o.format != "pdf" && o.format != "rtf" && o.format != "html" && o.format != "txt" &&
                o.format != "csv")
                err = "The option --format takes pdf, rtf, html, txt or csv, not \"" + o.format + "\".";
        } else if (a == "--output") err = value(o.output);
        else if (a == "--per-client") o.perClient = true;
        else if (a == "--email-layout") o.emailLayout = true;
        else if (a == "--session-id") err = number(o.sessionId, 0, 2147483647);
        else if (a == "--quiet" || a == "-q") o.quiet = true;
        else err = "Unknown option \"" + a + "\".";
        if (err) return err;
    }
    if (o.perClient && o.format == "csv") return "--per-client makes documents; the csv data comes as one file.";
    return std::nullopt;
}

BatchResult RunStatements(const BatchOptions& o, const std::function<bool(int, int)>& progress) {
    // Settings: the installation's file, read through the same store the
    // screens read.
    std::string settingsPath = o.settingsFile;
    if (settingsPath.empty() && !o.installation.empty()) settingsPath = (fs::path(o.installation) / "norvane.ini").string();
    if (!settingsPath.empty()) {
        if (!fs::exists(settingsPath)) throw Exception("The settings file " + settingsPath + " does not exist.");
        setenv(kSettingsEnv, settingsPath.c_str(), 1);
    }
    SettingsStore settings = SettingsStore::Open();
    frame::ReadDateSettings();

    const std::string dataRoot = o.dataRoot.empty() ? settings.DataRoot() : o.dataRoot;
    const std::string companyDir = data::CompanyDirectory(dataRoot, o.company);
    const std::string sharedDir = data::ToForwardSlashes(dataRoot);
    if (!fs::is_directory(companyDir) && !db::Database::IsDataDirectory(companyDir))
        throw Exception("The folder of company " + o.company + ", " + companyDir + ", does not exist.");
    if (!db::Database::IsDataDirectory(companyDir))
        throw Exception("The folder " + companyDir + " holds no company data.");

    db::Database companyDb, sharedDb;
    data::PointDatabase(companyDb, data::kSttmCompanyAlias, companyDir);
    data::PointDatabase(sharedDb, data::kSttmSharedAlias, sharedDir);
    struct Disconnect {
        db::Database &a, &b;
        ~Disconnect() {
            db::Session::Default().RemoveDatabase(&a);
            db::Session::Default().RemoveDatabase(&b);
        }
    } disconnect{companyDb, sharedDb};

    ReadCurrencies(data::kSttmCompanyAlias);

    sttm::ProcessValueFormats formats;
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
    options.print_date = o.printDate.empty() ? formats.formatDate(formats.today()) : o.printDate;
    if (!formats.parseFloat(options.interest_rate))
        throw Exception("The interest rate \"" + o.interestRate + "\" is not a number.");
    if (!formats.parseDate(options.print_date))
        throw Exception("The print date \"" + options.print_date + "\" is not a date written as " +
                        Formats().ShortDateFormat + ".");
    if (!o.minBalance.empty() && !formats.parseMoney(o.minBalance))
        throw Exception("The minimum balance \"" + o.minBalance + "\" is not an amount.");

    if (o.order == 1) {
        db::Table tblCar("tblCar");
        tblCar.SetDatabaseName(data::kSttmCompanyAlias);
        tblCar.SetTableName("car.DB");
        data::SleepingLockWait wait(std::chrono::seconds(10));
        data::CheckDateIndex(tblCar, companyDb, 1, wait);
    }

    sttm::CurrencyUnitConverter converter;
    sttm::ReportFormContext ctx;
    ctx.options = &options;
    ctx.formats = &formats;
    ctx.converter = &converter;
    ctx.companyCode = o.company;
    ctx.companyDir = companyDir;
    ctx.sessionId = o.sessionId >= 0 ? o.sessionId : static_cast<int>(getpid());
    sttm::Tsttm_qrfrm1 form(ctx);
    if (o.emailLayout) form.UseEmailLayout();
    frame::AdjustReportMasks(form.ReportMasks());

    BatchResult result;
    form.Progress = [&](int done, int total) {
        result.clients = done;
        if (progress && !progress(done, total)) form.Cancel();
    };

    fs::path out = o.output.empty() ? fs::current_path() : fs::path(o.output);
    const bool intoFolder = o.perClient || fs::is_directory(out) || (!o.output.empty() && o.output.back() == '/');
    if (intoFolder) fs::create_directories(out);
    if (o.format == "csv") {
        fs::path file = intoFolder ? out / "statements.csv" : out;
        result.clients = static_cast<int>(form.ExportDataCsv(file.string()));
        if (result.clients > 0) result.files.push_back(file.string());
        else fs::remove(file);
        return result;
    }

    const ExportFormat format = PageFormat(o.format);
    report::QtFontMetrics metrics;
    if (o.perClient) {
        PerClientSink sink(out, format);
        auto inner = form.Progress;
        form.Progress = [&](int done, int total) {
            sink.FinishClient(form.Table2.FieldByName("Cli_code").AsString());
            inner(done, total);
        };
        try {
            form.QuickRep1.Generate(metrics, sink);
        } catch (...) {
            form.QuickRep1.FireAfterPrint();
            throw;
        }
        form.QuickRep1.FireAfterPrint();
        result.pages = sink.pages;
        result.files = sink.files;
        if (form.QuickRep1.Cancelled()) throw EAbort();
        return result;
    }
    fs::path file = intoFolder ? out / (std::string("statements.") + report::FormatExtension(format)) : out;
    auto writer = report::MakeDocumentWriter(format, file.string(), "Statements of account");
    try {
        form.QuickRep1.Generate(metrics, *writer);
    } catch (...) {
        form.QuickRep1.FireAfterPrint();
        throw;
    }
    form.QuickRep1.FireAfterPrint();
    if (form.QuickRep1.Cancelled()) throw EAbort();
    result.pages = writer->PagesWritten();
    if (result.pages > 0) result.files.push_back(file.string());
    return result;
}

}  // namespace norvane::statements
