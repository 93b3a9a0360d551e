#include "email_job.h"

#include <unistd.h>

#include <QDateTime>
#include <QPrinterInfo>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <set>

#include "company_session.h"
#include "db_email_client_table.h"
#include "email_dry_run.h"
#include "email_run.h"
#include "email_run_log.h"
#include "norvane/data/connections.h"
#include "norvane/db/session.h"
#include "norvane/db/table.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/InitDateFieldsUnit.h"
#include "norvane/report/report_error.h"
#include "norvane/report/report_output.h"
#include "norvane/rtl/settings.h"
#include "norvane/smtp/smtp_error.h"
#include "sendmail_u.h"
#include "sttm_qrfrm1_u.h"

namespace norvane::statements {

namespace fs = std::filesystem;

namespace {

// The message lines the screen takes from its language table.
const char* const kMessages[] = {
    "Print the statements of the clients without e-mail on paper?",
    "The statements of account have been sent.",
    "The e-mail settings are incomplete: \"Email User\", \"Email Host\" and \"Email Return\" must be set.",
    "The e-mail layout tables (Earecfrm.db, Earecfrm1.db, Earecfrm2.db)",
    "are not all in the company folder.",
};

// The statements screen as the run reads it, its fields filled from the
// command line and the settings file.
class BatchEmailScreen final : public sttm::EmailRunScreen {
public:
    BatchEmailScreen(CompanySession& company, std::string companyCode, EmailJobIo& io)
        : company_(company), companyCode_(std::move(companyCode)), io_(io), clients_(cli_) {
        cli_.SetDatabaseName(data::kSttmCompanyAlias);
        cli_.SetTableName("cli.DB");
        cli_.ReadOnly = true;
    }

    QWidget* Widget() override { return nullptr; }
    int Language() const override { return 1; }
    std::string Message(int line) const override { return kMessages[line]; }
    sttm::EmailSenderSettings SenderFields() const override { return sttm::ReadEmailSenderSettings(company_.settings); }
    std::string From_client() const override { return company_.options.from_client; }
    std::string To_Client() const override { return company_.options.to_client; }
    std::string Territory() const override { return company_.options.territory; }
    std::string Min_bal() const override { return company_.options.min_bal; }
    int printCurrency() const override { return company_.options.print_currency; }
    std::optional<Currency> ParseMoney(std::string_view text) const override {
        return company_.formats.parseMoney(text);
    }
    void SetClientRange(const std::string& code) override {
        company_.options.from_client = code;
        company_.options.to_client = code;
    }
    void ClearPrintDialog() override {}
    bool CheckParameters() override { return true; }  // checked when the company was opened
    void SetButtonsEnabled(bool) override {}
    void CloseScreen() override {}
    // A company on a database server has no folder here: its run log goes to
    // the current folder, each statement document for the moment it is sent
    // to a folder of this run's own, where no file of the user's is touched.
    std::string CompanyFolder() const override { return onServer_ ? fs::current_path().string() : company_.companyDir; }
    std::string DocumentFolder() const override { return onServer_ ? documents_.Path() : company_.companyDir; }
    std::string PrinterIndex() const override { return "-1"; }  // the system's default printer
    bool CompanyTableExists(const std::string& name) const override {
        db::Table t;
        t.SetDatabaseName(data::kSttmCompanyAlias);
        t.SetTableName(name);
        return t.Exists();
    }
    sttm::EmailClientTable& Clients() override { return clients_; }
    std::string CompanyCode() const override { return companyCode_; }
    std::string CompanyLocation() const override { return sttm::CompanyLocationText(company_.companyDir); }
    std::vector<std::pair<std::string, std::string>> LoggedOptions() const override {
        return sttm::LoggedRunOptions(company_.options);
    }

    ui::Button Say(const QString& text, ui::Icon icon, ui::Buttons buttons) override {
        const bool trouble = icon == ui::Icon::Warning || icon == ui::Icon::Error;
        if (io_.quiet && !trouble) return (buttons & ui::No) ? ui::No : ui::Ok;
        if (io_.terminal && progressShown_) io_.err << "\n";
        progressShown_ = false;
        io_.err << text.toStdString() << "\n";
        return (buttons & ui::No) ? ui::No : ui::Ok;
    }
    void ClientDone(const sttm::EmailRunEntry& e) override {
        ++done_;
        if (io_.terminal) {
            io_.err << "\rE-mail run: " << done_ << " clients, last " << e.code << " " << sttm::OutcomeWord(e.outcome)
                    << "          " << std::flush;
            progressShown_ = true;
        }
    }
    bool StopAsked() override { return io_.stopAsked && io_.stopAsked(); }

private:
    CompanySession& company_;
    std::string companyCode_;
    EmailJobIo& io_;
    db::Table cli_{"cli"};
    sttm::DbEmailClientTable clients_;
    int done_ = 0;
    bool progressShown_ = false;
    const bool onServer_ = db::DescribeServerLocation(company_.companyDir).has_value();
    mutable sttm::RunDocumentFolder documents_;
};

// The report side: the statement report form as the screen makes it, written
// with the e-mail layout as the e-mail export writes it. The form is made once
// for the run and run again for each client, its tables kept open: each run
// reads the range, the figures and the layout afresh, so the documents are
// those of a form made for the client.
class BatchEmailDocuments final : public sttm::StatementDocuments {
public:
    explicit BatchEmailDocuments(CompanySession& company) : company_(company) {}

    void PrepareReport() override {
        if (form_) return;
        form_ = company_.MakeForm();
        form_->KeepTablesOpen = true;
    }
    int ExportEmailStatement(const std::string& target) override {
        DropFormOnFailure drop{form_};
        if (!form_->EmailLayout()) form_->UseEmailLayout();
        const int pages = report::ExportReport(form_->QuickRep1, report::ExportFormat::Rtf, target + ".doc");
        if (form_->QuickRep1.Cancelled()) throw EAbort();
        drop.keep = true;
        return pages;
    }
    int PrintPaperStatement(int printerIndex) override {
        DropFormOnFailure drop{form_};
        if (form_->EmailLayout()) form_->UseStatementLayout();
        form_->QuickRep1.printer.printerIndex = printerIndex;
        try {
            const int pages = report::PrintReport(form_->QuickRep1);
            drop.keep = true;
            return pages;
        } catch (const report::ReportError& e) {
            // Without a printer every later paper statement fails the same way.
            if (QPrinterInfo::availablePrinterNames().isEmpty()) throw sttm::ERunWideFault(e.what());
            throw;
        }
    }
    // The client's turn is over; the form stays for the next one.
    void FreeReport() override {}

private:
    // A run that failed half-way leaves nothing of itself: the next client
    // gets a form made afresh.
    struct DropFormOnFailure {
        std::unique_ptr<sttm::Tsttm_qrfrm1>& form;
        bool keep = false;
        ~DropFormOnFailure() {
            if (!keep) form.reset();
        }
    };

    CompanySession& company_;
    std::unique_ptr<sttm::Tsttm_qrfrm1> form_;
};

// The run log a re-send starts from: its heading, and every client that
// failed or was not reached in it.
struct ResendLog {
    sttm::RunLogHeading heading;
    std::vector<std::string> codes;
};

ResendLog ReadResendLog(const std::string& path) {
    ResendLog log;
    log.heading = sttm::ReadEmailRunLog(path, [&](const sttm::LoggedClient& c) {
        if (c.outcome == sttm::EmailOutcome::Failed || c.outcome == sttm::EmailOutcome::NotReached)
            log.codes.push_back(c.code);
    });
    return log;
}

// A re-send makes the statements the first run made: each option of the log's
// run that the command line does not give is taken from the log.
void TakeOptionsFromLog(const sttm::RunLogHeading& h, BatchOptions& o) {
    auto take = [&](const char* name, const char* option, const std::function<void(const std::string&)>& set) {
        const std::optional<std::string> value = h.Option(name);
        if (value && !o.given.count(option)) set(*value);
    };
    auto number = [](const std::string& v, int fallback) {
        try {
            return std::stoi(v);
        } catch (const std::exception&) {
            return fallback;
        }
    };
    take("from", "--from", [&](const std::string& v) { o.fromClient = v; });
    take("to", "--to", [&](const std::string& v) { o.toClient = v; });
    take("territory", "--territory", [&](const std::string& v) { o.territory = v; });
    take("min balance", "--min-balance", [&](const std::string& v) { o.minBalance = v; });
    take("print currency", "--print-currency", [&](const std::string& v) { o.printCurrency = number(v, 0); });
    take("print date", "--print-date", [&](const std::string& v) { o.printDate = v; });
    take("interest rate", "--interest-rate", [&](const std::string& v) { o.interestRate = v; });
    take("include subsequent", "--include-subsequent", [&](const std::string& v) { o.includeSubsequent = v == "yes"; });
    take("convert to", "--convert-to", [&](const std::string& v) { o.convertCurrency = number(v, 0); });
    take("order", "--order", [&](const std::string& v) { o.order = v == "date" ? 1 : 0; });
    take("paper for others", "--paper-for-others", [&](const std::string& v) { o.paperForOthers = v == "yes"; });
}

int Summary(const sttm::EmailRunResult& r, EmailJobIo& io) {
    for (const auto& [code, why] : r.notResendable)
        io.err << "norvane-statements: cannot send again to " << sttm::ShownClientCode(code) << ": " << why << ".\n";
    if (!io.quiet)
        io.out << "Sent " << r.sent << ", printed " << r.printed << ", nothing to send " << r.nothingToSend
               << ", failed " << r.failed << ", not reached " << r.notReached << ".\n";
    if (!r.logFile.empty() && !io.quiet) io.out << "Run log: " << r.logFile << "\n";
    if (!r.connected) return kEmailNotStarted;
    return r.AllDone() ? kEmailAllDone : kEmailSomeFailed;
}

}  // namespace

int RunEmailJob(const BatchOptions& given, EmailJobIo& io) {
    BatchOptions o = given;
    std::optional<ResendLog> resend;
    if (!o.resendLog.empty()) {
        try {
            resend = ReadResendLog(o.resendLog);
        } catch (const Exception& e) {
            io.err << "norvane-statements: " << e.what() << "\n";
            return kEmailBadInput;
        }
        if (resend->heading.company != o.company) {
            io.err << "norvane-statements: the run log " << o.resendLog << " is of company " << resend->heading.company
                   << " (" << resend->heading.location << "), not of company " << o.company
                   << ": nothing is sent again.\n";
            return kEmailBadInput;
        }
        if (resend->codes.empty()) {
            io.out << "No client failed in " << o.resendLog << ": nothing to send again.\n";
            return kEmailAllDone;
        }
        TakeOptionsFromLog(resend->heading, o);
    }

    CompanySession company(o);
    if (resend) {
        const std::string here = sttm::CompanyLocationText(company.companyDir);
        if (resend->heading.location != here) {
            io.err << "norvane-statements: the run log " << o.resendLog << " is of company " << o.company << " at "
                   << resend->heading.location << ", not of the one at " << here << ": nothing is sent again.\n";
            return kEmailBadInput;
        }
    }
    BatchEmailScreen screen(company, o.company, io);
    BatchEmailDocuments documents(company);

    // Nothing of the run may wait on a box nobody sees.
    ui::SetBoxAnswerer([&](const ui::BoxRequest& r) { return screen.Say(r.text, r.icon, r.buttons); });
    ui::SetDialogAnswerer([](QDialog&) { return std::optional<int>(0); });

    if (o.dryRun) {
        DryRunOptions dry;
        dry.email = o.email;
        dry.paperForOthers = o.paperForOthers;
        dry.csv = o.format == "csv";
        if (resend) dry.only = resend->codes;
        return WriteDryRun(company, screen, documents, dry, io.out);
    }

    sttm::Tsendmail_frm mail;
    mail.Quiet = true;
    mail.NMSMTP1.WaitOnSocket = true;  // no window to keep painted while the server answers
    sttm::EmailRun run(screen, documents, &mail, nullptr);
    run.AnswerPrintOthers(o.paperForOthers);
    if (resend) run.RestrictTo(resend->codes);
    const std::optional<sttm::EmailRunResult> result = run.Execute();
    if (!result) return kEmailNotStarted;
    if (io.result) *io.result = *result;
    return Summary(*result, io);
}

}  // namespace norvane::statements
